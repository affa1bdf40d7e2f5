/*
 * The main look-and-feel. The constructor applies a colour table, several entries of which come
 * from Palette; fonts come from the embedded set at sizes multiplied by the scale member. It draws
 * its own knobs, text and toggle buttons, popup menus, combo boxes, labels, linear sliders and tab
 * text, and creates no drop shadows. The rotary slider goes to the static drawKnob, which takes
 * the scale from the look-and-feel passed to it. Several overrides (tick box, text-editor outline)
 * are empty, so JUCE's defaults for those are not drawn.
 */
#include "lookandfeel/LookAndFeelCustom.h"

#include "lookandfeel/LookAndFeelHelpers.h"
#include "lookandfeel/Palette.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace juce;
using namespace lafhelpers;

namespace
{
// The button and combo colours derive from Palette::accent (saturation x 0.5, brightness x 0.3;
// the off text also brightness x 0.6 and alpha x 0.9). They are written as the values those steps
// give in single precision, because JUCE's colour maths have changed between versions.
const ColourTable& customColours()
{
    // Built once on the first call, then shared by every instance.
    static const ColourTable table = makeColourTable (true, {
        { TextButton::buttonColourId, 0xff3d454c },
        { TextButton::buttonOnColourId, Palette::accent.getARGB() },
        { TextButton::textColourOnId, 0xe6ffffff },
        { TextButton::textColourOffId, 0xe67a8999 },
        { ToggleButton::textColourId, 0xffffffff },
        { TextEditor::backgroundColourId, Palette::fieldBackground.getARGB() },
        { TextEditor::textColourId, 0xffffffff },
        { TextEditor::highlightColourId, 0xff606060 },
        { TextEditor::highlightedTextColourId, 0xffffffff },
        { TextEditor::focusedOutlineColourId, 0xffffcc99 },
        { CaretComponent::caretColourId, 0xffaaaaaa },
        { Label::backgroundColourId, Palette::fieldBackground.getARGB() },
        { Label::textColourId, 0xffffffff },
        { Label::textWhenEditingColourId, 0xffffffff },
        { ScrollBar::thumbColourId, 0xff656565 },
        { PopupMenu::backgroundColourId, 0xff36383a },
        { PopupMenu::textColourId, 0xfff0f0f0 },
        { PopupMenu::headerTextColourId, 0xfff0f0f0 },
        { PopupMenu::highlightedTextColourId, 0xfff0f0f0 },
        { PopupMenu::highlightedBackgroundColourId, 0xff404245 },
        { ComboBox::buttonColourId, 0xff3d454c },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0x45000000 },
        { ComboBox::arrowColourId, 0x99ffffff },
        { Slider::thumbColourId, 0xffffffff },
        { Slider::trackColourId, 0x80404040 },
        { Slider::rotarySliderFillColourId, 0xff4b8699 },
        { Slider::rotarySliderOutlineColourId, 0x884b8699 },
        { Slider::textBoxTextColourId, 0xffffffff },
        { Slider::textBoxBackgroundColourId, Palette::fieldBackground.getARGB() },
        { Slider::textBoxHighlightColourId, 0xff606060 },
        { TooltipWindow::backgroundColourId, 0xffffffff },
        { DirectoryContentsDisplayComponent::highlightColourId, 0xff606060 },
        { CodeEditorComponent::highlightColourId, 0xff606060 },
        { ColourSelector::labelTextColourId, 0xffffffff },
    });
    return table;
}

float degrees (float d)
{
    return degreesToRadians (d);
}

// JUCE measures pie-segment angles clockwise from twelve o'clock. An inner proportion of 0 gives a
// solid wedge; values near 1 give a thin arc of the ring.
Path pie (Rectangle<float> r, float fromDegrees, float toDegrees, float innerProportion)
{
    Path p;
    p.addPieSegment (r, degrees (fromDegrees), degrees (toDegrees), innerProportion);
    return p;
}

