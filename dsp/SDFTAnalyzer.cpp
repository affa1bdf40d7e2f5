/*
 * Runs a sliding DFT of the low band on a worker thread. The audio thread pushes frames into the
 * queue and wakes the worker. The worker drains the queue in batches of at most framesPerLock
 * frames per hold of the lock. Each frame passes through a comb against the window-delayed history
 * and then through one Goertzel resonator per bin. prepare() must run before frames are kept.
 * Readers copy the bin states, rotations and frequencies out under the same lock, and the mono
 * helpers at the end splice lane B in from a second analyser.
 */
#include "dsp/SDFTAnalyzer.h"

#include <algorithm>
#include <cmath>

#include <juce_audio_basics/juce_audio_basics.h>

// Natural-log widths of the smoothing bands; an octave is log 2, about 0.693, and each finer mode
// divides that by 3, 6 or 12.
const std::array<double, 5> smoothingBandWidths {
    0.0,
    std::log (2.0),
    std::log (std::pow (2.0, 1.0 / 3.0)),
    std::log (std::pow (2.0, 1.0 / 6.0)),
    std::log (std::pow (2.0, 1.0 / 12.0)),
};

namespace
{
// The bins cover the display range 2..250 Hz plus one neighbour on each side, for the display's
// three-bin smoothing.
constexpr int32_t displayLow = 2;
constexpr int32_t displayHigh = 250;
// With the display at 2..250 the analysed bins run from 1 to 251, which is 251 bins in all.
constexpr int32_t analysedFirstBin = displayLow - 1;
constexpr int32_t analysedLastBin = displayHigh + 1;
constexpr int32_t analysedBinCount = analysedLastBin - analysedFirstBin + 1;

// 251 bins make 62 groups of four, handled together, plus 3 bins left for the single-bin loop.
constexpr int binsPerGroup = 4;

// For a one-lane sample both lanes read the same value, which is how a one-lane analyser fills
// lane A and lane B of a record alike.
inline double laneA (double x) noexcept { return x; }
inline double laneB (double x) noexcept { return x; }
inline double laneA (const S_Sample& x) noexcept { return x.a; }
inline double laneB (const S_Sample& x) noexcept { return x.b; }

template <typename T>
bool isUsable (const SampleChunk<T>& frame, int count) noexcept
{
    // The negated comparison also rejects NaN, because every comparison with NaN is false.
    for (int i = 0; i < count; ++i)
        for (int l = 0; l < SampleTraits<T>::lanes; ++l)
            if (! (std::abs (lane (frame.samples[i], l)) < SDFTAnalyzer<T>::maxInputMagnitude))
                return false;
    return true;
}
} // namespace

//==============================================================================
template <typename T>
SDFTAnalyzer<T>::AsyncThread::AsyncThread (SDFTAnalyzer& ownerToUse)
    : juce::Thread ("SDFTAnalyzer"), owner (ownerToUse), fifo (false)
{
}

template <typename T>
SDFTAnalyzer<T>::AsyncThread::~AsyncThread()
{
    // Stopping in the destructor body ends the thread before any member it reads is destroyed.
    stop();
}

template <typename T>
void SDFTAnalyzer<T>::AsyncThread::stop()
{
    // The exit flag is set before the signal, so the woken loop sees it instead of waiting for the
    // next time-out.
    signalThreadShouldExit();
    wakeUp.signal();
    // A drain in progress ends on its own and the loop then sees the exit flag. A time-out would
    // make JUCE kill the thread, which on a loaded machine left it running on freed memory,
    // so wait for it however long the machine takes.
    stopThread (-1);
}

template <typename T>
void SDFTAnalyzer<T>::AsyncThread::run()
{
    // Denormals are flushed so that decaying resonator states cannot slow the recursion down.
    const juce::ScopedNoDenormals noDenormals;

    // Every wake, signalled or timed out, drains everything waiting: a burst of frames larger than
    // one batch must not be left behind until the next push, or the queue fills up for good.
    while (! threadShouldExit())
    {
        // The wait returns on a push or on the time-out, so a queue left full is drained even when
        // no push arrives.
        wakeUp.wait (10);
        owner.drainQueue();
    }
}

//==============================================================================
template <typename T>
SDFTAnalyzer<T>::SDFTAnalyzer() : thread (*this)
{
    // The thread is started in the body, after every member, the queue and lock included, has been
    // built.
    thread.startThread();
}

template <typename T>
SDFTAnalyzer<T>::~SDFTAnalyzer()
{
    thread.stop();
}

