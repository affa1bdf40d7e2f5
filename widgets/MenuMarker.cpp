/*
 * Paints a filled blue ellipse over the whole component, then a white icon glyph over it, sized by
 * the component's height.
 */
#include "widgets/MenuMarker.h"

#include "lookandfeel/EmbeddedFontSet.h"

void MenuMarker::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0084f2));
    g.fillEllipse (area);
    g.setColour (juce::Colour (0xffffffff));
    drawIconGlyph (g, 0xF12A, (float) getHeight(), area);
}
