// The X11 declarations of JUCE's window system, for the map-state query.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowVisibility.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
// A connection of our own for queries (message thread only, like every caller). A round trip on
// JUCE's connection would read pending events (pointer motion, for one) into Xlib's queue, where
// JUCE, which waits for its socket to become readable, would leave them until the next event
// came. It stays open for the life of the process: closing it from a static destructor would
// bring JUCE's X11 symbol table back after JUCE has shut down.
::Display* queryDisplay()
{
    static ::Display* const display = juce::X11Symbols::getInstance()->xOpenDisplay (nullptr);
    return display;
}
} // namespace
#endif

bool isComponentViewable (const juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return true;
    if (! component.isShowing())
        return false;

#if JUCE_LINUX || JUCE_BSD
    auto* display = queryDisplay();
    if (display == nullptr)
        return true;

    XWindowAttributes attributes {};
    // IsViewable: the window and all its ancestors are mapped (IsUnviewable otherwise).
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
#else
    return true;
#endif
}

void wakeEventLoopForQueuedEvents (const juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* jucesDisplay = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    auto* display = queryDisplay();
    if (peer == nullptr || jucesDisplay == nullptr || display == nullptr)
        return;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        // QueuedAlready: counts what Xlib holds, without reading the socket or asking the server.
        if (juce::X11Symbols::getInstance()->xEventsQueued (jucesDisplay, QueuedAlready) == 0)
            return;
    }

    // A message JUCE ignores, sent to our own window: it makes JUCE's socket readable, and JUCE
    // then reads everything Xlib holds.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) peer->getNativeHandle();
    wake.xclient.message_type = juce::X11Symbols::getInstance()->xInternAtom (display, "_MURKHOLLOW_WAKE", False);
    wake.xclient.format = 32;
    juce::X11Symbols::getInstance()->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    juce::X11Symbols::getInstance()->xFlush (display);
#else
    juce::ignoreUnused (component);
#endif
}
