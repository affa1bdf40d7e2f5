#pragma once

// The X server side of the host-level tests: the windows this process shows, input sent straight
// to a given window (so no other window on a shared X server can take it), hiding a window behind
// JUCE's back as a host does, and the CPU the plug-in's drawing threads use.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

#include "support/GuiTest.h"
#include "support/PacedAudio.h"
#include "support/XWindows.h"

namespace testhost
{
using testsupport::XConnection;
using testsupport::captureScreen;

inline bool isOurs (Display* display, ::Window w)
{
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool ours = false;
    if (XGetWindowProperty (display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success)
    {
        ours = data != nullptr && format == 32 && items == 1 && *reinterpret_cast<unsigned long*> (data) == (unsigned long) ::getpid();
        if (data != nullptr)
            XFree (data);
    }
    return ours;
}

// Viewable top-level X windows of this process (host and plug-in alike: JUCE marks its windows
// with _NET_WM_PID), optionally only those of a given size. Other tests may share the X server.
inline std::vector<::Window> viewableWindows (int width = 0, int height = 0)
{
    std::vector<::Window> found;
    XConnection x;
    if (x.display == nullptr)
        return found;
    ::Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree (x.display, DefaultRootWindow (x.display), &root, &parent, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            XWindowAttributes a;
            if (isOurs (x.display, children[i]) && XGetWindowAttributes (x.display, children[i], &a) != 0 && a.map_state == IsViewable
                && (width == 0 || (a.width == width && a.height == height)))
                found.push_back (children[i]);
        }
        XFree (children);
    }
    return found;
}

inline int countViewableWindows (int width = 0, int height = 0) { return (int) viewableWindows (width, height).size(); }

// Where a top-level window lies on the screen (empty when the X server does not know it).
inline juce::Rectangle<int> windowBounds (::Window w)
{
    XConnection x;
    XWindowAttributes a {};
    if (x.display == nullptr || XGetWindowAttributes (x.display, w, &a) == 0)
        return {};
    return { a.x, a.y, a.width, a.height };
}

// The window below `top` that the X server would give an event of `mask` at the point (in
// `top`'s coordinates): the deepest one holding the point whose clients asked for such events
// (an OpenGL context's own window, for one, does not), and the point in it.
inline ::Window windowAt (Display* display, ::Window top, juce::Point<int>& point, long mask)
{
    ::Window current = top, chosen = top;
    auto chosenPoint = point;
    for (auto p = point;;)
    {
        XWindowAttributes a;
        if (XGetWindowAttributes (display, current, &a) != 0 && (a.all_event_masks & mask) != 0)
        {
            chosen = current;
            chosenPoint = p;
        }
        ::Window child = 0, unused = 0;
        int x = 0, y = 0;
        if (! XTranslateCoordinates (display, current, current, p.x, p.y, &x, &y, &child) || child == 0)
            break;
        XTranslateCoordinates (display, current, child, p.x, p.y, &x, &y, &unused);
        p = { x, y };
        current = child;
    }
    point = chosenPoint;
    return chosen;
}

// The first window of the given size below `top` (breadth first), or 0: the plug-in's own
// window inside the host's, wherever the host put it.
inline ::Window findWindowOfSize (::Window top, int width, int height)
{
    XConnection x;
    if (x.display == nullptr)
        return 0;
    std::vector<::Window> queue { top };
    for (size_t i = 0; i < queue.size(); ++i)
    {
        ::Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree (x.display, queue[i], &root, &parent, &children, &n) == 0)
            continue;
        for (unsigned int k = 0; k < n; ++k)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes (x.display, children[k], &a) != 0 && a.width == width && a.height == height)
            {
                const auto found = children[k];
                XFree (children);
                return found;
            }
            queue.push_back (children[k]);
        }
        if (children != nullptr)
            XFree (children);
    }
    return 0;
}

