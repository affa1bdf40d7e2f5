// The X11 declarations of JUCE's window system, to raise the box's window.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "lookandfeel/FrontAlertWindow.h"

FrontAlertWindow::FrontAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                                    juce::Component* associatedWith)
    : juce::AlertWindow (title, message, iconType, associatedWith), associated (associatedWith)
{
    // The only label so far is the one JUCE keeps for screen readers: it stays there for them,
    // without being drawn.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setAlpha (0.0f);
}

void FrontAlertWindow::broughtToFront()
{
    juce::AlertWindow::broughtToFront();

    // JUCE restacks the blocked windows right after this call returns: raise afterwards.
    if (raisePending)
        return;
    raisePending = true;
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<FrontAlertWindow> (this)]
    {
        if (self == nullptr)
            return;
        self->raisePending = false;
        self->raiseWindow();
    });
}

void FrontAlertWindow::raiseWindow()
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = getPeer();
    if (peer == nullptr || ! isShowing())
        return;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    // On a mapped window this is a plain raise: the server does it, or a window manager is asked.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    juce::X11Symbols::getInstance()->xMapRaised (display, (::Window) peer->getNativeHandle());
    juce::X11Symbols::getInstance()->xFlush (display);
#endif
}
