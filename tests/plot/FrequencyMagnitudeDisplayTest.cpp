#include <gtest/gtest.h>

#include <cmath>

#include "tests/plot/DisplayWindow.h"

using plottest::brightness;
using testsupport::coloursClose;
using testsupport::pixelAt;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Display geometry at scale 1: 734 x 510, -160..+10 dB (3 pixels per dB, 0 dB at y 30), 2..250 Hz.
int xOf (double f) { return static_cast<int> ((std::log (f) - std::log (2.0)) / (std::log (250.0) - std::log (2.0)) * 734.0); }
int yOf (double db) { return static_cast<int> ((10.0 - db) * 3.0); }

// The brightest row of column x within [y0, y1].
int brightestRow (const juce::Image& image, int x, int y0, int y1)
{
    int best = y0;
    for (int y = y0; y <= y1; ++y)
        if (brightness (pixelAt (image, x, y)) > brightness (pixelAt (image, x, best)))
            best = y;
    return best;
}

// The brighter of two neighbouring columns at row y (a line on a pixel boundary lands on either).
juce::uint32 brighterOf (const juce::Image& image, int x0, int y)
{
    const auto a = pixelAt (image, x0, y), b = pixelAt (image, x0 + 1, y);
    return brightness (a) >= brightness (b) ? a : b;
}

// Whether `pixel` is `colour` drawn by the line program at some coverage t >= minCoverage over
// `background`: the program outputs (t c_linear)^(1/2.2) at alpha t, so each channel reads
// t^(1 + 1/2.2) c + (1 - t) bg.
bool drawnInColour (juce::uint32 pixel, juce::uint32 colour, juce::uint32 background, double minCoverage)
{
    const auto channel = [] (juce::uint32 argb, int shift) { return static_cast<double> ((argb >> shift) & 0xff); };
    const auto model = [&] (double t, int shift) { return std::pow (t, 1.0 + 1.0 / 2.2) * channel (colour, shift) + (1.0 - t) * channel (background, shift); };
    // Fit t on the channel that differs most from the background.
    int fitShift = 0;
    for (const int shift : { 8, 16 })
        if (std::abs (channel (colour, shift) - channel (background, shift)) > std::abs (channel (colour, fitShift) - channel (background, fitShift)))
            fitShift = shift;
    double lo = 0.0, hi = 1.0;
    const bool rising = channel (colour, fitShift) > channel (background, fitShift);
    for (int i = 0; i < 40; ++i)
    {
        const double mid = (lo + hi) * 0.5;
        ((model (mid, fitShift) < channel (pixel, fitShift)) == rising ? lo : hi) = mid;
    }
    const double t = lo;
    if (t < minCoverage)
        return false;
    for (const int shift : { 0, 8, 16 })
        if (std::abs (model (t, shift) - channel (pixel, shift)) > 6.0)
            return false;
    return true;
}

// A colour blended over the background as the grid is: alpha a of colour c.
juce::uint32 over (juce::uint32 colour, juce::uint32 background)
{
    return juce::Colour (background).overlaidWith (juce::Colour (colour)).getARGB();
}

struct GlDisplay : public ::testing::Test
{
    plottest::DisplayWindow w;
    plottest::Feed feed;

    void SetUp() override
    {
        ASSERT_TRUE (w.waitForFirstFrame()) << "no GL frame";
        const auto programs = w.display.plot.getProgramState();
        ASSERT_TRUE (programs.line) << programs.lastError;
        ASSERT_TRUE (programs.ruler) << programs.lastError;
    }

    juce::Image show (const std::function<double (int64_t)>& signal)
    {
        EXPECT_TRUE (feed.run (signal));
        feed.applyTo (w.display);
        return w.settledFrame();
    }
};
} // namespace

