#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Gives a slider's double-click reset to the slider's text field too. A slider whose text box
// edits on a single click opens the field on the first click of a double-click, so the second
// click lands in the field and JUCE's slider never sees the double-click: the field stayed open
// and the value stayed where it was. A double-click in the field closes it unchanged and returns
// the slider to its double-click value. Lives no longer than its slider.
class SliderFieldDoubleClickReset : private juce::MouseListener
{
public:
    explicit SliderFieldDoubleClickReset (juce::Slider& s);
    ~SliderFieldDoubleClickReset() override;

private:
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    juce::Slider& slider;

    JUCE_DECLARE_NON_COPYABLE (SliderFieldDoubleClickReset)
};
