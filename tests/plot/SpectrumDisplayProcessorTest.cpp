#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plot/SpectrumDisplayProcessor.h"

namespace
{
// A bin frame of the given frequencies whose bins have power `power(f)` (lane A real part only,
// lane B the same), with an optional DC entry first carrying `dc` in both lanes.
std::vector<double> makeFrame (const std::vector<double>& frequencies, const std::function<double (double)>& power,
                               bool dcFirst = false, double dc = 0.0)
{
    std::vector<double> freqs;
    if (dcFirst)
        freqs.push_back (0.0);
    freqs.insert (freqs.end(), frequencies.begin(), frequencies.end());
    std::vector<double> frame (freqs);
    for (double f : freqs)
    {
        if (f == 0.0)
        {
            frame.insert (frame.end(), { dc, 0.0, dc, 0.0 });
            continue;
        }
        const double a = std::sqrt (power (f));
        frame.insert (frame.end(), { a, 0.0, 0.0, a });
    }
    return frame;
}

std::vector<double> range (double from, double to)
{
    std::vector<double> v;
    for (double f = from; f <= to; f += 1.0)
        v.push_back (f);
    return v;
}

std::vector<double> curveOf (const SpectrumDisplayProcessor& s)
{
    std::vector<double> c;
    s.getCurve (c);
    return c;
}

SpectrumDisplayProcessor makeProcessor (int smoothing = 0)
{
    SpectrumDisplayProcessor s;
    s.setup (2.0, 250.0, 1.0);
    s.setTimeConstant (100.0, 0.0);
    s.setSmoothingMode (smoothing);
    return s;
}
} // namespace

TEST (SpectrumDisplayProcessor, GridBandsAndDcHistory)
{
    SpectrumDisplayProcessor s;
    EXPECT_EQ (s.getDcLevel(), -210.0) << "before any set-up";

    s.setup (2.0, 250.0, 1.0);
    ASSERT_EQ (s.getNumBins(), 249);
    EXPECT_EQ (s.getFrequencies().front(), 2.0);
    EXPECT_EQ (s.getFrequencies().back(), 250.0);
    EXPECT_NEAR (s.getBandEdges()[0].low, std::sqrt (2.0 * 4.0 / 3.0), 1e-12);
    EXPECT_NEAR (s.getBandEdges()[0].high, std::sqrt (6.0), 1e-12);
    EXPECT_NEAR (s.getBandEdges()[100].low, std::sqrt (102.0 * 101.0), 1e-12);
    EXPECT_EQ (s.getDcHistoryLength(), 2u);
    EXPECT_EQ (s.getDcLevel(), -210.0);

    // Set-ups that cannot make a grid change nothing (and a spacing of 0 does not hang).
    for (const auto& bad : { std::array<double, 3> { 2.0, 250.0, 0.0 }, { 0.0, 250.0, 1.0 }, { 250.0, 2.0, 1.0 },
                             { 2.0, 2.5, 1.0 }, { 2.0, NAN, 1.0 }, { 2.0, 250.0, -1.0 } })
    {
        s.setup (bad[0], bad[1], bad[2]);
        EXPECT_EQ (s.getNumBins(), 249);
    }
}

TEST (SpectrumDisplayProcessor, FlatInputWithDcFirstFillsEveryBinThroughTheBands)
{
    auto s = makeProcessor();
    const double power = 0.01;
    s.pushFrame (makeFrame (range (2.0, 250.0), [&] (double) { return power; }, true, 0.0));
    s.advance();
    const auto curve = curveOf (s);
    ASSERT_EQ (curve.size(), 249u);
    for (size_t i = 1; i + 1 < curve.size(); ++i)
        EXPECT_NEAR (curve[i], 10.0 * std::log10 (power), 1e-9) << s.getFrequencies()[i];
    // 2 Hz: its band (1.633..2.449 Hz) reaches down towards the DC entry at 0 Hz (power 0 here):
    // the line from 0 to 2 Hz takes 0.18 dB off.
    EXPECT_NEAR (curve[0], 10.0 * std::log10 (power * 0.958759), 1e-5);
}

TEST (SpectrumDisplayProcessor, ExactGridIsCopiedBinForBin)
{
    auto s = makeProcessor();
    s.pushFrame (makeFrame (range (2.0, 250.0), [] (double f) { return 1.0 / (f * f); }));
    s.advance();
    const auto curve = curveOf (s);
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const double f = s.getFrequencies()[i];
        EXPECT_NEAR (curve[i], 10.0 * std::log10 (1.0 / (f * f)), 1e-9) << f;
    }
}

