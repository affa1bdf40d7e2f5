#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A blue dot with a white exclamation mark: the settings' notice marker.
class MenuMarker : public juce::Component
{
public:
    MenuMarker() = default;
    ~MenuMarker() override = default;

    void paint (juce::Graphics& g) override;
};
