/*
 * Draws a two-label mode switch around a mouse icon. The icon is built once as a path at
 * construction and scaled into the middle of the button on each paint.
 */
#include "widgets/MouseToggleButton.h"

#include "lookandfeel/EmbeddedFontSet.h"

namespace
{
// A computer mouse seen from above, in a 60 x 100 box: the body's outline, the split between the
// two buttons and the wheel, as one filled shape.
juce::Path makeMouseIcon()
{
    juce::Path outline;
    outline.addRoundedRectangle (4.0f, 4.0f, 52.0f, 92.0f, 26.0f);
    outline.startNewSubPath (4.0f, 40.0f);
    outline.lineTo (56.0f, 40.0f);
    outline.startNewSubPath (30.0f, 4.0f);
    outline.lineTo (30.0f, 40.0f);

    juce::Path icon;
    // The outline's lines become a filled 5-unit stroke, so the wheel's rounded rectangle can be
    // added as a solid and the icon fills in one call.
    juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (icon, outline);
    icon.addRoundedRectangle (26.0f, 14.0f, 8.0f, 16.0f, 4.0f);
    return icon;
}
} // namespace

MouseToggleButton::MouseToggleButton() : juce::ToggleButton (juce::String()), mouseIcon (makeMouseIcon())
{
    setRepaintsOnMouseActivity (true);
}

void MouseToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setFont (EmbeddedFontSet::getInstance()->getRegularFont ((float) (h / 4)));

    const bool on = getToggleState();
    const juce::String left = on ? "Continuous" : "Stepped";
    const juce::String right = on ? "Stepped" : "Continuous";
    // The labels meet the middle from both sides: the left one ends at 30 % of the width, the
    // right one starts at 70 %.
    const int leftEnd = (int) (0.3 * w);
    const int rightStart = (int) (0.7 * w);

    const auto drawLabels = [&] (int baseline)
    {
        g.drawSingleLineText (left, leftEnd, baseline, juce::Justification::right);
        g.drawSingleLineText (right, rightStart, baseline, juce::Justification::left);
    };
    // Each label is drawn white one pixel higher, then black on its baseline, leaving a light edge
    // on top. At height 40 the font is 10 and the baselines are 12 and 13.
    g.setColour (juce::Colour (0xffffffff));
    drawLabels (h / 3 - 1);
    g.setColour (juce::Colour (0xff000000));
    drawLabels (h / 3);

    if (g.getClipBounds().isEmpty() || mouseIcon.isEmpty())
        return;

    const juce::Rectangle<float> area ((float) (int) (0.2 * w), 0.0f, (float) (int) (0.6 * w), (float) h);
    g.setColour (juce::Colour (0xff202020));
    g.fillPath (mouseIcon, mouseIcon.getTransformToScaleToFit (area, true, juce::Justification::centred));
}
