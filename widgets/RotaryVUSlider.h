#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/BetterSlider.h"

// Base of the product's knobs; shows nothing of its own.
class RotaryVUSlider : public BetterSlider
{
public:
    RotaryVUSlider() = default;
    ~RotaryVUSlider() override = default;
};

// A knob: drawn by its look-and-feel below its children (the text box), not buffered.
class RotaryVUSlider2 : public RotaryVUSlider
{
public:
    RotaryVUSlider2();
    ~RotaryVUSlider2() override = default;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
};
