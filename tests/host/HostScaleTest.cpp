// The editor at a host's scale: a host that scales the plug-in's editor (JUCE's hosting calls the
// editor's setScaleFactor, which reaches the plug-in as VST3's content scale or VST2's "AeCs"
// vendor call, and the plug-in's wrapper scales its editor with a transform) sees the whole
// picture at that scale: the spectrum display fills its area with the curves where the rulers
// say, and menus and dialog windows grow with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DawSession.h"
#include "XDriver.h"
#include "support/ScreenGrab.h"

namespace
{
using testhost::AudioEngine;
using testhost::Format;

constexpr int baseWidth = 734, baseHeight = 539;
// Where the curves may lie at 100 %, in editor pixels: right of the level rulers' labels, from the
// plot's top to the -100 dB line; and how coloured a curve pixel is at least.
constexpr int plotLeft = 60, plotTop = 34, plotBottom = 385, minimumCurveSaturation = 20;
// Where the host window goes: the screen's top left, so that the editor at twice its size still
// fits on the 1920 x 1080 test screen (these tests have the screen to themselves).
const juce::Point<int> hostWindowPosition { 0, 0 };

juce::File configurationFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vesko Rilt Labs")
        .getChildFile ("ZEF Murkhollow.conf");
}

// The editor as a DAW on a HiDPI desktop opens it: created, scaled by the host, shown in the
// host's window while the engine runs (silent input: the analyser curves stay still).
struct ScaledEditor
{
    // `scale`: the host's times the interface's own (100, 125 or 150 %, from the configuration).
    ScaledEditor (Format format, float hostScale, float interfaceScale = 1.0f) : scale (hostScale * interfaceScale)
    {
        // The pointer off the editor: no crosshair over the display.
        {
            testhost::XConnection x;
            if (x.display != nullptr)
            {
                XWarpPointer (x.display, None, DefaultRootWindow (x.display), 0, 0, 0, 0, 1919, 1079);
                XSync (x.display, False);
            }
        }
        const auto config = configurationFile();
        config.deleteFile();
        if (interfaceScale != 1.0f)
        {
            config.getParentDirectory().createDirectory();
            config.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskoRiltLabs><ui_scale scale=\""
                                    + juce::String (interfaceScale, 2) + "\"/></VeskoRiltLabs>\n");
        }
        plugin = testhost::loadPlugin (format);
        if (plugin == nullptr)
            return;
        engine = std::make_unique<AudioEngine> (*plugin, 44100.0, 512, false);
        engine->setSilent (true);
        engine->start();
        const testhost::Watchdog watchdog ("creating the editor");
        auto* editor = plugin->createEditorIfNeeded();
        if (editor == nullptr)
            return;
        editor->setScaleFactor (hostScale);
        window = std::make_unique<testhost::HostWindow> (editor, hostWindowPosition);
    }

    ~ScaledEditor()
    {
        window.reset();
        testsupport::pumpMessages (50);
        engine.reset();
    }

    juce::Rectangle<int> expectedArea (float atScale = 0.0f) const
    {
        const auto s = atScale > 0.0f ? atScale : scale;
        return { hostWindowPosition.x, hostWindowPosition.y, juce::roundToInt ((float) baseWidth * s),
                 juce::roundToInt ((float) baseHeight * s) };
    }

    // The host's window takes the scaled editor's size. JUCE's wrappers round the editor's size
    // up to whole pixels on every change of scale, so it may grow by a pixel or two each time.
    static int slack (int size) { return juce::jmax (2, size / 100); }

    bool waitForScaledSize (float atScale = 0.0f) const
    {
        const auto wanted = expectedArea (atScale);
        return testsupport::pumpUntil ([&] {
            return std::abs (window->getWidth() - wanted.getWidth()) <= slack (wanted.getWidth())
                && std::abs (window->getHeight() - wanted.getHeight()) <= slack (wanted.getHeight());
        }, 30000);
    }

    // The screen over the editor once two grabs a moment apart agree: the editor's first ticks,
    // the curves' fade-in and the display's first frames are over.
    juce::Image stablePicture() const { return stablePicture (expectedArea()); }

    static juce::Image stablePicture (juce::Rectangle<int> area)
    {
        juce::Image last;
        juce::Image result;
        testsupport::pumpUntil ([&] {
            testsupport::pumpMessages (150);
            auto grab = testsupport::grabScreen (area);
            const bool same = last.isValid() && grab.isValid() && identical (last, grab);
            last = grab;
            if (same)
                result = grab;
            return same;
        }, 20000);
        return result.isValid() ? result : last;
    }

    static bool identical (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                    return false;
        return true;
    }

    const float scale;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<testhost::HostWindow> window;
};

