/*
 * Implements the shared drawing helpers: tooltip placement, menu scroll arrows, tick marks, popup
 * menu items, toggle-button width fitting and tooltip boxes. Each is a free function that draws
 * through the look-and-feel it is given and reads that look's colours with findColour, so several
 * looks can share one implementation. drawMenuItem is tuned by a MenuItemStyle and uses
 * fillTickShape for ticked items without an icon.
 */
#include "lookandfeel/LookAndFeelHelpers.h"

namespace lafhelpers
{
// Example: pointer (100, 50), w 80, offset 10, area right edge 150. x starts at 110, but 110 + 80
// > 150, so x flips to 100 - 10 - 80 = 10. The clamp then keeps x within [area.x, 150 - 80]. A tip
// wider than the area ends with jmax winning, so it is aligned to the area's left edge.
juce::Rectangle<int> placeTooltip (juce::Point<int> pointer, int w, int h, juce::Rectangle<int> area, int offset)
{
    int x = pointer.x + offset;
    int y = pointer.y + offset;

    // Each axis flips on its own, so a tip can sit right of the pointer and above it.
    if (x + w > area.getRight())
        x = pointer.x - offset - w;
    if (y + h > area.getBottom())
        y = pointer.y - offset - h;

    // A pointer near the area's far edge can still push the tip out on the other side.
    x = juce::jmax (area.getX(), juce::jmin (x, area.getRight() - w));
    y = juce::jmax (area.getY(), juce::jmin (y, area.getBottom() - h));
    return { x, y, w, h };
}

void drawMenuScrollArrow (juce::Graphics& g, juce::LookAndFeel& lf, int width, int height, bool isScrollUpArrow)
{
    const auto background = lf.findColour (juce::PopupMenu::backgroundColourId);

    // The fill is opaque at mid-height and fades to transparent at the bottom for the up arrow, or
    // at the top for the down arrow.
    g.setGradientFill (juce::ColourGradient (background, 0.0f, (float) height * 0.5f, background.withAlpha ((juce::uint8) 0),
                                             0.0f, isScrollUpArrow ? (float) height : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    const auto hw = (float) width * 0.5f;
    const auto arrowW = (float) height * 0.3f;
    // y1 is the triangle's base and y2 its apex, so the up arrow's apex (0.3 h) lies above its
    // base (0.6 h).
    const auto y1 = (float) height * (isScrollUpArrow ? 0.6f : 0.3f);
    const auto y2 = (float) height * (isScrollUpArrow ? 0.3f : 0.6f);

    juce::Path p;
    p.addTriangle (hw - arrowW, y1, hw + arrowW, y1, hw, y2);
    g.setColour (lf.findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x7f));
    g.fillPath (p);
}

void fillTickShape (juce::Graphics& g, juce::LookAndFeel_V4& lf, juce::Rectangle<float> area)
{
    // The tick is built at unit size and only scaled when it is drawn. An empty area or empty tick
    // bounds gives no usable fit, so nothing is drawn.
    auto tick = lf.getTickShape (1.0f);
    if (area.isEmpty() || tick.getBounds().isEmpty())
        return;
    g.fillPath (tick, tick.getTransformToScaleToFit (area, true));
}
void drawMenuItem (juce::Graphics& g, juce::LookAndFeel_V4& lf, const MenuItemStyle& style, juce::Font font,
                   const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                   bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon,
                   const juce::Colour* textColourToUse)
{
    using namespace juce;

    if (isSeparator)
    {
        // A separator is a dark line and a light line just below the row's middle. Example: height
        // 10 drops 4 rows, so the lines fall on rows 4 and 5.
        auto r = area.reduced (style.separatorInset, 0);
        r.removeFromTop (jmax (0, area.getHeight()) / 2 - 1);
        g.setColour (Colour (style.separatorDark));
        g.fillRect (r.removeFromTop (1));
        g.setColour (Colour (style.separatorLight));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto textColour = textColourToUse != nullptr ? *textColourToUse : lf.findColour (PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (lf.findColour (PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        textColour = lf.findColour (PopupMenu::highlightedTextColourId);
    }

    g.setColour (textColour);
    // setOpacity comes after setColour, so it dims the text colour just chosen; everything drawn
    // after it, including icons and arrows, is at 0.3.
    if (! isActive)
        g.setOpacity (0.3f);

    // The submenu arrow keeps the size of the full font.
    const auto arrowHeight = 0.6f * font.getAscent();
    // Example: a 20-pixel row caps the font at 20 / 1.3 ≈ 15.4.
    const auto maxHeight = (float) area.getHeight() / 1.3f;
    if (style.limitFontToRow && font.getHeight() > maxHeight)
        font.setHeight (maxHeight);
    g.setFont (font);

    // The symbol column is 5/4 of the row height wide (an 18-pixel row gives 22), and never wider
    // than the row.
    auto iconArea = r.removeFromLeft (jmin (r.getWidth(), r.getHeight() * 5 / 4));
    const auto symbolArea = iconArea.reduced (style.symbolInset).toFloat();

    if (icon != nullptr)
        icon->drawWithin (g, symbolArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
        fillTickShape (g, lf, symbolArea);

    if (hasSubMenu)
    {
        // The arrow's strip is taken from the right only after it is drawn, so the text that
        // follows cannot run into it.
        const int w = jmin (r.getWidth(), (int) arrowHeight);
        const auto x = (float) (r.getRight() - w);
        const auto cy = (float) (r.getY() + r.getHeight() / 2);
        Path p;
        p.addTriangle (x, cy - arrowHeight * 0.5f, x, cy + arrowHeight * 0.5f, x + 0.6f * arrowHeight, cy);
        g.fillPath (p);
        r.removeFromRight (w);
    }

    r.removeFromRight (jmin (r.getWidth(), style.textRightGap));
    g.setFont (font);
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is drawn right-aligned in the same rectangle as the item text.
        auto small = font;
        if (style.shortcutHeight > 0.0f)
            small.setHeight (style.shortcutHeight);
        else
        {
            small.setHeight (font.getHeight() * 0.75f);
            small.setHorizontalScale (0.95f);
        }
        g.setFont (small);
        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}

void fitToggleButtonWidthToText (juce::ToggleButton& button)
{
    // Example: height 20 gives a 12-point font and adds 20 + 8 = 28 pixels to the text width.
    juce::Font font (juce::jmin (13.0f, (float) button.getHeight() * 0.6f));
    const int width = font.getStringWidth (button.getButtonText()) + juce::jmin (button.getHeight(), 24) + 8;
    button.setSize (width, button.getHeight());
}

void drawTooltipBox (juce::Graphics& g, juce::LookAndFeel& lf, const juce::TextLayout& text, int width, int height)
{
    g.fillAll (lf.findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (lf.findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
    text.draw (g, juce::Rectangle<int> (width, height).toFloat());
}
} // namespace lafhelpers
