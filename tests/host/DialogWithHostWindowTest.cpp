// The settings dialog, a desktop window of its own, follows the host's window the editor sits in:
// hidden by the host, the dialog goes with it and comes back above it; raised over the dialog
// (as a window manager raises the window the user clicks), the dialog goes back above it, also
// while a message box of the dialog is up. The audio engine runs the whole time. There is no
// window manager here: the test does to the host's window what one would.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DawSession.h"
#include "XDriver.h"
#include "support/XErrorRecorder.h"

#include <X11/extensions/XTest.h>

namespace
{
using testhost::AudioEngine;
using testhost::Format;
using testhost::Watchdog;
using testhost::hostWindowOf;
using testsupport::isAbove;
using testsupport::stackingIndex;

constexpr int editorWidth = 734;

bool isViewable (::Window w)
{
    testhost::XConnection x;
    XWindowAttributes a {};
    return x.display != nullptr && XGetWindowAttributes (x.display, w, &a) != 0 && a.map_state == IsViewable;
}

// The host shows its window again; a window manager puts it over every other window as it maps it.
void showRaised (::Window w)
{
    testhost::XConnection x;
    if (x.display == nullptr)
        return;
    XMapRaised (x.display, w);
    XSync (x.display, False);
}

// A left click with the X server's pointer at `point` of a top-level window: JUCE's buttons
// look where the pointer is, not only at the event.
void clickWithThePointer (::Window w, juce::Point<int> point)
{
    const auto at = testhost::windowBounds (w).getPosition() + point;
    testhost::XConnection x;
    if (x.display == nullptr)
        return;
    XTestFakeMotionEvent (x.display, -1, at.x, at.y, 0);
    XSync (x.display, False);
    testsupport::pumpMessages (100);
    XTestFakeButtonEvent (x.display, Button1, True, 0);
    XSync (x.display, False);
    testsupport::pumpMessages (50);
    XTestFakeButtonEvent (x.display, Button1, False, 0);
    XSync (x.display, False);
    testsupport::pumpMessages (100);
}

// The window a window manager is asked to keep `w` above (WM_TRANSIENT_FOR), or 0.
::Window transientFor (::Window w)
{
    testhost::XConnection x;
    ::Window owner = 0;
    if (x.display == nullptr || XGetTransientForHint (x.display, w, &owner) == 0)
        return 0;
    return owner;
}

std::string stacking (::Window dialog, ::Window host)
{
    return "dialog at " + std::to_string (stackingIndex (dialog)) + (isViewable (dialog) ? "" : " (hidden)") + ", host window at "
           + std::to_string (stackingIndex (host));
}

// Points in the settings dialog at scale 1: the window's one-pixel border and 30-pixel title bar,
// then the overlay (its tab column on the left, the page right of it).
constexpr juce::Point<int> helpTab { 1 + 15 + 50, 31 + 130 + 11 };
constexpr juce::Point<int> videoTutorialButton { 1 + 120 + 60, 31 + 15 + 58 + 11 };

struct OpenSession
{
    explicit OpenSession (Format f) : format (f), plugin (testhost::loadPlugin (f))
    {
        if (plugin == nullptr)
            return;
        engine = std::make_unique<AudioEngine> (*plugin);
        window = testhost::openEditor (*plugin);
        if (window == nullptr)
            return;
        host = hostWindowOf (*window);
        // The toolbar's settings button (the rightmost but one).
        dialog = testhost::clickForWindow (host, { editorWidth - 3 - 2 * 25 + 12, 3 + 11 }, Button1);
    }

    ~OpenSession()
    {
        // JUCE's VST2 wrapper keeps an editor the host closes under its open dialog until the
        // instance ends, and JUCE's VST2 hosting destroys its window at once: JUCE in the plug-in
        // then tears down a peer whose window is gone.
        std::optional<testsupport::xerrors::HostDestroyedWindow> destroyed;
        if (format == Format::vst2)
            destroyed.emplace (host);
        const Watchdog watchdog ("closing the editor");
        window.reset();
        if (engine != nullptr)
            EXPECT_TRUE (engine->advances()) << "the audio thread is stuck";
        engine.reset();
        plugin.reset();
    }