TEST_F (GlDisplay, SilenceShowsBackgroundGridAndTheTintedFilterCurve)
{
    const auto image = show ([] (int64_t) { return 0.0; });
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (w.grabber.glErrors().empty());
    testsupport::writeSnapshot (w.withComponentsOver (image), "display_silence_100");

    const juce::uint32 background = 0xff2a2c2f;
    EXPECT_TRUE (coloursClose (pixelAt (image, 720, 5), background, 0)) << std::hex << pixelAt (image, 720, 5);
    EXPECT_TRUE (coloursClose (pixelAt (image, 300, 450), background, 0)) << std::hex << pixelAt (image, 300, 450);
    // Where nothing is drawn, every pixel is exactly the background (the dithered colour of an
    // empty pixel must never turn into a power of a negative number).
    for (const auto& area : { juce::Rectangle<int> (500, 245, 40, 20), juce::Rectangle<int> (600, 390, 40, 40) })
    {
        int exact = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                exact += pixelAt (image, x, y) == background ? 1 : 0;
        EXPECT_EQ (exact, area.getWidth() * area.getHeight()) << area.toString();
    }

    // Solid grid lines where the mask is clear: 100 Hz and 50 Hz, and the -60 dB line (row 210).
    const auto grid = over (0x20f0f0f0, background);
    for (const double f : { 50.0, 100.0, 150.0 })
        EXPECT_TRUE (coloursClose (brighterOf (image, xOf (f) - 1, 260), grid, 3)) << f << " Hz: " << std::hex << brighterOf (image, xOf (f) - 1, 260);
    const int lineRow = brightestRow (image, 400, 205, 215);
    EXPECT_NEAR (lineRow, 210, 1);
    EXPECT_TRUE (coloursClose (pixelAt (image, 400, lineRow), grid, 3)) << std::hex << pixelAt (image, 400, lineRow);
    // (10 dB rows lie at y = 30 - 3 x level.) No solid line at 20 Hz: a dotted one, two pixels on, two off.
    const auto dotted = over (0x3bf0f0f0, background);
    int lit = 0, dark = 0;
    for (int y = 121; y < 149; ++y) // between the grid rows of -30 and -40 dB
    {
        const auto p = pixelAt (image, xOf (20.0), y);
        if (coloursClose (p, dotted, 3))
            ++lit;
        else if (coloursClose (p, background, 0))
            ++dark;
    }
    EXPECT_EQ (lit, 14);
    EXPECT_EQ (dark, 14);

    // The filter curve: 0 dB at 100 Hz in the accent colour, -36 dB at 5 Hz tinted towards the
    // dynamic accent below the audible range.
    const int row100 = brightestRow (image, xOf (100.0), 15, 45);
    EXPECT_NEAR (row100, yOf (0.0), 1);
    EXPECT_TRUE (drawnInColour (pixelAt (image, xOf (100.0), row100), 0xff99ccff, background, 0.8)) << std::hex << pixelAt (image, xOf (100.0), row100);
    const int row5 = brightestRow (image, xOf (5.0), 100, 180);
    EXPECT_NEAR (row5, yOf (20.0 * std::log10 (FilterModel().filterMagnitudeModel (5.0))), 2);
    EXPECT_TRUE (drawnInColour (pixelAt (image, xOf (5.0), row5), 0xffff7c8e, background, 0.8)) << std::hex << pixelAt (image, xOf (5.0), row5);

    // Silence draws no analyser curve and no DC bar.
    EXPECT_TRUE (coloursClose (pixelAt (image, 6, 400), pixelAt (image, 30, 400), 2));
}

