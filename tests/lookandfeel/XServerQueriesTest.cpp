// Requests on our own X connection about windows that are not only ours, on the tests' X server:
// what they tell and change, and that a window gone, or not yet sent by the connection that made
// it, gets an answer of its own and no error that reaches Xlib's handler (a host's, which may end
// the process).

#include <gtest/gtest.h>

#include "lookandfeel/XServerQueries.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
int errorsSeen = 0;
int countError (Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}

// Windows of another client, as the host's or JUCE's are.
struct OtherClient
{
    OtherClient() : display (XOpenDisplay (nullptr)), previousHandler (XSetErrorHandler (countError)) { errorsSeen = 0; }
    ~OtherClient()
    {
        XCloseDisplay (display);
        XSetErrorHandler (previousHandler);
    }

    Window make (Window parent = 0, bool mapped = false, bool send = true)
    {
        const auto w = XCreateSimpleWindow (display, parent != 0 ? parent : DefaultRootWindow (display), 10, 10, 40, 40, 0, 0, 0);
        if (mapped)
            XMapWindow (display, w);
        if (send)
            XSync (display, False);
        return w;
    }

    std::vector<Window> rootChildren() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        std::vector<Window> result;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &n) != 0)
            result.assign (children, children + n);
        if (children != nullptr)
            XFree (children);
        return result;
    }

    Display* const display;
    XErrorHandler const previousHandler;
};

int indexIn (const std::vector<Window>& windows, Window w)
{
    const auto at = std::find (windows.begin(), windows.end(), w);
    return at == windows.end() ? -1 : (int) (at - windows.begin());
}
} // namespace

TEST (XServerQueries, AWindowGoneOrNotYetSentIsAnsweredWithoutAnError)
{
    OtherClient other;
    ASSERT_NE (other.display, nullptr);
    const auto sibling = other.make();
    const auto gone = other.make();
    XDestroyWindow (other.display, gone);
    XSync (other.display, False);
    // Made on the other connection and still in its output buffer: the server knows no such window.
    const auto unsent = other.make (0, true, false);

    for (const auto w : { (xserver::WindowId) gone, (xserver::WindowId) unsent })
    {
        SCOPED_TRACE (w == gone ? "gone" : "unsent");
        EXPECT_EQ (xserver::mapStateOf (w), xserver::MapState::unknown);
        EXPECT_FALSE (xserver::treeOf (w).has_value());
        EXPECT_FALSE (xserver::hasProperty (w, XA_WM_NAME));
        EXPECT_FALSE (xserver::property32 (w, XA_WM_TRANSIENT_FOR, xserver::windowType).has_value());
        EXPECT_FALSE (xserver::setTransientFor (w, (xserver::WindowId) sibling));
        EXPECT_FALSE (xserver::mapRaised (w));
        EXPECT_FALSE (xserver::unmap (w));
        EXPECT_FALSE (xserver::stackBelow (w, (xserver::WindowId) sibling));
        EXPECT_FALSE (xserver::stackBelow ((xserver::WindowId) sibling, w));
    }

    // Once sent, the same window is answered for.
    XSync (other.display, False);
    EXPECT_EQ (xserver::mapStateOf ((xserver::WindowId) unsent), xserver::MapState::viewable);
    EXPECT_EQ (errorsSeen, 0) << "an error reached Xlib's handler";
}

TEST (XServerQueries, TellsAndChangesWhatTheServerHas)
{
    OtherClient other;
    ASSERT_NE (other.display, nullptr);
    EXPECT_TRUE (xserver::available());
    const auto parent = other.make();
    const auto child = other.make (parent, true);

    // Mapped under an unmapped parent is not viewable; mapping the parent makes both so.
    EXPECT_EQ (xserver::mapStateOf ((xserver::WindowId) child), xserver::MapState::unviewable);
    EXPECT_EQ (xserver::mapStateOf ((xserver::WindowId) parent), xserver::MapState::unviewable);
    EXPECT_TRUE (xserver::mapRaised ((xserver::WindowId) parent));
    EXPECT_EQ (xserver::mapStateOf ((xserver::WindowId) child), xserver::MapState::viewable);
    EXPECT_TRUE (xserver::unmap ((xserver::WindowId) parent));
    EXPECT_EQ (xserver::mapStateOf ((xserver::WindowId) child), xserver::MapState::unviewable);

    const auto tree = xserver::treeOf ((xserver::WindowId) child);
    ASSERT_TRUE (tree.has_value());
    EXPECT_EQ (tree->parent, (xserver::WindowId) parent);
    EXPECT_EQ (tree->root, (xserver::WindowId) DefaultRootWindow (other.display));
    EXPECT_EQ (xserver::rootWindow(), (xserver::WindowId) DefaultRootWindow (other.display));

    // WM_TRANSIENT_FOR as a window manager reads it.
    const auto owner = other.make();
    EXPECT_TRUE (xserver::setTransientFor ((xserver::WindowId) parent, (xserver::WindowId) owner));
    Window readBack = 0;
    EXPECT_NE (XGetTransientForHint (other.display, parent, &readBack), 0);
    EXPECT_EQ (readBack, owner);
    EXPECT_EQ (xserver::property32 ((xserver::WindowId) parent, XA_WM_TRANSIENT_FOR, xserver::windowType), (std::uint32_t) owner);
    EXPECT_TRUE (xserver::hasProperty ((xserver::WindowId) parent, XA_WM_TRANSIENT_FOR));
    EXPECT_FALSE (xserver::hasProperty ((xserver::WindowId) owner, XA_WM_TRANSIENT_FOR));

    // Directly under a sibling, nothing else moved; a window that is no sibling is refused.
    const auto a = other.make(), b = other.make(), c = other.make();
    EXPECT_TRUE (xserver::stackBelow ((xserver::WindowId) a, (xserver::WindowId) c));
    const auto order = other.rootChildren();
    EXPECT_LT (indexIn (order, b), indexIn (order, a));
    EXPECT_EQ (indexIn (order, a) + 1, indexIn (order, c));
    EXPECT_FALSE (xserver::stackBelow ((xserver::WindowId) a, (xserver::WindowId) child));
    // A plain raise puts it on top.
    EXPECT_TRUE (xserver::mapRaised ((xserver::WindowId) a));
    EXPECT_EQ (other.rootChildren().back(), a);

    // An atom is told only once a client has made it; none is made by asking.
    const auto name = "_MURKHOLLOW_TEST_" + std::to_string (::getpid());
    EXPECT_EQ (xserver::atomIfExists (name.c_str()), 0u);
    EXPECT_EQ (XInternAtom (other.display, name.c_str(), True), (Atom) None);
    const auto made = XInternAtom (other.display, name.c_str(), False);
    EXPECT_EQ (xserver::atomIfExists (name.c_str()), (xserver::AtomId) made);

    XSync (other.display, False);
    EXPECT_EQ (errorsSeen, 0) << "an error reached Xlib's handler";
}