template <typename T>
void SDFTAnalyzer<T>::prepare (double newSampleRate, double binWidth)
{
    // The window length is the rate over the bin width, rounded; for example 48000 Hz at 1 Hz
    // gives 48000 samples.
    const double lengthInSamples = std::floor (newSampleRate / binWidth + 0.5);
    // The negated range test also rejects NaN and infinite quotients.
    if (! (lengthInSamples >= 1.0 && lengthInSamples <= 1.0e7))
    {
        jassertfalse; // the engine passes a prepared rate and 1 Hz
        return;
    }
    const auto length = static_cast<uint32_t> (lengthInSamples);

    const juce::ScopedLock sl (lock);
    // An analyser that is never prepared (the engine a bus layout does not use) holds no queue.
    thread.fifo.allocate();

    const bool lengthChanged = length != windowLength;
    if (lengthChanged)
    {
        // The history's size is the delay the comb in processChunk subtracts, so it must equal the
        // window length.
        history.resize (length, T {});
        history.clear();
    }

    // The display range is constant, so this is true only on the first prepare, which also
    // rebuilds the bins from zero.
    const bool rangeChanged = rangeLow != displayLow || rangeHigh != displayHigh;
    if (rangeChanged)
    {
        firstBin = analysedFirstBin;
        lastBin = analysedLastBin;
        binCount = analysedBinCount;
        bins.assign (static_cast<size_t> (binCount), BinState {});
    }

    // Nothing to update: the same length, range and rate, with the mean already tracked.
    if (! (lengthChanged || rangeChanged || newSampleRate != sampleRate || ! trackMean))
        return;

    sampleRate = newSampleRate;
    frequencies.resize (static_cast<size_t> (binCount));
    for (int32_t k = firstBin; k <= lastBin; ++k)
        frequencies[static_cast<size_t> (k - firstBin)] = static_cast<double> (k) / static_cast<double> (length) * sampleRate;
    trackMean = true;
    mean.setLength (length, T {});

    // A new rate with the same length only moves the frequencies and the mean; the coefficients
    // depend on k / length alone.
    if (! lengthChanged && ! rangeChanged)
        return;

    windowLength = length;
    rangeLow = displayLow;
    rangeHigh = displayHigh;
    // A scale of 2 / N makes a bin's magnitude the amplitude of a sinusoid at its frequency; for N
    // = 48000 it is about 4.2e-5.
    scale = 2.0 / static_cast<double> (length);
    coefficients.resize (static_cast<size_t> (binCount));
    rotations.resize (static_cast<size_t> (binCount));
    for (int32_t k = firstBin; k <= lastBin; ++k)
    {
        const double w = static_cast<double> (k) * juce::MathConstants<double>::twoPi / static_cast<double> (length);
        const auto i = static_cast<size_t> (k - firstBin);
        // 2 cos w is the feedback coefficient of the recursion s0 = x + 2 cos w * s1 - s2.
        coefficients[i] = 2.0 * std::cos (w);
        rotations[i] = { std::cos (w), std::sin (w) };
    }
}

template <typename T>
void SDFTAnalyzer<T>::reset()
{
    const juce::ScopedLock sl (lock);
    history.clear();
    std::fill (bins.begin(), bins.end(), BinState {});
    if (trackMean)
        mean.reset();
}

template <typename T>
bool SDFTAnalyzer<T>::push (const SampleChunk<T>& frame) noexcept
{
    // Wake the thread also when the frame was dropped: a full queue needs draining most.
    const bool queued = thread.fifo.push (frame);
    thread.wakeUp.signal();
    return queued;
}

template <typename T>
void SDFTAnalyzer<T>::drainQueue()
{
    auto& fifo = thread.fifo;
    while (! thread.threadShouldExit())
    {
        const int32_t available = fifo.readableContiguous();
        if (available == 0)
            return;

        // At most framesPerLock frames are taken per hold, so a reader waits for no more than
        // eight frames of work.
        const int32_t n = std::min<int32_t> (available, framesPerLock);
        {
            const juce::ScopedLock sl (lock);
            for (int32_t i = 0; i < n; ++i)
                processChunk (fifo.peek (i));
        }
        // Frames are read in place by peek and handed back to the queue only once the lock is
        // released.
        fifo.release (n);
    }
}

