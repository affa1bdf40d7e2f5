/*
 * Converts the processor's flat analyser records into bin frames for the display and rearranges a
 * frame's lanes. analyserRecordsFromVar turns a var array into doubles. readBins checks the record
 * shape with firstBinRecord, copies an optional mean record into a 0 Hz quad, then builds each
 * displayed bin from its own and its two neighbours' Goertzel states via binValue. The two public
 * readers differ only in which lane fills the second slot. splitAnalyserLanes duplicates one lane
 * of such a frame into each of two frames.
 */
#include "processor/AnalyserRecords.h"

#include <algorithm>

#include "processor/DataInterface.h"
#include "processor/ZefBrightfellAudioProcessor.h"

namespace
{
// As read here, a record is [0], [1] the lanes' s1, [2], [3] their s2, [4] cos w, [5] sin w and
// [6] the frequency. A mean record holds the lane means in [0] and [1] and frequency 0.
constexpr size_t valuesPerRecord = static_cast<size_t> (analyserValuesPerRecord);
constexpr size_t binRecords = static_cast<size_t> (analyserBinRecords);
// The bins that reach the display: 2..250 Hz, the inner bins of the 1..251 Hz records.
constexpr size_t displayedBins = binRecords - 2;

// Index of the first bin record, or -1 when the records have another shape than exactly 251 bin
// records, optionally preceded by one mean record (frequency 0).
long firstBinRecord (const std::vector<double>& records)
{
    if (records.size() % valuesPerRecord != 0)
        return -1;
    const size_t count = records.size() / valuesPerRecord;
    // The count test guards the read of the first record's last value, its frequency.
    const bool meanFirst = count > 0 && records[valuesPerRecord - 1] == 0.0;
    if (count == binRecords && ! meanFirst)
        return 0;
    if (count == binRecords + 1 && meanFirst)
        return 1;
    return -1;
}

struct Complex
{
    double re, im;
};

// The complex value of a sliding-Goertzel bin from its record: (cos w s1 - s2) + j sin w s1.
inline Complex binValue (const double* record, int lane) noexcept
{
    const double s1 = record[lane];
    const double s2 = record[2 + lane];
    return { record[4] * s1 - s2, record[5] * s1 };
}

bool readBins (const std::vector<double>& records, std::vector<double>& out, bool laneAOnly)
{
    const long first = firstBinRecord (records);
    if (first < 0)
    {
        out.clear();
        return false;
    }

    const bool hasMean = first == 1;
    // 249 bins plus the DC entry make 250 × 5 = 1250 values, or 1245 without it.
    const size_t n = displayedBins + (hasMean ? 1u : 0u);
    out.resize (n * static_cast<size_t> (binFrameValuesPerBin));
    double* frequencies = out.data();
    // Both pointers index one buffer: n frequencies, then 4n quad values.
    double* quads = out.data() + n;

    size_t o = 0;
    if (hasMean)
    {
        // The lanes' means themselves, on the amplitude scale of the bins.
        const double meanA = records[0];
        const double meanB = laneAOnly ? records[0] : records[1];
        frequencies[0] = 0.0;
        quads[0] = meanA;
        quads[1] = 0.0;
        quads[2] = meanB;
        quads[3] = 0.0;
        o = 1;
    }

    const double* bins = records.data() + static_cast<size_t> (first) * valuesPerRecord;
    const int laneB = laneAOnly ? 0 : 1;
    // k covers records 1..249, so each displayed bin has a record on either side; records 0 and
    // 250 are read only as neighbours.
    for (size_t k = 1; k <= displayedBins; ++k, ++o)
    {
        const double* below = bins + (k - 1) * valuesPerRecord;
        const double* centre = bins + k * valuesPerRecord;
        const double* above = bins + (k + 1) * valuesPerRecord;
        frequencies[o] = centre[6];

        double* q = quads + o * 4;
        const int lanes[2] = { 0, laneB };
        for (int slot = 0; slot < 2; ++slot)
        {
            const int lane = lanes[slot];
            const Complex x = binValue (centre, lane);
            const Complex l = binValue (below, lane);
            const Complex r = binValue (above, lane);
            // The centre value minus half the sum of its neighbours, that is weights 1, -1/2,
            // -1/2, applied alike to the real and imaginary parts.
            q[slot * 2] = x.re - (l.re + r.re) * 0.5;
            q[slot * 2 + 1] = x.im - (l.im + r.im) * 0.5;
        }
    }
    return true;
}
} // namespace

bool analyserRecordsFromVar (const juce::var& item, std::vector<double>& out)
{
    const auto* array = item.getArray();
    if (array == nullptr)
    {
        out.clear();
        return false;
    }
    // Each element becomes a double through the var's own conversion.
    out.resize (static_cast<size_t> (array->size()));
    for (int i = 0; i < array->size(); ++i)
        out[static_cast<size_t> (i)] = static_cast<double> (array->getReference (i));
    return true;
}

bool analyserRecordsFromVar (const DataInterface& data, std::vector<double>& out)
{
    return analyserRecordsFromVar (data.getValue (ZefBrightfellAudioProcessor::analyserItem), out);
}

bool analyserRecordsToBins (const std::vector<double>& records, std::vector<double>& out)
{
    return readBins (records, out, false);
}

bool analyserRecordsToBinsStepped (const std::vector<double>& records, std::vector<double>& out)
{
    return readBins (records, out, true);
}

void splitAnalyserLanes (std::vector<double>& frame, std::vector<double>& rightFrame)
{
    // The n frequencies are copied unchanged. In each quad, lane B goes into both slots of
    // rightFrame and lane A is copied over lane B in frame. r must read q[2] and q[3] before they
    // are overwritten.
    const size_t n = frame.size() / static_cast<size_t> (binFrameValuesPerBin);
    rightFrame.resize (frame.size());
    std::copy (frame.begin(), frame.begin() + static_cast<long> (n), rightFrame.begin());
    for (size_t k = 0; k < n; ++k)
    {
        double* q = frame.data() + n + k * 4;
        double* r = rightFrame.data() + n + k * 4;
        r[0] = q[2];
        r[1] = q[3];
        r[2] = q[2];
        r[3] = q[3];
        q[2] = q[0];
        q[3] = q[1];
    }
}
