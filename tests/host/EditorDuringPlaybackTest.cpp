// The plug-in's editor driven as a DAW drives it: the host's audio engine runs the whole time the
// plug-in is loaded, while the editor is created, shown, hidden, made full screen and closed.

#include <gtest/gtest.h>

#include "DawSession.h"
#include "XDriver.h"
#include "support/XErrorRecorder.h"

namespace
{
using testhost::AudioEngine;
using testhost::Format;
using testhost::Watchdog;

class EditorDuringPlayback : public ::testing::TestWithParam<Format>
{
};

constexpr int defaultWidth = 734, defaultHeight = 539;

juce::Rectangle<int> screenArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
}

// The full-screen button of an editor `width` wide at 100 %: left of help and settings.
juce::Point<int> fullScreenButtonAt (int width)
{
    return { width - 103 + 12, 3 + 11 };
}

// The plug-in editor's own X window inside the host's window (the hosts place it differently).
::Window editorWindow (juce::Component& hostWindow, int width, int height)
{
    auto* peer = hostWindow.getPeer();
    return peer != nullptr ? testhost::findWindowOfSize ((::Window) peer->getNativeHandle(), width, height) : 0;
}

bool waitForSize (juce::Component& c, int w, int h)
{
    return testsupport::pumpUntil ([&] { return c.getWidth() == w && c.getHeight() == h; }, 30000);
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// A window mapped but not drawn yet shows one colour.
bool isPlain (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != image.getPixelAt (0, 0))
                return false;
    return true;
}

::Window waitForFullScreenWindow()
{
    const auto screen = screenArea();
    ::Window found = 0;
    testsupport::pumpUntil ([&] {
        const auto windows = testhost::viewableWindows (screen.getWidth(), screen.getHeight());
        found = windows.size() == 1 ? windows.front() : 0;
        return found != 0;
    }, 5000); // a click repeated sooner could undo a slow first one on a busy machine
    return found;
}

bool waitUntilNoFullScreenWindow()
{
    const auto screen = screenArea();
    return testsupport::pumpUntil ([&] { return testhost::countViewableWindows (screen.getWidth(), screen.getHeight()) == 0; }, 30000);
}

TEST_P (EditorDuringPlayback, CreatedBeforeAndAfterTheFirstBlock)
{
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    // Before: the engine starts as the host builds the view (a session opening with the editor).
    {
        AudioEngine engine (*plugin, 44100.0, 512, false);
        engine.start();
        auto window = testhost::openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (engine.advances()) << "the audio thread is stuck";
        EXPECT_TRUE (waitForSize (*window->editor, defaultWidth, defaultHeight));
        const Watchdog watchdog ("closing the editor");
        window.reset();
        EXPECT_TRUE (engine.advances());
    }

    // After: blocks have been running for a while (a double-click on the plug-in in a playing
    // session), with small blocks this time.
    {
        AudioEngine engine (*plugin, 48000.0, 64);
        ASSERT_TRUE (engine.advances (50));
        auto window = testhost::openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (engine.advances());
        EXPECT_TRUE (waitForSize (*window->editor, defaultWidth, defaultHeight));
        const Watchdog watchdog ("closing the editor");
        window.reset();
        EXPECT_TRUE (engine.advances());
    }
}

TEST_P (EditorDuringPlayback, OpensAndClosesTwentyTimes)
{
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    AudioEngine engine (*plugin);
    ASSERT_TRUE (engine.advances());
    const int windowsBefore = testhost::countViewableWindows();

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        auto window = testhost::openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (plugin->getActiveEditor(), window->editor.get());
        EXPECT_TRUE (engine.advances (4));
        const Watchdog watchdog ("closing the editor");
        window.reset();
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        EXPECT_TRUE (engine.advances (2));
    }
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return testhost::countViewableWindows() == windowsBefore; }, 30000));
}