// Whether full screen has the keyboard: while it waits, the window that has it is another
// program's, which can be destroyed between the question that names it and the walk up from it.
TEST (XServerQueries, FocusAsksOfWindowsThatMayBeGone)
{
    OtherClient other;
    ASSERT_NE (other.display, nullptr);
    const auto ours = other.make (0, true);
    const auto inside = other.make (ours, true);
    const auto theirs = other.make (0, true);
    const auto theirsInside = other.make (theirs, true);
    const auto unmapped = other.make();
    const auto gone = other.make();
    XDestroyWindow (other.display, gone);
    XSync (other.display, False);
    const auto id = [] (Window w) { return (xserver::WindowId) w; };

    EXPECT_TRUE (xserver::setInputFocus (id (ours), 0));
    EXPECT_EQ (xserver::inputFocus(), id (ours));
    EXPECT_TRUE (xserver::isInside (id (ours), xserver::inputFocus()));
    EXPECT_TRUE (xserver::setInputFocus (id (inside), 0));
    EXPECT_TRUE (xserver::isInside (id (ours), xserver::inputFocus()));

    XSetInputFocus (other.display, theirsInside, RevertToParent, CurrentTime);
    XSync (other.display, False);
    const auto focused = xserver::inputFocus();
    EXPECT_EQ (focused, id (theirsInside));
    EXPECT_FALSE (xserver::isInside (id (ours), focused));
    // Destroyed before the walk: not ours, and no error.
    XDestroyWindow (other.display, theirs);
    XSync (other.display, False);
    EXPECT_FALSE (xserver::isInside (id (ours), focused));

    // The keyboard follows the pointer, or is nobody's: not ours.
    XSetInputFocus (other.display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync (other.display, False);
    EXPECT_EQ (xserver::inputFocus(), 0u);
    XSetInputFocus (other.display, None, RevertToNone, CurrentTime);
    XSync (other.display, False);
    EXPECT_EQ (xserver::inputFocus(), 0u);
    EXPECT_FALSE (xserver::isInside (id (ours), xserver::inputFocus()));

    // A window that cannot take the keyboard is refused without an error.
    EXPECT_FALSE (xserver::setInputFocus (id (unmapped), 0));
    EXPECT_FALSE (xserver::setInputFocus (id (gone), 0));

    XSync (other.display, False);
    EXPECT_EQ (errorsSeen, 0) << "an error reached Xlib's handler";
}

// DISPLAY may name a screen other than the first: the root is that screen's, as Xlib's default
// root is. Our connection is made once per process, so this runs in a fresh child, with an X
// server of two screens of its own.
TEST (XServerQueriesDeathTest, TheRootIsThatOfTheScreenDisplayNames)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            juce::ChildProcess server;
            if (! server.start (juce::StringArray { "Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24",
                                                    "-screen", "1", "64x64x24" },
                                juce::ChildProcess::wantStdOut))
                std::_Exit (10);
            // The server writes its display number once it takes connections.
            std::string number;
            char c = 0;
            while (server.readProcessOutput (&c, 1) == 1 && c != '\n')
                number += c;
            const auto name = ":" + number + ".1";
            ::setenv ("DISPLAY", name.c_str(), 1);
            auto* x = XOpenDisplay (nullptr);
            int code = 11;
            if (x != nullptr && ScreenCount (x) == 2 && DefaultScreen (x) == 1)
                code = xserver::rootWindow() != RootWindow (x, 1) ? 12 : RootWindow (x, 0) == RootWindow (x, 1) ? 13 : 0;
            server.kill();
            std::_Exit (code);
        },
        ::testing::ExitedWithCode (0), "");
}
