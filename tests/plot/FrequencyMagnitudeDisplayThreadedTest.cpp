#include <gtest/gtest.h>

#include <cmath>

#include "tests/plot/DisplayWindow.h"

// The message thread changing curves, styles, layout and mouse while JUCE's render thread draws:
// the ThreadSanitizer build runs these.

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<double> gridFrequencies()
{
    std::vector<double> f;
    for (int k = 2; k <= 250; ++k)
        f.push_back (k);
    return f;
}
} // namespace

TEST (FrequencyMagnitudeDisplayThreaded, CurvesAt100HzWhileRendering)
{
    plottest::DisplayWindow w;
    ASSERT_TRUE (w.waitForFirstFrame());
    auto& d = w.display;
    d.plot.setCrosshairEnabled (true);

    const auto grid = gridFrequencies();
    std::vector<double> filter (grid.size()), input (grid.size());
    const int framesBefore = d.plot.getRenderedFrames();
    for (int tick = 0; tick < 200; ++tick)
    {
        const double peak = 20.0 + tick;
        for (size_t i = 0; i < grid.size(); ++i)
        {
            filter[i] = -60.0 * std::exp (-grid[i] / 15.0);
            input[i] = -120.0 + 100.0 * std::exp (-std::pow ((grid[i] - peak) / 3.0, 2.0));
        }
        const double dc[] = { -30.0 - tick % 20, -40.0 };
        d.setCurves (grid.data(), filter.data(), input.data(), input.data(), static_cast<int> (grid.size()), dc);
        d.plot.setMousePosition ({ static_cast<float> (100 + tick), 150.5f + static_cast<float> (tick % 7) });
        if (tick % 25 == 0)
        {
            d.setDimmed (tick % 50 == 0);
            d.setPredictedOutShown (tick % 75 == 0);
            d.plot.setHighContrast (tick % 100 == 0, false);
            d.plot.setFastAnimations (tick % 50 != 0, false);
        }
        if (tick == 100)
        {
            d.setScale (1.25f);
            w.window.setSize (917, 637);
            d.setBounds (0, 0, 917, 637);
        }
        testsupport::pumpMessages (10);
    }
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return d.plot.getRenderedFrames() > framesBefore + 20; }, 20000));
    EXPECT_TRUE (w.grabber.glErrors().empty());
    const auto image = w.settledFrame();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 917);
}

TEST (FrequencyMagnitudeDisplayThreaded, DestroyedWhileRendering)
{
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        auto w = std::make_unique<plottest::DisplayWindow>();
        ASSERT_TRUE (w->waitForFirstFrame());
        plottest::Feed feed;
        feed.grid = gridFrequencies();
        feed.filterDb.assign (feed.grid.size(), -3.0);
        feed.inputDb.assign (feed.grid.size(), -50.0);
        feed.dcLevel = -20.0;
        feed.applyTo (w->display);
        // Slow fades keep the render thread drawing frame after frame; then the display goes.
        w->display.setPredictedOutShown (true);
        w->display.plot.openGLContext.triggerRepaint();
        testsupport::pumpMessages (20 * round);
        w.reset();
    }
}

// A 50 Hz sine through a real analyser: its curve falls from the peak to far below the display's
// range on both sides, as does a steep filter's curve below 5 Hz. Below the curves' area (the
// knob panel covers that part of the display in the editor) neither the curves nor the
// analyser's fill draw anything; the DC bars at the left edge run to the bottom on purpose and
// are left out.
TEST (FrequencyMagnitudeDisplayThreaded, AnalyserStaysAboveTheBottomOfItsArea)
{
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        plottest::DisplayWindow w (scale);
        ASSERT_TRUE (w.waitForFirstFrame());
        plottest::Feed feed;
        ASSERT_TRUE (feed.run ([] (int64_t n) { return 0.5 * std::sin (2.0 * pi * 50.0 * (double) n / 1000.0); }));
        // The filter at 50 Hz and 48 dB/oct: its curve leaves the range below 5 Hz as well.
        for (size_t i = 0; i < feed.grid.size(); ++i)
            feed.filterDb[i] = feed.grid[i] < 50.0 ? -48.0 * std::log2 (50.0 / feed.grid[i]) : 0.0;
        feed.applyTo (w.display);
        const auto image = w.settledFrame();
        ASSERT_TRUE (image.isValid());
        testsupport::writeSnapshot (w.withComponentsOver (image), "display_sine50_bottom_" + juce::String (juce::roundToInt (scale * 100)));

        const int W = image.getWidth(), H = image.getHeight();
        const auto px = [scale] (float k) { return static_cast<int> (std::floor (k * scale + 0.5f)); };
        const juce::uint32 background = 0xff2a2c2f;
        // The curve is there: the peak at 50 Hz is drawn well above the bottom.
        const int x50 = static_cast<int> ((std::log (50.0) - std::log (2.0)) / (std::log (250.0) - std::log (2.0)) * W);
        int peak = 0;
        for (int y = 0; y < H / 2; ++y)
            peak = std::max (peak, plottest::brightness (testsupport::pixelAt (image, x50, y)));
        EXPECT_GT (peak, plottest::brightness (background) + 250);

        // Below the grid's last row (the grid fades out there) only the background, right of the
        // DC bars' strip.
        int drawn = 0;
        juce::String where;
        for (int y = H - px (150.5f) + 1; y < H; ++y)
            for (int x = px (12.0f) + 1; x < W; ++x)
                if (const auto p = testsupport::pixelAt (image, x, y); p != background && ++drawn <= 5)
                    where << " (" << x << ", " << y << "): " << juce::String::toHexString ((int) p);
        EXPECT_EQ (drawn, 0) << where;
    }
}
