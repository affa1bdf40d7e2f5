#pragma once

#include "lookandfeel/EmbeddedFontSet.h"
#include "lookandfeel/ScalableLookAndFeel.h"

// Small pieces shared by the look-and-feels of this folder.
namespace lafhelpers
{
// A length at interface scale 1 times the scale, truncated toward zero (single precision).
inline int scaled (float length, float scale)
{
    return (int) (length * scale);
}

inline juce::Font regular (float height) { return EmbeddedFontSet::getInstance()->getRegularFont (height); }
inline juce::Font semiBold (float height) { return EmbeddedFontSet::getInstance()->getSemiBoldFont (height); }
inline juce::Font bold (float height) { return EmbeddedFontSet::getInstance()->getBoldFont (height); }

inline juce::Font iconFont (float height)
{
    juce::Font font (getIconTypeface());
    font.setHeight (height);
    return font;
}

// The colour with its alpha byte replaced by min (255, roundToInt (alpha * factor)).
inline juce::Colour timesAlpha (juce::Colour c, float factor)
{
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}

// A tooltip of size w x h near the pointer: `offset` pixels right of and below it, or to its left
// or above it where it would leave `area`, and never outside `area` (unless larger than it).
juce::Rectangle<int> placeTooltip (juce::Point<int> pointer, int w, int h, juce::Rectangle<int> area, int offset);

// The scroll arrows of a menu, as JUCE's classic look draws them, with an arrow alpha of 0x7f.
void drawMenuScrollArrow (juce::Graphics& g, juce::LookAndFeel& lf, int width, int height, bool isScrollUpArrow);

// The tick of JUCE's V4 look scaled to fit `area` (proportions kept, centred), filled in the
// current colour; nothing for an empty area.
void fillTickShape (juce::Graphics& g, juce::LookAndFeel_V4& lf, juce::Rectangle<float> area);

// Draws `paint` at `opacity`: through a transparency layer, so every colour set inside is dimmed
// (setOpacity before setColour would be replaced by the next colour). Opacity 1 draws directly.
template <typename Paint>
void withOpacity (juce::Graphics& g, float opacity, Paint&& paint)
{
    if (opacity >= 1.0f)
    {
        paint();
        return;
    }
    g.beginTransparencyLayer (opacity);
    paint();
    g.endTransparencyLayer();
}
} // namespace lafhelpers
