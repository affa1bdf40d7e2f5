/*
 * Draws the editor's dark toolbar look. The constructor writes a colour table into this
 * look-and-feel: the standard list, with the toolbar's overrides. Buttons, toggle buttons, A/B
 * switches, icon buttons and combo boxes all paint the same three-layer bevelled body, then draw a
 * dark shadow pass and the text pass on top. Sizes and fonts are multiplied by the inherited
 * `scale`. drawComboBox copies the box's popup background into this look-and-feel, and
 * drawPopupMenuBackground later reads that colour, so the menu follows the last combo box that was
 * painted.
 */
#include "lookandfeel/LookAndFeelToolbar.h"

#include "lookandfeel/LookAndFeelHelpers.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace juce;
using namespace lafhelpers;

namespace
{
// The table is a function-local static, so it is built once on first use and shared by every
// toolbar look-and-feel and its subclasses. The full form (true) is needed because the
// CodeEditorComponent and ColourSelector overrides target rows that the short form drops. Ids not
// listed here keep their standard values, for example TooltipWindow::textColourId stays black on
// the white tooltip background set here.
const ColourTable& toolbarColours()
{
    static const ColourTable table = makeColourTable (true, {
        { TextButton::buttonColourId, 0xff666666 },
        { TextButton::buttonOnColourId, 0xffffffff },
        { TextButton::textColourOnId, 0xffffffff },
        { TextButton::textColourOffId, 0xffffffff },
        { ToggleButton::textColourId, 0xffffffff },
        { TextEditor::highlightColourId, 0xff000000 },
        { TextEditor::highlightedTextColourId, 0xffffffff },
        { TextEditor::focusedOutlineColourId, 0xff666666 },
        { Label::textColourId, 0xffffffff },
        { PopupMenu::backgroundColourId, 0xff323232 },
        { PopupMenu::textColourId, 0xffffffff },
        { PopupMenu::headerTextColourId, 0x66ffffff },
        { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        { ComboBox::outlineColourId, 0x99808080 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xff000000 },
        { TextPropertyComponent::outlineColourId, 0x99808080 },
        { ListBox::outlineColourId, 0x99808080 },
        { Slider::thumbColourId, 0xff666666 },
        { Slider::textBoxHighlightColourId, 0xff000000 },
        { Slider::textBoxOutlineColourId, 0x99808080 },
        { TooltipWindow::backgroundColourId, 0xffffffff },
        { Toolbar::separatorColourId, 0x20000000 },
        { DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
        { CodeEditorComponent::highlightColourId, 0xff000000 },
        { ColourSelector::labelTextColourId, 0xffffffff },
    });
    return table;
}

// True only when the whole string is exactly one of the given characters. A longer string, such as
// two glyphs, never matches, and neither does an empty one.
bool isOneOf (const String& text, std::initializer_list<int> codePoints)
{
    for (int cp : codePoints)
        if (text == String::charToString ((juce_wchar) cp))
            return true;
    return false;
}
} // namespace

// The colours are applied before any drawing, so findColour calls on this look-and-feel and on
// components using it see the toolbar values. The AB, BA and Symbol subclasses inherit this
// constructor.
LookAndFeelToolbar::LookAndFeelToolbar()
{
    applyColourTable (*this, toolbarColours());
}

// The font argument is ignored, so every font this look-and-feel resolves uses the one regular
// embedded typeface, including bold or italic requests.
Typeface::Ptr LookAndFeelToolbar::getTypefaceForFont (const Font&)
{
    return EmbeddedFontSet::getInstance()->getRegularTypeface();
}

//==============================================================================================
void LookAndFeelToolbar::drawToolbarButtonBody (Graphics& g, float x, float y, float width, float height, bool isDown,
                                                bool isEnabled, Colour base)
{
    // Each layer is a brightness multiple of `base`. For base 0xff666666 (brightness 0.4), the rim
    // runs from 0.208 down to 0.136, the edge from 0.4 to 0.28, and the face from 0.256 to 0.144.
    Colour rimTop = base.withMultipliedBrightness (0.52f), rimBottom = base.withMultipliedBrightness (0.34f), edgeTop = base,
           edgeBottom = base.withMultipliedBrightness (0.7f), faceTop = base.withMultipliedBrightness (0.64f),
           faceBottom = base.withMultipliedBrightness (0.36f);

    // Pressed darkens every layer by a further 0.7, so the face top becomes 0.64 × 0.7 ≈ 0.45 of
    // base.
    if (isDown)
        for (auto* c : { &rimTop, &rimBottom, &edgeTop, &edgeBottom, &faceTop, &faceBottom })
            *c = c->withMultipliedBrightness (0.7f);

    // Disabled halves the rim top's alpha but halves the brightness of the other five. Pressed and
    // disabled compound, so the face top ends at 0.64 × 0.7 × 0.5 = 0.224 of base.
    if (! isEnabled)
    {
        rimTop = rimTop.withMultipliedAlpha (0.5f);
        for (auto* c : { &rimBottom, &edgeTop, &edgeBottom, &faceTop, &faceBottom })
            *c = c->withMultipliedBrightness (0.5f);
    }

    // The corner radius grows with the scale: 3 px at 1.0, 4.5 px at 1.5.
    const auto corner = 3.0f * scale;

    // The gradient end points are absolute y values starting at 0, not offsets from `y`.
    g.setGradientFill (ColourGradient (rimTop, 0.0f, 1.0f, rimBottom, 0.0f, height - 1.0f, false));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, width - 2.0f, height - 1.0f, corner);

    // The edge is 2 px narrower and 1 px shorter than the rim, so the rim shows as a 2 px strip on
    // the right and 1 px at the bottom.
    g.setGradientFill (ColourGradient (edgeTop, 0.0f, 1.0f, edgeBottom, 0.0f, height - 3.0f, false));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, width - 4.0f, height - 2.0f, corner);

