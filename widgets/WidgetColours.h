#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The colours of a knob that the knob look reads.
void applyKnobColours (juce::Slider& knob, juce::Colour accent);

// The colour scheme of the product editor's text buttons, from their accent.
void applyButtonColours (juce::TextButton& button, juce::Colour on);