// Transparent at the centre and up to `clearTo`, the colour with alpha x `edgeAlpha` at the edge.
ColourGradient glow (Colour c, Rectangle<float> r, float clearTo, float edgeAlpha)
{
    // A radial gradient from the centre to the bottom-right corner, about 0.707 × the width away
    // for a square. With clearTo 0.545 and a width of 100, it is clear out to about 38.5 px. At
    // the circle's edge, 50 px out, it has reached only about 0.36 of the edge colour.
    ColourGradient gradient (c.withAlpha ((uint8) 0), r.getCentreX(), r.getCentreY(), timesAlpha (c, edgeAlpha), r.getRight(),
                             r.getBottom(), true);
    gradient.addColour (clearTo, c.withAlpha ((uint8) 0));
    return gradient;
}
} // namespace

LookAndFeelCustom::LookAndFeelCustom()
{
    applyColourTable (*this, customColours());
}

Typeface::Ptr LookAndFeelCustom::getTypefaceForFont (const Font&)
{
    return EmbeddedFontSet::getInstance()->getRegularTypeface();
}

std::unique_ptr<DropShadower> LookAndFeelCustom::createDropShadowerForComponent (Component&)
{
    // No component gets a drop shadow, popup menus included.
    return nullptr;
}

//==============================================================================================
int LookAndFeelCustom::nameBaselineOffset (float s, bool twoLines)
{
    // Measured from the unscaled offset, so the name keeps its place at every scale.
    const float unscaled = twoLines ? -31.0f : -7.0f;
    // Truncation toward zero. At scale 1 the offsets are -6 (one line) and -30 (two lines); at
    // scale 2 they are -13 and -61.
    return (int) ((unscaled + 0.5f) * s);
}

void LookAndFeelCustom::drawRingHighlight (Graphics& g, Rectangle<float> r, float thickness, float factor)
{
    // The inner proportion below divides by the width, so an empty rectangle draws nothing.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    // A vertical gradient from the top down to factor × width, fading from faint white to almost
    // nothing.
    g.setGradientFill (ColourGradient (Colour (0x28ffffff), 0.5f * r.getWidth(), 0.0f, Colour (0x05ffffff), 0.5f * r.getWidth(),
                                       factor * r.getWidth(), false));
    // An inner proportion of 1 - 2t / w leaves a ring t pixels wide. For w = 100 and t = 3 that is
    // 0.94, so radius 50 down to 47.
    g.fillPath (pie (r, 0.0f, 360.0f, 1.0f - 2.0f * thickness / r.getWidth()));
}

