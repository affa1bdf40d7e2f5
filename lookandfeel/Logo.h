#pragma once

#include "lookandfeel/ScalableComponent.h"

// The emblem in a corner of the display: the maker's mark, the product name and the maker's name,
// in light half-transparent greys with a soft dark shadow. The owner sizes it, places it in a
// corner and sets its scale; the drawing is anchored at the bottom-left corner and does not read
// the width. Buffered to an image, so it repaints only when resized, rescaled or invalidated.
// Clicks pass through to whatever lies under it.
class Logo : public ScalableComponent
{
public:
    Logo();

    void paint (juce::Graphics& g) override;

    // The mark as it is stored in the module (also drawn by the settings overlay).
    static juce::Path loadMark();

    // Where paint puts things for a component of height `height` at `scale`.
    struct Layout
    {
        int anchorX, anchorY;                 // horizontal centre, baseline of the maker's name
        juce::Rectangle<int> markArea;        // the mark is fitted and centred into this
        int productBaseline, makerBaseline;
    };
    static Layout layoutFor (int height, float scale);

    // The width a Logo at `scale` needs so that neither name, shadow included, is cut at its
    // right edge: the product's name in its font is wider than the room a narrow corner leaves.
    static int widthToHoldNames (float scale);

    static constexpr juce::uint32 textColour = 0xe0f0f0f0;
    static constexpr juce::uint32 makerColour = 0xe0707070;
    static constexpr juce::uint32 shadowColour = 0x50000000;
};

// Drawn by the logo.
extern const juce::String productNameCapitals;
extern const juce::String makerNameCapitals;