// A click of `button` (Button1: left, Button3: right) at `point` of `top`, sent to the window
// under it: no pointer, no stacking order, no other window involved. Without `release` the
// button stays down.
inline void sendClick (::Window top, juce::Point<int> point, unsigned int button = Button1, bool release = true)
{
    XConnection x;
    if (x.display == nullptr)
        return;
    const auto target = windowAt (x.display, top, point, ButtonPressMask);
    const auto send = [&] (int type, long mask, unsigned int state)
    {
        XEvent e {};
        e.xbutton.type = type;
        e.xbutton.display = x.display;
        e.xbutton.window = target;
        e.xbutton.root = DefaultRootWindow (x.display);
        e.xbutton.time = (Time) juce::Time::getMillisecondCounter(); // JUCE counts clicks by these
        e.xbutton.x = point.x;
        e.xbutton.y = point.y;
        e.xbutton.same_screen = True;
        e.xbutton.button = type == MotionNotify ? 0 : button; // is_hint for a motion
        e.xbutton.state = state;
        XSendEvent (x.display, target, True, mask, &e);
        XSync (x.display, False);
        testsupport::pumpMessages (30);
    };
    // The pointer arrives first, so that the window knows where it is.
    send (MotionNotify, PointerMotionMask, 0);
    send (ButtonPress, ButtonPressMask, 0);
    if (release)
        send (ButtonRelease, ButtonReleaseMask, button == Button3 ? Button3Mask : Button1Mask);
}

// A key press and release sent to the window.
inline void sendKey (::Window target, KeySym key)
{
    XConnection x;
    if (x.display == nullptr)
        return;
    for (const int type : { KeyPress, KeyRelease })
    {
        XEvent e {};
        e.xkey.type = type;
        e.xkey.display = x.display;
        e.xkey.window = target;
        e.xkey.root = DefaultRootWindow (x.display);
        e.xkey.time = (Time) juce::Time::getMillisecondCounter();
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode (x.display, key);
        XSendEvent (x.display, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        XSync (x.display, False);
        testsupport::pumpMessages (20);
    }
}

// Moves the X server's own pointer to a screen position, as a user's hand does, and lets the
// windows hear of it.
inline void movePointerTo (juce::Point<int> screen)
{
    XConnection x;
    if (x.display == nullptr)
        return;
    XTestFakeMotionEvent (x.display, -1, screen.x, screen.y, 0);
    XSync (x.display, False);
    testsupport::pumpMessages (100);
}

// Maps or unmaps a window from outside JUCE, as a host hides the window a plug-in sits in.
inline void setMapped (::Window w, bool mapped)
{
    XConnection x;
    if (x.display == nullptr)
        return;
    if (mapped)
        XMapWindow (x.display, w);
    else
        XUnmapWindow (x.display, w);
    XSync (x.display, False);
}

} // namespace testhost

namespace testhost
{
// The new viewable windows of this process since `before`, the largest first (a dialog comes with
// the small windows of its drop shadow).
inline std::vector<::Window> newWindows (const std::vector<::Window>& before)
{
    std::vector<::Window> found;
    for (auto w : viewableWindows())
        if (std::find (before.begin(), before.end(), w) == before.end())
            found.push_back (w);
    std::sort (found.begin(), found.end(), [] (::Window a, ::Window b) {
        const auto ra = windowBounds (a), rb = windowBounds (b);
        return ra.getWidth() * ra.getHeight() > rb.getWidth() * rb.getHeight();
    });
    return found;
}

// Clicks at `point` of `host` until a new window of ours shows (the first ticks of a new editor
// keep a curtain over it that takes the clicks: a user would click again); returns it, or 0.
inline ::Window clickForWindow (::Window host, juce::Point<int> point, unsigned int button)
{
    const auto before = viewableWindows();
    ::Window found = 0;
    for (int attempt = 0; attempt < 10 && found == 0; ++attempt)
    {
        sendClick (host, point, button);
        testsupport::pumpUntil ([&] {
            const auto windows = newWindows (before);
            found = windows.empty() ? 0 : windows.front();
            return found != 0;
        }, 5000); // a click repeated sooner could close a menu that was slow to show
    }
    // Its final size (a window may be sized after it is mapped).
    testsupport::pumpMessages (300);
    return found;
}

// The X window of a top-level component of the test's (a host's plug-in window), or 0.
inline ::Window hostWindowOf (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}

// Whether the X server still knows the window (destroyed windows answer with an error, which the
// test's X error handler swallows).
inline bool windowExists (::Window w)
{
    XConnection x;
    XWindowAttributes a;
    return x.display != nullptr && XGetWindowAttributes (x.display, w, &a) != 0;
}

// The editor's context menu, opened with a right click on the toolbar's free middle.
inline ::Window openContextMenu (juce::Component& hostWindow)
{
    return clickForWindow (hostWindowOf (hostWindow), { 470, 14 }, Button3);
}

} // namespace testhost
