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
//
// JUCE sizes a box by its message, up to 70 % of the display, and breaks lines only at spaces, so
// a long message made a box wider than the window it belongs to, and a long name without spaces
// ran out of the box on both sides. So the message is broken into lines beforehand: none wider
// than the box may be, which is no wider than the window of the component the box is tied to.
// The text for screen readers stays as it was given.
class FrontAlertWindow : public juce::AlertWindow
{
public:
    FrontAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                      juce::Component* associatedWith);
    ~FrontAlertWindow() override = default;

    // text broken into lines (at spaces where it can, after a '/' or anywhere in a long name) so
    // that none is wider than maxWidth in font; lines that fit stay as they are.
    static juce::String wrapText (const juce::String& text, const juce::Font& font, float maxWidth);

    // The widest a box tied to associatedWith may be, in the box's own units: the width of the
    // window that component is in (a box with none: JUCE's 70 % of the display).
    static int getMaximumWidth (juce::Component* associatedWith);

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