template <typename T>
void SDFTAnalyzer<T>::processChunk (const SampleChunk<T>& frame) noexcept
{
    // The frame's count is clamped to the chunk's capacity so the local arrays cannot be overrun.
    const int n = std::clamp (static_cast<int> (frame.count), 0, SampleChunk<T>::capacity);

    // One NaN, Inf or absurd value would stay in the resonators for good (they are never reseeded),
    // so such a frame is analysed as silence.
    const bool usable = isUsable (frame, n);

    alignas (16) T raw[SampleChunk<T>::capacity];
    alignas (16) T x[SampleChunk<T>::capacity];
    alignas (16) T delayed[SampleChunk<T>::capacity];
    for (int i = 0; i < n; ++i)
    {
        raw[i] = usable ? frame.samples[i] : T {};
        x[i] = raw[i] * scale;
    }

    // Subtracting the sample from one window earlier turns each resonator into a sliding DFT over
    // the last N samples.
    history.process (x, delayed, n);
    for (int i = 0; i < n; ++i)
        x[i] -= delayed[i];

    // Four bins at a time: their recursions are independent, so they overlap in the pipeline.
    const int count = static_cast<int> (bins.size());
    int k = 0;
    // The four recursions are independent, so this loop only reorders work, and the results match
    // the single-bin loop.
    for (; k + binsPerGroup <= count; k += binsPerGroup)
    {
        BinState* b = bins.data() + k;
        const double* c = coefficients.data() + k;
        const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
        T a1 = b[0].s1, a2 = b[0].s2;
        T b1 = b[1].s1, b2 = b[1].s2;
        T d1 = b[2].s1, d2 = b[2].s2;
        T e1 = b[3].s1, e2 = b[3].s2;
        for (int i = 0; i < n; ++i)
        {
            const T u = x[i];
            const T a0 = u + c0 * a1 - a2;
            const T b0 = u + c1 * b1 - b2;
            const T d0 = u + c2 * d1 - d2;
            const T e0 = u + c3 * e1 - e2;
            a2 = a1; a1 = a0;
            b2 = b1; b1 = b0;
            d2 = d1; d1 = d0;
            e2 = e1; e1 = e0;
        }
        b[0] = { a1, a2 };
        b[1] = { b1, b2 };
        b[2] = { d1, d2 };
        b[3] = { e1, e2 };
    }
    for (; k < count; ++k)
    {
        const double c = coefficients[static_cast<size_t> (k)];
        T s1 = bins[static_cast<size_t> (k)].s1, s2 = bins[static_cast<size_t> (k)].s2;
        for (int i = 0; i < n; ++i)
        {
            const T s0 = x[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        bins[static_cast<size_t> (k)] = { s1, s2 };
    }

    if (trackMean)
        for (int i = 0; i < n; ++i)
            mean.update (raw[i]);
}

template <typename T>
void SDFTAnalyzer<T>::getBinData (std::vector<double>& out) const
{
    const juce::ScopedLock sl (lock);
    writeBinData (out);
}

template <typename T>
bool SDFTAnalyzer<T>::tryGetBinData (std::vector<double>& out) const
{
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked())
        return false;
    writeBinData (out);
    return true;
}

template <typename T>
void SDFTAnalyzer<T>::writeBinData (std::vector<double>& out) const
{
    // One record per bin, plus one for the mean once prepared; 251 bins with the mean take 252 * 7
    // = 1764 doubles.
    const size_t records = static_cast<size_t> (binCount) + (trackMean ? 1u : 0u);
    out.resize (records * valuesPerRecord);

    double* r = out.data();
    if (trackMean)
    {
        const T m = mean.getMean();
        r[0] = laneA (m);
        r[1] = laneB (m);
        std::fill (r + 2, r + valuesPerRecord, 0.0);
        r += valuesPerRecord;
    }
    for (size_t k = 0; k < static_cast<size_t> (binCount); ++k, r += valuesPerRecord)
    {
        const BinState& b = bins[k];
        r[0] = laneA (b.s1);
        r[1] = laneB (b.s1);
        r[2] = laneA (b.s2);
        r[3] = laneB (b.s2);
        r[4] = rotations[k].first;
        r[5] = rotations[k].second;
        r[6] = frequencies[k];
    }
}

template <typename T>
uint32_t SDFTAnalyzer<T>::getWindowLength() const
{
    const juce::ScopedLock sl (lock);
    return windowLength;
}

template <typename T>
double SDFTAnalyzer<T>::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

template <typename T>
int SDFTAnalyzer<T>::getBinCount() const
{
    const juce::ScopedLock sl (lock);
    return binCount;
}

template <typename T>
bool SDFTAnalyzer<T>::isTrackingMean() const
{
    const juce::ScopedLock sl (lock);
    return trackMean;
}

template class SDFTAnalyzer<double>;
template class SDFTAnalyzer<S_Sample>;

//==============================================================================
namespace
{
void takeLaneB (const std::vector<double>& from, std::vector<double>& out)
{
    // Only whole records within the shorter vector are touched, so records of different lengths
    // cannot overrun either vector.
    const size_t values = std::min (out.size(), from.size());
    for (size_t r = 0; r + SDFTAnalyzer<double>::valuesPerRecord <= values; r += SDFTAnalyzer<double>::valuesPerRecord)
    {
        out[r + 1] = from[r + 1];
        out[r + 3] = from[r + 3];
    }
}
} // namespace

void getMergedMonoBinData (const SDFTAnalyzer<double>& first,
                           const SDFTAnalyzer<double>* second,
                           bool secondFeedsLaneB,
                           std::vector<double>& out,
                           std::vector<double>& scratch)
{
    // The two reads take each analyser's lock separately, so lane B may come from a slightly later
    // moment than lane A.
    first.getBinData (out);
    if (! secondFeedsLaneB || second == nullptr)
        return;

    second->getBinData (scratch);
    takeLaneB (scratch, out);
}

bool tryGetMergedMonoBinData (const SDFTAnalyzer<double>& first,
                              const SDFTAnalyzer<double>* second,
                              bool secondFeedsLaneB,
                              std::vector<double>& out,
                              std::vector<double>& scratch)
{
    if (! secondFeedsLaneB || second == nullptr)
        return first.tryGetBinData (out);

    // The second analyser first: when the first one is busy then, `out` is still untouched.
    if (! second->tryGetBinData (scratch) || ! first.tryGetBinData (out))
        return false;
    takeLaneB (scratch, out);
    return true;
}
