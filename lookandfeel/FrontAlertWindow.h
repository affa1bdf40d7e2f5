#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The alert window of our message boxes: a JUCE alert window that stays in front of the windows
// it blocks.
//
// When the user clicks or activates a window that a modal box blocks, JUCE brings the box to the
// front and then puts the blocked windows "behind" it. On X11 the first step only asks a window
// manager, so without one nothing is raised, and the second step stacks the box directly under
// the blocked window instead of over it: the box disappears behind the window it blocks, which
// then ignores every click. So each time JUCE has brought the box to the front, the box raises
// its own X window once JUCE's restacking is done.
//
// Its message label (JUCE keeps one, invisible, for screen readers) is not drawn: our labels
// always draw a frame.
class FrontAlertWindow : public juce::AlertWindow
{
public:
    FrontAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                      juce::Component* associatedWith);
    ~FrontAlertWindow() override = default;

    void broughtToFront() override;

    // Raises the window over all others now (X11; elsewhere JUCE's toFront does).
    void raiseWindow();

    // The component the box was opened over (null when none was given or it is gone): its owner
    // hides and shows the box with its own window.
    juce::Component* getAssociatedComponent() const noexcept { return associated.getComponent(); }

private:
    juce::Component::SafePointer<juce::Component> associated;
    bool raisePending = false;

    JUCE_DECLARE_NON_COPYABLE (FrontAlertWindow)
};