// `image` brought to `width` x `height` by averaging the source pixels under each target pixel
// (8 x 8 samples each), as an eye sees a picture from further away.
juce::Image shrunk (const juce::Image& image, int width, int height)
{
    juce::Image out (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const double fx = (double) image.getWidth() / width, fy = (double) image.getHeight() / height;
    constexpr int n = 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int r = 0, g = 0, b = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                {
                    const int sx = juce::jmin (image.getWidth() - 1, (int) ((x + (i + 0.5) / n) * fx));
                    const int sy = juce::jmin (image.getHeight() - 1, (int) ((y + (j + 0.5) / n) * fy));
                    const auto c = src.getPixelColour (sx, sy);
                    r += c.getRed();
                    g += c.getGreen();
                    b += c.getBlue();
                }
            dst.setPixelColour (x, y, juce::Colour ((juce::uint8) (r / (n * n)), (juce::uint8) (g / (n * n)), (juce::uint8) (b / (n * n))));
        }
    return out;
}

// The filter curve's row in each column of the plot, in a picture at 100 % size: the most
// coloured pixel of the column between the top of the plot and the -100 dB line (rulers, grid,
// text and crosshair are grey; the curve is red below 20 Hz and blue above), or -1 where the
// column holds nothing coloured.
std::vector<int> curveRows (const juce::Image& image)
{
    std::vector<int> rows (baseWidth, -1);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int x = plotLeft; x < baseWidth; ++x)
    {
        int best = 0;
        for (int y = plotTop; y < plotBottom; ++y)
        {
            const auto c = pixels.getPixelColour (x, y);
            const int saturation = juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
            if (saturation > best)
            {
                best = saturation;
                rows[(size_t) x] = saturation >= minimumCurveSaturation ? y : -1;
            }
        }
    }
    return rows;
}

class HostScale : public ::testing::TestWithParam<Format>
{
};

TEST_P (HostScale, DisplayFillsItsAreaAtEveryScale)
{
    struct Case
    {
        float host, interface;
    };
    std::vector<int> reference;
    for (const auto [hostScale, interfaceScale] : { Case { 1.0f, 1.0f }, { 1.25f, 1.0f }, { 1.5f, 1.0f }, { 2.0f, 1.0f }, { 1.25f, 1.25f } })
    {
        const auto scale = hostScale * interfaceScale;
        SCOPED_TRACE ("host " + juce::String (hostScale) + ", interface " + juce::String (interfaceScale));
        ScaledEditor editor (GetParam(), hostScale, interfaceScale);
        ASSERT_NE (editor.window, nullptr);
        ASSERT_TRUE (editor.waitForScaledSize()) << editor.window->getWidth() << " x " << editor.window->getHeight();
        const auto picture = editor.stablePicture();
        ASSERT_TRUE (picture.isValid());
        testsupport::writeSnapshot (picture, juce::String ("HostScale_") + testhost::formatName (GetParam()) + "_"
                                                 + juce::String (juce::roundToInt (hostScale * 100.0f)) + "_ui"
                                                 + juce::String (juce::roundToInt (interfaceScale * 100.0f)));
        const auto rows = curveRows (shrunk (picture, baseWidth, baseHeight));
        if (scale == 1.0f)
        {
            reference = rows;
            // The filter curve crosses the whole plot, to its right edge.
            for (int x = plotLeft; x < baseWidth - 10; x += 10)
                ASSERT_GE (reference[(size_t) x], 0) << "no curve at x " << x << " at 100 %";
            continue;
        }
        // Seen at 100 % size, the curve lies where it lies at 100 %: to the plot's right edge, and
        // at the levels the rulers (scaled by the host like the rest of the editor) show there.
        int misplaced = 0;
        juce::String where;
        for (int x = plotLeft; x < baseWidth - 10; x += 10)
        {
            const auto y = rows[(size_t) x], wanted = reference[(size_t) x];
            if (y < 0 || std::abs (y - wanted) > 2)
            {
                if (++misplaced <= 8)
                    where << " x " << x << ": row " << y << " for " << wanted << ";";
            }
        }
        EXPECT_EQ (misplaced, 0) << where;
    }
}

