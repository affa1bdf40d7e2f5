// X events that a round trip on JUCE's connection has read off its socket wait in Xlib's queue,
// where JUCE, which reads when the socket becomes readable, does not look until another event
// arrives: a click could wait for the pointer to move. The editor's tick hands them to JUCE.

// The X11 declarations of JUCE's window system, to make the round trip on its connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/WindowVisibility.h"
#include "lookandfeel/XServerQueries.h"
#include "support/GuiTest.h"

namespace
{
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    int clicks = 0;
};

// A button press delivered to the window from another client, as the server delivers a click.
void sendPress (juce::Component& top, juce::Point<int> local)
{
    auto* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    XEvent e {};
    e.xbutton.type = ButtonPress;
    e.xbutton.window = (::Window) top.getPeer()->getNativeHandle();
    e.xbutton.root = DefaultRootWindow (x);
    e.xbutton.x = local.x;
    e.xbutton.y = local.y;
    e.xbutton.same_screen = True;
    e.xbutton.button = Button1;
    XSendEvent (x, e.xbutton.window, True, ButtonPressMask, &e);
    XSync (x, False);
    XCloseDisplay (x);
}
} // namespace

TEST (WindowEvents, AClickReadIntoXlibsQueueIsHandledAtOnce)
{
    ClickCounter window;
    window.setBounds (100, 100, 200, 150);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return isComponentViewable (window) && window.getPeer() != nullptr; }, 20000));
    testsupport::settleMessages();

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);

    sendPress (window, { 50, 40 });
    {
        // As the OpenGL renderer's round trips do: the click is read into Xlib's queue, and the
        // socket has nothing left that would wake JUCE.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        juce::X11Symbols::getInstance()->xSync (display, False);
        ASSERT_GT (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready), 0);
    }
    EXPECT_EQ (window.clicks, 0);

    dispatchWindowEventsXlibHolds();
    EXPECT_EQ (window.clicks, 1) << "the click waited in Xlib's queue";

    // With nothing waiting it does nothing.
    dispatchWindowEventsXlibHolds();
    EXPECT_EQ (window.clicks, 1);
}

// A request JUCE has written and not sent (a menu's new window) would wait for the next event that
// makes JUCE read: the call sends it.
TEST (WindowEvents, WhatJuceWroteIsSent)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    ::Window unsent = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        unsent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    }
    ASSERT_NE (unsent, 0u);
    EXPECT_EQ (xserver::mapStateOf ((xserver::WindowId) unsent), xserver::MapState::unknown) << "the window was sent already";

    dispatchWindowEventsXlibHolds();
    EXPECT_EQ (xserver::mapStateOf ((xserver::WindowId) unsent), xserver::MapState::unviewable);

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XDestroyWindow (display, unsent);
    XFlush (display);
}

// When the server refuses the plug-in a connection of its own (too many clients, say) the editor
// cannot ask whether it is seen: it must go on as JUCE shows it, not freeze. The connection is made
// once per process, so this runs in a fresh child whose connection cannot be made.
TEST (WindowEventsDeathTest, WithoutAConnectionOfItsOwnAShownWindowCountsAsSeen)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            juce::Component window;
            window.setBounds (100, 100, 200, 150);
            window.addToDesktop (0); // JUCE's connection is made with the real display
            window.setVisible (true);
            ::setenv ("DISPLAY", ":4095", 1); // no server there: ours cannot be made
            int code = xserver::available() ? 2 : isComponentViewable (window) ? 0 : 3;
            window.setVisible (false);
            code = code == 0 && isComponentViewable (window) ? 4 : code; // hidden still counts as hidden
            std::_Exit (code);
        },
        ::testing::ExitedWithCode (0), "");
}