    // The face is shifted one more pixel right and down and is 1 px shorter than the edge, so the
    // edge stays visible as a 1 px highlight on the top and left.
    g.setGradientFill (ColourGradient (faceTop, 0.0f, 2.0f, faceBottom, 0.0f, height - 3.0f, false));
    g.fillRoundedRectangle (x + 2.0f, y + 2.0f, width - 4.0f, height - 3.0f, corner);
}

// The caller must set the font first: drawButtonText picks the regular font, while
// drawToggleButton only changes the current font's height. Text may wrap to at most two lines,
// inside the height left after the vertical indent on both sides.
void LookAndFeelToolbar::drawTwoPassText (Graphics& g, Button& button)
{
    const int yIndent = buttonTextIndent (button);
    const int w = button.getWidth(), h = button.getHeight();

    g.setColour (Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), 2, yIndent + 1, w - 2, h - 2 * yIndent, Justification::centred, 2);

    g.setColour (buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent, w - 2, h - 2 * yIndent, Justification::centred, 2);
}

// The colour and highlight arguments are ignored. The body colour always comes from the button's
// TextButton::buttonColourId, and mouse-over changes nothing.
void LookAndFeelToolbar::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool, bool isDown)
{
    drawToolbarButtonBody (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), isDown, button.isEnabled(),
                           button.findColour (TextButton::buttonColourId));
}

void LookAndFeelToolbar::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    g.setFont (regular (14.0f * scale));
    drawTwoPassText (g, button);
}

void LookAndFeelToolbar::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool isDown)
{
    // A toggle button that is on is drawn pressed, the same as one held down.
    drawToolbarButtonBody (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), isDown || button.getToggleState(),
                           button.isEnabled(), button.findColour (TextButton::buttonColourId));
    auto font = g.getCurrentFont();
    font.setHeight (14.0f * scale);
    g.setFont (font);
    drawTwoPassText (g, button);
}

void LookAndFeelToolbar::changeToggleButtonWidthToFitText (ToggleButton& button)
{
    fitToggleButtonWidthToText (button);
}

