#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <iterator>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/GuiTest.h"

namespace testsupport
{
// The X server's own pointer (and keyboard), moved and pressed through XTEST on a connection of
// its own, so that JUCE sees real events and real button states (JUCE's popup menus read the
// buttons straight from the server).
class FakePointer
{
public:
    FakePointer() : display (openTestDisplay()) {}
    ~FakePointer() { closeTestDisplay (display); }
    FakePointer (const FakePointer&) = delete;
    FakePointer& operator= (const FakePointer&) = delete;

    bool isValid() const { return display != nullptr; }

    void moveTo (juce::Point<int> screen)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, 0);
        XFlush (display);
    }
    // X button numbers: 1 left, 2 middle, 3 right.
    void press (unsigned int button)
    {
        XTestFakeButtonEvent (display, button, True, 0);
        XFlush (display);
    }
    void release (unsigned int button)
    {
        XTestFakeButtonEvent (display, button, False, 0);
        XFlush (display);
    }

    // Presses the keys in order and releases them in reverse order (a chord such as Ctrl+C).
    void chord (std::initializer_list<KeySym> keys)
    {
        for (auto k : keys)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, k), True, 0);
        for (auto it = std::rbegin (keys); it != std::rend (keys); ++it)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, *it), False, 0);
        XFlush (display);
    }

    // Moves the pointer and waits until JUCE's main mouse source has arrived there.
    bool moveAndWait (juce::Point<int> screen, int timeoutMs = 5000)
    {
        moveTo (screen);
        return pumpUntil ([screen]
        { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == screen; },
                          timeoutMs);
    }

private:
    Display* display;
};
} // namespace testsupport