// The context menu (a right click on the toolbar's free middle) and the settings dialog (the
// toolbar's settings button) of the editor at its current scale, as windows on the screen;
// empty when one did not come. Both are closed again.
struct MenuAndDialog
{
    juce::Rectangle<int> menu, dialog;
};

bool isViewable (::Window w)
{
    const auto windows = testhost::viewableWindows();
    return std::find (windows.begin(), windows.end(), w) != windows.end();
}

MenuAndDialog openMenuAndDialog (ScaledEditor& editor, float scale, const juce::String& snapshotSuffix)
{
    MenuAndDialog result;
    const auto host = (::Window) editor.window->getPeer()->getNativeHandle();
    const auto at = [scale] (int x, int y)
    { return juce::Point<int> (juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale)); };

    if (const auto menu = testhost::clickForWindow (host, at (470, 14), Button3))
    {
        result.menu = testhost::windowBounds (menu);
        testsupport::writeSnapshot (testsupport::grabScreen (result.menu.getUnion (editor.expectedArea (scale))), "HostScale_menu_" + snapshotSuffix);
        // Escape closes it (it takes the keys of the editor's window while it is open).
        auto point = at (420, 14);
        const auto keyTarget = [&] { testhost::XConnection x; return testhost::windowAt (x.display, host, point, KeyPressMask); }();
        for (int attempt = 0; attempt < 5 && isViewable (menu); ++attempt)
        {
            testhost::sendKey (keyTarget, XK_Escape);
            testsupport::pumpUntil ([&] { return ! isViewable (menu); }, 1000);
        }
    }
    // The settings button: the rightmost but one of the toolbar's symbol buttons.
    if (const auto dialog = testhost::clickForWindow (host, at (baseWidth - 3 - 2 * 25 + 12, 3 + 11), Button1))
    {
        result.dialog = testhost::windowBounds (dialog);
        testsupport::writeSnapshot (testsupport::grabScreen (result.dialog.getUnion (editor.expectedArea (scale))), "HostScale_dialog_" + snapshotSuffix);
        // Its close button, at the right end of its title bar.
        for (int attempt = 0; attempt < 5 && isViewable (dialog); ++attempt)
        {
            testhost::sendClick (dialog, at (0, 16).withX (result.dialog.getWidth() - juce::roundToInt (24.0f * scale)));
            testsupport::pumpUntil ([&] { return ! isViewable (dialog); }, 1000);
        }
    }
    return result;
}

