/*
 * Draws the emblem. paint loads the mark from the embedded path data, fits it into the area that
 * layoutFor derives from the component's height and scale, and draws the two names centred on one
 * anchor, each with a one-pixel shadow. widthToHoldNames measures the names with the same fonts
 * and uses the same anchor, so the width it answers matches what paint draws.
 */
#include "lookandfeel/Logo.h"

#include <algorithm>
#include <cmath>

#include "BinaryData.h"
#include "lookandfeel/EmbeddedFontSet.h"

namespace
{
// Truncates toward zero. Callers add 0.5 to whole lengths, so at scale 1 the whole length comes
// back (78.5 gives 78), and at scale 1.5, 78.5 gives 117.75 and then 117.
int scaled (float length, float scale)
{
    return (int) (length * scale);
}
} // namespace

const juce::String productNameCapitals ("MURKHOLLOW");
const juce::String makerNameCapitals ("VESKO RILT LABS");

Logo::Logo()
{
    // Neither the logo nor any child takes clicks, so they reach the component underneath.
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

juce::Path Logo::loadMark()
{
    juce::Path mark;
    // The false asks the stream not to copy the data; it reads the embedded bytes in place.
    juce::MemoryInputStream in (BinaryData::logo_path, (size_t) BinaryData::logo_pathSize, false);
    mark.loadPathFromStream (in);
    return mark;
}

// Everything is measured up from the bottom edge. For height 200 at scale 1: anchor (78, 160),
// mark area x 38, y 91, 80 by 49, maker baseline 160, product baseline 180. So the product name
// sits below the maker's name and the mark sits above both.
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

namespace
{
// Where drawSingleLineText puts the ink of a name centred on x = 0.
juce::Rectangle<float> inkOfCentredName (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    // Laid out at x = 0, so the advance and the ink box share one origin.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto advance = glyphs.getBoundingBox (0, -1, true).getWidth();
    // The box that includes whitespace gives the full advance. Shifting the ink box left by half
    // of it centres the text on x = 0.
    return glyphs.getBoundingBox (0, -1, false).translated (-advance / 2.0f, 0.0f);
}
} // namespace

int Logo::widthToHoldNames (float s)
{
    auto* fonts = EmbeddedFontSet::getInstance();
    const auto right = std::max (inkOfCentredName (productNameCapitals, fonts->getRegularFont (28.75f * s)).getRight(),
                                 inkOfCentredName (makerNameCapitals, fonts->getSemiBoldFont (17.75f * s)).getRight());
    // The shadow lies one pixel to the right of the text.
    return layoutFor (0, s).anchorX + (int) std::ceil (right) + 1;
}

void Logo::paint (juce::Graphics& g)
{
    const auto l = layoutFor (getHeight(), scale);

    // The path is read again on each paint; the buffered image keeps this to resizes, rescales and
    // invalidations.
    auto mark = loadMark();
    // The mark keeps its proportions and is centred in markArea.
    mark.applyTransform (mark.getTransformToScaleToFit (l.markArea.toFloat(), true, juce::Justification::centred));
    g.setColour (juce::Colour (textColour));
    g.fillPath (mark);

    auto* fonts = EmbeddedFontSet::getInstance();
    // The shadow is drawn first so the name covers it, leaving only its lower-right offset
    // visible.
    const auto drawName = [&g, &l] (const juce::String& text, int baseline, juce::uint32 colour)
    {
        g.setColour (juce::Colour (shadowColour));
        g.drawSingleLineText (text, l.anchorX + 1, baseline + 1, juce::Justification::horizontallyCentred);
        g.setColour (juce::Colour (colour));
        g.drawSingleLineText (text, l.anchorX, baseline, juce::Justification::horizontallyCentred);
    };

    // These sizes must match the ones in widthToHoldNames, or the measured width and the drawn
    // names differ.
    g.setFont (fonts->getRegularFont (28.75f * scale));
    drawName (productNameCapitals, l.productBaseline, textColour);

    g.setFont (fonts->getSemiBoldFont (17.75f * scale));
    drawName (makerNameCapitals, l.makerBaseline, makerColour);
}