// Intentionally draws nothing, so toggle buttons show their state only through the pressed body.
void LookAndFeelToolbar::drawTickBox (Graphics&, Component&, float, float, float, float, bool, bool, bool, bool) {}

//==============================================================================================
void LookAndFeelToolbar::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor& editor)
{
    g.setColour (editor.findColour (TextEditor::backgroundColourId));
    // The 2 px corner radius does not grow with the scale.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

void LookAndFeelToolbar::drawTextEditorOutline (Graphics& g, int width, int height, TextEditor& editor)
{
    LookAndFeel_V2::drawTextEditorOutline (g, width, height, editor);
}

//==============================================================================================
void LookAndFeelToolbar::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    // Reads this look-and-feel's popup background, which drawComboBox may have overwritten with
    // the last box's colour.
    g.fillAll (findColour (PopupMenu::backgroundColourId));
    // A faint dark frame first, then light lines on the top and left edges give the menu a raised
    // bevel.
    g.setColour (Colour (0x33000000));
    g.drawRect (0, 0, width, height, 1);
    g.setColour (Colour (0x33ffffff));
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f, 1.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, (float) height - 1.0f, 1.0f);
}

void LookAndFeelToolbar::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                            const String& shortcutKeyText, const Drawable* icon, const Colour* textColour)
{
    // Every length in the style goes through scaled with the current scale, except the last, which
    // is 11 × scale, so item metrics track the toolbar's size.
    const MenuItemStyle style { scaled (15.5f, scale), 0x33000000, 0x22ffffff, scaled (4.5f, scale), false, scaled (3.5f, scale),
                                11.0f * scale };
    drawMenuItem (g, *this, style, regular (14.0f * scale), area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                  shortcutKeyText, icon, textColour);
}

Font LookAndFeelToolbar::getPopupMenuFont()
{
    return regular (14.0f * scale);
}

void LookAndFeelToolbar::drawPopupMenuUpDownArrow (Graphics& g, int width, int height, bool isScrollUpArrow)
{
    drawMenuScrollArrow (g, *this, width, height, isScrollUpArrow);
}

void LookAndFeelToolbar::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    // A separator is 50 px wide and half the standard item height tall. When the standard height
    // is 0 or less it falls back to 10, so 24 gives 12 and 0 gives 10.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    const auto font = regular (14.0f * scale);
    // The height is 1.5 times the font height, and the width adds one item height of padding on
    // each side. For a font reporting height 14 this gives 21 px, and the width becomes the
    // rounded-up text width plus 42.
    idealHeight = roundToInt (font.getHeight() * 1.5f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

//==============================================================================================
void LookAndFeelToolbar::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, ComboBox& box)
{
    // The box is never drawn pressed, whatever isButtonDown says, and the button area arguments
    // are unused, so no arrow is drawn.
    drawToolbarButtonBody (g, 0.0f, 0.0f, (float) width, (float) height, false, box.isEnabled(),
                           box.findColour (TextButton::buttonColourId));
    // The list that drops down from the box takes a background colour set on the box.
    setColour (PopupMenu::backgroundColourId, box.findColour (PopupMenu::backgroundColourId));
}

Font LookAndFeelToolbar::getComboBoxFont (ComboBox&)
{
    return regular (14.0f * scale);
}

// The label starts with an empty name and empty text; the combo box fills in the text.
Label* LookAndFeelToolbar::createComboBoxTextBox (ComboBox&)
{
    return new Label (String(), String());
}

void LookAndFeelToolbar::positionComboBoxText (ComboBox& box, Label& label)
{
    // The label is inset about 8.5 × scale on the left and leaves roughly the same on the right
    // (16.5 × scale in total), with 1 px top and bottom.
    label.setBounds (scaled (8.5f, scale), 1, box.getWidth() - scaled (16.5f, scale), box.getHeight() - 2);
    label.setFont (regular (14.0f * scale));
}