// One editor whose host changes its scale (as when its window moves to another display): the
// context menu and a dialog window come at that scale, times the interface's own (100 % here).
TEST_P (HostScale, MenuAndDialogGrowWithTheScale)
{
    ScaledEditor editor (GetParam(), 1.0f);
    ASSERT_NE (editor.window, nullptr);
    ASSERT_TRUE (editor.waitForScaledSize());
    const auto windowsBefore = testhost::countViewableWindows();
    MenuAndDialog reference;
    for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        editor.window->editor->setScaleFactor (scale);
        ASSERT_TRUE (editor.waitForScaledSize (scale)) << editor.window->getWidth() << " x " << editor.window->getHeight();
        const auto found = openMenuAndDialog (editor, scale, juce::String (testhost::formatName (GetParam())) + "_"
                                                                  + juce::String (juce::roundToInt (scale * 100.0f)));
        ASSERT_FALSE (found.menu.isEmpty());
        ASSERT_FALSE (found.dialog.isEmpty());
        // Both closed again.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return testhost::countViewableWindows() == windowsBefore; }, 30000));
        if (scale == 1.0f)
        {
            reference = found;
            continue;
        }
        const auto expectScaled = [scale] (int size, int at100, const char* what)
        { EXPECT_NEAR (size, (float) at100 * scale, 3.0f) << what << " at 100 %: " << at100; };
        expectScaled (found.menu.getWidth(), reference.menu.getWidth(), "menu width");
        expectScaled (found.menu.getHeight(), reference.menu.getHeight(), "menu height");
        expectScaled (found.dialog.getWidth(), reference.dialog.getWidth(), "dialog width");
        expectScaled (found.dialog.getHeight(), reference.dialog.getHeight(), "dialog height");
    }
    EXPECT_TRUE (editor.engine->advances());
}

// What the screen shows of an editor full screen at `hostScale` (100 % interface scale): its toolbar
// with the buttons at its right end, the spectrum display and the knob row, each at that scale.
void expectWholeEditorOnScreen (const juce::Image& picture, float hostScale)
{
    // The editor covers the screen at the host's scale: W x H editor pixels (toolbar 29).
    const int W = juce::roundToInt ((float) picture.getWidth() / hostScale), H = juce::roundToInt ((float) picture.getHeight() / hostScale);
    const auto onScreen = [hostScale] (juce::Rectangle<int> r)
    { return r.toFloat().transformedBy (juce::AffineTransform::scale (hostScale)).getSmallestIntegerContainer(); };
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const auto count = [&pixels] (juce::Rectangle<int> area, auto&& matches)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += matches (pixels.getPixelColour (x, y)) ? 1 : 0;
        return n;
    };
    const auto lit = [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue() > 150; };
    // The toolbar's right-hand buttons (In, Out, full screen, help, settings) show their faces on
    // the black toolbar; its empty middle stays black.
    const auto emptyMiddle = onScreen ({ W / 2, 4, 40, 20 });
    EXPECT_EQ (count (emptyMiddle, lit), 0) << "toolbar middle " << emptyMiddle.toString();
    for (const auto& button : { juce::Rectangle<int> (W - 183, 4, 32, 23), { W - 148, 4, 32, 23 }, { W - 103, 3, 24, 22 },
                                { W - 78, 3, 24, 22 }, { W - 53, 3, 24, 22 } })
    {
        const auto area = onScreen (button);
        EXPECT_GT (count (area, lit), area.getWidth() * area.getHeight() / 3) << "toolbar button " << area.toString();
    }
    // The spectrum display: the filter curve at 0 dB over the right part of the plot, at the row
    // the display's range (-160 to +10 dB over its height) puts it.
    const float zeroDbRow = (29.0f + (float) (H - 29) * 10.0f / 170.0f) * hostScale;
    int misplaced = 0;
    juce::String where;
    for (int x = picture.getWidth() * 6 / 10; x < picture.getWidth() - juce::roundToInt (20 * hostScale); x += 20)
    {
        int best = 0, row = -1;
        for (int y = juce::roundToInt (40 * hostScale); y < picture.getHeight() / 2; ++y)
        {
            const auto c = pixels.getPixelColour (x, y);
            const int saturation = juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) - juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
            if (saturation > best)
            {
                best = saturation;
                row = saturation >= minimumCurveSaturation ? y : -1;
            }
        }
        if (row < 0 || std::abs ((float) row - zeroDbRow) > 3.0f)
            if (++misplaced <= 8)
                where << " x " << x << ": row " << row << ";";
    }
    EXPECT_EQ (misplaced, 0) << "0 dB at row " << zeroDbRow << ":" << where;
    // The knob row at the bottom: the frequency knob's rose value arc.
    const int knobX = juce::jmax (166, (W - 3 * (11 + 2 * 55) - 84 - 10) / 3);
    const auto knob = onScreen ({ knobX, H - 146, 2 * 55, 2 * 55 });
    const auto rose = [] (juce::Colour c) { return c.getRed() > 170 && c.getRed() - c.getGreen() > 60 && c.getRed() - c.getBlue() > 40; };
    EXPECT_GT (count (knob, rose), knob.getWidth() * knob.getHeight() / 50) << "frequency knob " << knob.toString();
}

