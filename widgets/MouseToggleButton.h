#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The settings' mouse-mode switch: a mouse outline between the labels "Continuous" and "Stepped",
// whose order follows the toggle state.
class MouseToggleButton : public juce::ToggleButton
{
public:
    MouseToggleButton();
    ~MouseToggleButton() override = default;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Path mouseIcon;
};