    // The dialog's message box about the video tutorial (0 when none opened).
    ::Window openMessageBox()
    {
        const auto before = testhost::viewableWindows();
        clickWithThePointer (dialog, helpTab);
        clickWithThePointer (dialog, videoTutorialButton);
        ::Window box = 0;
        testsupport::pumpUntil ([&] {
            const auto windows = testhost::newWindows (before);
            box = windows.empty() ? 0 : windows.front();
            return box != 0;
        }, 30000);
        return box;
    }

    // A right click on the toolbar's free middle: whether the editor opened its context menu.
    bool editorTakesARightClick()
    {
        const auto before = testhost::viewableWindows();
        testhost::sendClick (host, { 470, 14 }, Button3);
        ::Window menu = 0;
        const bool opened = testsupport::pumpUntil ([&] {
            const auto windows = testhost::newWindows (before);
            menu = windows.empty() ? 0 : windows.front();
            return menu != 0;
        }, 1500);
        if (opened)
        {
            testhost::sendKey (menu, XK_Escape);
            testsupport::pumpUntil ([&] { return ! isViewable (menu); }, 3000);
        }
        return opened;
    }

    const Format format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<testhost::HostWindow> window;
    ::Window host = 0, dialog = 0;
};

class DialogWithHostWindow : public ::testing::TestWithParam<Format>
{
};

TEST_P (DialogWithHostWindow, HidesAndShowsWithTheHostWindowAndComesBackAboveIt)
{
    OpenSession session (GetParam());
    ASSERT_NE (session.window, nullptr);
    ASSERT_NE (session.dialog, 0u) << "no settings dialog";
    const auto dialog = session.dialog, host = session.host;
    ASSERT_TRUE (isAbove (dialog, host)) << stacking (dialog, host);
    // With a window manager, that keeps it above the host's window.
    EXPECT_EQ (transientFor (dialog), host) << "the dialog is no transient of the host's window";

    testhost::setMapped (host, false);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! isViewable (dialog); }, 10000))
        << "the dialog stayed on the screen while the host hid the editor";
    EXPECT_TRUE (session.engine->advances());
    EXPECT_FALSE (isViewable (dialog)) << "the dialog came back while the editor was hidden";

    showRaised (host);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return isViewable (dialog) && isAbove (dialog, host); }, 10000))
        << "after the editor showed again: " << stacking (dialog, host);
    // Drawn again: the window's background in its empty lower left corner.
    const auto dialogBounds = testhost::windowBounds (dialog);
    EXPECT_TRUE (testsupport::pumpUntil ([&] {
        return testsupport::pixelAt (testhost::captureScreen (dialogBounds.withSize (1, 1) + juce::Point<int> (8, 300)), 0, 0) == 0xffeeeeeeu;
    }, 10000)) << "the dialog is not drawn after it showed again";
    testsupport::writeSnapshot (testhost::captureScreen (testhost::windowBounds (host).getUnion (dialogBounds)),
                                juce::String ("DialogWithHostWindow_shownAgain_") + testhost::formatName (GetParam()));

    // The editor is still kept from input while its dialog is open, as before the hide: a right
    // click brings no menu, and the dialog stays above it.
    EXPECT_FALSE (session.editorTakesARightClick()) << "the editor took a click while its dialog was open";
    EXPECT_TRUE (isAbove (dialog, host)) << stacking (dialog, host);

    // The dialog takes the first click: its help page, then the video tutorial's message box.
    EXPECT_NE (session.openMessageBox(), 0u) << "the dialog's first clicks after the editor showed again did nothing";
}