// Full screen at the host's scale: one window covers exactly the screen, with the whole editor
// drawn in it at that scale, also when a VST3 host changes its scale while the editor is full
// screen (as when the window moves to another display). Escape brings it back to the host.
TEST_P (HostScale, FullScreenCoversTheScreenAtTheHostScale)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    struct Case
    {
        float entered, changedTo;
    };
    for (const auto [enteredAt, changedTo] : { Case { 1.5f, 0.0f }, { 2.0f, 0.0f }, { 1.0f, 1.5f }, { 2.0f, 1.0f } })
    {
        // JUCE's VST2 wrapper hands a new scale only to an editor inside its window: a change
        // while full screen never reaches the editor.
        if (changedTo > 0.0f && GetParam() == Format::vst2)
            continue;
        SCOPED_TRACE ("entered at " + juce::String (enteredAt) + ", then " + juce::String (changedTo));
        ScaledEditor editor (GetParam(), enteredAt);
        ASSERT_NE (editor.window, nullptr);
        ASSERT_TRUE (editor.waitForScaledSize()) << editor.window->getWidth() << " x " << editor.window->getHeight();
        const auto host = (::Window) editor.window->getPeer()->getNativeHandle();
        const auto at = [enteredAt] (int x, int y)
        { return juce::Point<int> (juce::roundToInt ((float) x * enteredAt), juce::roundToInt ((float) y * enteredAt)); };

        // The full-screen button: left of help and settings.
        auto fullScreen = testhost::clickForWindow (host, at (baseWidth - 103 + 12, 3 + 11), Button1);
        ASSERT_NE (fullScreen, 0u);
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return testhost::windowBounds (fullScreen) == screen; }, 30000))
            << testhost::windowBounds (fullScreen).toString();
        auto hostScale = enteredAt;
        if (changedTo > 0.0f)
        {
            editor.window->editor->setScaleFactor (changedTo);
            hostScale = changedTo;
            // One window of ours covers the screen, and none is larger.
            EXPECT_TRUE (testsupport::pumpUntil ([&] {
                const auto covering = testhost::viewableWindows (screen.getWidth(), screen.getHeight());
                fullScreen = covering.size() == 1 ? covering.front() : 0;
                const auto all = testhost::viewableWindows();
                return fullScreen != 0 && std::none_of (all.begin(), all.end(), [&] (::Window w) {
                    return ! screen.contains (testhost::windowBounds (w));
                });
            }, 30000));
        }
        const auto picture = ScaledEditor::stablePicture (screen);
        ASSERT_TRUE (picture.isValid());
        testsupport::writeSnapshot (picture, juce::String ("HostScale_fullscreen_") + testhost::formatName (GetParam()) + "_"
                                                 + juce::String (juce::roundToInt (enteredAt * 100.0f)) + "_"
                                                 + juce::String (juce::roundToInt (hostScale * 100.0f)));
        EXPECT_TRUE (editor.engine->advances());
        expectWholeEditorOnScreen (picture, hostScale);

        for (int attempt = 0; attempt < 5 && isViewable (fullScreen); ++attempt)
        {
            testhost::sendKey (fullScreen, XK_Escape);
            testsupport::pumpUntil ([&] { return ! isViewable (fullScreen); }, 2000);
        }
        EXPECT_FALSE (isViewable (fullScreen));
        EXPECT_TRUE (editor.waitForScaledSize (hostScale)) << editor.window->getWidth() << " x " << editor.window->getHeight();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostScale, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });
} // namespace
