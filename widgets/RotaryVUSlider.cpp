/*
 * Knob that paints JUCE's slider look in its normal paint pass, without image caching, and
 * repaints on every resize.
 */
#include "widgets/RotaryVUSlider.h"

RotaryVUSlider2::RotaryVUSlider2()
{
    setBufferedToImage (false);
}

void RotaryVUSlider2::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    g.setOpacity (1.0f);
}

void RotaryVUSlider2::resized()
{
    juce::Slider::resized();
    repaint();
}
