#pragma once

// Top-level X windows of this process as the X server sees them, and input sent straight to one
// of them (no pointer involved, so other tests on the same server cannot take it). For the tests
// that check what a user meets on a server without a window manager; the host-level tests' X
// driver shares its connection and screen capture.

#include <juce_gui_basics/juce_gui_basics.h>

// Xlib after JUCE: it defines names (KeyPress, Window) that JUCE's headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "support/GuiTest.h"

namespace testsupport
{
// A connection of the test's own, next to JUCE's.
struct XConnection
{
    XConnection() : display (openTestDisplay()) {}
    ~XConnection() { closeTestDisplay (display); }
    XConnection (const XConnection&) = delete;
    XConnection& operator= (const XConnection&) = delete;

    Display* const display;
};

// The X window of a desktop component (0 when it has none).
inline ::Window windowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}

// Where a top-level window lies among the root window's children, bottom first (-1: not there).
// Under a window manager that is the frame holding the window.
inline int stackingIndex (::Window w)
{
    XConnection x;
    if (x.display == nullptr || w == 0)
        return -1;
    const auto rootWindow = DefaultRootWindow (x.display);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    for (auto current = w;; current = parent)
    {
        if (XQueryTree (x.display, current, &root, &parent, &children, &n) == 0)
            return -1;
        if (children != nullptr)
            XFree (children);
        if (parent == rootWindow || parent == 0)
        {
            w = current;
            break;
        }
    }
    int index = -1;
    if (XQueryTree (x.display, rootWindow, &root, &parent, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n; ++i)
            if (children[i] == w)
                index = (int) i;
        if (children != nullptr)
            XFree (children);
    }
    return index;
}

inline bool isAbove (::Window upper, ::Window lower)
{
    const int u = stackingIndex (upper), l = stackingIndex (lower);
    return u >= 0 && l >= 0 && u > l;
}

// The X window that has the keyboard.
inline ::Window focusWindow()
{
    XConnection x;
    ::Window focus = 0;
    int revert = 0;
    if (x.display != nullptr)
        XGetInputFocus (x.display, &focus, &revert);
    return focus;
}

// Takes the keyboard from every window, as when the user works in another program.
inline void giveKeyboardToNoWindow()
{
    XConnection x;
    if (x.display == nullptr)
        return;
    XSetInputFocus (x.display, None, RevertToNone, CurrentTime);
    XSync (x.display, False);
}

// Raises a window from outside JUCE, as a window manager raises the window the user clicks.
inline void raiseBehindJuce (::Window w)
{
    XConnection x;
    if (x.display == nullptr)
        return;
    XRaiseWindow (x.display, w);
    XSync (x.display, False);
}

// A left click at `local` of a desktop component's window, delivered to that window as the X
// server delivers a click on it, whatever lies above it.
inline void sendClick (juce::Component& top, juce::Point<int> local)
{
    XConnection x;
    const auto w = windowOf (top);
    if (x.display == nullptr || w == 0)
        return;
    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent e {};
        e.xbutton.type = type;
        e.xbutton.display = x.display;
        e.xbutton.window = w;
        e.xbutton.root = DefaultRootWindow (x.display);
        e.xbutton.time = (Time) juce::Time::getMillisecondCounter();
        e.xbutton.x = local.x;
        e.xbutton.y = local.y;
        e.xbutton.same_screen = True;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonPress ? 0 : Button1Mask;
        XSendEvent (x.display, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        XSync (x.display, False);
    }
}

// Presses and releases the keys of `text` (letters, digits, blanks) in a desktop component's
// window, as the X server delivers keys to the window that has the keyboard.
inline void sendKeys (juce::Component& top, const char* text)
{
    XConnection x;
    const auto w = windowOf (top);
    if (x.display == nullptr || w == 0)
        return;
    for (auto* c = text; *c != 0; ++c)
    {
        const KeySym sym = *c == ' ' ? XK_space : (KeySym) (unsigned char) *c;
        for (const int type : { KeyPress, KeyRelease })
        {
            XEvent e {};
            e.xkey.type = type;
            e.xkey.display = x.display;
            e.xkey.window = w;
            e.xkey.root = DefaultRootWindow (x.display);
            e.xkey.time = (Time) juce::Time::getMillisecondCounter();
            e.xkey.same_screen = True;
            e.xkey.keycode = XKeysymToKeycode (x.display, sym);
            XSendEvent (x.display, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
    }
    XSync (x.display, False);
}
// What the X server shows in an area of the (24-bit) screen, as a user would see it.
inline juce::Image captureScreen (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    XConnection x;
    if (x.display == nullptr)
        return image;
    auto* xi = XGetImage (x.display, DefaultRootWindow (x.display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                          (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (xi == nullptr)
        return image;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int px = 0; px < area.getWidth(); ++px)
            image.setPixelAt (px, y, juce::Colour ((juce::uint32) (0xff000000u | (XGetPixel (xi, px, y) & 0xffffffu))));
    XDestroyImage (xi);
    return image;
}
} // namespace testsupport