// Full screen entered with its button and left with Escape and with the button, twenty times
// each, while the audio runs; a right-click in full screen shows the menu in front; after each
// step the editor is where it belongs (alone on the whole screen, then back in its host window at
// its size), and closing it leaves nothing behind. The editor's ticks go on through every switch:
// an X error on any of the plug-in's connections fails the test (see XErrorRecorder.h).
TEST_P (EditorDuringPlayback, FullScreenInAndOutTwentyTimesEachWay)
{
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    AudioEngine engine (*plugin);
    const int windowsBefore = testhost::countViewableWindows();
    auto window = testhost::openEditor (*plugin);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (waitForSize (*window->editor, defaultWidth, defaultHeight));
    const auto editor = editorWindow (*window, defaultWidth, defaultHeight);
    ASSERT_NE (editor, 0u);
    const auto screen = screenArea();
    const auto fullScreenWindows = [&] { return testhost::countViewableWindows (screen.getWidth(), screen.getHeight()); };
    // No full-screen window left, and the editor back in the host's window at its size.
    const auto dockedAgain = [&] {
        return fullScreenWindows() == 0 && window->editor->getWidth() == defaultWidth && window->editor->getHeight() == defaultHeight
               && editorWindow (*window, defaultWidth, defaultHeight) != 0;
    };

    for (int round = 0; round < 40; ++round)
    {
        const bool byEscape = round % 2 == 0;
        SCOPED_TRACE (std::to_string (round) + (byEscape ? ", left with Escape" : ", left with the button"));
        const Watchdog watchdog ("entering and leaving full screen");
        // The first ticks of a new editor keep a curtain over it that takes the clicks: a user
        // would click again.
        ::Window fullScreen = 0;
        for (int attempt = 0; attempt < 5 && fullScreen == 0; ++attempt)
        {
            testhost::sendClick (editor, fullScreenButtonAt (defaultWidth));
            fullScreen = waitForFullScreenWindow();
        }
        ASSERT_NE (fullScreen, 0u);
        EXPECT_TRUE (engine.advances (4));

        if (round == 3)
        {
            // The product menu comes up over the full-screen window, where the user clicked. It
            // is told by its own X window: the analyser keeps moving the pixels around it.
            const auto before = testhost::viewableWindows();
            const juce::Point<int> clicked (200, 200);
            testhost::sendClick (fullScreen, clicked, Button3);
            ::Window menu = 0;
            ASSERT_TRUE (testsupport::pumpUntil ([&] {
                const auto windows = testhost::newWindows (before);
                menu = windows.empty() ? 0 : windows.front();
                return menu != 0;
            }, 15000)) << "no menu in front of the full-screen window";
            EXPECT_TRUE (testsupport::isAbove (menu, fullScreen)) << "the menu is behind the full-screen window";
            EXPECT_TRUE (testhost::windowBounds (menu).expanded (4).contains (clicked)) << testhost::windowBounds (menu).toString();
            // The snapshot once the menu has drawn: its own area, which nothing else covers, holds still.
            const auto menuArea = testhost::windowBounds (menu);
            juce::Image last;
            testsupport::pumpUntil ([&] {
                auto now = testhost::captureScreen (menuArea);
                const bool same = last.isValid() && sameImage (now, last) && ! isPlain (now);
                last = now;
                return same;
            }, 15000);
            testsupport::writeSnapshot (testhost::captureScreen ({ 0, 0, 900, 600 }),
                                        juce::String ("host_fullscreen_menu_") + testhost::formatName (GetParam()));
            // A click beside it (on the toolbar's empty middle) closes the menu; full screen stays.
            testhost::sendClick (fullScreen, { screen.getWidth() / 2, 14 });
            EXPECT_TRUE (testsupport::pumpUntil ([&] { return testhost::newWindows (before).empty(); }, 15000)) << "the menu stayed";
            ASSERT_EQ (waitForFullScreenWindow(), fullScreen);
        }

        // A menu just closed may still hold the input for a moment: as a user would, press
        // again while full screen stays.
        for (int attempt = 0; attempt < 5 && fullScreenWindows() == 1; ++attempt)
        {
            if (byEscape)
                testhost::sendKey (fullScreen, XK_Escape);
            else
                testhost::sendClick (fullScreen, fullScreenButtonAt (screen.getWidth()));
            testsupport::pumpUntil ([&] { return fullScreenWindows() == 0; }, 5000);
        }
        EXPECT_TRUE (testsupport::pumpUntil (dockedAgain, 30000))
            << fullScreenWindows() << " full-screen windows, the editor " << window->editor->getWidth() << " x " << window->editor->getHeight();
        EXPECT_TRUE (engine.advances (4));
    }

    const Watchdog watchdog ("closing the editor");
    window.reset();
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return testhost::countViewableWindows() == windowsBefore; }, 30000));
    EXPECT_TRUE (engine.advances());
}