TEST (SpectrumDisplayProcessor, SmoothingSpreadsOneBinByItsMode)
{
    struct Case
    {
        int mode;
        double bin;
        double widest;  // furthest neighbour that gets power
        double nearest; // nearest neighbour that stays at the floor
    };
    // A twelfth of an octave is 0.0578 in ln f: about 5.8 bins at 100 Hz, none at 10 Hz (bins
    // up to 17 Hz are wider than the window); a third of an octave about 23 bins at 100 Hz.
    for (const Case c : { Case { 0, 100.0, 100.0, 101.0 }, Case { 4, 100.0, 104.0, 106.0 },
                          Case { 4, 10.0, 10.0, 11.0 }, Case { 2, 100.0, 122.0, 126.0 } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " bin " << c.bin);
        auto s = makeProcessor (c.mode);
        s.pushFrame (makeFrame (range (2.0, 250.0), [&] (double f) { return f == c.bin ? 1.0 : 0.0; }));
        s.advance();
        const auto curve = curveOf (s);
        const auto at = [&] (double f) { return curve[static_cast<size_t> (f - 2.0)]; };
        EXPECT_GT (at (c.bin), -30.0);
        EXPECT_GT (at (c.widest), -100.0) << "spread to " << c.widest;
        // Beyond the window only the rounding residue of the running sums is left.
        EXPECT_LT (at (c.nearest), -150.0) << "no further than " << c.nearest;
        const double below = c.bin - (c.nearest - c.bin);
        EXPECT_LT (at (below), -150.0) << "no further than " << below;
    }
}

TEST (SpectrumDisplayProcessor, ConstantDcSettlesAtItsLevelAfterTheSecondDcFrame)
{
    for (const double dc : { 0.1, -0.5, 1e-12, 0.0 })
    {
        SCOPED_TRACE (dc);
        auto s = makeProcessor();
        const auto frame = makeFrame (range (2.0, 250.0), [] (double) { return 0.0; }, true, dc);

        s.pushFrame (frame);
        s.advance();
        EXPECT_EQ (s.getDcLevel(), -210.0) << "one DC frame is not enough";

        s.pushFrame (frame);
        s.advance();
        const double expected = std::abs (dc) < 3.2e-11 ? -210.0 : 20.0 * std::log10 (std::abs (dc));
        if (expected > -210.0)
            EXPECT_GT (s.getDcLevel(), -210.0) << "moves from the second";

        // The smoother (time constant 0.5 s at 100 updates per second) works in dB from -210:
        // 190 dB take about eight time constants to come within 0.05 dB.
        for (int tick = 0; tick < 450; ++tick)
        {
            s.pushFrame (frame);
            s.advance();
        }
        EXPECT_NEAR (s.getDcLevel(), expected, 0.05);

        // The bins read silence: the DC entry is a bin at 0 Hz, which 2 Hz's band reaches.
        const auto curve = curveOf (s);
        for (size_t i = 1; i < curve.size(); ++i)
            ASSERT_EQ (curve[i], -210.0) << s.getFrequencies()[i];
    }
}

TEST (SpectrumDisplayProcessor, DcLastIsExcludedFromTheBins)
{
    auto s = makeProcessor();
    auto freqs = range (2.0, 250.0);
    freqs.push_back (0.0);
    s.pushFrame (makeFrame (freqs, [] (double) { return 1e-4; }, false, 0.25));
    s.pushFrame (makeFrame (freqs, [] (double) { return 1e-4; }, false, 0.25));
    s.advance();
    const auto curve = curveOf (s);
    EXPECT_NEAR (curve[0], -40.0, 1e-9) << "copied bin for bin: the DC entry is not a bin";
    // The DC smoother starts from -210 and takes one step towards 20 log10 0.25.
    EXPECT_GT (s.getDcLevel(), -210.0);
    EXPECT_LT (s.getDcLevel(), 20.0 * std::log10 (0.25));
}

TEST (SpectrumDisplayProcessor, ShortOrEmptyFramesChangeNothing)
{
    auto s = makeProcessor();
    s.pushFrame (makeFrame (range (2.0, 250.0), [] (double) { return 1.0; }));
    s.advance();
    const auto before = curveOf (s);
    s.pushFrame ({});
    s.pushFrame ({ 5.0, 1.0, 0.0, 1.0, 0.0 }); // one bin: nothing to integrate
    s.advance();
    EXPECT_EQ (curveOf (s), before);
}
