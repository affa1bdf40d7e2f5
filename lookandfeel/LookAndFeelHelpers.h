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

// A button's text colour: its "on" or "off" text colour by toggle state, at half alpha when disabled.
inline juce::Colour buttonTextColour (juce::Button& button)
{
    const auto c = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    return button.isEnabled() ? c : c.withMultipliedAlpha (0.5f);
}

// The vertical inset of a button's text: min (4, 0.3 x height rounded).
inline int buttonTextIndent (const juce::Button& button)
{
    return juce::jmin (4, juce::roundToInt ((float) button.getHeight() * 0.3f));
}

// A tooltip of size w x h near the pointer: `offset` pixels right of and below it, or to its left
// or above it where it would leave `area`, and never outside `area` (unless larger than it).
juce::Rectangle<int> placeTooltip (juce::Point<int> pointer, int w, int h, juce::Rectangle<int> area, int offset);

// The scroll arrows of a menu, as JUCE's classic look draws them, with an arrow alpha of 0x7f.
void drawMenuScrollArrow (juce::Graphics& g, juce::LookAndFeel& lf, int width, int height, bool isScrollUpArrow);

// The tick of JUCE's V4 look scaled to fit `area` (proportions kept, centred), filled in the
// current colour; nothing for an empty area.
void fillTickShape (juce::Graphics& g, juce::LookAndFeel_V4& lf, juce::Rectangle<float> area);

// The preset list's and the context menu's items, which differ only in these sizes and colours.
struct MenuItemStyle
{
    int separatorInset;          // pixels left out at each end of a separator
    juce::uint32 separatorDark, separatorLight;
    int symbolInset;             // the tick or icon sits this far inside its column
    bool limitFontToRow;         // the font shrinks to the row height / 1.3
    int textRightGap;            // left free at the right of the text
    float shortcutHeight;        // 0: 0.75 x the item font with horizontal scale 0.95
};

void drawMenuItem (juce::Graphics& g, juce::LookAndFeel_V4& lf, const MenuItemStyle& style, juce::Font font,
                   const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                   bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon,
                   const juce::Colour* textColour);

// JUCE's width for a toggle button's text: a plain font of min (0.6 x height, 13), plus room for
// the tick (min (height, 24) + 8).
void fitToggleButtonWidthToText (juce::ToggleButton& button);

// Background, a one-pixel outline and the laid-out text, in the look's tooltip colours.
void drawTooltipBox (juce::Graphics& g, juce::LookAndFeel& lf, const juce::TextLayout& text, int width, int height);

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
