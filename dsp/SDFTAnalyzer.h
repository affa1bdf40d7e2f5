#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "dsp/AnalyserFrameFifo.h"
#include "dsp/DelayLine.h"
#include "dsp/MovingSum.h"
#include "dsp/SampleTypes.h"
#include "dsp/WakeSignal.h"

// Band widths of the display's spectrum smoothing, in natural-log frequency units, by smoothing
// mode: none, one octave, a third, a sixth and a twelfth of an octave.
extern const std::array<double, 5> smoothingBandWidths;

// Spectrum of the low band: a sliding DFT (one sliding Goertzel resonator per bin) over a
// rectangular window of one second, 1 Hz bins from 1 to 251 Hz, plus the running mean of the
// input. The audio thread pushes frames into a lock-free queue; the analyser's own thread drains
// it and updates the bins; the editor reads the bins as records of seven doubles.
//
// Record layout (getBinData), 7 doubles per record:
//   mean record (first, once prepared): mean lane A, mean lane B, 0, 0, 0, 0, 0
//   bin k = 1..251:                     s1 A, s1 B, s2 A, s2 B, cos w_k, sin w_k, f_k in Hz
// The bin's complex value is (cos w_k * s1 - s2) + j sin w_k * s1; its magnitude is the amplitude
// of a sinusoid at f_k. A one-lane analyser writes its value into both lanes.
template <typename T>
class SDFTAnalyzer
{
public:
    static constexpr int valuesPerRecord = 7;
    // Frames analysed per hold of the lock: a data request waits at most this long for it.
    static constexpr int framesPerLock = 8;
    // A frame holding a value this large, or a non-finite one, is analysed as silence.
    static constexpr double maxInputMagnitude = 100000.0;

    struct BinState
    {
        T s1 {};
        T s2 {};
    };

    SDFTAnalyzer();
    ~SDFTAnalyzer();

    SDFTAnalyzer (const SDFTAnalyzer&) = delete;
    SDFTAnalyzer& operator= (const SDFTAnalyzer&) = delete;

    // Not on the audio thread (allocates the frame queue the first time, and the history when the
    // window length changes). Frames pushed before the first prepare are dropped.
    void prepare (double newSampleRate, double binWidth);
    // Clears the history, the bin states and the mean; frequencies and coefficients stay.
    void reset();

    // Audio thread: queues a copy of the frame and wakes the analyser thread. Never blocks, never
    // allocates. Returns false when the queue was full and the frame was dropped.
    bool push (const SampleChunk<T>& frame) noexcept;

    // Resizes `out` to the record count times 7 (no allocation when it already has that size) and
    // writes the records under the lock.
    void getBinData (std::vector<double>& out) const;
    // As getBinData, but never waits: while the analyser thread holds the lock (it analyses up to
    // framesPerLock frames per hold) it leaves `out` untouched and answers false. For the data
    // channel, which captures on the audio thread.
    bool tryGetBinData (std::vector<double>& out) const;

    uint32_t getWindowLength() const;
    double getSampleRate() const;
    int getBinCount() const;
    bool isTrackingMean() const;

    // Frames waiting in the queue, and frames dropped because it was full.
    int pendingFrames() const noexcept { return thread.fifo.size(); }
    uint64_t droppedFrames() const noexcept { return thread.fifo.getDroppedFrames(); }

    // For tests that must hold the analyser thread in the middle of its work.
    const juce::CriticalSection& getLockForTests() const noexcept { return lock; }

private:
    class AsyncThread : public juce::Thread
    {
    public:
        explicit AsyncThread (SDFTAnalyzer& ownerToUse);
        ~AsyncThread() override;
        void run() override;
        void stop();

        SDFTAnalyzer& owner;
        AnalyserFrameFifo<T> fifo;
        WakeSignal wakeUp;
    };

    void processChunk (const SampleChunk<T>& frame) noexcept; // lock held
    void writeBinData (std::vector<double>& out) const;       // lock held
    void drainQueue();

    DelayLine<T> history;
    std::vector<BinState> bins;
    std::vector<double> coefficients;
    std::vector<std::pair<double, double>> rotations;
    double scale = 0.0;
    double sampleRate = 0.0;
    uint32_t windowLength = 0;
    int32_t rangeLow = 0;
    int32_t rangeHigh = 0;
    int32_t firstBin = 0;
    int32_t lastBin = 0;
    int32_t binCount = 0;
    juce::CriticalSection lock;
    std::vector<double> frequencies;
    bool trackMean = false;
    MovingSum<T> mean;
    AsyncThread thread;
};

// The mono engine's analyser records: the first analyser's, and while the generators feed the
// second analyser, lane B (elements 1 and 3 of every record, the mean record included) taken from
// the second. `scratch` holds the second analyser's records; reuse it to avoid allocating.
void getMergedMonoBinData (const SDFTAnalyzer<double>& first,
                           const SDFTAnalyzer<double>* second,
                           bool secondFeedsLaneB,
                           std::vector<double>& out,
                           std::vector<double>& scratch);
// As getMergedMonoBinData, by tryGetBinData: all or nothing, so `out` is either a whole new set of
// records or left as it was (false), never lane A of one read and lane B of an older one.
bool tryGetMergedMonoBinData (const SDFTAnalyzer<double>& first,
                              const SDFTAnalyzer<double>* second,
                              bool secondFeedsLaneB,
                              std::vector<double>& out,
                              std::vector<double>& scratch);

extern template class SDFTAnalyzer<double>;
extern template class SDFTAnalyzer<S_Sample>;
