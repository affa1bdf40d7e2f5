// The X11 declarations of JUCE's window system.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "overlays/WindowStacking.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
// A connection of our own for the round trips (message thread only): on JUCE's connection they
// would read pending events into Xlib's queue, where JUCE, which waits for its socket, would
// leave them. Open for the life of the process, for the same reason as the editor's query
// connection.
::Display* stackingDisplay()
{
    static ::Display* const display = juce::X11Symbols::getInstance()->xOpenDisplay (nullptr);
    return display;
}

::Window nativeWindowOf (const juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}

bool hasProperty (::Display* display, ::Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status = juce::X11Symbols::getInstance()->xGetWindowProperty (display, w, property, 0, 0, False, AnyPropertyType,
                                                                            &type, &format, &items, &after, &data);
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree (data);
    return status == Success && type != None;
}

// The window's parent (0 when the server does not know the window).
::Window parentOf (::Display* display, ::Window w, ::Window& root)
{
    ::Window parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (juce::X11Symbols::getInstance()->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        juce::X11Symbols::getInstance()->xFree (children);
    return parent;
}

// The first ancestor of `w` (or `w` itself) that carries `marker` (None: none does), else the
// one that is a child of the root window; 0 when the server does not know `w`.
::Window ancestorOf (::Display* display, ::Window w, Atom marker)
{
    for (auto current = w; current != 0;)
    {
        if (marker != None && hasProperty (display, current, marker))
            return current;
        ::Window root = 0;
        const auto parent = parentOf (display, current, root);
        if (parent == 0)
            return 0;
        if (parent == root)
            return current;
        current = parent;
    }
    return 0;
}

// The child of the root window that holds `w`: the window itself without a window manager, the
// frame holding it under a reparenting one.
::Window rootChildOf (::Display* display, ::Window w)
{
    return ancestorOf (display, w, None);
}

// The top-level window a window manager knows `w` by: the first ancestor that carries WM_STATE
// (set on every window it manages), or without one the child of the root window.
::Window clientTopLevelOf (::Display* display, ::Window w)
{
    return ancestorOf (display, w, juce::X11Symbols::getInstance()->xInternAtom (display, "WM_STATE", True));
}
} // namespace
#endif

namespace windowstacking
{
void makeTransientFor (juce::Component& window, const juce::Component& owner)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = stackingDisplay();
    const auto w = nativeWindowOf (window);
    const auto o = nativeWindowOf (owner);
    if (display == nullptr || w == 0 || o == 0)
        return;
    const auto top = clientTopLevelOf (display, o);
    if (top == 0 || top == w)
        return;
    auto value = (unsigned long) top;
    juce::X11Symbols::getInstance()->xChangeProperty (display, w, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                                                      reinterpret_cast<unsigned char*> (&value), 1);
    juce::X11Symbols::getInstance()->xFlush (display);
#else
    juce::ignoreUnused (window, owner);
#endif
}

void setMapped (juce::Component& window, bool mapped)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = stackingDisplay();
    const auto w = nativeWindowOf (window);
    if (display == nullptr || w == 0)
        return;
    if (mapped)
        juce::X11Symbols::getInstance()->xMapRaised (display, w);
    else
        juce::X11Symbols::getInstance()->xUnmapWindow (display, w);
    juce::X11Symbols::getInstance()->xFlush (display);
#else
    juce::ignoreUnused (window, mapped);
#endif
}

bool keepAbove (juce::Component& window, const juce::Component& owner)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = stackingDisplay();
    const auto w = nativeWindowOf (window);
    const auto o = nativeWindowOf (owner);
    if (display == nullptr || w == 0 || o == 0)
        return false;

    // A window manager has put the window into a frame of its own: the stacking is its business.
    const auto upper = rootChildOf (display, w);
    const auto lower = rootChildOf (display, o);
    if (upper != w || lower == 0 || lower == w)
        return false;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (juce::X11Symbols::getInstance()->xQueryTree (display, juce::X11Symbols::getInstance()->xDefaultRootWindow (display),
                                                     &root, &parent, &children, &count) == 0)
        return false;
    // Bottom first.
    int upperIndex = -1, lowerIndex = -1;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == upper)
            upperIndex = (int) i;
        else if (children[i] == lower)
            lowerIndex = (int) i;
    }
    const auto above = lowerIndex >= 0 && lowerIndex + 1 < (int) count ? children[lowerIndex + 1] : (::Window) 0;
    if (children != nullptr)
        juce::X11Symbols::getInstance()->xFree (children);
    if (upperIndex < 0 || lowerIndex < 0 || upperIndex > lowerIndex)
        return false;

    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, upper, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    if (above == 0)
    {
        // The owner's window is the topmost: a plain raise puts ours directly above it.
        juce::X11Symbols::getInstance()->xMapRaised (display, upper);
    }
    else
    {
        // Directly under the window that lay above the owner's: no other window moves.
        ::Window order[] = { above, upper };
        juce::X11Symbols::getInstance()->xRestackWindows (display, order, 2);
    }
    juce::X11Symbols::getInstance()->xFlush (display);
    return true;
#else
    juce::ignoreUnused (window, owner);
    return false;
#endif
}
} // namespace windowstacking