void LookAndFeelCustom::drawKnob (LookAndFeelCustom& lf, Graphics& g, int x, int y, int W, int H, Slider& slider)
{
    const float s = lf.scale;
    const int m = scaled (4.5f, s);
    // The margin is 4 px at scale 1. Widths are clamped at 0 so a tiny knob is skipped instead of
    // drawn inverted.
    const int x1 = x + m, y1 = y + m, w1 = jmax (0, W - 2 * m), h1 = jmax (0, H - 2 * m);
    if (W <= 0 || w1 <= 0 || h1 <= 0)
        return;

    const Rectangle<float> square ((float) x1, (float) y1, (float) w1, (float) h1);
    // k shrinks as the knob grows, which keeps the track and insets near the same pixel size. At
    // scale 1, a 100 px knob gives a track about 3.2 px thick (0.07 × 46), and a 200 px knob gives
    // about 3.4 px (0.035 × 96).
    const float k = 100.0f * s / (float) W;
    const float t1 = 1.0f - 0.07f * k, t2 = 1.0f - 0.05f * k, p = 0.64f * k;

    const auto fill = slider.findColour (Slider::rotarySliderFillColourId);
    const auto outline = slider.findColour (Slider::rotarySliderOutlineColourId);
    const auto track = slider.findColour (Slider::trackColourId);
    const auto thumb = slider.findColour (Slider::thumbColourId);

    // Body.
    g.setGradientFill (ColourGradient (Colour (0x4c80848a), (float) x1, (float) y1, Colour (0x1a80848a), (float) x1,
                                       (float) y1 + 0.65f * (float) h1, false));
    // e1 stays close to 5 px at scale 1: 4.7 for a 100 px knob and 4.9 for a 200 px one.
    const float e1 = 0.08f * (float) w1 * p;
    g.fillEllipse ((float) x1 + e1, (float) y1 + e1, jmax (0.0f, (float) w1 - 2.0f * e1), jmax (0.0f, (float) h1 - 2.0f * e1));

    // Rim highlights (fixed pixel thicknesses).
    drawRingHighlight (g, square.reduced (0.085f * (float) w1 * p), 3.0f, 0.65f);
    drawRingHighlight (g, square.reduced (0.11f * (float) w1 * p), 1.0f, 0.95f);

    // Track.
    g.setColour (track);
    // The track spans 280 degrees, from -140 to 140, with the gap at the bottom.
    g.fillPath (pie (square, -140.0f, 140.0f, t1));

    const auto v = (float) slider.getValue();
    // The value is mapped as if 0 were the start of the sweep and 1 its end: 0 gives -140, 0.5
    // gives 0, 1 gives 140.
    const float A = 280.0f * v - 140.0f;
    // G is half the width, in degrees, of the lit segment at the value. It too follows pixels: at
    // scale 1 with w1 = 92 it is about 3.5 degrees.
    const float G = 320.0f * s / (float) w1;
    // The segment is clamped to the sweep at both ends.
    const float S = jmax (-140.0f, A - G), E = jmin (140.0f, A + G);

    const int d = (int) (0.1f * (float) w1 * p);
    const Rectangle<float> inner ((float) (x1 + d), (float) (y1 + d), (float) jmax (0, w1 - 2 * d), (float) jmax (0, h1 - 2 * d));

    // S is exactly -140 only when the clamp applied, that is when the value sits within G of the
    // start. Then there is nothing to fill before the segment.
    if (S != -140.0f)
    {
        // The arc from the start up to the segment uses the outline colour, along with its glow on
        // the inner ring.
        g.setColour (outline);
        g.fillPath (pie (square, -140.0f, S, t1));
        g.setGradientFill (glow (outline, inner, 0.545f, 0.72f));
        g.fillPath (pie (inner, -140.0f, S, t2));
    }

    // The segment at the value uses the fill colour, with a stronger glow.
    g.setColour (fill);
    g.fillPath (pie (square, S, E, t1));
    g.setGradientFill (glow (fill, inner, 0.538f, 0.9f));
    g.fillPath (pie (inner, S, E, t2));

    // A thin rim, 0.8 × scale thick, is drawn last, over the track and segments.
    drawRingHighlight (g, square, 0.8f * s, 0.65f);

    g.setColour (thumb);
    g.setFont (bold (17.0f * s));
    // A name containing a line break raises the baseline by 30 px at scale 1 instead of 6, to
    // leave room for the second line.
    const bool twoLines = slider.getName().containsAnyOf ("\r\n");
    g.drawSingleLineText (slider.getName(), x1 + w1 / 2, y1 + h1 / 2 + nameBaselineOffset (s, twoLines),
                          Justification::horizontallyCentred);
}

void LookAndFeelCustom::drawRotarySlider (Graphics& g, int x, int y, int width, int height, float, float, float, Slider& slider)
{
    // JUCE's start and end angles and its position are ignored; drawKnob works out the angle from
    // the slider value.
    drawKnob (*this, g, x, y, width, height, slider);
}

