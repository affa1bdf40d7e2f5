#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Gives a slider's double-click reset to the slider's text field too. A slider whose text box
// edits on a single click opens the field on the first click of a double-click, so the second
// click lands in the field and JUCE's slider never sees the double-click: the field stayed open
// and the value stayed where it was. A double-click in the field closes it unchanged and returns
// the slider to its double-click value.
//
// The same holds for the reset by a modifier-click (Alt+click) on a bar slider, whose text box
// covers it: JUCE's slider resets on the press and the box opens its field on the release, which
// left a caret in a field nobody asked to edit. The field is closed again after such a click.
// `resetModifiers` are those the slider's setDoubleClickReturnValue was given. Lives no longer
// than its slider.
class SliderFieldDoubleClickReset : private juce::MouseListener
{
public:
    explicit SliderFieldDoubleClickReset (juce::Slider& s,
                                          juce::ModifierKeys resetModifiers = juce::ModifierKeys::altModifier);
    ~SliderFieldDoubleClickReset() override;

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    juce::Slider& slider;
    const juce::ModifierKeys resetModifiers;
    bool resetByClick = false;

    JUCE_DECLARE_NON_COPYABLE (SliderFieldDoubleClickReset)
};
