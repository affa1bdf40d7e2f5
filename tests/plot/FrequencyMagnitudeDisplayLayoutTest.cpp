/*
 * Exercises FrequencyMagnitudeDisplay as plain components: how setRanges reaches the rulers, plot,
 * layers and the linked BandHandleArea, the child layout at scales 1, 1.25 and 1.5, the product
 * name in the logo, curve hand-over and dimming, and the rulers' labels. Layout is compared with
 * bounds built by truncating scaled constants. The logo and rulers are painted into off-screen
 * images and inspected for ink. Display builds the fixture every test uses, and paintRuler and
 * inkBetween read the rulers back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plot/BandHandleArea.h"
#include "plot/FrequencyMagnitudeDisplay.h"
#include "support/GuiTest.h"

// The display's layout, ranges, styles and rulers without a GL context (never shown).

namespace
{
struct Display
{
    FrequencyMagnitudeDisplay d;
    BandHandleArea handles;

    explicit Display (float scale = 1.0f)
    {
        // The handle area is linked before setRanges so that the ranges reach it too, as the
        // checks on s.handles rely on.
        d.plot.handleArea = &handles;
        d.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);
        d.setScale (scale);
        d.setBounds (0, 0, static_cast<int> (734 * scale), static_cast<int> (510 * scale));
        // This gives the handle area a width to map onto; the frequencyToX (250) = 734 check
        // depends on it.
        handles.setBounds (d.getBounds());
    }
};

// The horizontal positions of label text drawn by a ruler: columns holding label-coloured pixels.
juce::Image paintRuler (Ruler& ruler)
{
    // The image starts cleared to transparent, so any pixel with alpha above 128 afterwards is
    // ruler ink.
    juce::Image image (juce::Image::ARGB, ruler.getWidth(), ruler.getHeight(), true);
    juce::Graphics g (image);
    ruler.paintEntireComponent (g, false);
    return image;
}

bool inkBetween (const juce::Image& image, int x0, int x1, int y0, int y1)
{
    // The rectangle is half-open, [x0, x1) by [y0, y1), and clipped to the image, so callers may
    // pass ranges that run past its edges.
    for (int y = std::max (0, y0); y < std::min (image.getHeight(), y1); ++y)
        for (int x = std::max (0, x0); x < std::min (image.getWidth(), x1); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
                return true;
    return false;
}
} // namespace

TEST (FrequencyMagnitudeDisplay, RangesReachRulersPlotHandlesAndLayers)
{
    Display s;
    auto& d = s.d;
    EXPECT_EQ (d.horizontalRuler.getFreqMax(), 250.0f);
    EXPECT_EQ (d.verticalRuler.getDbMin(), -160.0f);
    EXPECT_EQ (d.plot.getFreqMin(), 2.0f);
    EXPECT_EQ (s.handles.dBMax, 10.0f);
    // Along with its dB range, the display gives the handle area an offset of -10.
    EXPECT_EQ (s.handles.valueOffset, -10.0f);
    EXPECT_EQ (d.filterLayer.getFreqMax(), 250.0f);
    EXPECT_EQ (d.predictedOutLayer.getValueMin(), -160.0f);

    // Ranges that cannot be mapped change nothing anywhere.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Arguments here run dBMin, dBMax, fMin, fMax, unlike the handle area's frequency-first order.
    // The rejected cases are an fMin of 0, equal frequencies, inverted dB bounds and a NaN dBMin,
    // and every consumer checked must keep 2 Hz and 10 dB.
    for (const auto& r : { std::array<float, 4> { -160, 10, 0, 250 }, { -160, 10, 1, 1 }, { 10, -160, 2, 250 }, { nan, 10, 2, 250 } })
    {
        d.setRanges (r[0], r[1], r[2], r[3]);
        EXPECT_EQ (d.freqMin, 2.0f);
        EXPECT_EQ (d.dBMax, 10.0f);
        EXPECT_EQ (d.horizontalRuler.getFreqMin(), 2.0f);
        EXPECT_EQ (d.analyserInLayer.getFreqMin(), 2.0f);
        EXPECT_EQ (s.handles.freqMin, 2.0f);
    }

    // A lower frequency of 1 Hz maps (ln 1 = 0 is no divisor any more).
    d.setRanges (-160.0f, 10.0f, 1.0f, 250.0f);
    EXPECT_EQ (s.handles.freqMin, 1.0f);
    EXPECT_NEAR (s.handles.frequencyToX (250.0f), 734.0f, 1e-3);

    // The Nyquist frequency keeps the upper end at 250 Hz and lays out only when it changes.
    d.setRanges (-160.0f, 10.0f, 2.0f, 1000.0f);
    d.setNyquistFrequency (24000.0f);
    // freqMax reads 250 after 1000 Hz was asked for and a Nyquist of 24000 was set, while the
    // horizontal ruler records the Nyquist itself.
    EXPECT_EQ (d.freqMax, 250.0f);
    EXPECT_EQ (d.horizontalRuler.nyquist, 24000.0f);
}

TEST (FrequencyMagnitudeDisplay, LayoutAtEachScale)
{
    struct Case
    {
        float scale;
        int w, h;
    };
    // Sizes truncate 734 and 510 times the scale: 917.5 gives 917 and 637.5 gives 637.
    for (const Case c : { Case { 1.0f, 734, 510 }, Case { 1.25f, 917, 637 }, Case { 1.5f, 1101, 765 } })
    {
        SCOPED_TRACE (c.scale);
        Display s (c.scale);
        auto& d = s.d;
        const float sc = c.scale;
        // i truncates a scaled constant. For example, i (148.5) is 148, 185 and 222 at the three
        // scales, and i (0.5) is 0 at each, so the plot area starts at the origin.
        const auto i = [sc] (float k) { return static_cast<int> (k * sc); };
        EXPECT_EQ (d.plot.getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h));
        EXPECT_EQ (d.plot.getPlotArea(), juce::Rectangle<int> (i (0.5f), i (0.5f), c.w - i (0.5f), c.h - i (0.5f)));
        // The logo sits at the bottom left and is at least i (150.5) wide, or wider when
        // Logo::widthToHoldNames needs more at this scale.
        EXPECT_EQ (d.logo.getBounds(), juce::Rectangle<int> (i (2.5f), c.h - i (148.5f), std::max (i (150.5f), Logo::widthToHoldNames (sc)), i (148.5f)));
        EXPECT_EQ (d.horizontalRuler.getBounds(), juce::Rectangle<int> (i (0.5f), c.h - i (156.5f), c.w, i (26.5f)));
        EXPECT_EQ (d.verticalRuler.getBounds(), juce::Rectangle<int> (i (4.5f), 0, i (52.5f), c.h));
        EXPECT_EQ (d.analyserInLayer.getMargins(), (PlotMargins { i (60.5f), i (50.5f), i (0.5f), i (50.5f), i (36.5f), i (0.5f), i (0.5f), i (154.5f) }));
        EXPECT_EQ (d.filterLayer.getMargins().padLeft, i (100.5f));
        EXPECT_EQ (d.filterLayer.getStrokeWidth(), 1.25f * sc);
        EXPECT_EQ (d.analyserInLayer.getStrokeWidth(), sc);
        EXPECT_EQ (d.filterLayer.getStrokeColour().getARGB(), 0xff99ccffu);
        EXPECT_EQ (d.analyserInLayer.getStrokeColour().getARGB(), 0xffcce5ffu);
        EXPECT_EQ (d.analyserInLayer.getFillColour().getARGB(), 0x36cce5ffu);
        EXPECT_EQ (d.plot.getParentComponent(), &d);
        EXPECT_EQ (d.logo.getParentComponent(), &d.plot);
        // As the last child, the logo is painted over the plot's other children.
        EXPECT_EQ (d.plot.getChildren().getLast(), &d.logo) << "the logo is topmost";
    }
}

// The product's name is drawn whole under the mark: docked and full screen, at each scale, and
// under a host's scale, where the logo is painted at twice its size.
TEST (FrequencyMagnitudeDisplay, TheLogoDrawsTheProductNameWhole)
{
    // Three scales, the docked and 1080-pixel heights, and host scales 1 and 2 give twelve cases.
    for (float scale : { 1.0f, 1.25f, 1.5f })
        for (int height : { static_cast<int> (510 * scale), 1080 })
            for (int hostScale : { 1, 2 })
            {
                SCOPED_TRACE (juce::String (scale) + " height " + juce::String (height) + " host scale " + juce::String (hostScale));
                Display s (scale);
                s.d.setBounds (0, 0, s.d.getWidth(), height);
                auto& logo = s.d.logo;

                // As the plot paints it over its GL frame: clipped to its bounds.
                juce::Image image (juce::Image::ARGB, logo.getWidth() * hostScale, logo.getHeight() * hostScale, true);
                {
                    juce::Graphics g (image);
                    // The transform is applied before the clip, so the clip is in the logo's own
                    // coordinates and covers the whole enlarged image.
                    g.addTransform (juce::AffineTransform::scale ((float) hostScale));
                    g.reduceClipRegion (logo.getLocalBounds());
                    logo.paintEntireComponent (g, false);
                }
                if (height != 1080)
                    testsupport::writeSnapshot (image, "logo-in-display-" + juce::String (juce::roundToInt (scale * 100)) + "-x" + juce::String (hostScale));

                // The name's ink: bright pixels below the maker's name (grey) and the shadow (black).
                const auto layout = Logo::layoutFor (logo.getHeight(), scale);
                const auto bright = [&image] (int x, int y)
                {
                    const auto c = image.getPixelAt (x, y);
                    return c.getAlpha() > 0x80 && c.getRed() > 0xb0;
                };
                // Scanning starts two logical pixels below the maker's baseline, scaled by the
                // host scale, which skips the maker's name above.
                const int firstRow = (layout.makerBaseline + 2) * hostScale;
                // left and right start past opposite ends, so right stays -1 when no bright pixel
                // is found, which the assertion catches.
                int left = image.getWidth(), right = -1;
                for (int y = firstRow; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        if (bright (x, y))
                        {
                            left = std::min (left, x);
                            right = std::max (right, x);
                        }
                ASSERT_GE (right, 0) << "no name drawn";
                const auto topOfColumns = [&] (int x0, int x1)
                {
                    for (int y = firstRow; y < image.getHeight(); ++y)
                        for (int x = x0; x <= x1; ++x)
                            if (bright (x, y))
                                return y;
                    return -1;
                };

                // At least one host-scale pixel must stay free at the right edge; at host scale 2,
                // right must be below width - 2.
                EXPECT_LT (right + hostScale, image.getWidth()) << "the name or its shadow reaches the logo's edge";
                // M's left stem and W's last stroke both start at the cap height: a cut W's starts lower.
                EXPECT_NEAR (topOfColumns (right - 2 * hostScale, right), topOfColumns (left, left + 2 * hostScale), hostScale);
                // The centre of the ink span must lie within two host-scale pixels of the mark's
                // anchor; for example, left 10 and right 99 give 55.
                EXPECT_NEAR ((left + right + 1) / 2.0, layout.anchorX * hostScale, 2 * hostScale) << "centred under the mark";
            }
}

TEST (FrequencyMagnitudeDisplay, CurvesDcLevelsStylesAndDimming)
{
    Display s;
    auto& d = s.d;
    const double f[] = { 2.0, 50.0, 250.0 };
    const double filter[] = { -80.0, -1.0, 0.0 };
    const double input[] = { -100.0, -20.0, -60.0 };
    const double dc[] = { -20.0, -26.0 };
    // dc[0] goes to the input layer and dc[1] to the predicted output, and the input array is
    // passed as the output spectrum too.
    d.setCurves (f, filter, input, input, 3, dc);
    // outputSum adds filter and output dB point by point: -80 + -100 = -180, -1 + -20 = -21 and 0
    // + -60 = -60.
    EXPECT_EQ (d.outputSum, (juce::Array<double> { -180.0, -21.0, -60.0 }));
    EXPECT_EQ (d.analyserInLayer.dcLevel.load(), -20.0f);
    EXPECT_EQ (d.predictedOutLayer.dcLevel.load(), -26.0f);
    EXPECT_FALSE (d.predictedOutLayer.isEmpty());
    d.setCurves (f, filter, input, input, 3, nullptr);
    EXPECT_EQ (d.analyserInLayer.dcLevel.load(), -1000.0f);
    EXPECT_EQ (d.predictedOutLayer.dcLevel.load(), -1000.0f);

    EXPECT_EQ (d.analyserInLayer.getCurveOpacity(), 1.0f);
    EXPECT_EQ (d.predictedOutLayer.getCurveOpacity(), 0.0f) << "the predicted output starts hidden";
    d.setPredictedOutShown (true);
    EXPECT_TRUE (d.analyserOutShown);
    EXPECT_EQ (d.predictedOutLayer.getCurveOpacity(), 1.0f);

    d.setDimmed (true);
    // Dimming lowers the rulers to about 0.3 alpha and the filter curve to 0.4, and undimming
    // brings both back to 1.
    EXPECT_NEAR (d.horizontalRuler.getAlpha(), 0.3f, 0.01f);
    EXPECT_FLOAT_EQ (d.filterLayer.getCurveOpacity(), 0.4f);
    d.setDimmed (false);
    EXPECT_FLOAT_EQ (d.verticalRuler.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (d.filterLayer.getCurveOpacity(), 1.0f);
}

TEST (FrequencyMagnitudeDisplay, PredictedOutputSumsTheFilterAndTheOutputSpectrum)
{
    Display s;
    auto& d = s.d;
    const double f[] = { 2.0, 50.0, 250.0 };
    const double filter[] = { -80.0, -1.0, 0.0 };
    const double input[] = { -100.0, -20.0, -60.0 };
    const double output[] = { -90.0, -12.5, -70.0 };
    d.setCurves (f, filter, input, output, 3, nullptr);
    // -80 + -90 = -170, -1 + -12.5 = -13.5 and 0 + -70 = -70: the sum uses the output array, not
    // the input.
    EXPECT_EQ (d.outputSum, (juce::Array<double> { -170.0, -13.5, -70.0 }));
    // evaluate takes the natural log of the frequency, and 50 Hz is a grid point, so the value
    // matches exactly.
    EXPECT_DOUBLE_EQ (d.predictedOutLayer.evaluate (std::log (50.0)), -13.5);
    EXPECT_DOUBLE_EQ (d.analyserInLayer.evaluate (std::log (50.0)), -20.0) << "the input curve keeps the input spectrum";
}

TEST (FrequencyMagnitudeDisplay, RulersLabelTheGridThatFits)
{
    Display s;
    auto& d = s.d;
    const auto h = paintRuler (d.horizontalRuler);
    testsupport::writeSnapshot (h, "ruler_horizontal_100");
    const auto W = static_cast<float> (d.horizontalRuler.getWidth());
    for (const double f : { 5.0, 10.0, 20.0, 30.0, 40.0, 50.0, 100.0, 150.0, 200.0 })
    {
        const int x = static_cast<int> (d.horizontalRuler.xOf (f, W));
        EXPECT_TRUE (inkBetween (h, x - 12, x + 12, 0, h.getHeight())) << f << " Hz";
    }
    // Nothing between the labels (70 Hz) and no label for 2 or 250 Hz.
    const int x70 = static_cast<int> (d.horizontalRuler.xOf (70.0, W));
    EXPECT_FALSE (inkBetween (h, x70 - 8, x70 + 8, 0, h.getHeight()));
    EXPECT_FALSE (inkBetween (h, 0, 30, 0, h.getHeight()));

    const auto v = paintRuler (d.verticalRuler);
    testsupport::writeSnapshot (v, "ruler_vertical_100");
    const auto H = static_cast<float> (d.verticalRuler.getHeight());
    // Eleven levels, from 0 to -100 dB in steps of 10, each need ink within 6 rows of their y.
    for (int level = 0; level >= -100; level -= 10)
    {
        const int y = static_cast<int> (d.verticalRuler.yOf (static_cast<float> (level), H));
        EXPECT_TRUE (inkBetween (v, 0, v.getWidth(), y - 6, y + 6)) << level << " dB";
    }
    // +10 (the top) and -110 and below (over the controls) carry no label.
    EXPECT_FALSE (inkBetween (v, 0, v.getWidth(), 0, 12));
    EXPECT_FALSE (inkBetween (v, 0, v.getWidth(), static_cast<int> (d.verticalRuler.yOf (-110.0f, H)) - 6, v.getHeight()));

    // The read-out label at the mouse.
    d.verticalRuler.readOutValue = -45.0f;
    d.verticalRuler.showReadOut = true;
    const auto withReadOut = paintRuler (d.verticalRuler);
    const int y45 = static_cast<int> (d.verticalRuler.yOf (-45.0f, H));
    // -45 dB lies between the -40 and -50 labels, so ink within 3 rows of it can only come from
    // the read-out.
    EXPECT_FALSE (inkBetween (v, 0, v.getWidth(), y45 - 3, y45 + 3));
    EXPECT_TRUE (inkBetween (withReadOut, 0, v.getWidth(), y45 - 3, y45 + 3));
}