//==============================================================================================
void LookAndFeelCustom::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool highlighted, bool down)
{
    const float s = scale;
    const auto off = button.findColour (TextButton::buttonColourId);
    const auto on = button.findColour (TextButton::buttonOnColourId);

    // A disabled button always uses the off colour. Otherwise it is on when toggled, or halfway
    // between off and on when hovered.
    Colour c = off;
    if (button.isEnabled())
    {
        if (button.getToggleState())
            c = on;
        else if (highlighted)
            c = off.interpolatedWith (on, 0.5f);
    }

    const float W = (float) button.getWidth();
    // A pressed button moves down by one scaled pixel.
    const float e = down ? s : 0.0f;
    // H1 keeps 2 × scale pixels free at the bottom for that shift. A 30 px button at scale 1 gets
    // a 28 px body.
    const float H1 = (float) jmax (0, (int) ((float) button.getHeight() - 2.0f * s));

    Path bodyPath;
    bodyPath.addRoundedRectangle (0.9f * s, e + 0.9f * s, jmax (0.0f, W - 1.8f * s), jmax (0.0f, H1 - 1.8f * s), 3.0f * s);

    // Only an idle button, neither toggled nor hovered, gets this faint, desaturated base under
    // the gradient.
    if (! button.getToggleState() && ! highlighted)
    {
        g.setColour (c.withMultipliedSaturation (0.1f).withMultipliedAlpha (0.5f));
        g.fillPath (bodyPath);
    }

    g.setGradientFill (ColourGradient (c.withMultipliedAlpha (0.35f), 0.0f, 0.0f, c.withMultipliedAlpha (0.45f), 0.0f, H1, false));
    g.fillPath (bodyPath);

    Path border;
    border.addRoundedRectangle (0.0f, e, W, H1, 4.0f * s);
    border.addRoundedRectangle (1.2f * s, e + 1.2f * s, jmax (0.0f, W - 2.4f * s), jmax (0.0f, H1 - 2.4f * s), 3.0f * s);
    // Even-odd filling makes the inner rounded rectangle cut a hole, leaving a frame 1.2 × scale
    // wide.
    border.setUsingNonZeroWinding (false);
    g.setGradientFill (ColourGradient (c.withMultipliedBrightness (1.9f).withMultipliedAlpha (0.45f), 0.0f, 0.0f,
                                       c.withMultipliedBrightness (1.4f).withMultipliedAlpha (0.45f), 0.0f, H1, false));
    g.fillPath (border);
}

void LookAndFeelCustom::drawButtonText (Graphics& g, TextButton& button, bool highlighted, bool down)
{
    const float s = scale;
    // The text top is 1 px, or 2 px when pressed, at scale 1, so the text moves down with the
    // body.
    const int c = scaled (down ? 2.5f : 1.5f, s);
    const int W = button.getWidth(), h = button.getHeight() - scaled (4.5f, s);
    g.setFont (bold (15.0f * s));

    const bool lit = button.getToggleState() || down || (highlighted && button.isEnabled());
    // The shadow is darker when the button is toggled, pressed or hovered while enabled.
    g.setColour (Colours::black.withAlpha ((uint8) (lit ? 0x4c : 0x26)));
    g.drawFittedText (button.getButtonText(), 1, c + 1, W, h, Justification::centred, 2);

    const auto on = button.findColour (TextButton::textColourOnId);
    const auto off = button.findColour (TextButton::textColourOffId);
    Colour colour = off;
    if (button.isEnabled())
    {
        if (button.getToggleState())
            colour = on;
        else if (highlighted)
            colour = off.interpolatedWith (on, 0.7f);
    }
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), 0, c, W, h, Justification::centred, 2);
}

