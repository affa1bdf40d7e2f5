/*
 * Checks the emblem component in three ways: the numbers its layout function gives for a 200-pixel
 * height at two scales, the pixels it paints at three scales, and whether clicks pass through it.
 * The paint test renders the whole component into an ARGB image and saves a snapshot. It then
 * recomputes the layout with layoutFor and measures the painted ink against it, so painting and
 * layout must agree: the mark's ink box in the rows above the maker's name, and the lowest text
 * row near each baseline.
 */
#include <gtest/gtest.h>

#include "lookandfeel/Logo.h"
#include "support/GuiTest.h"

namespace
{
// A pixel counts as ink when its alpha is above 0x20 and its red above 0x60. The transparent
// background (alpha 0) never counts.
bool isMarkOrText (juce::Colour c)
{
    return c.getAlpha() > 0x20 && c.getRed() > 0x60;
}
} // namespace

TEST (Logo, LayoutAtOneAndOneAndAHalf)
{
    // The mark's area is centred on anchorX (38 + 80 / 2 = 78; at 1.5, 57 + 120 / 2 = 117). It
    // ends 20 x scale above anchorY (91 + 49 = 140 = 160 - 20; 36 + 74 = 110 = 140 - 30).
    const auto one = Logo::layoutFor (200, 1.0f);
    EXPECT_EQ (one.anchorX, 78);
    EXPECT_EQ (one.anchorY, 160);
    EXPECT_EQ (one.markArea, juce::Rectangle<int> (38, 91, 80, 49));
    EXPECT_EQ (one.productBaseline, 180);
    EXPECT_EQ (one.makerBaseline, 160);

    const auto big = Logo::layoutFor (200, 1.5f);
    EXPECT_EQ (big.anchorX, 117);
    EXPECT_EQ (big.anchorY, 140);
    EXPECT_EQ (big.markArea, juce::Rectangle<int> (57, 36, 120, 74));
    EXPECT_EQ (big.productBaseline, 170);
}

// The painted emblem: the mark fills its fit rectangle's height, centred on the anchor; each name
// ends on its baseline.
TEST (Logo, PaintsMarkInsideItsRectangleAndNamesOnTheirBaselines)
{
    const auto mark = Logo::loadMark();
    ASSERT_FALSE (mark.isEmpty());
    EXPECT_TRUE (mark.isUsingNonZeroWinding());

    for (float scale : { 1.0f, 1.25f, 1.5f })
    {
        Logo logo;
        logo.scale = scale;
        logo.setBounds (0, 0, 260, 200);
        juce::Image image (juce::Image::ARGB, 260, 200, true);
        {
            juce::Graphics g (image);
            // Passing true draws without applying the component's alpha level.
            logo.paintEntireComponent (g, true);
        }
        testsupport::writeSnapshot (image, "logo_" + juce::String (juce::roundToInt (scale * 100)));

        const auto l = Logo::layoutFor (200, scale);

        // Rows above the maker's name hold only the mark.
        const int markRowsEnd = l.makerBaseline - (int) (15.0f * scale);
        // 999 and -1 are sentinels that any ink replaces; x1 still at -1 means nothing was found,
        // which the next assertion rejects.
        int x0 = 999, y0 = 999, x1 = -1, y1 = -1;
        // The scanned band ends 15 x scale above the maker's baseline, 160 - 15 = 145 at scale 1,
        // which is below the mark's area ending at 140.
        for (int y = 0; y < markRowsEnd; ++y)
            for (int x = 0; x < 260; ++x)
                if (isMarkOrText (image.getPixelAt (x, y)))
                {
                    x0 = std::min (x0, x);
                    y0 = std::min (y0, y);
                    x1 = std::max (x1, x);
                    y1 = std::max (y1, y);
                }
        ASSERT_GE (x1, 0) << scale;
        const juce::Rectangle<int> ink (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        EXPECT_TRUE (l.markArea.contains (ink)) << scale << " " << ink.toString() << " in " << l.markArea.toString();
        // The ink must touch the area's top and bottom within a pixel and be centred on anchorX;
        // it may be narrower than the area.
        EXPECT_LE (std::abs (ink.getY() - l.markArea.getY()), 1) << scale;
        EXPECT_LE (std::abs (ink.getBottom() - l.markArea.getBottom()), 1) << scale;
        EXPECT_LE (std::abs (ink.getCentreX() - l.anchorX), 1) << scale;
        // Two rows above the ink's bottom, at its centre column, the mark's colour equals the text
        // colour.
        EXPECT_TRUE (testsupport::coloursClose (testsupport::pixelAt (image, ink.getCentreX(), ink.getBottom() - 2), Logo::textColour, 1)) << scale;

        // Lowest painted text rows: the shadow one pixel below each baseline, the text above it.
        const auto lowestRowBetween = [&image] (int from, int to, auto predicate)
        {
            // Stays -1 when no row in [from, to) has a matching pixel.
            int lowest = -1;
            for (int y = from; y < to; ++y)
                for (int x = 0; x < 260; ++x)
                    if (predicate (image.getPixelAt (x, y)))
                        lowest = y;
            return lowest;
        };
        const auto bright = [] (juce::Colour c) { return c.getAlpha() > 0xa0 && c.getRed() > 0xd0; };
        const auto grey = [] (juce::Colour c) { return c.getAlpha() > 0xa0 && c.getRed() > 0x50 && c.getRed() < 0x90; };
        // The product's text is searched below the maker's baseline + 2, the maker's between the
        // mark band and its baseline + 3. Each lowest row should be one above its baseline, within
        // a pixel.
        const auto productBottom = lowestRowBetween (l.makerBaseline + 2, 200, bright);
        const auto makerBottom = lowestRowBetween (markRowsEnd, l.makerBaseline + 3, grey);
        EXPECT_NEAR (productBottom, l.productBaseline - 1, 1) << scale;
        EXPECT_NEAR (makerBottom, l.makerBaseline - 1, 1) << scale;
    }
}

TEST (Logo, ClicksReachTheComponentUnderIt)
{
    juce::Component parent;
    parent.setBounds (0, 0, 300, 200);
    parent.setVisible (true);
    Logo logo;
    parent.addAndMakeVisible (logo);
    logo.setBounds (0, 0, 260, 200);

    // (78, 120) lies inside the mark's area at scale 1, yet the parent is found there, so the logo
    // takes no hits. It still keeps a cached image and has an empty name.
    EXPECT_EQ (parent.getComponentAt (78, 120), &parent);
    EXPECT_NE (logo.getCachedComponentImage(), nullptr);
    EXPECT_EQ (logo.getName(), "");
}
