/*
 * Tests SDFTAnalyzer for both sample types: the record layout after prepare(), per-bin amplitudes
 * and the mean after feeding signals, reset(), recovery from non-finite or huge samples, keeping
 * up with large host blocks, reading records while frames arrive, and the mono merge. Every
 * threaded test pushes 32-sample frames through push(), waits until the analyser thread has
 * drained its queue and only then reads records with getBinData(). Spectrum turns those records
 * into magnitudes. The first record holds the mean pair and each later record one bin. In every
 * test the window length equals the rate, so bin k lies at k Hz and whole-cycle sines leak into no
 * other bin.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "dsp/SDFTAnalyzer.h"

// Suites whose names end in "Threaded" feed the analyser thread through the queue; the
// ThreadSanitizer build runs them.

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int recordSize = SDFTAnalyzer<double>::valuesPerRecord;
constexpr int chunkSize = 32;
// 8192 / 32 = 256 frames make up one host block.
constexpr int framesPerHostBlock = 8192 / chunkSize;

// The one-lane specialisation drops the right value, so lane B of a double analyser can only
// mirror lane A.
template <typename T>
T makeSample (double left, double right);
template <>
double makeSample<double> (double left, double) { return left; }
template <>
S_Sample makeSample<S_Sample> (double left, double right) { return { left, right }; }

// Bounded wait until the analyser thread has taken every queued frame.
template <typename T>
bool waitUntilDrained (const SDFTAnalyzer<T>& analyser)
{
    // The deadline makes a stalled analyser thread fail the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (analyser.pendingFrames() > 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Feeds `samples` samples of signal(n) -> (left, right) in 32-sample frames, as the engine does,
// `blocksPerBurst` host blocks of 8192 samples at a time, and waits for the analyser between bursts.
// Every frame must be accepted and every burst drained.
template <typename T>
void feed (SDFTAnalyzer<T>& analyser, int64_t& position, int64_t samples,
           const std::function<std::pair<double, double> (int64_t)>& signal, int blocksPerBurst = 1)
{
    // Drops are counted from this call on, so drops during an earlier feed are not blamed on this
    // one.
    const uint64_t droppedBefore = analyser.droppedFrames();
    int framesInBurst = 0;
    const int64_t end = position + samples;
    while (position < end)
    {
        SampleChunk<T> frame;
        // Only the last frame can be short, e.g. 44100 + 1007 = 45107 samples leaves 45107 − 1409
        // · 32 = 19 samples in it.
        frame.count = static_cast<int32_t> (std::min<int64_t> (chunkSize, end - position));
        for (int i = 0; i < frame.count; ++i, ++position)
        {
            const auto [l, r] = signal (position);
            frame.samples[i] = makeSample<T> (l, r);
        }
        // ASSERT_* here returns only from feed(), not from the calling test; the test body still
        // runs afterwards.
        ASSERT_TRUE (analyser.push (frame)) << "frame dropped at sample " << position;
        // After 256 · blocksPerBurst frames the burst is complete, and the queue must drain before
        // the next one.
        if (++framesInBurst == framesPerHostBlock * blocksPerBurst)
        {
            ASSERT_TRUE (waitUntilDrained (analyser)) << analyser.pendingFrames() << " frames left behind";
            framesInBurst = 0;
        }
    }
    // This wait covers a final burst that never reached the full count.
    ASSERT_TRUE (waitUntilDrained (analyser)) << analyser.pendingFrames() << " frames left behind";
    EXPECT_EQ (analyser.droppedFrames(), droppedBefore);
}

struct BinReading
{
    double frequency;
    double magnitudeA;
    double magnitudeB;
};

// Decodes the records into per-bin magnitudes and the mean pair.
struct Spectrum
{
    double meanA = 0, meanB = 0;
    std::vector<BinReading> bins;

    explicit Spectrum (const std::vector<double>& records)
    {
        // Each record is recordSize doubles (7, as the layout test checks), so any other total
        // would misalign the decoding.
        EXPECT_EQ (records.size() % recordSize, 0u);
        size_t r = 0;
        if (! records.empty())
        {
            meanA = records[0];
            meanB = records[1];
            // Bins start at the second record because the first holds the mean pair in elements 0
            // and 1.
            r = recordSize;
        }
        for (; r + recordSize <= records.size(); r += recordSize)
        {
            // Elements 4 and 5 are the cosine and sine of the bin angle. The magnitude of lane A
            // is |c·r0 − r2 + i·s·r0|, and lane B uses elements 1 and 3 the same way.
            const double c = records[r + 4], s = records[r + 5];
            const std::complex<double> a (c * records[r + 0] - records[r + 2], s * records[r + 0]);
            const std::complex<double> b (c * records[r + 1] - records[r + 3], s * records[r + 1]);
            bins.push_back ({ records[r + 6], std::abs (a), std::abs (b) });
        }
    }
};

template <typename T>
Spectrum readSpectrum (const SDFTAnalyzer<T>& analyser)
{
    std::vector<double> records;
    analyser.getBinData (records);
    return Spectrum (records);
}

// Lane B of a one-lane analyser repeats lane A.
template <typename T>
constexpr bool twoLanes = SampleTraits<T>::lanes == 2;

template <typename T>
class SDFTAnalyzerThreaded : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (SDFTAnalyzerThreaded, SampleTypes);
} // namespace

//==============================================================================
TEST (SDFTAnalyzer, RecordLayoutFollowsTheRate)
{
    struct Case
    {
        double rate;
        uint32_t windowLength;
    };
    // The window length is the rate rounded to the nearest integer: 44100.4 gives 44100 and
    // 22050.6 gives 22051.
    for (const Case c : { Case { 44100.0, 44100 }, Case { 48000.0, 48000 }, Case { 96000.0, 96000 },
                          Case { 44100.4, 44100 }, Case { 22050.6, 22051 } })
    {
        SCOPED_TRACE (c.rate);
        SDFTAnalyzer<S_Sample> analyser;
        // The records start with junk values, so the first check shows that getBinData() empties
        // the vector before any prepare().
        std::vector<double> records { 1.0, 2.0 };
        analyser.getBinData (records);
        EXPECT_TRUE (records.empty()) << "no records before prepare";

        analyser.prepare (c.rate, 1.0);
        EXPECT_EQ (analyser.getWindowLength(), c.windowLength);
        analyser.getBinData (records);
        // 252 records of 7 doubles: the mean record plus bins 1 to 251.
        ASSERT_EQ (records.size(), 7u * 252u) << "the mean record and bins 1..251";

        for (int i = 0; i < recordSize; ++i)
            EXPECT_EQ (records[static_cast<size_t> (i)], 0.0) << "mean record element " << i;
        for (int k = 1; k <= 251; ++k)
        {
            const double* r = records.data() + k * recordSize;
            // For k = 1 and N = 44100 with rate 44100.4, element 6 must be 44100.4 / 44100 ≈
            // 1.000009 Hz.
            const double w = twoPi * k / c.windowLength;
            EXPECT_NEAR (r[4], std::cos (w), 1e-12) << "bin " << k;
            EXPECT_NEAR (r[5], std::sin (w), 1e-12) << "bin " << k;
            EXPECT_NEAR (r[6], k * c.rate / c.windowLength, 1e-9) << "bin " << k;
            // Before any input, only elements 0 and 3 are checked to be zero; elements 1 and 2 are
            // left unchecked.
            EXPECT_EQ (r[0], 0.0);
            EXPECT_EQ (r[3], 0.0);
        }
    }
}

TEST (SDFTAnalyzer, PreparingAgainForAnotherRateMovesTheGrid)
{
    SDFTAnalyzer<double> analyser;
    analyser.prepare (44100.0, 1.0);
    analyser.prepare (96000.0, 1.0);
    EXPECT_EQ (analyser.getWindowLength(), 96000u);
    const Spectrum s = readSpectrum (analyser);
    ASSERT_EQ (s.bins.size(), 251u);
    // bins[99] is bin 100, at 100 · 96000 / 96000 = 100 Hz, so the grid follows the second
    // prepare().
    EXPECT_NEAR (s.bins[99].frequency, 100.0, 1e-9);
}

//==============================================================================
TYPED_TEST (SDFTAnalyzerThreaded, SineReadsItsAmplitudeInItsBinOnly)
{
    struct Case
    {
        double rate;
        int binA;
        double amplitudeA;
        int binB;
        double amplitudeB;
    };
    // The cases cover both edge bins (1 and 251) and a very small amplitude (0.001), which must
    // still read to within 1e-9.
    for (const Case c : { Case { 44100.0, 50, 0.5, 7, 0.25 }, Case { 48000.0, 1, 1.0, 251, 0.125 },
                          Case { 1000.0, 100, 0.8, 2, 0.001 } })
    {
        SCOPED_TRACE (c.rate);
        SDFTAnalyzer<TypeParam> analyser;
        analyser.prepare (c.rate, 1.0);

        int64_t position = 0;
        // The signal frequency in Hz equals the bin index, so each sine fits a whole number of
        // cycles in the window.
        const auto signal = [&] (int64_t n) {
            return std::make_pair (c.amplitudeA * std::sin (twoPi * c.binA * n / c.rate + 0.3),
                                   c.amplitudeB * std::cos (twoPi * c.binB * n / c.rate));
        };
        // A little over one window, ending on a frame that is not full.
        feed (analyser, position, static_cast<int64_t> (c.rate) + 1000 + 7, signal);

        const Spectrum s = readSpectrum (analyser);
        ASSERT_EQ (s.bins.size(), 251u);
        for (const BinReading& b : s.bins)
        {
            // Bins are 1 Hz apart here, so rounding the frequency gives the bin index.
            const int k = static_cast<int> (std::lround (b.frequency));
            EXPECT_NEAR (b.magnitudeA, k == c.binA ? c.amplitudeA : 0.0, 1e-9) << "lane A, bin " << k;
            // With one lane, lane B is compared with lane A rather than with the right-channel
            // sine.
            const double expectedB = twoLanes<TypeParam> ? (k == c.binB ? c.amplitudeB : 0.0) : b.magnitudeA;
            EXPECT_NEAR (b.magnitudeB, expectedB, 1e-9) << "lane B, bin " << k;
        }
        EXPECT_NEAR (s.meanA, 0.0, 1e-9);
    }
}

TYPED_TEST (SDFTAnalyzerThreaded, ConstantReadsAsTheMean)
{
    SDFTAnalyzer<TypeParam> analyser;
    analyser.prepare (8000.0, 1.0);
    int64_t position = 0;
    // 24005 samples: three whole windows plus a 5-sample partial frame.
    feed (analyser, position, 8000 * 3 + 5, [] (int64_t) { return std::make_pair (0.375, -0.625); });

    const Spectrum s = readSpectrum (analyser);
    EXPECT_NEAR (s.meanA, 0.375, 1e-12);
    // With one lane the right value −0.625 is dropped, so mean B repeats 0.375.
    EXPECT_NEAR (s.meanB, twoLanes<TypeParam> ? -0.625 : 0.375, 1e-12);
    for (const BinReading& b : s.bins)
    {
        EXPECT_NEAR (b.magnitudeA, 0.0, 1e-9) << b.frequency;
        EXPECT_NEAR (b.magnitudeB, 0.0, 1e-9) << b.frequency;
    }
}

TYPED_TEST (SDFTAnalyzerThreaded, ResetZeroesTheStateAndKeepsTheGrid)
{
    SDFTAnalyzer<TypeParam> analyser;
    analyser.prepare (2000.0, 1.0);
    int64_t position = 0;
    feed (analyser, position, 3000, [] (int64_t n) {
        return std::make_pair (0.5 + 0.7 * std::sin (twoPi * 30 * n / 2000.0), 0.2 * std::sin (twoPi * 90 * n / 2000.0));
    });

    std::vector<double> before;
    analyser.getBinData (before);
    analyser.reset();
    std::vector<double> after;
    analyser.getBinData (after);
    ASSERT_EQ (after.size(), before.size());
    // reset() must zero elements 0 to 3 of every record and keep 4 to 6, which form the bin grid.
    for (size_t r = 0; r < after.size(); r += recordSize)
    {
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (after[r + i], 0.0) << "record " << r / recordSize << " element " << i;
        for (size_t i = 4; i < recordSize; ++i)
            EXPECT_EQ (after[r + i], before[r + i]) << "record " << r / recordSize << " element " << i;
    }

    // The history went too: one window of a new constant reads cleanly, with no trace of the sine.
    feed (analyser, position, 2000, [] (int64_t) { return std::make_pair (-0.25, -0.25); });
    const Spectrum s = readSpectrum (analyser);
    // 2000 samples are exactly one window at rate 2000, so the reading holds only the new
    // constant.
    EXPECT_NEAR (s.meanA, -0.25, 1e-12);
    for (const BinReading& b : s.bins)
        EXPECT_NEAR (b.magnitudeA + b.magnitudeB, 0.0, 1e-9) << b.frequency;
}

TYPED_TEST (SDFTAnalyzerThreaded, NonFiniteOrHugeInputDoesNotPoisonTheState)
{
    // Besides NaN and ±infinity, finite but huge values (1e6, 1e300) must not leave lasting error
    // either.
    for (const double poison : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1.0e6, 1.0e300 })
    {
        SCOPED_TRACE (poison);
        SDFTAnalyzer<TypeParam> analyser;
        analyser.prepare (1000.0, 1.0);
        const auto sine = [] (int64_t n) {
            const double v = 0.5 * std::sin (twoPi * 40 * n / 1000.0);
            return std::make_pair (v, v);
        };
        int64_t position = 0;
        feed (analyser, position, 500, sine);
        // One bad sample in each lane of one frame.
        feed (analyser, position, 32, [&] (int64_t n) {
            const auto v = sine (n);
            // This frame covers samples 500 to 531. 500 % 32 == 20, so lane B is poisoned at
            // sample 500 and lane A at sample 525.
            return std::make_pair (n % 32 == 13 ? poison : v.first, n % 32 == 20 ? poison : v.second);
        });
        // The feeds end at sample 1532, so the last 1000-sample window (532 to 1531) holds no
        // poisoned sample and must read exactly.
        feed (analyser, position, 1000, sine);

        const Spectrum s = readSpectrum (analyser);
        EXPECT_NEAR (s.meanA, 0.0, 1e-9);
        EXPECT_NEAR (s.meanB, 0.0, 1e-9);
        for (const BinReading& b : s.bins)
        {
            const double expected = std::lround (b.frequency) == 40 ? 0.5 : 0.0;
            EXPECT_NEAR (b.magnitudeA, expected, 1e-9) << b.frequency;
            EXPECT_NEAR (b.magnitudeB, expected, 1e-9) << b.frequency;
        }
    }
}

// A host block of 8192 samples arrives as 256 frames in one burst; the analyser must take all of
// them without another push to wake it, also when several blocks pile up (15 blocks nearly fill
// the queue).
TYPED_TEST (SDFTAnalyzerThreaded, KeepsUpWith8192SampleBlocks)
{
    for (const int blocksPerBurst : { 1, 15 })
    {
        SCOPED_TRACE (blocksPerBurst);
        SDFTAnalyzer<TypeParam> analyser;
        analyser.prepare (44100.0, 1.0);
        int64_t position = 0;
        // 8192 · 30 samples = 7680 frames, fed as 30 bursts or as 2 bursts of 15 blocks.
        feed (analyser, position, 8192 * 30, [] (int64_t n) {
            return std::make_pair (0.5 * std::sin (twoPi * 60 * n / 44100.0), 0.25 * std::sin (twoPi * 120 * n / 44100.0));
        }, blocksPerBurst);

        // A lost frame would break the window and smear the line.
        const Spectrum s = readSpectrum (analyser);
        // bins[59] is the 60 Hz bin; its neighbour bins[58] must stay empty.
        EXPECT_NEAR (s.bins[59].magnitudeA, 0.5, 1e-9);
        EXPECT_NEAR (s.bins[58].magnitudeA, 0.0, 1e-9);
        // With one lane, lane B copies lane A, which has nothing at 120 Hz.
        EXPECT_NEAR (s.bins[119].magnitudeB, twoLanes<TypeParam> ? 0.25 : 0.0, 1e-9);
    }
}

TYPED_TEST (SDFTAnalyzerThreaded, RecordsCanBeReadWhileFramesArrive)
{
    SDFTAnalyzer<TypeParam> analyser;
    analyser.prepare (4000.0, 1.0);
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    bool allFinite = true;
    // allFinite is written only by the reader thread and is read only after join(), so it needs no
    // atomic.
    std::thread reader ([&] {
        std::vector<double> records;
        while (! done.load())
        {
            analyser.getBinData (records);
            for (double v : records)
                allFinite = allFinite && std::isfinite (v);
            // Every read taken mid-stream must still have the full 252-record layout.
            allFinite = allFinite && records.size() == 7u * 252u;
            reads.fetch_add (1);
        }
    });

    // Let the reader start before the frames do (bounded wait).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    // If the reader has not started by the deadline the test goes on anyway; the later check that
    // reads > 0 catches that case.
    while (reads.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    int64_t position = 0;
    feed (analyser, position, 4000 * 3, [] (int64_t n) {
        const double v = std::sin (twoPi * 20 * n / 4000.0);
        return std::make_pair (v, -v);
    });
    // The reset runs while the reader is still calling getBinData().
    analyser.reset();
    feed (analyser, position, 4000, [] (int64_t) { return std::make_pair (0.1, 0.1); });
    done = true;
    reader.join();

    EXPECT_TRUE (allFinite);
    EXPECT_GT (reads.load(), 0);
    // The final 4000 samples of 0.1 are exactly one window, so the mean shows nothing from before
    // the reset.
    EXPECT_NEAR (readSpectrum (analyser).meanA, 0.1, 1e-12);
}

//==============================================================================
TEST (SDFTAnalyzerMonoThreaded, MergeTakesLaneBFromTheSecondAnalyser)
{
    SDFTAnalyzer<double> first, second;
    first.prepare (1000.0, 1.0);
    second.prepare (1000.0, 1.0);
    int64_t p1 = 0, p2 = 0;
    feed (first, p1, 1100, [] (int64_t n) { const double v = 0.3 * std::sin (twoPi * 10 * n / 1000.0); return std::make_pair (v, v); });
    feed (second, p2, 1100, [] (int64_t n) { const double v = 0.2 + 0.6 * std::sin (twoPi * 25 * n / 1000.0); return std::make_pair (v, v); });

    std::vector<double> a, b, merged, scratch;
    first.getBinData (a);
    second.getBinData (b);
    ASSERT_EQ (a.size(), 7u * 252u);

    // Lane B elements (1 and 3 of each record) come from the second analyser, and everything else
    // comes from the first.
    getMergedMonoBinData (first, &second, true, merged, scratch);
    ASSERT_EQ (merged.size(), a.size());
    for (size_t i = 0; i < merged.size(); ++i)
    {
        const bool laneB = i % recordSize == 1 || i % recordSize == 3;
        EXPECT_EQ (merged[i], laneB ? b[i] : a[i]) << "record " << i / recordSize << " element " << i % recordSize;
    }
    const Spectrum s (merged);
    EXPECT_NEAR (s.meanA, 0.0, 1e-9);
    // Mean B is 0.2 because it takes the offset of the second analyser's signal.
    EXPECT_NEAR (s.meanB, 0.2, 1e-9);
    EXPECT_NEAR (s.bins[9].magnitudeA, 0.3, 1e-9);
    // bins[9] is 10 Hz (the first sine) and bins[24] is 25 Hz (the second).
    EXPECT_NEAR (s.bins[24].magnitudeB, 0.6, 1e-9);

    for (const SDFTAnalyzer<double>* other : { static_cast<const SDFTAnalyzer<double>*> (&second), static_cast<const SDFTAnalyzer<double>*> (nullptr) })
    {
        // With the second analyser but a false flag, or with nullptr and a true flag, the merge
        // must leave the first analyser's records as they are.
        getMergedMonoBinData (first, other, other == nullptr, merged, scratch);
        EXPECT_EQ (merged, a) << "without the generators the first analyser's records pass unchanged";
    }
}