void LookAndFeelCustom::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool down)
{
    const float s = scale;
    const int W = button.getWidth(), H = button.getHeight();
    // The 18 px box is centred vertically: a 24 px button at scale 1 gives a top of 3.
    const int t = (H - scaled (18.5f, s)) / 2;
    const bool radio = button.getRadioGroupId() > 0;

    auto boxColour = button.findColour (TextButton::buttonColourId);
    if (down)
        boxColour = boxColour.darker (0.2f);
    g.setColour (boxColour.withAlpha ((uint8) 0x66));
    // A radio button's corner radius is half the button height, which rounds its box; other boxes
    // use 4 × scale.
    g.fillRoundedRectangle (s, (float) t + s, 16.0f * s, 16.0f * s, radio ? (float) (H / 2) : 4.0f * s);

    auto mark = button.findColour (ToggleButton::textColourId);
    if (! button.isEnabled())
        mark = timesAlpha (mark, 0.3f);
    g.setColour (mark);

    if (button.getToggleState())
    {
        // The glyph size follows the button height, not the scale. The radio and tick glyphs are
        // drawn centred in an 18 × scale square at the left.
        g.setFont (iconFont ((radio ? 0.28f : 0.42f) * (float) H));
        g.drawFittedText (String::charToString ((juce_wchar) (radio ? IconGlyph::circle : IconGlyph::ok)), 0, t, scaled (18.0f, s),
                          scaled (18.0f, s), Justification::centred, 1);
    }

    if (button.getButtonText().isNotEmpty())
    {
        g.setFont (semiBold (16.0f * s));
        // The label starts 24 × scale in, to the right of the box.
        const int left = scaled (24.5f, s);
        g.drawFittedText (button.getButtonText(), left, t, W - left - 1, H - 2 * t - scaled (2.5f, s), Justification::centredLeft, 1);
    }
}

// Empty: JUCE's default tick box is never drawn.
void LookAndFeelCustom::drawTickBox (Graphics&, Component&, float, float, float, float, bool, bool, bool, bool) {}

// Empty: text editors get no outline.
void LookAndFeelCustom::drawTextEditorOutline (Graphics&, int, int, TextEditor&) {}

//==============================================================================================
void LookAndFeelCustom::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
    // A dark one-pixel frame, then a light line along the top and left edges over it.
    g.setColour (Colour (0x33000000));
    g.drawRect (0, 0, width, height, 1);
    g.setColour (Colour (0x19ffffff));
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f, 1.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, (float) height - 1.0f, 1.0f);
}

