#pragma once

#include <vector>

#include <juce_core/juce_core.h>

class DataInterface;

// Analyser-record readers: from the processor's analyser records (seven doubles per record, an
// optional mean record with frequency 0 first, then the bins of 1..251 Hz; see SDFTAnalyzer.h) to
// the bin frame that SpectrumDisplayProcessor takes: n frequencies, then n quads
// {re L, im L, re R, im R}. A DC entry has the frequency 0 and carries the two lanes' means as its
// real parts (imaginary parts 0).

// Exactly this many bin records follow the optional mean record.
constexpr int analyserBinRecords = 251;
constexpr int analyserValuesPerRecord = 7;
constexpr int binFrameValuesPerBin = 5;

// The records of an analyser item: one double per element when `item` is an array (true);
// otherwise `out` is emptied (false).
bool analyserRecordsFromVar (const juce::var& item, std::vector<double>& out);
// The same for the analyser item of the processor's data channel.
bool analyserRecordsFromVar (const DataInterface& data, std::vector<double>& out);

// Stereo reader: the bins of 2..250 Hz with the three-bin Hann kernel in the frequency domain
// (the 1 and 251 Hz bins serve only as neighbours), preceded by the DC entry when the records
// carry a mean record: 1250 values with one, 1245 without. Records of any other shape (not
// exactly 251 bin records, or 252 records whose first is not a mean record) give an empty frame
// and false.
bool analyserRecordsToBins (const std::vector<double>& records, std::vector<double>& out);
// The same from lane A alone, written into both lanes of every quad (DC quad included). No
// resonator is advanced: the frame shows the same state as the stereo reader's.
bool analyserRecordsToBinsStepped (const std::vector<double>& records, std::vector<double>& out);

// While the harmonics view is on, lane A carries the signal before the generators and lane B the
// signal after them: `rightFrame` becomes the frame with lane B in both lanes, and `frame` keeps
// lane A in both lanes.
void splitAnalyserLanes (std::vector<double>& frame, std::vector<double>& rightFrame);
