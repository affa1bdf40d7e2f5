/*
 * Checks the custom look's rotary knob, combo box and slider overrides by painting them into
 * images. A Knob pairs a look with a 0..2 rotary slider coloured in distinct pure colours, so each
 * sampled pixel tells which part drew it. ringPixel samples the ring at an angle using the inset
 * and radius arithmetic below, and lowestWhiteRow finds where the knob's name ends. Further tests
 * cover bounds too small for a knob, dimming of a disabled combo box, thumb radius, popup item
 * sizes, the text box layout and the labels the look creates.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lookandfeel/LookAndFeelCustom.h"
#include "support/GuiTest.h"
#include "tests/lookandfeel/LafTestSupport.h"

using namespace juce;

namespace
{
// Red pointer, green value arc, blue track, white thumb and black background are all far apart, so
// a sampled pixel's exact value names its part.
constexpr uint32 fill = 0xffff0000, outline = 0xff00ff00, track = 0xff0000ff, thumb = 0xffffffff, background = 0xff000000;

struct Knob
{
    // drawRotarySlider is later given 0 for the position and angles, so only the slider's own
    // value set here can change the ring between cases.
    Knob (float scale, double value, const String& name = {})
    {
        lf.scale = scale;
        // With no text box the slider's whole bounds go to the knob.
        slider.setSliderStyle (Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 2.0);
        slider.setValue (value, dontSendNotification);
        slider.setName (name);
        slider.setColour (Slider::rotarySliderFillColourId, Colour (fill));
        slider.setColour (Slider::rotarySliderOutlineColourId, Colour (outline));
        slider.setColour (Slider::trackColourId, Colour (track));
        slider.setColour (Slider::thumbColourId, Colour (thumb));
    }

    Image paint (int w, int h)
    {
        slider.setSize (w, h);
        return laftest::paintInto (w, h, background, [this, w, h] (Graphics& g) {
            lf.drawRotarySlider (g, 0, 0, w, h, 0.0f, 0.0f, 0.0f, slider);
        });
    }

    LookAndFeelCustom lf;
    Slider slider;
};

// The pixel in the middle of the track ring at `degrees` clockwise from 12 o'clock.
uint32 ringPixel (const Image& image, float scale, float degrees)
{
    const int W = image.getWidth();
    // The inset truncates: 4 at scale 1, 5 at 1.25 (5.625) and 6 at 1.5 (6.75).
    const int m = (int) (4.5f * scale);
    const float half = (float) (W - 2 * m) / 2.0f;
    // At scale 1: half = (100 - 8) / 2 = 46, r = 46 x 0.965 ≈ 44.4, centre 50.
    const float r = half * 0.965f;
    const float c = (float) m + half;
    const float a = degreesToRadians (degrees);
    // Angle 0 points straight up and grows clockwise: x adds sin, and y subtracts cos because
    // screen y grows downward.
    return testsupport::pixelAt (image, (int) std::floor (c + r * std::sin (a)), (int) std::floor (c - r * std::cos (a)));
}

int lowestWhiteRow (const Image& image)
{
    int lowest = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // A pixel counts as white when all three channels are above 0xc0.
            if (c.getRed() > 0xc0 && c.getGreen() > 0xc0 && c.getBlue() > 0xc0)
                lowest = y;
        }
    return lowest;
}
} // namespace

// The ring at values 0, 0.5 and 1: value arc (outline colour) from -140 degrees up to the pointer,
// the pointer (fill colour) a few degrees wide, the track beyond it, and the 80-degree gap at the
// bottom empty.
TEST (LookAndFeelCustom, KnobRing)
{
    // At value 0 the pointer sits near the arc's start (-138) and the rest is track; at 1 it sits
    // near the end (138) with the value arc behind it. The angles 145, 180 and -145 lie in the gap
    // at the bottom.
    const struct
    {
        double value;
        std::vector<std::pair<float, uint32>> expected;
    } cases[] = {
        { 0.0, { { -138.0f, fill }, { -90.0f, track }, { 0.0f, track }, { 90.0f, track }, { 135.0f, track } } },
        { 0.5, { { -135.0f, outline }, { -90.0f, outline }, { 0.0f, fill }, { 2.0f, fill }, { 5.0f, track }, { 90.0f, track } } },
        { 1.0, { { -135.0f, outline }, { 90.0f, outline }, { 134.0f, outline }, { 138.0f, fill } } },
    };

    for (float scale : { 1.0f, 1.25f, 1.5f })
        for (const auto& c : cases)
        {
            Knob knob (scale, c.value);
            const auto image = knob.paint ((int) (100 * scale), (int) (100 * scale));
            // The snapshot name carries the value and the scale in percent, for example
            // custom_knob_0.5_125.
            testsupport::writeSnapshot (image, "custom_knob_" + String (c.value) + "_" + String (roundToInt (scale * 100)));

            for (const auto& [angle, colour] : c.expected)
                EXPECT_EQ (ringPixel (image, scale, angle), colour) << "value " << c.value << " scale " << scale << " at " << angle;
            for (float gap : { 145.0f, 180.0f, -145.0f })
                EXPECT_EQ (ringPixel (image, scale, gap), background) << "value " << c.value << " scale " << scale << " at " << gap;
        }
}

// The name's baseline: trunc ((-7 + 0.5) x scale) from the knob's centre, trunc ((-31 + 0.5) x scale)
// for a two-line name: -6/-30, -8/-38, -9/-45.
TEST (LookAndFeelCustom, KnobNameOffset)
{
    const struct
    {
        float scale;
        int single, twoLines;
    } cases[] = { { 1.0f, -6, -30 }, { 1.25f, -8, -38 }, { 1.5f, -9, -45 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (LookAndFeelCustom::nameBaselineOffset (c.scale, false), c.single);
        EXPECT_EQ (LookAndFeelCustom::nameBaselineOffset (c.scale, true), c.twoLines);

        // At scale 1: m = 4, (100 - 8) / 2 = 46, centre 50. A one-line name's lowest white row is
        // expected at 50 - 6 - 1 = 43, within a pixel.
        const int W = (int) (100 * c.scale);
        const int m = (int) (4.5f * c.scale);
        const int centre = m + (W - 2 * m) / 2;
        for (auto [name, offset] : { std::pair<String, int> { "HIT", c.single }, std::pair<String, int> { "LOW\nEND", c.twoLines } })
        {
            Knob knob (c.scale, 0.5, name);
            const auto image = knob.paint (W, W);
            EXPECT_NEAR (lowestWhiteRow (image), centre + offset - 1, 1) << c.scale << " " << name;
        }
    }
}

TEST (LookAndFeelCustom, KnobWithoutRoomDrawsNothing)
{
    // With the 4-pixel inset at scale 1, an 8-pixel side leaves no knob.
    for (auto [w, h] : { std::pair { 0, 100 }, std::pair { 100, 0 }, std::pair { 8, 100 }, std::pair { 100, 8 } })
    {
        Knob knob (1.0f, 0.5, "NAME");
        // The slider is sized 100 x 100 while the painter gets w x h. An empty image then follows
        // from the bounds passed in, not from the component's size.
        knob.slider.setSize (100, 100);
        const auto image = laftest::paintInto (100, 100, background, [&] (Graphics& g) {
            knob.lf.drawRotarySlider (g, 0, 0, w, h, 0.0f, 0.0f, 0.0f, knob.slider);
        });
        // Any pixel that differs from the background counts as drawn, the name included.
        bool drawn = false;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                drawn |= testsupport::pixelAt (image, x, y) != background;
        EXPECT_FALSE (drawn) << w << "x" << h;
    }
}

// A disabled combo box is drawn at half opacity; an enabled one as it is.
TEST (LookAndFeelCustom, DisabledComboBoxIsDimmed)
{
    LookAndFeelCustom lf;
    ComboBox box;
    box.setSize (120, 26);
    box.setColour (ComboBox::backgroundColourId, Colours::white);
    const auto paint = [&] (bool enabled) {
        box.setEnabled (enabled);
        return laftest::paintInto (120, 26, background, [&] (Graphics& g) { lf.drawComboBox (g, 120, 26, false, 0, 0, 0, 0, box); });
    };
    // (40, 13) lies in the box's body: white when enabled; when disabled, white at half opacity
    // over black gives red near 0x80.
    EXPECT_EQ (testsupport::pixelAt (paint (true), 40, 13), 0xffffffffu);
    EXPECT_NEAR (paint (false).getPixelAt (40, 13).getRed(), 0x80, 1);
}

TEST (LookAndFeelCustom, SmallOverridesAndTextBoxes)
{
    LookAndFeelCustom lf;
    lf.scale = 1.5f;
    Slider knob;
    EXPECT_EQ (lf.getSliderThumbRadius (knob), 12);

    int w = 0, h = 0;
    // Here a separator's width is 75 at scale 1.5.
    lf.getIdealPopupMenuItemSize ("", true, 25, w, h);
    EXPECT_EQ (std::pair (w, h), std::pair (75, 12));
    lf.getIdealPopupMenuItemSize ("Item", false, 100, w, h);
    EXPECT_EQ (h, roundToInt (17.0f * 1.5f * 1.5f));  // the standard height is ignored

    // A text box below a knob sits inside it, at 59 % of the free height.
    knob.setSliderStyle (Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (Slider::TextBoxBelow, false, 80, 24);
    knob.setSize (150, 150);
    const auto layout = lf.getSliderLayout (knob);
    // (150 - 80) / 2 = 35, and trunc (126 x 0.59) = 74. The 80 x 24 box therefore spans y 74..98
    // inside the knob, which keeps the full 150 x 150 bounds.
    EXPECT_EQ (layout.textBoxBounds, Rectangle<int> ((150 - 80) / 2, (int) ((150 - 24) * 0.59f), 80, 24));
    EXPECT_EQ (layout.sliderBounds, Rectangle<int> (0, 0, 150, 150));

    // Only the horizontal bar gets a transparent label background; its editor background has alpha 0xb3.
    for (auto [style, transparent] : { std::pair { Slider::LinearBar, true }, std::pair { Slider::LinearBarVertical, false } })
    {
        Slider bar;
        // The look is set on the bar so that the label it creates finds its colours. It is removed
        // again before the bar is destroyed.
        bar.setLookAndFeel (&lf);
        bar.setSliderStyle (style);
        std::unique_ptr<Label> label (lf.createSliderTextBox (bar));
        EXPECT_EQ (label->findColour (Label::backgroundColourId).getAlpha(), transparent ? 0 : 0xff);
        EXPECT_EQ (label->findColour (TextEditor::backgroundColourId).getARGB(), transparent ? 0xb3141414u : 0xff141414u);
        // At scale 1.5 the label is 96 x 30 for either bar style.
        EXPECT_EQ (label->getWidth(), 96);
        EXPECT_EQ (label->getHeight(), 30);
        bar.setLookAndFeel (nullptr);
    }
    // No drop shadower is made, here for the knob.
    EXPECT_EQ (lf.createDropShadowerForComponent (knob), nullptr);
}