void LookAndFeelCustom::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                                           bool isTicked, bool hasSubMenu, const String& text, const String& shortcutKeyText,
                                           const Drawable* icon, const Colour* textColourToUse)
{
    const float s = scale;
    const int h = jmax (0, area.getHeight());

    if (isSeparator)
    {
        // The separator is a one-pixel line at mid-height. For h = 8, o = 4 and the line is 1 px
        // high. Clamping to h keeps the line inside very short rows.
        const int o = jmin (h, roundToInt ((float) h * 0.5f - 0.5f));
        g.setColour (findColour (PopupMenu::textColourId).withAlpha ((uint8) 0x4c));
        g.fillRect (area.getX() + 5, area.getY() + o, jmax (0, area.getWidth() - 10), jmin (1, h - o));
        return;
    }

    // A colour given by the caller wins over the table colour.
    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (PopupMenu::textColourId);
    auto r = area.reduced (1);

    // An inactive item is dimmed and never highlighted.
    if (! isActive)
        textColour = textColour.withMultipliedAlpha (0.5f);
    else if (isHighlighted)
    {
        g.setColour (findColour (PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
    }

    // The side margin is 5 px, or a twentieth of the width for narrow menus.
    const int side = jmin (5, area.getWidth() / 20);
    r = r.withTrimmedLeft (side).withTrimmedRight (side);

    const auto fullFont = semiBold (16.0f * s);
    auto font = fullFont;
    // The font shrinks so that 1.3 × its height fits the row, as in JUCE's default items.
    if (font.getHeight() > (float) r.getHeight() / 1.3f)
        font.setHeight ((float) r.getHeight() / 1.3f);

    g.setColour (textColour);
    g.setFont (font);

    const int K = scaled (2.5f, s);
    // The icon column is about as wide as the font height, clamped to the row width.
    const int iw = jmin (r.getWidth(), roundToInt ((float) r.getHeight() / 1.3f));
    r.removeFromLeft (iw);
    const Rectangle<float> iconArea (6.0f, (float) (r.getY() + K), (float) jmax (0, iw - 2 * K), (float) jmax (0, r.getHeight() - 2 * K));

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
        // After an icon, a further half column of space comes before the text.
        r.removeFromLeft (jmin (r.getWidth(), roundToInt ((float) r.getHeight() / 1.3f * 0.5f)));
    }
    else if (isTicked)
    {
        // The tick is narrowed by a fifth of the column on each side.
        const float fifth = iconArea.getWidth() / 5.0f;
        fillTickShape (g, *this, iconArea.withTrimmedLeft (fifth).withTrimmedRight (fifth));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the unshrunk font, so it keeps its size in short rows.
        const float a = 0.6f * fullFont.getAscent();
        const auto x = (float) r.removeFromRight ((int) a).getX();
        const auto cy = (float) (r.getY() + r.getHeight() / 2);
        Path arrow;
        arrow.startNewSubPath (x, cy - a * 0.5f);
        arrow.lineTo (x + 0.6f * a, cy);
        arrow.lineTo (x, cy + a * 0.5f);
        g.strokePath (arrow, PathStrokeType (2.0f));
    }

    // A 3 px gap is kept at the right edge.
    r.removeFromRight (3);
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        small.setHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        // The shortcut is drawn right-aligned in the same area as the text, at three quarters of
        // the text's height.
        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}

Font LookAndFeelCustom::getPopupMenuFont()
{
    // JUCE uses this font for the menu's own measurements, so it matches the one drawPopupMenuItem
    // starts from.
    return semiBold (16.0f * scale);
}

void LookAndFeelCustom::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardHeight, int& idealWidth,
                                                   int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = scaled (50.5f, scale);
        idealHeight = standardHeight > 0 ? standardHeight / 2 : scaled (10.5f, scale);
        return;
    }

    // Items are measured with bold 17 × scale. The height is 1.5 × the font height, and the width
    // is the text plus two heights, for the icon and arrow columns.
    const auto font = bold (17.0f * scale);
    idealHeight = roundToInt (font.getHeight() * 1.5f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelCustom::drawMenuBarBackground (Graphics& g, int, int, bool, MenuBarComponent& bar)
{
    g.fillAll (bar.findColour (PopupMenu::backgroundColourId));
}

//==============================================================================================
void LookAndFeelCustom::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, ComboBox& box)
{
    // The whole box is drawn at half opacity when disabled.
    withOpacity (g, box.isEnabled() ? 1.0f : 0.5f, [&] {
        const float s = scale;
        g.setColour (box.findColour (ComboBox::backgroundColourId));
        // The background is inset 1.5 px at the top and bottom.
        g.fillRoundedRectangle (0.0f, 1.5f, (float) jmax (0, width), (float) jmax (0, height - 3), 3.0f * s);

        const float c = ((float) height - 4.0f * s) / 2.0f;
        Path arrow;
        // The triangle points down, 6 × scale wide and 5 × scale tall, with its right point 6 ×
        // scale from the edge.
        arrow.addTriangle ((float) width - 12.0f * s, c, (float) width - 6.0f * s, c, (float) width - 9.0f * s, c + 5.0f * s);
        g.setColour (box.findColour (ComboBox::textColourId).withMultipliedAlpha (0.5f));
        g.fillPath (arrow);
    });
}

Font LookAndFeelCustom::getComboBoxFont (ComboBox&)
{
    return semiBold (16.0f * scale);
}

void LookAndFeelCustom::positionComboBoxText (ComboBox& box, Label& label)
{
    // 16.5 × scale is left free on the right for the arrow drawn in drawComboBox.
    label.setBounds (scaled (3.5f, scale), 0, box.getWidth() - scaled (16.5f, scale), box.getHeight() - scaled (2.5f, scale));
    label.setFont (semiBold (16.0f * scale));
}