//==============================================================================================
void LookAndFeelToolbar::drawLabel (Graphics& g, Label& label)
{
    // The background is filled even while editing, but text is skipped then because the editor
    // draws its own.
    g.fillAll (label.findColour (Label::backgroundColourId));
    if (label.isBeingEdited())
        return;

    // A disabled label draws both passes at half alpha.
    const float f = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = regular (14.0f * scale);
    g.setFont (font);
    // The number of lines is how many font heights fit in the label, with a floor of one. For
    // example, a 40 px label with a 14 px font allows 2 lines, and a 10 px label still allows 1.
    const int lines = jmax (1, (int) ((float) label.getHeight() / font.getHeight()));
    const auto area = label.getLocalBounds();

    g.setColour (Colour (0x55000000).withMultipliedAlpha (f));
    // The shadow and the text use the same area, with the label's own justification and minimum
    // horizontal scale. The label's font is not used; both passes use the regular toolbar font.
    g.drawFittedText (label.getText(), area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
    g.setColour (label.findColour (Label::textColourId).withMultipliedAlpha (f));
    g.drawFittedText (label.getText(), area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}

Font LookAndFeelToolbar::getLabelFont (Label&)
{
    return regular (14.0f * scale);
}

//==============================================================================================
TextLayout LookAndFeelToolbar::layoutTooltipText (const String& text, Colour colour)
{
    AttributedString s;
    s.setJustification (Justification::centred);
    s.append (text, regular (13.0f * scale), colour);

    TextLayout tl;
    // Balanced line lengths make a long tip wrap into lines of similar width rather than one full
    // line and a short remainder.
    tl.createLayoutWithBalancedLineLengths (s, (float) scaled (360.5f, scale));
    return tl;
}

Rectangle<int> LookAndFeelToolbar::getTooltipBounds (const String& tipText, Point<int> screenPos, Rectangle<int> parentArea)
{
    // Colour does not change the measured size, so black is used just for measuring. The padding
    // adds about 16 × scale in width and 8 × scale in height around the text.
    const auto tl = layoutTooltipText (tipText, Colours::black);
    const int w = (int) tl.getWidth() + scaled (16.5f, scale);
    const int h = (int) tl.getHeight() + scaled (8.5f, scale);
    return placeTooltip (screenPos, w, h, parentArea, scaled (10.5f, scale));
}

void LookAndFeelToolbar::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    // The text is laid out again, this time in the tooltip text colour, so its size matches what
    // getTooltipBounds measured.
    drawTooltipBox (g, *this, layoutTooltipText (text, findColour (TooltipWindow::textColourId)), width, height);
}

Font LookAndFeelToolbar::getDefaultFont()
{
    // Unlike the other fonts here, this one does not multiply by `scale`.
    return regular (14.0f);
}

//==============================================================================================
// The A/B switches: not drawn pressed while on; `brightA` tells which state is active. The shadow
// of "A" sits one pixel right of it only on the A switch.
void LookAndFeelToolbar::drawABSwitch (Graphics& g, ToggleButton& button, bool isDown, bool brightA)
{
    // Only isDown presses the body, never the toggle state, so both switch variants look identical
    // apart from which letter is bright.
    drawToolbarButtonBody (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), isDown, button.isEnabled(),
                           button.findColour (TextButton::buttonColourId));
    auto font = g.getCurrentFont();
    font.setHeight (14.0f * scale);
    g.setFont (font);

    const int yIndent = buttonTextIndent (button);
    // Both letters are centred in the same box. "A" is shifted left by `o` and "B" right by `o`,
    // so they sit on either side of the centre.
    const int o = scaled (5.5f, scale);
    const float f = button.isEnabled() ? 1.0f : 0.5f;
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * yIndent;
    // This scales a letter's alpha by the enabled factor. When disabled, the bright letter's 0xff
    // becomes 128 and the dim letter's 0x7f becomes 64. The shadows are not dimmed.
    const auto alpha = [f] (int a) { return (uint8) jmin (255, roundToInt ((float) a * f)); };

    g.setColour (Colour (0x55000000));
    g.drawFittedText ("A", (brightA ? 2 : 1) - o, yIndent + 1, w, h, Justification::centred, 2);
    g.setColour (Colours::white.withAlpha (alpha (brightA ? 0xff : 0x7f)));
    g.drawFittedText ("A", 1 - o, yIndent, w, h, Justification::centred, 2);

    g.setColour (Colour (0x55000000));
    g.drawFittedText ("B", 2 + o, yIndent + 1, w, h, Justification::centred, 2);
    g.setColour (Colours::white.withAlpha (alpha (brightA ? 0x7f : 0xff)));
    g.drawFittedText ("B", 1 + o, yIndent, w, h, Justification::centred, 2);
}

