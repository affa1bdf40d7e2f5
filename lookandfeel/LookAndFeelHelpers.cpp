#include "lookandfeel/LookAndFeelHelpers.h"

namespace lafhelpers
{
juce::Rectangle<int> placeTooltip (juce::Point<int> pointer, int w, int h, juce::Rectangle<int> area, int offset)
{
    int x = pointer.x + offset;
    int y = pointer.y + offset;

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

    g.setGradientFill (juce::ColourGradient (background, 0.0f, (float) height * 0.5f, background.withAlpha ((juce::uint8) 0),
                                             0.0f, isScrollUpArrow ? (float) height : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    const auto hw = (float) width * 0.5f;
    const auto arrowW = (float) height * 0.3f;
    const auto y1 = (float) height * (isScrollUpArrow ? 0.6f : 0.3f);
    const auto y2 = (float) height * (isScrollUpArrow ? 0.3f : 0.6f);

    juce::Path p;
    p.addTriangle (hw - arrowW, y1, hw + arrowW, y1, hw, y2);
    g.setColour (lf.findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x7f));
    g.fillPath (p);
}

void fillTickShape (juce::Graphics& g, juce::LookAndFeel_V4& lf, juce::Rectangle<float> area)
{
    auto tick = lf.getTickShape (1.0f);
    if (area.isEmpty() || tick.getBounds().isEmpty())
        return;
    g.fillPath (tick, tick.getTransformToScaleToFit (area, true));
}
} // namespace lafhelpers
