/*
 * Checks how PlotLayer turns curve points into one pixel value per column, using a layer set up
 * the way the display sets up its own. DisplayLayer builds that layer and gives the expected
 * linear dB-to-pixel and log-frequency-to-column mappings, so each test can work out the pixels it
 * expects. The tests cover how columns follow a line, what columns past the last point read,
 * monotone interpolation with narrow peaks, refusal of bad data and bad ranges, and the
 * notifications for curve, style and margin changes. CountingListener counts those notifications
 * so each test can check exactly how many were sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plot/PlotLayer.h"

namespace
{
// Counts each kind of notification separately, so a test can tell a curve change from a style
// change or a margin change.
struct CountingListener : PlotLayer::Listener
{
    // Tests read and reset these directly; RefusedDataChangesNothing puts curves back after each
    // case so one failing case does not upset the cases after it.
    int curves = 0, margins = 0, styles = 0;
    void curveChanged (PlotLayer*) override { ++curves; }
    void layerMarginsChanged (PlotLayer*) override { ++margins; }
    void layerStyleChanged (PlotLayer*) override { ++styles; }
};

// A layer set up as the display sets up its layers: -160..+10 dB over 2..250 Hz, 734 x 510.
struct DisplayLayer
{
    CountingListener listener; // outlives the layer, which tells its listeners when it goes
    PlotLayer layer;

    // Bounds must be set for the layer to have its 734 columns; the listener is added last, so the
    // set-up calls are not counted and curves starts at 0.
    DisplayLayer()
    {
        layer.setBounds (0, 0, 734, 510);
        layer.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);
        layer.setCentred (false);
        layer.setInverted (true);
        layer.setValueOffset (-10.0f);
        layer.interpolationMode = 4;
        layer.interpolate = true;
        layer.addListener (&listener);
    }

    // Pixel y of a level in dB: 0 dB at 30, 3 pixels per dB.
    static float pixelOf (double db) { return static_cast<float> ((10.0 - db) * 510.0 / 170.0); }
    // Column of a frequency.
    static int columnOf (double f) { return static_cast<int> (std::lround ((std::log (f) - std::log (2.0)) / (std::log (250.0) - std::log (2.0)) * 734.0)); }
};

// Whole-hertz frequencies from 2 to 250 Hz: 249 ascending points that cover the full frequency
// range.
std::vector<double> grid()
{
    std::vector<double> f;
    for (int k = 2; k <= 250; ++k)
        f.push_back (k);
    return f;
}
} // namespace

TEST (PlotLayer, ColumnsFollowTheCurveOnTheDisplayMapping)
{
    // The line -100 + 40 log10 f gives -88 dB at 2 Hz and -4.1 dB at 250 Hz, so it stays inside
    // the -160..+10 range.
    DisplayLayer d;
    const auto freqs = grid();
    std::vector<double> values;
    for (double f : freqs)
        values.push_back (-100.0 + 40.0 * std::log10 (f)); // a straight line in log f
    // 249 points spread over 734 columns, so the layer must fill in the columns between points.
    ASSERT_TRUE (d.layer.setCurveData (freqs.data(), values.data(), (int) freqs.size()));
    ASSERT_EQ (d.layer.getNumColumns(), 734);
    // A single accepted setCurveData sends exactly one curve notification.
    EXPECT_EQ (d.listener.curves, 1);

    for (const double f : { 2.5, 10.0, 50.0, 200.0 })
    {
        // Each column shows the largest value within 0.4 columns either side: on a rising line,
        // the value 0.4 columns to its right.
        const int k = d.columnOf (f);
        // lnf is the ln f at the left edge of column k; right moves it 0.4 column widths on, where
        // the rising line peaks inside the column's window.
        const double lnf = std::log (2.0) + k * (std::log (250.0) - std::log (2.0)) / 734.0;
        const double right = lnf + 0.4 * (std::log (250.0) - std::log (2.0)) / 734.0;
        EXPECT_NEAR (d.layer.getColumn (k), d.pixelOf (-100.0 + 40.0 * right / std::log (10.0)), 0.02) << f;
    }
    // (10 - (-20)) x 3 = 90; the -1000 dB case gives (10 + 1000) x 3 = 3030, so valueToPixel does
    // not clamp values below the range to the plot's height.
    EXPECT_FLOAT_EQ (d.layer.valueToPixel (-20.0f), 90.0f);
    EXPECT_FLOAT_EQ (d.layer.valueToPixel (-1000.0f), 3030.0f);
}

TEST (PlotLayer, ColumnsBeyondTheLastPointReadTheBottomOfTheRange)
{
    DisplayLayer d;
    // Three points ending at 50 Hz, which is column 489 (ln 25 / ln 125 = 2/3 of 734 columns).
    const std::vector<double> freqs { 2.0, 10.0, 50.0 };
    const std::vector<double> values { 0.0, 0.0, 0.0 };
    ASSERT_TRUE (d.layer.setCurveData (freqs.data(), values.data(), 3));
    const int last = d.columnOf (50.0);
    // Two columns before the last point still lie on the 0 dB curve, which is pixel 30.
    EXPECT_FLOAT_EQ (d.layer.getColumn (last - 2), d.pixelOf (0.0));
    for (int k = last + 1; k < 734; k += 17)
        EXPECT_FLOAT_EQ (d.layer.getColumn (k), d.pixelOf (-160.0)) << k;
}

TEST (PlotLayer, MonotoneInterpolationNeverOvershootsAndKeepsNarrowPeaks)
{
    DisplayLayer d;
    // Steps and a turning point: between any two points the curve stays within their values.
    const std::vector<double> freqs { 2.0, 3.0, 20.0, 21.0, 60.0, 61.12, 61.17, 61.22, 250.0 };
    // Two steps up and down, and a one-point spike to -5 dB between equal -80 dB neighbours; a
    // spline without the monotone rule would swing past these values.
    const std::vector<double> values { -150.0, -20.0, -20.0, -80.0, -80.0, -80.0, -5.0, -80.0, -80.0 };
    ASSERT_TRUE (d.layer.setCurveData (freqs.data(), values.data(), (int) freqs.size()));
    for (size_t i = 0; i + 1 < freqs.size(); ++i)
    {
        const double lo = std::min (values[i], values[i + 1]), hi = std::max (values[i], values[i + 1]);
        // Checks 19 points inside each segment, spaced evenly in ln f, against the values at the
        // segment's two ends.
        for (int s = 1; s < 20; ++s)
        {
            const double lnf = std::log (freqs[i]) + (std::log (freqs[i + 1]) - std::log (freqs[i])) * s / 20.0;
            const double v = d.layer.evaluate (lnf);
            ASSERT_GE (v, lo - 1e-9) << "segment " << i << " step " << s;
            ASSERT_LE (v, hi + 1e-9) << "segment " << i << " step " << s;
        }
    }
    // The -5 dB peak at 61.17 Hz is a quarter of a column wide, yet its column reaches it.
    ASSERT_EQ (d.columnOf (61.17), 520);
    EXPECT_NEAR (d.layer.getColumn (520), d.pixelOf (-5.0), 0.01);
    // The next column down must stay below -60 dB on screen (a larger pixel), so the peak is not
    // smeared into its neighbour.
    EXPECT_GT (d.layer.getColumn (519), d.pixelOf (-60.0));
}

TEST (PlotLayer, RefusedDataChangesNothing)
{
    DisplayLayer d;
    const auto freqs = grid();
    std::vector<double> values (freqs.size());
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = -60.0 + 20.0 * std::sin ((double) i * 0.1);
    ASSERT_TRUE (d.layer.setCurveData (freqs.data(), values.data(), (int) freqs.size()));
    const std::vector<float> before = d.layer.getColumns();
    const int notified = d.listener.curves;

    // Longer than the accepted curve, so a refusal that resized anything would show.
    std::vector<double> moreFreqs = freqs, moreValues = values;
    for (int k = 251; k <= 300; ++k)
    {
        moreFreqs.push_back (k);
        moreValues.push_back (-50.0);
    }
    // 249 + 50 = 299 points.
    const auto n = (int) moreFreqs.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        int index;        // element to spoil (-1: none)
        bool inFrequency; // spoil the frequency, else the value
        double with;
        int count;
        bool nullFrequencies = false, nullValues = false;
    };
    // Frequency index 7 is 9 Hz: setting it to 7 puts it below its 8 Hz neighbour, and setting it
    // to 8 makes it equal to that neighbour. The value limit lies between 199999.9, which is
    // accepted, and 200000, which is refused.
    for (const Case c : { Case { "value 200000", 10, false, 200000.0, n }, Case { "value -200000", 10, false, -200000.0, n },
                          Case { "value NaN", 3, false, nan, n }, Case { "value infinite", 3, false, inf, n },
                          Case { "frequency 1e7", n - 1, true, 1.0e7, n }, Case { "frequency NaN", 5, true, nan, n },
                          Case { "frequency 0", 0, true, 0.0, n }, Case { "frequency negative", 0, true, -1.0, n },
                          Case { "frequencies not ascending", 7, true, 7.0, n }, Case { "frequencies equal", 7, true, 8.0, n },
                          Case { "one point", -1, false, 0.0, 1 }, Case { "no points", -1, false, 0.0, 0 },
                          Case { "negative count", -1, false, 0.0, -3 }, Case { "null frequencies", -1, false, 0.0, n, true, false },
                          Case { "null values", -1, false, 0.0, n, false, true } })
    {
        SCOPED_TRACE (c.name);
        auto f = moreFreqs;
        auto v = moreValues;
        if (c.index >= 0)
            (c.inFrequency ? f : v)[(size_t) c.index] = c.with;
        // Each spoiled copy is made from the longer data, so a refusal that changed the column
        // count would show in the comparison below.
        EXPECT_FALSE (d.layer.setCurveData (c.nullFrequencies ? nullptr : f.data(), c.nullValues ? nullptr : v.data(), c.count));
        EXPECT_EQ (d.listener.curves, notified);
        // A later rebuild (a layout, a range change) still draws the accepted curve.
        d.layer.refresh (false);
        EXPECT_EQ (d.layer.getColumns(), before);
        d.listener.curves = notified;
    }

    // The limit itself is accepted.
    auto v = values;
    v[20] = 199999.9;
    EXPECT_TRUE (d.layer.setCurveData (freqs.data(), v.data(), (int) freqs.size()));
}

TEST (PlotLayer, IdenticalDataStillNotifiesAndNewFrequenciesRedoTheSlopes)
{
    // Listener counts start from zero, so after two identical calls curves must be 2: a repeated
    // curve is still announced.
    DisplayLayer d;
    const std::vector<double> freqs { 2.0, 20.0, 200.0, 250.0 };
    const std::vector<double> values { -100.0, -40.0, 0.0, 0.0 };
    ASSERT_TRUE (d.layer.setCurveData (freqs.data(), values.data(), 4));
    ASSERT_TRUE (d.layer.setCurveData (freqs.data(), values.data(), 4));
    EXPECT_EQ (d.listener.curves, 2);

    // The same values at other frequencies: the curve must be the one through the new points.
    const std::vector<double> moved { 2.0, 5.0, 100.0, 250.0 };
    ASSERT_TRUE (d.layer.setCurveData (moved.data(), values.data(), 4));
    // A second layer that never saw the first frequencies; if d kept any slopes from the first
    // points, its columns would differ from these.
    PlotLayer fresh;
    fresh.interpolationMode = 4;
    fresh.setBounds (0, 0, 734, 510);
    fresh.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);
    fresh.setCentred (false);
    fresh.setValueOffset (-10.0f);
    ASSERT_TRUE (fresh.setCurveData (moved.data(), values.data(), 4));
    EXPECT_EQ (d.layer.getColumns(), fresh.getColumns());
}

TEST (PlotLayer, RangesThatCannotMapAreIgnored)
{
    DisplayLayer d;
    const auto freqs = grid();
    // A flat -30 dB curve, so columns read the same at any frequency mapping and only a range
    // change would move them.
    std::vector<double> values (freqs.size(), -30.0);
    ASSERT_TRUE (d.layer.setCurveData (freqs.data(), values.data(), (int) freqs.size()));
    const auto before = d.layer.getColumns();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Lower frequency 0 or -2 has no logarithm; equal or swapped frequency bounds, equal or
    // swapped value bounds, and NaN or infinity leave no span to map over.
    for (const auto& r : { std::array<float, 4> { -160, 10, 0, 250 }, { -160, 10, -2, 250 }, { -160, 10, 250, 250 },
                           { -160, 10, 250, 2 }, { 10, 10, 2, 250 }, { 10, -160, 2, 250 }, { nan, 10, 2, 250 },
                           { -160, 10, 2, std::numeric_limits<float>::infinity() } })
    {
        d.layer.setRanges (r[0], r[1], r[2], r[3]);
        // After each bad call the getters still report the last good ranges, 2 Hz and +10 dB.
        EXPECT_EQ (d.layer.getFreqMin(), 2.0f);
        EXPECT_EQ (d.layer.getValueMax(), 10.0f);
        EXPECT_EQ (d.layer.getColumns(), before);
    }
    // A lower frequency of 1 Hz maps fine (ln 1 = 0).
    d.layer.setRanges (-160.0f, 10.0f, 1.0f, 250.0f);
    EXPECT_EQ (d.layer.getFreqMin(), 1.0f);
    // With 1 Hz as the lower bound the columns are remapped, yet the flat -30 dB curve still reads
    // (10 + 30) x 3 = 120.
    EXPECT_FLOAT_EQ (d.layer.getColumn (400), d.pixelOf (-30.0));
}

TEST (PlotLayer, StylesMarginsAndOpacity)
{
    DisplayLayer d;
    d.layer.setStroke (1.25f, juce::Colour (0xff99ccff));
    d.layer.setStroke (1.25f, juce::Colour (0xff99ccff));
    // The first setStroke counts as one style change; the identical second call sends nothing.
    EXPECT_EQ (d.listener.styles, 1) << "an unchanged stroke is not republished";
    d.layer.setFill (true, juce::Colour (0x36cce5ff));
    EXPECT_EQ (d.listener.styles, 2);

    // The negative first margin is clamped to 0, as getMargins shows next; the following call with
    // the clamped values is then no change and sends no margin notification.
    d.layer.setMargins (-5, 50, 0, 50, 36, 0, 0, 154);
    EXPECT_EQ (d.layer.getMargins(), (PlotMargins { 0, 50, 0, 50, 36, 0, 0, 154 }));
    d.layer.setMargins (0, 50, 0, 50, 36, 0, 0, 154);
    EXPECT_EQ (d.listener.margins, 1);

    EXPECT_EQ (d.layer.getCurveOpacity(), 0.0f) << "not shown yet";
    d.layer.setShown (true);
    EXPECT_EQ (d.layer.getCurveOpacity(), 1.0f);
    d.layer.setDimmed (true);
    EXPECT_FLOAT_EQ (d.layer.getCurveOpacity(), 0.4f);
    EXPECT_FLOAT_EQ (d.layer.getAlpha(), 0.3f);
    // Stroke, fill, shown and dimmed make 4 style changes: setShown and setDimmed each announce
    // one.
    EXPECT_EQ (d.listener.styles, 4);
}
