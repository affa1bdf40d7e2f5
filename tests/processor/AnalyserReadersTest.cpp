#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "plot/SpectrumDisplayProcessor.h"
#include "processor/AnalyserRecords.h"
#include "processor/DataInterface.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "tests/plot/AnalyserFeed.h"

namespace
{
using C = std::complex<double>;

// A bin record whose resonator state yields the complex values a (lane A) and b (lane B):
// re = cos w s1 - s2, im = sin w s1.
void appendBin (std::vector<double>& records, double frequency, C a, C b)
{
    const double w = 2.0 * 3.14159265358979 * frequency / 1000.0;
    const double cw = std::cos (w), sw = std::sin (w);
    const double s1a = a.imag() / sw, s1b = b.imag() / sw;
    records.insert (records.end(), { s1a, s1b, cw * s1a - a.real(), cw * s1b - b.real(), cw, sw, frequency });
}

// 251 bin records for 1..251 Hz with lane values valueA(k), valueB(k), optionally after a mean
// record.
std::vector<double> makeRecords (bool withMean, double meanA, double meanB,
                                 const std::function<C (int)>& valueA, const std::function<C (int)>& valueB)
{
    std::vector<double> records;
    if (withMean)
        records.insert (records.end(), { meanA, meanB, 0, 0, 0, 0, 0 });
    for (int k = 1; k <= 251; ++k)
        appendBin (records, k, valueA (k), valueB (k));
    return records;
}

C quadA (const std::vector<double>& frame, size_t bin)
{
    const size_t n = frame.size() / 5;
    return { frame[n + bin * 4], frame[n + bin * 4 + 1] };
}

C quadB (const std::vector<double>& frame, size_t bin)
{
    const size_t n = frame.size() / 5;
    return { frame[n + bin * 4 + 2], frame[n + bin * 4 + 3] };
}

void expectComplexNear (C actual, C expected, const char* what)
{
    EXPECT_NEAR (actual.real(), expected.real(), 1e-9) << what;
    EXPECT_NEAR (actual.imag(), expected.imag(), 1e-9) << what;
}
} // namespace

TEST (AnalyserReaders, ShapesWithAndWithoutTheMeanRecord)
{
    const auto zero = [] (int) { return C {}; };
    for (const bool withMean : { false, true })
    {
        SCOPED_TRACE (withMean);
        const auto records = makeRecords (withMean, 0.25, -0.5, zero, zero);
        for (const bool stepped : { false, true })
        {
            std::vector<double> frame;
            ASSERT_TRUE (stepped ? analyserRecordsToBinsStepped (records, frame) : analyserRecordsToBins (records, frame));
            ASSERT_EQ (frame.size(), withMean ? 1250u : 1245u);
            const size_t first = withMean ? 1 : 0;
            if (withMean)
            {
                EXPECT_EQ (frame[0], 0.0);
            }
            EXPECT_EQ (frame[first], 2.0);
            EXPECT_EQ (frame[first + 248], 250.0);
        }
    }
}