TEST_F (GlDisplay, SinePeakAndDcLineAtTheirLevels)
{
    // 50 Hz at amplitude 0.5 (-6 dB; -6.9 dB after the band integration), DC 0.1 (-20 dB).
    const auto image = show ([] (int64_t n) { return 0.1 + 0.5 * std::sin (2.0 * pi * 50.0 * (double) n / 1000.0); });
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (w.grabber.glErrors().empty());
    testsupport::writeSnapshot (w.withComponentsOver (image), "display_sine50_dc_100");

    EXPECT_NEAR (feed.dcLevel, -20.0, 0.05);
    const int peakRow = brightestRow (image, xOf (50.0), 40, 80);
    EXPECT_NEAR (peakRow, yOf (-6.9), 2);
    EXPECT_GT (brightness (pixelAt (image, xOf (50.0), peakRow)), brightness (0xff2a2c2f) + 250);
    // Under the peak the fill; beside it (35 Hz, where the spectrum is silent) the background.
    EXPECT_GT (brightness (pixelAt (image, xOf (50.0), peakRow + 20)), brightness (0xff2a2c2f) + 30);
    EXPECT_TRUE (coloursClose (pixelAt (image, xOf (35.0), 290), pixelAt (image, xOf (35.0) + 3, 290), 2));

    // The DC line at -20 dB (row 90) at the left edge, a 30 % strip below it, nothing above.
    const int dcRow = brightestRow (image, 6, 60, 140);
    EXPECT_NEAR (dcRow, yOf (-20.0), 1);
    const int line = brightness (pixelAt (image, 6, dcRow));
    const int strip = brightness (pixelAt (image, 6, dcRow + 15));
    const int above = brightness (pixelAt (image, 6, dcRow - 15));
    EXPECT_GT (line, strip + 100);
    EXPECT_GT (strip, above + 30);
}

TEST_F (GlDisplay, DcOnlyAndHighContrast)
{
    const auto image = show ([] (int64_t) { return 0.1; });
    ASSERT_TRUE (image.isValid());
    testsupport::writeSnapshot (w.withComponentsOver (image), "display_dc_100");
    EXPECT_NEAR (brightestRow (image, 6, 60, 140), yOf (-20.0), 1);

    w.display.plot.setHighContrast (true, false);
    const auto contrast = w.settledFrame();
    EXPECT_TRUE (coloursClose (pixelAt (contrast, 720, 5), 0xff232527, 0)) << std::hex << pixelAt (contrast, 720, 5);
    w.display.plot.setHighContrast (false, false);
    EXPECT_TRUE (coloursClose (pixelAt (w.settledFrame(), 720, 5), 0xff2a2c2f, 0));
}

TEST_F (GlDisplay, CrosshairAtIntegerAndFractionalMousePositions)
{
    ASSERT_TRUE (show ([] (int64_t) { return 0.0; }).isValid());
    auto& plot = w.display.plot;
    plot.setCrosshairEnabled (true);

    struct Case
    {
        float x, y;
        int column, row; // the lit column and row
    };
    for (const Case c : { Case { 300.0f, 200.0f, 300, 200 }, Case { 300.0f, 200.6f, 300, 201 },
                          Case { 420.4f, 160.4f, 420, 160 } })
    {
        SCOPED_TRACE (testing::Message() << c.x << ", " << c.y);
        plot.setMousePosition ({ c.x, c.y });
        const auto image = w.settledFrame();
        ASSERT_TRUE (image.isValid());
        EXPECT_NEAR (plot.getAnimatedOpacity (3), 1.0, 1e-4);
        if (c.y != std::floor (c.y))
            testsupport::writeSnapshot (w.withComponentsOver (image), "display_crosshair_100");
        // The column below the mouse and the row to its left, at full strength away from it.
        EXPECT_GT (brightness (pixelAt (image, c.column, c.row + 60)), 550) << std::hex << pixelAt (image, c.column, c.row + 60);
        EXPECT_GT (brightness (pixelAt (image, c.column - 60, c.row)), 550) << std::hex << pixelAt (image, c.column - 60, c.row);
        // Only that row and column.
        EXPECT_LT (brightness (pixelAt (image, c.column - 60, c.row - 1)), 200);
        EXPECT_LT (brightness (pixelAt (image, c.column - 60, c.row + 1)), 200);
        EXPECT_LT (brightness (pixelAt (image, c.column + 1, c.row + 60)), 200);
    }

    // Over the control strip (the bottom 140 pixels) there is no crosshair.
    plot.setMousePosition ({ 300.0f, 400.0f });
    const auto image = w.settledFrame();
    EXPECT_NEAR (plot.getAnimatedOpacity (3), 0.0, 1e-4);
    EXPECT_LT (brightness (pixelAt (image, 300, 310)), 200);
}

