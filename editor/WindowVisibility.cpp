// The X11 declarations of JUCE's window system, to look into its connection's event queue.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowVisibility.h"

#include "lookandfeel/XServerQueries.h"
#include "overlays/WindowStacking.h"

#if JUCE_LINUX || JUCE_BSD
 // Not part of JUCE's module headers: the call JUCE's VST3 wrapper makes when its host reports one
 // of JUCE's descriptors readable.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

bool isComponentViewable (const juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return true;

    // Not juce::Component::isShowing(): to tell whether a top-level window is minimised it reads
    // the window's WM_STATE on JUCE's connection, and once the host has destroyed the window ours
    // sat in, that error reaches the host's handler. A minimised window is unmapped, which the
    // server tells, and a window the server does not know is gone with the host's window (or made
    // by JUCE a moment ago and not yet sent, which the next tick sees): nothing is drawn into it.
#if JUCE_LINUX || JUCE_BSD
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    // With no connection of our own (the server refused one) there is nothing safe to ask: the
    // editor goes on as JUCE shows it rather than freezing.
    if (! xserver::available())
        return true;
    return xserver::mapStateOf (windowstacking::nativeWindowOf (component)) == xserver::MapState::viewable;
#else
    return component.isShowing();
#endif
}

void dispatchWindowEventsXlibHolds()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    int descriptor = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        // QueuedAfterFlush, as JUCE's own reading does: it also sends what JUCE has written and
        // not yet sent (a menu's new window, say, which otherwise waits for the next event to
        // come in), counts what another reply's wait has moved into XCB's own queue, and reads
        // what is waiting, without blocking.
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAfterFlush) == 0)
            return;
        descriptor = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    }

    // JUCE's own handler for its connection, as when the descriptor becomes readable: it handles
    // every event Xlib holds.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptor);
#endif
}