TEST (AnalyserReaders, RecordsOfAnyOtherShapeGiveNothing)
{
    const auto one = [] (int) { return C { 1.0, 0.0 }; };
    const auto good = makeRecords (true, 0.0, 0.0, one, one);
    const auto withoutMean = makeRecords (false, 0.0, 0.0, one, one);

    struct Case
    {
        const char* name;
        std::vector<double> records;
    };
    std::vector<Case> cases {
        { "empty", {} },
        { "an unprepared analyser: one mean record", std::vector<double> (good.begin(), good.begin() + 7) },
        { "250 bin records after the mean", std::vector<double> (good.begin(), good.end() - 7) },
        { "250 bin records without a mean", std::vector<double> (withoutMean.begin(), withoutMean.end() - 7) },
        { "252 bin records", [&] { auto r = withoutMean; appendBin (r, 252, {}, {}); return r; }() },
        { "253 records with the mean", [&] { auto r = good; appendBin (r, 252, {}, {}); return r; }() },
        { "not a whole record", std::vector<double> (good.begin(), good.end() - 3) },
        { "252 records whose first is a bin", [&] { auto r = good; r[6] = 0.5; return r; }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<double> frame (17, 1.0);
        EXPECT_FALSE (analyserRecordsToBins (c.records, frame));
        EXPECT_TRUE (frame.empty());
        frame.assign (17, 1.0);
        EXPECT_FALSE (analyserRecordsToBinsStepped (c.records, frame));
        EXPECT_TRUE (frame.empty());

        // The editor pushes what the reader gave: nothing reaches the curve.
        SpectrumDisplayProcessor spectrum;
        spectrum.setup (2.0, 250.0, 1.0);
        spectrum.pushFrame (frame);
        spectrum.advance();
        std::vector<double> curve;
        spectrum.getCurve (curve);
        for (double v : curve)
            ASSERT_EQ (v, -210.0);
    }
}

TEST (AnalyserReaders, HannKernelAcrossNeighbouringBins)
{
    // Lane A: bins 10..12 equal (the middle one cancels), bin 50 alone (keeps its value), bin 100
    // with different neighbours. Lane B: a separate pattern, so lanes cannot be mixed up.
    const auto valueA = [] (int k) -> C {
        if (k >= 10 && k <= 12) return { 0.3, -0.2 };
        if (k == 50) return { 0.5, 0.25 };
        if (k == 99) return { 0.1, 0.0 };
        if (k == 100) return { 0.4, 0.4 };
        if (k == 101) return { 0.0, -0.3 };
        return {};
    };
    const auto valueB = [] (int k) -> C { return k == 1 ? C { 0.8, 0.0 } : (k == 2 ? C { 0.0, 0.2 } : C {}); };
    const auto records = makeRecords (true, 0.1, -0.3, valueA, valueB);

    std::vector<double> frame;
    ASSERT_TRUE (analyserRecordsToBins (records, frame));
    // Display bin of k Hz: index k - 1 (the DC entry is index 0, 2 Hz index 1).
    expectComplexNear (quadA (frame, 11 - 1), {}, "equal neighbours cancel");
    expectComplexNear (quadA (frame, 10 - 1), C { 0.3, -0.2 } - C { 0.3, -0.2 } * 0.5, "edge of the plateau");
    expectComplexNear (quadA (frame, 50 - 1), { 0.5, 0.25 }, "alone keeps its value");
    expectComplexNear (quadA (frame, 49 - 1), C { -0.25, -0.125 }, "neighbour of a lone bin");
    expectComplexNear (quadA (frame, 100 - 1), C { 0.4, 0.4 } - (C { 0.1, 0.0 } + C { 0.0, -0.3 }) * 0.5, "mixed");
    expectComplexNear (quadB (frame, 2 - 1), C { 0.0, 0.2 } - C { 0.8, 0.0 } * 0.5, "the 1 Hz bin is a neighbour only");
    expectComplexNear (quadB (frame, 11 - 1), {}, "lane B stays apart from lane A");

    // The DC quad carries the lanes' means themselves, imaginary parts 0.
    EXPECT_EQ (frame[250 + 0], 0.1);
    EXPECT_EQ (frame[250 + 1], 0.0);
    EXPECT_EQ (frame[250 + 2], -0.3);
    EXPECT_EQ (frame[250 + 3], 0.0);

    // Stepped: lane A in both slots, the same values as the stereo reader's lane A (nothing is
    // advanced), DC quad included.
    std::vector<double> stepped;
    ASSERT_TRUE (analyserRecordsToBinsStepped (records, stepped));
    ASSERT_EQ (stepped.size(), frame.size());
    for (size_t k = 0; k < 250; ++k)
    {
        expectComplexNear (quadA (stepped, k), quadA (frame, k), "stepped lane A");
        expectComplexNear (quadB (stepped, k), quadA (frame, k), "stepped lane B");
    }
    EXPECT_EQ (stepped[250 + 2], 0.1);
}

TEST (AnalyserReaders, SplitLanesPutsEachLaneIntoBothSlots)
{
    std::vector<double> frame { 0.0, 2.0, /* DC */ 1, 0, 2, 0, /* 2 Hz */ 3, 4, 5, 6 };
    std::vector<double> right { 9.0 };
    splitAnalyserLanes (frame, right);
    EXPECT_EQ (frame, (std::vector<double> { 0.0, 2.0, 1, 0, 1, 0, 3, 4, 3, 4 }));
    EXPECT_EQ (right, (std::vector<double> { 0.0, 2.0, 2, 0, 2, 0, 5, 6, 5, 6 }));
}

TEST (AnalyserReaders, FromVarCopiesAnArrayOnly)
{
    std::vector<double> out { 7.0 };
    juce::Array<juce::var> values { 1.5, -2, 0.25 };
    EXPECT_TRUE (analyserRecordsFromVar (juce::var (values), out));
    EXPECT_EQ (out, (std::vector<double> { 1.5, -2.0, 0.25 }));

    EXPECT_FALSE (analyserRecordsFromVar (juce::var ("text"), out));
    EXPECT_TRUE (out.empty());

    // From the processor's data channel: its analyser item.
    struct Channel : DataInterface
    {
        using DataInterface::DataInterface;
        void set (int item, juce::var v) { values[static_cast<size_t> (item)] = std::move (v); }
    };
    juce::CriticalSection lock;
    Channel channel (lock);
    channel.set (ZefBrightfellAudioProcessor::analyserItem, juce::var (values));
    channel.set (ZefBrightfellAudioProcessor::filterModelItem, juce::var (juce::Array<juce::var> { 9.0 }));
    EXPECT_TRUE (analyserRecordsFromVar (channel, out));
    EXPECT_EQ (out, (std::vector<double> { 1.5, -2.0, 0.25 }));
}

// A real analyser through the readers and the display processor: a sine reads its amplitude at
// its frequency (less the band integration's loss at a Hann peak), a DC offset its own level.
TEST (AnalyserReadersThreaded, RealAnalyserSineAndDcReachTheCurveOnTheAmplitudeScale)
{
    struct Case
    {
        const char* name;
        double amplitude, frequency, dc;
    };
    for (const Case c : { Case { "50 Hz at -6 dB", 0.5, 50.0, 0.0 }, Case { "DC 0.1", 0.0, 50.0, 0.1 },
                          Case { "DC -0.5 with 100 Hz at -20 dB", 0.1, 100.0, -0.5 } })
    {
        SCOPED_TRACE (c.name);
        plottest::Feed feed;
        ASSERT_TRUE (feed.run ([&] (int64_t n) { return c.dc + c.amplitude * std::sin (2.0 * 3.14159265358979 * c.frequency * (double) n / 1000.0); }));
        const auto& curve = feed.inputDb;
        ASSERT_EQ (curve.size(), 249u);

        const auto at = [&] (double f) { return curve[static_cast<size_t> (f - 2.0)]; };
        if (c.amplitude > 0.0)
        {
            // A bin-centred sine makes a three-bin Hann peak (neighbours at a quarter of the
            // power); integrating the band around the centre loses 0.9 dB of it.
            EXPECT_NEAR (at (c.frequency), 20.0 * std::log10 (c.amplitude) - 0.9, 0.1);
            EXPECT_LT (at (c.frequency + 5.0), -150.0);
        }
        const double dcDb = c.dc == 0.0 ? -210.0 : 20.0 * std::log10 (std::abs (c.dc));
        EXPECT_NEAR (feed.dcLevel, dcDb, 0.01);
    }
}