void LookAndFeelToolbarAB::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool isDown)
{
    // Passes true, so "A" is drawn at full alpha and "B" at half.
    drawABSwitch (g, button, isDown, true);
}

void LookAndFeelToolbarBA::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool isDown)
{
    // Passes false, so "B" is drawn at full alpha and "A" at half.
    drawABSwitch (g, button, isDown, false);
}

//==============================================================================================
float LookAndFeelToolbarSymbol::glyphHeightFor (const String& text)
{
    // Each list is compared against the whole button text. A string that is not one of these
    // single characters falls through to the default of 12.4.
    if (isOneOf (text, { 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8 }))
        return 10.0f;
    if (isOneOf (text, { 0xf27e }))
        return 13.0f;
    if (isOneOf (text, { 0xf004 }))
        return 10.0f;
    return 12.4f;
}

void LookAndFeelToolbarSymbol::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool isDown)
{
    // Like the A/B switches, only isDown presses the body; the toggle state does not.
    drawToolbarButtonBody (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), isDown, button.isEnabled(),
                           button.findColour (TextButton::buttonColourId));

    // The glyph height is multiplied by the scale, so a 10 px glyph becomes 15 px at scale 1.5.
    g.setFont (iconFont (glyphHeightFor (button.getButtonText()) * scale));
    const int yIndent = buttonTextIndent (button);
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * yIndent;

    // The shadow here is darker (0x99) than the 0x55 used for text buttons.
    g.setColour (Colour (0x99000000));
    g.drawFittedText (button.getButtonText(), 2, yIndent + 1, w, h, Justification::centred, 2);
    g.setColour (buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent, w, h, Justification::centred, 2);
}

void LookAndFeelToolbarSymbol::drawButtonText (Graphics& g, TextButton& button, bool isMouseOver, bool isButtonDown)
{
    // The glyph takes half the button height, capped at 18 × scale. A 30 px button gets 15 px, and
    // a 50 px button at scale 1 gets 18 px.
    g.setFont (iconFont (jmin ((float) button.getHeight() * 0.5f, 18.0f * scale)));

    // While held down the glyph drops by about 1.5 × scale, but the shadow does not move.
    const int downOffset = isButtonDown ? scaled (1.5f, scale) : 0;
    const int s1 = scaled (1.5f, scale), s2 = scaled (2.5f, scale), s3 = scaled (0.5f, scale);
    const int w = button.getWidth() - s2, h = button.getHeight() - s3;
    // Mouse-over counts only on an enabled button, so a disabled button never brightens.
    const bool hot = isMouseOver && button.isEnabled();

    // The soft shadow appears only in the resting state: off, not pressed and not hovered.
    if (! button.getToggleState() && ! isButtonDown && ! hot)
    {
        g.setColour (Colour (0x26000000));
        g.drawFittedText (button.getButtonText(), s1 + 1, s1 + 1, w, h, Justification::centred, 2);
    }

    Colour colour;
    // On or pressed uses the on colour at full alpha. Otherwise the off colour is used at 0xe6
    // when hovered and 0x59 at rest, with the colour's own alpha replaced.
    if (button.getToggleState() || isButtonDown)
        colour = button.findColour (TextButton::textColourOnId).withAlpha ((uint8) 0xff);
    else
        colour = button.findColour (TextButton::textColourOffId).withAlpha ((uint8) (hot ? 0xe6 : 0x59));

    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), s1, downOffset + s1, w, h, Justification::centred, 2);
}
