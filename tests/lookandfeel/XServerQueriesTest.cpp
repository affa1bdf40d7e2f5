// Requests on our own X connection about windows that are not only ours, on the tests' X server:
// what they tell and change, and that a window gone, or not yet sent by the connection that made
// it, gets an answer of its own and no error that reaches Xlib's handler (a host's, which may end
// the process).

#include <gtest/gtest.h>

#include "lookandfeel/XServerQueries.h"

#include <algorithm>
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