TEST_F (GlDisplay, BothAnalyserCurvesHalveTheInputsOpacity)
{
    ASSERT_TRUE (show ([] (int64_t) { return 0.0; }).isValid());
    auto& plot = w.display.plot;
    EXPECT_NEAR (plot.getAnimatedOpacity (1), 1.0, 1e-4);
    EXPECT_NEAR (plot.getAnimatedOpacity (2), 0.0, 1e-4);
    w.display.setPredictedOutShown (true);
    w.settledFrame();
    EXPECT_NEAR (plot.getAnimatedOpacity (1), 0.5, 1e-4);
    EXPECT_NEAR (plot.getAnimatedOpacity (2), 1.0, 1e-4);
    w.display.setAnalyserInShown (false);
    w.settledFrame();
    EXPECT_NEAR (plot.getAnimatedOpacity (1), 0.0, 1e-4);
    EXPECT_NEAR (plot.getAnimatedOpacity (2), 1.0, 1e-4);
}

TEST_F (GlDisplay, HiddenAndShownAgainTheCurvesComeBackWithoutNewData)
{
    const auto before = show ([] (int64_t n) { return 0.5 * std::sin (2.0 * pi * 50.0 * (double) n / 1000.0); });
    ASSERT_TRUE (before.isValid());
    const int framesBefore = w.display.plot.getRenderedFrames();

    w.window.setVisible (false);
    testsupport::pumpMessages (200);
    w.window.setVisible (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return w.display.plot.getRenderedFrames() > framesBefore; }, 20000));
    const auto programs = w.display.plot.getProgramState();
    EXPECT_TRUE (programs.line && programs.ruler);

    const auto after = w.settledFrame();
    ASSERT_TRUE (after.isValid());
    for (const auto& p : { juce::Point<int> { xOf (100.0), yOf (0.0) }, juce::Point<int> { xOf (50.0), yOf (-6.9) },
                           juce::Point<int> { xOf (50.0), yOf (-6.9) + 20 }, juce::Point<int> { 400, 210 } })
        EXPECT_TRUE (coloursClose (pixelAt (after, p.x, p.y), pixelAt (before, p.x, p.y), 2)) << p.toString();
}

// The predicted output is the output spectrum shaped by the filter, not the input's: with a
// generator running the editor hands over two different spectra.
TEST_F (GlDisplay, PredictedOutputFollowsTheOutputSpectrum)
{
    ASSERT_TRUE (feed.run ([] (int64_t n) { return 0.5 * std::sin (2.0 * pi * 50.0 * (double) n / 1000.0); }));
    std::vector<double> output (feed.grid.size());
    for (size_t i = 0; i < output.size(); ++i)
        output[i] = -150.0 + 140.0 * std::exp (-std::pow ((feed.grid[i] - 100.0) / 4.0, 2.0));
    const double dc[] = { -1000.0, -1000.0 };
    auto& d = w.display;
    d.setAnalyserInShown (false);
    d.setPredictedOutShown (true);
    d.setCurves (feed.grid.data(), feed.filterDb.data(), feed.inputDb.data(), output.data(), static_cast<int> (feed.grid.size()), dc);
    const auto image = w.settledFrame();
    ASSERT_TRUE (image.isValid());
    testsupport::writeSnapshot (w.withComponentsOver (image), "display_predicted_output_100");

    const double predicted100 = 20.0 * std::log10 (FilterModel().filterMagnitudeModel (100.0)) - 10.0;
    // Below the filter curve's line at 0 dB (row 30).
    const int peakRow = brightestRow (image, xOf (100.0), 45, 200);
    EXPECT_NEAR (peakRow, yOf (predicted100), 2);
    EXPECT_GT (brightness (pixelAt (image, xOf (100.0), peakRow)), brightness (0xff2a2c2f) + 200);
    // The input's 50 Hz peak (hidden) is not in the predicted output.
    EXPECT_TRUE (coloursClose (pixelAt (image, xOf (50.0), yOf (-6.9)), pixelAt (image, xOf (35.0), yOf (-6.9)), 2))
        << std::hex << pixelAt (image, xOf (50.0), yOf (-6.9));
}