//==============================================================================================
void LookAndFeelCustom::drawLabel (Graphics& g, Label& label)
{
    const float s = scale;
    // Disabled labels keep their text at 30 % alpha.
    const float a = label.isEnabled() ? 1.0f : 0.3f;
    const int w = label.getWidth(), h = label.getHeight();
    Rectangle<int> textArea (scaled (4.5f, s), 0, w - scaled (8.5f, s), h);

    // Only editable labels get a rounded field background; the rest draw text only.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        g.setColour (label.findColour (Label::backgroundColourId));
        g.fillRoundedRectangle (0.0f, 1.5f * s, (float) jmax (0, w), jmax (0.0f, (float) h - 3.0f * s), 3.0f * s);
        textArea.setHeight (h - 1);
    }

    g.setColour (label.findColour (Label::textColourId).withMultipliedAlpha (a));
    g.setFont (semiBold (16.0f * s));
    // The text may be squeezed to 80 % of its width before it is shortened.
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(), 1, 0.8f);
}

Font LookAndFeelCustom::getLabelFont (Label& label)
{
    return label.getFont();
}

//==============================================================================================
void LookAndFeelCustom::drawLinearSlider (Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                          float maxSliderPos, const Slider::SliderStyle style, Slider& slider)
{
    // Bar styles draw nothing here; only their text box shows.
    if (style == Slider::LinearBar || style == Slider::LinearBarVertical)
        return;

    // The background is filled first, then the track and thumb through drawLinearSliderBackground
    // and drawLinearSliderThumb.
    g.fillAll (slider.findColour (Slider::backgroundColourId));
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

int LookAndFeelCustom::getSliderThumbRadius (Slider&)
{
    // 8 px at scale 1. getSliderLayout indents the track by the same amount so the thumb fits at
    // the ends.
    return scaled (8.5f, scale);
}

Label* LookAndFeelCustom::createSliderTextBox (Slider& slider)
{
    // The slider takes ownership of the returned label.
    auto* label = new Label();
    label->setFont (semiBold (16.0f * scale));
    label->setJustificationType (Justification::centred);

    const bool bar = slider.getSliderStyle() == Slider::LinearBar;
    const auto boxBackground = slider.findColour (Slider::textBoxBackgroundColourId);
    const auto boxOutline = slider.findColour (Slider::textBoxOutlineColourId);
    label->setColour (Label::textColourId, slider.findColour (Label::textColourId));
    label->setColour (Label::textWhenEditingColourId, slider.findColour (Label::textColourId));
    label->setColour (Label::backgroundWhenEditingColourId, Palette::fieldBackground);
    // For a bar slider the label is transparent, so the bar shows through; its editor is drawn at
    // about 70 % opacity.
    label->setColour (Label::backgroundColourId, bar ? Colour (0x00000000) : boxBackground);
    label->setColour (Label::outlineColourId, boxOutline);
    label->setColour (TextEditor::textColourId, Colour (0xffffffff));
    label->setColour (TextEditor::highlightedTextColourId, Colour (0xffffffff));
    label->setColour (TextEditor::backgroundColourId, boxBackground.withAlpha ((uint8) (bar ? 0xb3 : 0xff)));
    label->setColour (TextEditor::outlineColourId, boxOutline);

    label->setSize (scaled (64.5f, scale), scaled (20.5f, scale));
    return label;
}

Slider::SliderLayout LookAndFeelCustom::getSliderLayout (Slider& slider)
{
    const auto position = slider.getTextBoxPosition();
    const bool sideways = position == Slider::TextBoxLeft || position == Slider::TextBoxRight;
    const auto bounds = slider.getLocalBounds();

    // The box width is capped at 64.5 × scale. A side box also leaves 30 px for the slider: a 100
    // px slider asking for 80 gets min(80, 70) = 70, then 64 at scale 1.
    const int boxWidth = jmin (jmax (0, jmin (slider.getTextBoxWidth(), bounds.getWidth() - (sideways ? 30 : 0))), scaled (64.5f, scale));
    // A box above or below leaves at least 15 px of height for the slider.
    const int boxHeight = jmax (0, jmin (slider.getTextBoxHeight(), bounds.getHeight() - (sideways ? 0 : 15)));

    Slider::SliderLayout layout;

    if (position != Slider::NoTextBox)
    {
        if (slider.isBar())
            layout.textBoxBounds = bounds;
        else
        {
            // A box below the knob sits at 59 % of the free height: inside the knob.
            const int my = (int) ((float) (bounds.getHeight() - boxHeight) * 0.59f);
            // For a 100 px high slider with a 20 px box, my = (int)(80 × 0.59) = 47.
            const int centredX = (bounds.getWidth() - boxWidth) / 2;
            switch (position)
            {
                // Side boxes use the same vertical position as a box below.
                case Slider::TextBoxLeft:  layout.textBoxBounds = { 0, my, boxWidth, boxHeight }; break;
                case Slider::TextBoxRight: layout.textBoxBounds = { bounds.getWidth() - boxWidth, my, boxWidth, boxHeight }; break;
                case Slider::TextBoxAbove: layout.textBoxBounds = { centredX, 0, boxWidth, boxHeight }; break;
                case Slider::TextBoxBelow: layout.textBoxBounds = { centredX, my, boxWidth, boxHeight }; break;
                case Slider::NoTextBox:
                default: break;
            }
        }
    }

    layout.sliderBounds = bounds;
    if (slider.isBar())
    {
        // A bar keeps the whole area except a one-pixel border, with the text box over it.
        layout.sliderBounds.reduce (1, 1);
        return layout;
    }

    // A box below takes nothing from the slider bounds, so the knob keeps its full height and the
    // box lies over it.
    if (position == Slider::TextBoxLeft)
        layout.sliderBounds.removeFromLeft (boxWidth);
    else if (position == Slider::TextBoxRight)
        layout.sliderBounds.removeFromRight (boxWidth);
    else if (position == Slider::TextBoxAbove)
        layout.sliderBounds.removeFromTop (boxHeight);

    const int indent = scaled (8.5f, scale);
    if (slider.isHorizontal())
        layout.sliderBounds.reduce (indent, 0);
    else if (slider.isVertical())
        layout.sliderBounds.reduce (0, indent);

    return layout;
}

//==============================================================================================
void LookAndFeelCustom::drawTabButtonText (TabBarButton& button, Graphics& g, bool isMouseOver, bool isMouseDown)
{
    auto area = button.getTextArea().toFloat();
    auto length = area.getWidth();
    auto depth = area.getHeight();

    // For vertical tabs the text runs along the height, so length and depth change places.
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    Font font (depth * 0.6f);
    // The button with keyboard focus gets underlined text.
    font.setUnderline (button.hasKeyboardFocus (false));

    AffineTransform t;
    switch (button.getTabbedButtonBar().getOrientation())
    {
        // Left tabs turn the text to read from bottom to top, right tabs from top to bottom. Each
        // rotation is moved back onto the text area.
        case TabbedButtonBar::TabsAtLeft:   t = t.rotated (MathConstants<float>::pi * -0.5f).translated (area.getX(), area.getBottom()); break;
        case TabbedButtonBar::TabsAtRight:  t = t.rotated (MathConstants<float>::pi * 0.5f).translated (area.getRight(), area.getY()); break;
        case TabbedButtonBar::TabsAtTop:
        case TabbedButtonBar::TabsAtBottom: t = t.translated (area.getX(), area.getY()); break;
        default: break;
    }

    Colour col;
    // A colour set on the button or on this look-and-feel comes first, front-tab colour before tab
    // colour. Otherwise the text contrasts with the tab background.
    if (button.isFrontTab() && (button.isColourSpecified (TabbedButtonBar::frontTextColourId) || isColourSpecified (TabbedButtonBar::frontTextColourId)))
        col = findColour (TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified (TabbedButtonBar::tabTextColourId) || isColourSpecified (TabbedButtonBar::tabTextColourId))
        col = findColour (TabbedButtonBar::tabTextColourId);
    else
        col = button.getTabBackgroundColour().contrasting();

    // Disabled tabs use 30 % alpha, idle tabs 80 %, and hovered or pressed tabs full alpha.
    const float alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;

    g.setColour (col.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.addTransform (t);
    // One line for every 12 px of depth, and at least one: a 30 px deep tab allows 2.
    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth, Justification::centred, jmax (1, ((int) depth) / 12));
}