// A host that tears its window down first: the X window the editor sits in is destroyed while the
// editor is still in it and the audio runs, and only then does the host take the editor out of
// its window (or not) and delete it. The editor's ticks meanwhile find their windows gone; none of
// that may reach the host as an X error, and the instance opens its editor again afterwards.
TEST_P (EditorDuringPlayback, HostWindowDestroyedBeforeTheEditor)
{
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    AudioEngine engine (*plugin);

    for (const bool removedFirst : { false, true })
    {
        SCOPED_TRACE (removedFirst ? "editor taken out of the dead window, then deleted" : "editor deleted in the dead window");
        auto window = testhost::openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (waitForSize (*window->editor, defaultWidth, defaultHeight));
        const auto host = testhost::hostWindowOf (*window);
        ASSERT_NE (host, 0u);
        // The editor is up and ticking: its own window is viewable in the host's.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return editorWindow (*window, defaultWidth, defaultHeight) != 0; }, 30000));
        EXPECT_TRUE (engine.advances (20));

        const testsupport::xerrors::HostDestroyedWindow destroyed (host);
        {
            testhost::XConnection x;
            ASSERT_NE (x.display, nullptr);
            XDestroyWindow (x.display, host);
            XSync (x.display, False);
        }
        EXPECT_FALSE (testhost::windowExists (host));
        // The host's message loop and audio go on for a while (many editor ticks) before it gets
        // to the editor.
        EXPECT_TRUE (engine.advances (100)) << "the audio thread is stuck";

        const Watchdog watchdog ("deleting the editor of a destroyed window");
        if (removedFirst)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (window->editor.release());
            window->removeChildComponent (editor.get());
            EXPECT_TRUE (engine.advances (20));
            editor.reset();
        }
        window.reset();
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        EXPECT_TRUE (engine.advances (20)) << "the audio thread is stuck";
    }

    // The instance opens its editor again in a new window of the host's.
    auto window = testhost::openEditor (*plugin);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (waitForSize (*window->editor, defaultWidth, defaultHeight));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return editorWindow (*window, defaultWidth, defaultHeight) != 0; }, 30000))
        << "the editor opened after the window was destroyed does not show";
    const Watchdog watchdog ("closing the editor");
    window.reset();
    EXPECT_TRUE (engine.advances());
}

// A host hides the plug-in's window instead of closing it: nothing is drawn until it shows
// again, and an editor left open on a settled display draws nothing either.
TEST_P (EditorDuringPlayback, DrawsNothingWhileHiddenOrSettled)
{
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    AudioEngine engine (*plugin);
    auto window = testhost::openEditor (*plugin);
    ASSERT_NE (window, nullptr);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto host = (::Window) peer->getNativeHandle();

    // CPU clock ticks (10 ms each) the drawing threads use while the message loop runs a second.
    const auto drawingOverASecond = [] {
        const auto start = testsupport::drawingCpuTicks();
        testsupport::pumpMessages (1000);
        return testsupport::drawingCpuTicks() - start;
    };
    const auto draws = [] (juce::int64 since) { return testsupport::pumpUntil ([&] { return testsupport::drawingCpuTicks() > since + 3; }, 10000); };

    // A 60 Hz sine keeps the analyser curves moving: the display draws.
    ASSERT_TRUE (draws (testsupport::drawingCpuTicks())) << "the display never drew";

    testhost::setMapped (host, false);
    testsupport::pumpMessages (300);
    EXPECT_LE (drawingOverASecond(), 1) << "drawing while the window is hidden";
    EXPECT_TRUE (engine.advances());

    testhost::setMapped (host, true);
    EXPECT_TRUE (draws (testsupport::drawingCpuTicks())) << "no drawing after the window showed again";

    // Silence: once the curves have settled, no frame is drawn.
    engine.setSilent (true);
    // The analyser's curves fall at their own pace per tick: on a loaded machine that takes a while.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return drawingOverASecond() <= 1; }, 120000)) << "the display keeps drawing in silence";

    const Watchdog watchdog ("closing the editor");
    window.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorDuringPlayback, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });
} // namespace