// Handing over what is already shown asks for no frame, nor does a DC level that moves below the
// display's floor; a DC level that moves in sight does.
TEST_F (GlDisplay, FramesOnlyForChangesThatShow)
{
    ASSERT_TRUE (show ([] (int64_t n) { return 0.1 + 0.5 * std::sin (2.0 * pi * 50.0 * (double) n / 1000.0); }).isValid());
    auto& d = w.display;
    const auto handOver = [&] (double inputDc, double outputDc)
    {
        const double dc[] = { inputDc, outputDc };
        d.setCurves (feed.grid.data(), feed.filterDb.data(), feed.inputDb.data(), feed.inputDb.data(),
                     static_cast<int> (feed.grid.size()), dc);
    };
    // Twenty of the editor's ticks, each handing over the same curves.
    const auto framesOver20Ticks = [&] (double inputDc, double outputDc)
    {
        const int before = d.plot.getRenderedFrames();
        for (int tick = 0; tick < 20; ++tick)
        {
            handOver (inputDc, outputDc);
            testsupport::pumpMessages (10);
        }
        return d.plot.getRenderedFrames() - before;
    };
    // A window of another test going over this one on a shared screen makes a frame now and
    // then: wait for a stretch without one. Frames at every hand-over never give one.
    const auto noFramesOver20Ticks = [&] (double inputDc, double outputDc)
    {
        return testsupport::pumpUntil ([&] { return framesOver20Ticks (inputDc, outputDc) == 0; }, 20000);
    };
    const auto aFrameComes = [&]
    {
        const int before = d.plot.getRenderedFrames();
        return testsupport::pumpUntil ([&] { return d.plot.getRenderedFrames() > before; }, 20000);
    };

    EXPECT_TRUE (noFramesOver20Ticks (feed.dcLevel, feed.dcLevel)) << "the same curves and DC levels";
    EXPECT_TRUE (noFramesOver20Ticks (feed.dcLevel + 0.005, feed.dcLevel - 0.005)) << "a DC jitter below a hundredth of a dB";

    handOver (-1000.0, -1000.0);
    EXPECT_TRUE (aFrameComes()) << "the DC bars going out of sight";
    ASSERT_TRUE (w.settledFrame().isValid());
    EXPECT_TRUE (noFramesOver20Ticks (-500.0, -300.0)) << "DC levels moving below the floor";

    handOver (-300.0, -40.0);
    EXPECT_TRUE (aFrameComes()) << "the output's DC bar coming into sight";
}

// Snapshots at the two larger interface scales, for review.
TEST (GlDisplayScaled, SnapshotsAt125And150Percent)
{
    for (const float scale : { 1.25f, 1.5f })
    {
        plottest::DisplayWindow w (scale);
        ASSERT_TRUE (w.waitForFirstFrame());
        plottest::Feed feed;
        ASSERT_TRUE (feed.run ([] (int64_t n) { return 0.1 + 0.5 * std::sin (2.0 * pi * 50.0 * (double) n / 1000.0); }));
        feed.applyTo (w.display);
        const auto image = w.settledFrame();
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), static_cast<int> (734 * scale));
        testsupport::writeSnapshot (w.withComponentsOver (image), "display_sine50_dc_" + juce::String (juce::roundToInt (scale * 100)));
        // The -60 dB grid row moves with the height; the background stays.
        EXPECT_TRUE (coloursClose (pixelAt (image, image.getWidth() - 12, 5), 0xff2a2c2f, 0));
    }
}
