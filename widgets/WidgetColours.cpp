/*
 * Sets the colour ids that a knob and a text button read, derived from one accent colour.
 */
#include "widgets/WidgetColours.h"

void applyKnobColours (juce::Slider& knob, juce::Colour accent)
{
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffffffff));
    // 0xbf is 191 of 255, about three quarters opaque.
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, accent.withAlpha ((juce::uint8) 0xbf));
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
}

void applyButtonColours (juce::TextButton& button, juce::Colour on)
{
    // 0xff80848a at 51 % of its brightness.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff414346));
    button.setColour (juce::TextButton::buttonOnColourId, on);
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    // The off text is the accent without saturation at 60 % of its brightness and 90 % of its
    // alpha; an opaque accent gives alpha 230.
    const auto grey = on.withSaturation (0.0f).withMultipliedBrightness (0.6f);
    const int alpha = juce::jmin (255, juce::roundToInt (grey.getAlpha() * 0.9));
    button.setColour (juce::TextButton::textColourOffId, grey.withAlpha ((juce::uint8) alpha));
}
