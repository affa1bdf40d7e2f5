// Another program gives the keyboard to short-lived windows of its own, thousands of times a
// second, while the plug-in's editor is open: JUCE inside the plug-in hears of each focus change
// and asks about the window that has the keyboard, which is often gone by then. None of those
// errors may reach the host's X error handler (a GTK host's ends the process), and the editor
// still takes clicks afterwards. It moves the keyboard around the whole server, so it runs alone.
#include <gtest/gtest.h>

#include "DawSession.h"
#include "XDriver.h"
#include "support/FocusChurnRound.h"
#include "support/XErrorRecorder.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
using testhost::Format;

constexpr int editorWidth = 734, editorHeight = 539;
constexpr int roundsPerState = 5000;

// The other program, on a connection of its own.
class FocusChurn
{
public:
    FocusChurn() : display (testsupport::openTestDisplay()) {}
    ~FocusChurn() { testsupport::closeTestDisplay (display); }

    // Runs `rounds` rounds on a thread of its own while this thread serves the host's messages.
    bool run (int rounds)
    {
        if (display == nullptr)
            return false;
        std::atomic<bool> done { false };
        std::thread churn ([&] {
            for (int round = 0; round < rounds; ++round)
                focusChurnRound (display);
            done = true;
        });
        const bool finished = testsupport::pumpUntil ([&] { return done.load(); }, 240000);
        churn.join();
        return finished;
    }

private:
    Display* const display;
};

// The pixels in the help button's "on" colour, 0xFFFFA500 (as drawn, within a little).
int orangePixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            count += c.getRed() > 200 && c.getGreen() > 100 && c.getGreen() < 200 && c.getBlue() < 80 ? 1 : 0;
        }
    return count;
}

class FocusChurnHost : public ::testing::TestWithParam<Format>
{
};

TEST_P (FocusChurnHost, NoErrorOfJucesReachesTheHost)
{
    // The guard in the plug-in keeps these errors from every handler, the test's recorder too.
    ::unsetenv ("MURKHOLLOW_XERRORS_TO_HANDLER");

    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    testhost::AudioEngine engine (*plugin);
    auto window = testhost::openEditor (*plugin, { 600, 200 });
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window->editor->getWidth() == editorWidth; }, 30000));
    const auto host = testhost::hostWindowOf (*window);
    const auto editor = testhost::findWindowOfSize (host, editorWidth, editorHeight);
    ASSERT_NE (editor, 0u);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const auto fullScreenWindows = [&] { return testhost::countViewableWindows (screen.getWidth(), screen.getHeight()); };
    const juce::Point<int> fullScreenButton { editorWidth - 103 + 12, 3 + 11 }, helpButton { editorWidth - 78 + 12, 3 + 11 };
    const auto overTheEditor = window->getScreenBounds().getCentre();

    FocusChurn churn;
    const testsupport::xerrors::OthersFocusChurn allowed;
    {
        SCOPED_TRACE ("the pointer over the editor");
        testhost::movePointerTo (overTheEditor);
        EXPECT_TRUE (churn.run (roundsPerState));
    }
    {
        SCOPED_TRACE ("the pointer away");
        testhost::movePointerTo ({ screen.getRight() - 5, screen.getBottom() - 5 });
        EXPECT_TRUE (churn.run (roundsPerState));
    }
    {
        SCOPED_TRACE ("the help overlay on");
        // Its button's glyph turns orange.
        const juce::Rectangle<int> button (window->getScreenX() + helpButton.x - 10, window->getScreenY() + 3, 20, 20);
        const auto lit = [&] { return orangePixels (testsupport::captureScreen (button)) > 3; };
        ASSERT_FALSE (lit());
        // A click repeated sooner than a loaded machine shows the first would switch it off again.
        for (int attempt = 0; attempt < 3 && ! lit(); ++attempt)
        {
            testhost::sendClick (editor, helpButton);
            testsupport::pumpUntil (lit, 10000);
        }
        ASSERT_TRUE (lit());
        testhost::movePointerTo (overTheEditor);
        EXPECT_TRUE (churn.run (roundsPerState));
        testhost::sendClick (editor, helpButton);
    }

    // The editor still takes clicks: its context menu opens, and goes with a key.
    {
        const auto before = testhost::viewableWindows();
        const auto menu = testhost::openContextMenu (*window);
        ASSERT_NE (menu, 0u);
        testhost::sendKey (menu, XK_Escape);
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return testhost::newWindows (before).empty(); }, 10000)) << "the menu stayed";
    }

    {
        SCOPED_TRACE ("full screen");
        for (int attempt = 0; attempt < 5 && fullScreenWindows() == 0; ++attempt)
        {
            testhost::sendClick (editor, fullScreenButton);
            testsupport::pumpUntil ([&] { return fullScreenWindows() == 1; }, 5000);
        }
        ASSERT_EQ (fullScreenWindows(), 1);
        testhost::movePointerTo (screen.getCentre());
        EXPECT_TRUE (churn.run (roundsPerState));
        // And takes a click there: its button leaves full screen.
        const auto full = testhost::viewableWindows (screen.getWidth(), screen.getHeight());
        ASSERT_EQ (full.size(), 1u);
        for (int attempt = 0; attempt < 5 && fullScreenWindows() == 1; ++attempt)
        {
            testhost::sendClick (full.front(), { screen.getWidth() - 103 + 12, 3 + 11 });
            testsupport::pumpUntil ([&] { return fullScreenWindows() == 0; }, 5000);
        }
        EXPECT_EQ (fullScreenWindows(), 0);
    }
    EXPECT_TRUE (engine.advances());
    window.reset();
    testsupport::pumpMessages (100);
}

INSTANTIATE_TEST_SUITE_P (Formats, FocusChurnHost, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return juce::String (testhost::formatName (info.param)).toStdString(); });
} // namespace
