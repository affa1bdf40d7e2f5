// The X11 declarations of JUCE's window system, for the map-state query.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowVisibility.h"

bool isComponentViewable (const juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return true;
    if (! component.isShowing())
        return false;

#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes {};
    // IsViewable: the window and all its ancestors are mapped (IsUnviewable otherwise).
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
#else
    return true;
#endif
}
