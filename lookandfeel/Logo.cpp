#include "lookandfeel/Logo.h"

#include "BinaryData.h"
#include "lookandfeel/EmbeddedFontSet.h"

namespace
{
int scaled (float length, float scale)
{
    return (int) (length * scale);
}
} // namespace

const juce::String productNameCapitals ("MURKHOLLOW");
const juce::String makerNameCapitals ("VESKO RILT LABS");

Logo::Logo()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

juce::Path Logo::loadMark()
{
    juce::Path mark;
    juce::MemoryInputStream in (BinaryData::logo_path, (size_t) BinaryData::logo_pathSize, false);
    mark.loadPathFromStream (in);
    return mark;
}

Logo::Layout Logo::layoutFor (int height, float s)
{
    Layout l;
    l.anchorX = scaled (78.5f, s);
    l.anchorY = height - scaled (40.5f, s);
    l.markArea = { l.anchorX - scaled (40.5f, s), l.anchorY - scaled (69.5f, s), scaled (80.5f, s), scaled (49.5f, s) };
    l.productBaseline = l.anchorY + scaled (20.5f, s);
    l.makerBaseline = l.anchorY;
    return l;
}

void Logo::paint (juce::Graphics& g)
{
    const auto l = layoutFor (getHeight(), scale);

    auto mark = loadMark();
    mark.applyTransform (mark.getTransformToScaleToFit (l.markArea.toFloat(), true, juce::Justification::centred));
    g.setColour (juce::Colour (textColour));
    g.fillPath (mark);

    auto* fonts = EmbeddedFontSet::getInstance();
    const auto drawName = [&g, &l] (const juce::String& text, int baseline, juce::uint32 colour)
    {
        g.setColour (juce::Colour (shadowColour));
        g.drawSingleLineText (text, l.anchorX + 1, baseline + 1, juce::Justification::horizontallyCentred);
        g.setColour (juce::Colour (colour));
        g.drawSingleLineText (text, l.anchorX, baseline, juce::Justification::horizontallyCentred);
    };

    g.setFont (fonts->getRegularFont (28.75f * scale));
    drawName (productNameCapitals, l.productBaseline, textColour);

    g.setFont (fonts->getSemiBoldFont (17.75f * scale));
    drawName (makerNameCapitals, l.makerBaseline, makerColour);
}