// A message box of the dialog is up when a window manager raises the host's window over the
// dialog (the user clicked the editor). The dialog goes back above the host's window, the box
// stays in front, and after its "Ok" the dialog is still above the editor.
TEST_P (DialogWithHostWindow, StaysAboveTheHostWindowRaisedUnderAMessageBox)
{
    OpenSession session (GetParam());
    ASSERT_NE (session.window, nullptr);
    ASSERT_NE (session.dialog, 0u) << "no settings dialog";
    const auto dialog = session.dialog, host = session.host;

    const auto box = session.openMessageBox();
    ASSERT_NE (box, 0u) << "no message box from the video tutorial button";

    testsupport::raiseBehindJuce (host);
    testhost::sendClick (host, { 470, 14 });
    const auto settled = [&] { return isAbove (dialog, host) && isAbove (box, dialog); };
    EXPECT_TRUE (testsupport::pumpUntil (settled, 10000))
        << "after a click on the raised editor: " << stacking (dialog, host) << ", box at " << stackingIndex (box);
    const auto area = testhost::windowBounds (host).getUnion (testhost::windowBounds (dialog));
    testsupport::writeSnapshot (testhost::captureScreen (area), juce::String ("DialogWithHostWindow_underBox_") + testhost::formatName (GetParam()));

    // "Ok": the box's one button, in the middle of its bottom.
    const auto boxBounds = testhost::windowBounds (box);
    clickWithThePointer (box, { boxBounds.getWidth() / 2, boxBounds.getHeight() - 25 });
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! isViewable (box); }, 30000)) << "the box did not close on its button";
    testsupport::pumpMessages (300);
    EXPECT_TRUE (isViewable (dialog) && isAbove (dialog, host)) << "after Ok: " << stacking (dialog, host);
}

// The settings dialog and a message box of it are stacked over the host's window when the host
// destroys that window (a host tearing down its window before the editor in it), and then closes
// the editor. The dialog follows its host window the whole time: it must not make X requests
// about windows that are gone, which would reach the host as X errors, and the dialog and the box
// go with the editor.
TEST_P (DialogWithHostWindow, HostWindowDestroyedUnderTheDialogAndABox)
{
    // Until the instance is unloaded, which may be when JUCE in the plug-in lets go of its window.
    std::optional<testsupport::xerrors::HostDestroyedWindow> destroyed;
    OpenSession session (GetParam());
    ASSERT_NE (session.window, nullptr);
    ASSERT_NE (session.dialog, 0u) << "no settings dialog";
    const auto dialog = session.dialog, host = session.host;

    const auto box = session.openMessageBox();
    ASSERT_NE (box, 0u) << "no message box from the video tutorial button";
    ASSERT_TRUE (isAbove (dialog, host) && isAbove (box, dialog)) << stacking (dialog, host) << ", box at " << stackingIndex (box);

    destroyed.emplace (host);
    {
        testhost::XConnection x;
        ASSERT_NE (x.display, nullptr);
        XDestroyWindow (x.display, host);
        XSync (x.display, False);
    }
    EXPECT_FALSE (testhost::windowExists (host));
    // The host's message loop and audio go on for a while (many editor and dialog ticks) before
    // it gets to the editor.
    EXPECT_TRUE (session.engine->advances (100)) << "the audio thread is stuck";

    {
        const Watchdog watchdog ("closing the editor of a destroyed window under its dialog");
        session.window.reset();
    }
    const auto gone = [&] { return ! testhost::windowExists (dialog) && ! testhost::windowExists (box); };
    if (GetParam() == Format::vst2)
    {
        // JUCE's VST2 wrapper keeps an editor closed while a box is modal until the host's next
        // idle call for it, or the instance's end: until then they stay hidden with the editor.
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! isViewable (dialog) && ! isViewable (box); }, 10000))
            << "the dialog or its box showed after the editor closed";
        EXPECT_TRUE (session.engine->advances (20)) << "the audio thread is stuck";
        session.engine.reset();
        session.plugin.reset();
        EXPECT_TRUE (testsupport::pumpUntil (gone, 10000)) << "the dialog or its box outlived the instance";
        return;
    }
    EXPECT_TRUE (testsupport::pumpUntil (gone, 10000)) << "the dialog or its box outlived the editor";
    EXPECT_TRUE (session.engine->advances (20)) << "the audio thread is stuck";
}

INSTANTIATE_TEST_SUITE_P (Formats, DialogWithHostWindow, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });
} // namespace
