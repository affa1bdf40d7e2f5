/*
 * Provides the light, embossed overlay look and its variants: check box, symbol button, text
 * editor, bubble editor, plain button and big label. Each constructor applies a colour table,
 * built once from makeColourTable with overrides taken from shared row lists. Painting then uses
 * those colours by id or fixed values. Raised controls share drawControlBody. Disabled parts dim
 * through paintDimmedIf, whose depth counter stops nested calls from dimming twice. Much text is
 * drawn twice, a white copy one pixel lower under the coloured one, to look engraved, and nearly
 * every size is multiplied by the look's scale.
 */
#include "lookandfeel/LookAndFeelOverlay.h"

#include "lookandfeel/FrontAlertWindow.h"
#include "lookandfeel/LookAndFeelHelpers.h"

#include <optional>

#include <juce_gui_extra/juce_gui_extra.h>

using namespace juce;
using namespace lafhelpers;

namespace
{
// The table is built on the first call and shared by every overlay look. The slider thumb, track
// and outline rows have zero alpha, so the base look leaves those parts invisible.
const ColourTable& overlayColours()
{
    static const ColourTable table = makeColourTable (true, {
        { TextButton::buttonColourId, 0xff111111 },
        { TextButton::buttonOnColourId, 0xff111111 },
        { TextButton::textColourOnId, 0xff111111 },
        { TextButton::textColourOffId, 0xff111111 },
        { TextEditor::backgroundColourId, 0xfff2f2f2 },
        { TextEditor::textColourId, 0xff222222 },
        { TextEditor::highlightColourId, 0x20000000 },
        { TextEditor::focusedOutlineColourId, 0x00000000 },
        { TextEditor::shadowColourId, 0x30000000 },
        { ScrollBar::thumbColourId, 0xaa222222 },
        { PopupMenu::backgroundColourId, 0xff383838 },
        { PopupMenu::textColourId, 0xffffffff },
        { PopupMenu::headerTextColourId, 0x66ffffff },
        { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        { ComboBox::outlineColourId, 0x00000000 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xff000000 },
        { TextPropertyComponent::outlineColourId, 0x00000000 },
        { ListBox::outlineColourId, 0x00000000 },
        { Slider::thumbColourId, 0x00000000 },
        { Slider::trackColourId, 0x00ffffff },
        { Slider::rotarySliderOutlineColourId, 0x00000000 },
        { Slider::textBoxHighlightColourId, 0x00000000 },
        { Slider::textBoxOutlineColourId, 0x00000000 },
        { AlertWindow::textColourId, 0xff111111 },
        { AlertWindow::outlineColourId, 0xffffffff },
        { TooltipWindow::backgroundColourId, 0xffffffff },
        { DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
        { CodeEditorComponent::highlightColourId, 0x20000000 },
        { ColourSelector::labelTextColourId, 0xffffffff },
    });
    return table;
}

// The rows the check-box, text-editor and bubble looks share; the text editor's table is the full
// list, the other two the short form.
const std::initializer_list<std::pair<int, uint32>> lightFieldRows {
    { TextButton::buttonColourId, 0xffffffff },
    { TextButton::buttonOnColourId, 0xffffffff },
    { TextButton::textColourOnId, 0xff111111 },
    { TextButton::textColourOffId, 0xff111111 },
    { TextEditor::backgroundColourId, 0xffe3e3e3 },
    { TextEditor::textColourId, 0xff111111 },
    { TextEditor::highlightColourId, 0x20000000 },
    { TextEditor::highlightedTextColourId, 0xff111111 },
    { TextEditor::focusedOutlineColourId, 0x00000000 },
    { TextEditor::shadowColourId, 0x50000000 },
    { CaretComponent::caretColourId, 0xff111111 },
    { Label::textColourId, 0xff111111 },
    { ScrollBar::thumbColourId, 0xaa222222 },
    { PopupMenu::backgroundColourId, 0xff383838 },
    { PopupMenu::textColourId, 0xffffffff },
    { PopupMenu::headerTextColourId, 0x66ffffff },
    { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
    { ComboBox::outlineColourId, 0x00000000 },
    { ComboBox::textColourId, 0xffffffff },
    { ComboBox::backgroundColourId, 0xff000000 },
    { TextPropertyComponent::outlineColourId, 0x00000000 },
    { ListBox::outlineColourId, 0x00000000 },
    { Slider::thumbColourId, 0xffffffff },
    { Slider::textBoxHighlightColourId, 0x20000000 },
    { Slider::textBoxOutlineColourId, 0x00000000 },
    { TooltipWindow::backgroundColourId, 0xffffffff },
    { DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
    { CodeEditorComponent::highlightColourId, 0x20000000 },
    { ColourSelector::labelTextColourId, 0xffffffff },
};

// The full or short base table is kept as it is, and only ids it already holds are overwritten.
// Rows are scanned in order, so a later row for the same id wins, and the extra rows come after
// lightFieldRows. That is how the bubble's black text replaces 0xff111111. An id missing from the
// base table is never added.
ColourTable lightFieldTable (bool fullForm, std::initializer_list<std::pair<int, uint32>> extra)
{
    std::vector<std::pair<int, uint32>> rows (lightFieldRows);
    rows.insert (rows.end(), extra);
    auto table = makeColourTable (fullForm, {});
    for (auto& row : table)
        for (const auto& change : rows)
            if (change.first == row.first)
                row.second = change.second;
    return table;
}

// Same scheme for the button look. Outlines use a translucent grey instead of transparency, and
// highlight colours are opaque black.
const ColourTable& overlayButtonColours()
{
    static const ColourTable table = makeColourTable (true, {
        { TextButton::buttonColourId, 0xffffffff },
        { TextButton::buttonOnColourId, 0xffffffff },
        { TextButton::textColourOnId, 0xffffffff },
        { TextButton::textColourOffId, 0xffffffff },
        { TextEditor::highlightColourId, 0xff000000 },
        { TextEditor::highlightedTextColourId, 0xffffffff },
        { TextEditor::focusedOutlineColourId, 0xffffffff },
        { PopupMenu::backgroundColourId, 0xff383838 },
        { PopupMenu::textColourId, 0xffffffff },
        { PopupMenu::headerTextColourId, 0x66ffffff },
        { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
        { ComboBox::outlineColourId, 0x99808080 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xff000000 },
        { TextPropertyComponent::outlineColourId, 0x99808080 },
        { ListBox::outlineColourId, 0x99808080 },
        { Slider::thumbColourId, 0xffffffff },
        { Slider::textBoxHighlightColourId, 0xff000000 },
        { Slider::textBoxOutlineColourId, 0x99808080 },
        { TooltipWindow::backgroundColourId, 0xffffffff },
        { DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
        { CodeEditorComponent::highlightColourId, 0xff000000 },
        { ColourSelector::labelTextColourId, 0xffffffff },
    });
    return table;
}

// Gives the number of whole font heights that fit in the label, at least 1. Example: height 40
// with a 15-pixel font gives 2; a label shorter than its font still gets 1.
int fittedLines (const Label& label, const Font& font)
{
    return jmax (1, (int) ((float) label.getHeight() / font.getHeight()));
}
} // namespace

//==============================================================================================
LookAndFeelOverlay::LookAndFeelOverlay()
{
    applyColourTable (*this, overlayColours());
}

Typeface::Ptr LookAndFeelOverlay::getTypefaceForFont (const Font&)
{
    return EmbeddedFontSet::getInstance()->getRegularTypeface();
}

std::unique_ptr<DropShadower> LookAndFeelOverlay::createDropShadowerForComponent (Component&)
{
    // The shadow radius truncates: 1 at scale 1, 3 at scale 2.
    return std::make_unique<DropShadower> (DropShadow (Colour (0xff000000), scaled (1.5f, scale), { 0, 0 }));
}

// While dimmedDepth is above zero, an outer call's transparency layer is already at half opacity.
// A nested call, such as the check-box look's drawTickBox inside a disabled toggle, paints
// straight through instead of dropping to a quarter.
void LookAndFeelOverlay::paintDimmedIf (Graphics& g, bool dim, const std::function<void()>& paint)
{
    if (! dim || dimmedDepth > 0)
    {
        paint();
        return;
    }

    ++dimmedDepth;
    withOpacity (g, 0.5f, paint);
    --dimmedDepth;
}

void LookAndFeelOverlay::drawControlBody (Graphics& g, float x, float y, float width, float height, bool highlighted, bool down,
                                          bool enabled)
{
    paintDimmedIf (g, ! enabled, [&] {
        // An unpressed body is one pixel shorter and gets a second shadow offset by half a pixel,
        // so it looks raised. A pressed body fills the full height with one shadow and looks sunk.
        const float h = down ? height : height - 1.0f;
        const float corner = 3.0f * scale;

        g.setColour (Colour (0x33000000));
        g.fillRoundedRectangle (x, y, width, h, corner);
        if (! down)
            g.fillRoundedRectangle (x + 0.5f, y + 0.5f, width, h, 4.0f * scale);

        g.setColour (Colour (0xffffffff));
        g.fillRoundedRectangle (x + 1.0f, y + 1.0f, width - 2.0f, h - 2.0f, corner);

        // Pressed takes precedence over highlighted; each state has its own pair of gradient
        // stops.
        uint32 top = 0xffeaeaea, bottom = 0xffdddddd;
        if (down)
            top = 0xffe7e7e7, bottom = 0xffd9d9d9;
        else if (highlighted)
            top = 0xfff9f9f9, bottom = 0xffebebeb;
        g.setGradientFill (ColourGradient (Colour (top), 0.0f, 2.0f, Colour (bottom), 0.0f, height - 4.0f, false));
        g.fillRoundedRectangle (x + 2.0f, y + 2.0f, jmax (0.0f, width - 4.0f), jmax (0.0f, h - 4.0f), corner);
    });
}

void LookAndFeelOverlay::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool highlighted, bool down)
{
    drawControlBody (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), highlighted, down, button.isEnabled());
}

// The white copy sits one pixel below the coloured text, and pressing moves both down one pixel.
// Example: height 22 gives min (4, round (6.6)) = 4, so the coloured text starts at y 2, or 3 when
// pressed.
void LookAndFeelOverlay::drawButtonText (Graphics& g, TextButton& button, bool, bool down)
{
    g.setFont (regular (14.0f * scale));
    const int yIndent = buttonTextIndent (button);
    const int d = down ? 1 : 0;
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * yIndent;

    g.setColour (Colours::white);
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 1, w, h, Justification::centred, 2, 0.0f);
    g.setColour (buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 2, w, h, Justification::centred, 2, 0.0f);
}

void LookAndFeelOverlay::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool down)
{
    paintDimmedIf (g, ! button.isEnabled(), [&] {
        const float box = 15.0f * scale;
        drawTickBox (g, button, 0.0f, 2.0f, box, box, button.getToggleState(), button.isEnabled(), true, down);

        g.setFont (regular (14.0f * scale));
        // Each term truncates on its own. At scale 1, m is 15 + 3 = 18 and the text starts at 22;
        // at scale 1.5, m is 22 + 5 = 27 and the text starts at 33.
        const int m = scaled (15.0f, scale) + scaled (3.5f, scale);
        const Rectangle<int> area (m + scaled (4.5f, scale), 0, button.getWidth() - m, button.getHeight());

        g.setColour (Colours::white);
        g.drawFittedText (button.getButtonText(), area, Justification::centredLeft, 10, 0.0f);
        g.setColour (button.findColour (ToggleButton::textColourId));
        g.drawFittedText (button.getButtonText(), area.translated (0, 1), Justification::centredLeft, 10, 0.0f);
    });
}

// Same formula as fitToggleButtonWidthToText, but the tick's room is scaled while the measuring
// font is not. Example: height 20 at scale 1 adds scaled (20.5) = 20 plus 8 to the text width.
void LookAndFeelOverlay::changeToggleButtonWidthToFitText (ToggleButton& button)
{
    Font font (jmin (13.0f, (float) button.getHeight() * 0.6f));
    const int width = font.getStringWidth (button.getButtonText()) + scaled ((float) jmin (button.getHeight(), 24) + 0.5f, scale)
                      + scaled (8.5f, scale);
    button.setSize (width, button.getHeight());
}

void LookAndFeelOverlay::drawTickBox (Graphics& g, Component&, float x, float y, float w, float h, bool ticked, bool,
                                      bool highlighted, bool down)
{
    // The box grows by 2 x scale and moves down by scale, matching the 15 x scale box
    // drawToggleButton asks for.
    const Rectangle<float> r (x, y + scale, w + 2.0f * scale, h + 2.0f * scale);

    // Two translucent layers, offset right and down, build a soft shadow under the white border.
    g.setColour (Colour (0x22000000));
    g.fillRect (r.reduced (1.0f).translated (0.5f, 1.0f));
    g.fillRect (r.reduced (2.0f).translated (0.5f, 1.0f));
    g.setColour (Colour (0xffffffff));
    g.fillRect (r.reduced (2.0f));

    // Without highlight, or while pressed, the box uses the same gradient drawControlBody uses for
    // a pressed body.
    const bool light = highlighted && ! down;
    g.setGradientFill (ColourGradient (Colour (light ? 0xfff9f9f9 : 0xffe7e7e7), 0.0f, 2.0f, Colour (light ? 0xffebebeb : 0xffd9d9d9),
                                       0.0f, h - 4.0f, false));
    g.fillRect (r.reduced (3.5f));

    if (ticked)
    {
        // The tick is a black square inset 6 x scale, with a faint copy one pixel right and below
        // as its shadow.
        const auto mark = r.reduced (6.0f * scale);
        g.setColour (Colour (0x22000000));
        g.fillRect (mark.translated (1.0f, 1.0f));
        g.setColour (Colour (0xff000000));
        g.fillRect (mark);
    }
}

//==============================================================================================
void LookAndFeelOverlay::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor&)
{
    g.setColour (Colour (0xffe0e0e0));
    g.fillRect (0, 0, width, height);
}

void LookAndFeelOverlay::drawTextEditorOutline (Graphics& g, int width, int height, TextEditor& editor)
{
    // A disabled editor gets neither an outline nor a bevel.
    if (! editor.isEnabled())
        return;

    const auto shadow = editor.findColour (TextEditor::shadowColourId);
    // The focus colour is used only for an editable editor holding focus; any other editor gets
    // its plain outline at 75% alpha.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        g.setColour (editor.findColour (TextEditor::focusedOutlineColourId));
    else
        g.setColour (editor.findColour (TextEditor::outlineColourId).withMultipliedAlpha (0.75f));

    g.drawRect (0, 0, width, height, 1);
    // The bevel runs one pixel below the editor, so its bottom edge is clipped away.
    LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 1, 2, shadow, shadow);
}

//==============================================================================================
AlertWindow* LookAndFeelOverlay::createAlertWindow (const String& title, const String& message, const String& button1,
                                                    const String& button2, const String& button3, MessageBoxIconType iconType,
                                                    int numButtons, Component* associatedComponent)
{
    // JUCE's classic buttons and shortcuts, without the V4 look's extra margin; transparent, so
    // the rounded box shows what lies behind its corners. The window keeps itself in front of
    // the windows it blocks.
    auto* window = new FrontAlertWindow (title, message, iconType, associatedComponent);

    // A single button answers both Escape and Return and returns 0.
    if (numButtons == 1)
    {
        window->addButton (button1, 0, KeyPress (KeyPress::escapeKey), KeyPress (KeyPress::returnKey));
    }
    else if (numButtons == 2 || numButtons == 3)
    {
        // Each button's shortcut is its first letter in lower case. When both buttons start with
        // the same letter, the second gets no key, so one key press cannot match two buttons.
        const KeyPress key1 ((int) CharacterFunctions::toLowerCase (button1[0]), 0, 0);
        KeyPress key2 ((int) CharacterFunctions::toLowerCase (button2[0]), 0, 0);
        if (key1 == key2)
            key2 = KeyPress();

        // With two buttons, Return picks the first (result 1) and Escape the second (result 0).
        if (numButtons == 2)
        {
            window->addButton (button1, 1, KeyPress (KeyPress::returnKey), key1);
            window->addButton (button2, 0, KeyPress (KeyPress::escapeKey), key2);
        }
        else
        {
            // With three buttons, the results are 1, 2 and 0, and only the third answers Escape.
            window->addButton (button1, 1, key1);
            window->addButton (button2, 2, key2);
            window->addButton (button3, 0, KeyPress (KeyPress::escapeKey));
        }
    }

    window->setOpaque (false);
    return window;
}

void LookAndFeelOverlay::drawAlertBox (Graphics& g, AlertWindow& alert, const Rectangle<int>& textArea, TextLayout& textLayout)
{
    // The box is a dark rounded shadow, then a white rim, then a light grey body, each inset one
    // pixel more with a smaller corner.
    const auto w = (float) alert.getWidth(), h = (float) alert.getHeight();

    g.setColour (Colour (0x22000000));
    g.fillRoundedRectangle (1.0f, 2.0f, w - 2.0f, h - 2.0f, 6.0f * scale);
    g.setColour (Colour (0xffffffff));
    g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 5.0f * scale);
    g.setColour (Colour (0xffeeeeee));
    g.fillRoundedRectangle (3.0f, 3.0f, w - 6.0f, h - 6.0f, 4.0f * scale);

    // The title band's gradient runs between fixed heights, so its look does not depend on the
    // window's size.
    g.setGradientFill (ColourGradient (Colour (0xffeeeeee), 0.0f, (float) (scaled (6.5f, scale) + 2),
                                       Colour (0xffd1d1d1), 0.0f, (float) (scaled (32.5f, scale) + 2), false));
    g.fillRoundedRectangle (3.0f, 3.0f, w - 6.0f, (float) scaled (40.5f, scale), 4.0f * scale);

    g.setColour (Colour (0xffeeeeee));
    g.fillRect (3.5f, 33.0f * scale + 2.0f, w - 6.0f, 40.0f * scale);

    // The lines under the title darken the top and fade downwards: four lines at scale 1 and five
    // at other scales. count matches each array's length.
    static const uint32 atScaleOne[] = { 0x99000000, 0x55000000, 0x22000000, 0x11000000 };
    static const uint32 atOtherScales[] = { 0x99000000, 0x55000000, 0x22000000, 0x15000000, 0x10000000 };
    const bool one = scale == 1.0f;
    const auto* lines = one ? atScaleOne : atOtherScales;
    const int count = one ? 4 : 5;
    const float y0 = 32.0f * scale + 2.5f;
    for (int k = 0; k < count; ++k)
    {
        g.setColour (Colour (lines[k]));
        g.drawLine (3.0f, y0 + (float) k, w - 3.5f, y0 + (float) k);
    }

    // A white line drawn over the darkest row lightens the top of the seam.
    g.setColour (Colour (0xffffffff));
    g.drawLine (2.5f, y0, w - 2.5f, y0);

    // The text keeps the dialogs' margin from the box's sides (JUCE puts a left-aligned text,
    // that of a box with an icon, right at its text area's edge).
    const int margin = scaled (14.5f, scale);
    // Example at scale 1: the margin is 14. A text area spanning 0 to 300 in a 300-wide box
    // becomes 14 to 286. right never drops below left, so the width never goes negative.
    const int left = jmax (textArea.getX(), margin);
    const int right = jmax (left, jmin (textArea.getRight(), alert.getWidth() - margin));
    g.setColour (Colour (0xff000000));
    textLayout.draw (g, Rectangle<int> (left, textArea.getY() + scaled (0.5f, scale), right - left, textArea.getHeight()).toFloat());
}

int LookAndFeelOverlay::getAlertBoxWindowFlags()
{
    // Zero asks for none of JUCE's window-style flags, so the alert gets neither a taskbar entry
    // nor a native drop shadow.
    return 0;
}

int LookAndFeelOverlay::getAlertWindowButtonHeight()
{
    // 22 pixels at scale 1, 33 at scale 1.5.
    return scaled (22.5f, scale);
}

Font LookAndFeelOverlay::getAlertWindowMessageFont()
{
    return regular (14.0f * scale);
}

Font LookAndFeelOverlay::getAlertWindowFont()
{
    return regular (14.0f * scale);
}

//==============================================================================================
void LookAndFeelOverlay::drawPopupMenuBackground (Graphics& g, int, int)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
}

Font LookAndFeelOverlay::getPopupMenuFont()
{
    return regular (14.0f * scale);
}

void LookAndFeelOverlay::drawPopupMenuUpDownArrow (Graphics& g, int width, int height, bool isScrollUpArrow)
{
    drawMenuScrollArrow (g, *this, width, height, isScrollUpArrow);
}

void LookAndFeelOverlay::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators ask for half the standard row height, or 10 pixels when no standard height is
        // set.
        idealWidth = scaled (50.5f, scale);
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = regular (14.0f * scale);
    // Example: a standard height of 16 caps the font at 12.3 instead of 14, and the width is the
    // text plus 2 x 16.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : roundToInt (font.getHeight() * 1.3f);
    idealWidth = font.getStringWidth (text) + 2 * idealHeight;
}

//==============================================================================================
void LookAndFeelOverlay::drawComboBox (Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, ComboBox& box)
{
    // The button area is ignored: the whole box is one control body and no arrow is drawn.
    drawControlBody (g, 0.0f, 0.0f, (float) width, (float) height, false, isButtonDown, box.isEnabled());
}

Font LookAndFeelOverlay::getComboBoxFont (ComboBox& box)
{
    // The height is not scaled. A 20-pixel box gets 15, while a 14-pixel box gets 11.9.
    return regular (jmin (15.0f, (float) box.getHeight() * 0.85f));
}

Label* LookAndFeelOverlay::createComboBoxTextBox (ComboBox&)
{
    return new Label (String(), String());
}

void LookAndFeelOverlay::positionComboBoxText (ComboBox& box, Label& label)
{
    // scaled (2.5) is 2 at scale 1, which leaves one pixel on every side.
    label.setBounds (1, 1, box.getWidth() - scaled (2.5f, scale), box.getHeight() - scaled (2.5f, scale));
    label.setFont (getComboBoxFont (box));
}

//==============================================================================================
void LookAndFeelOverlay::drawFramedLabel (Graphics& g, Label& label, const Font& font, float minimumHorizontalScale)
{
    g.fillAll (label.findColour (Label::backgroundColourId));

    // While the label is being edited, its editor draws the text, so only the background and frame
    // are painted here.
    if (! label.isBeingEdited())
    {
        g.setFont (font);
        const auto colour = label.findColour (Label::textColourId);
        g.setColour (label.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
        g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), fittedLines (label, font),
                          minimumHorizontalScale);
        g.setColour (Colour (0xff000000));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (Label::outlineColourId));
    }

    // A label that is not being edited always gets an opaque black frame.
    g.drawRect (label.getLocalBounds(), 1);
}

void LookAndFeelOverlay::drawLabel (Graphics& g, Label& label)
{
    drawFramedLabel (g, label, getLabelFont (label), 1.0f);
}

Font LookAndFeelOverlay::getLabelFont (Label&)
{
    return regular (14.0f * scale);
}

//==============================================================================================
void LookAndFeelOverlay::drawLinearSlider (Graphics& g, int, int, int width, int height, float, float, float,
                                           const Slider::SliderStyle, Slider& slider)
{
    // A linear slider is drawn as a 2-pixel frame and bevel only, with no track or thumb. Its
    // colours come from the slider's TextEditor ids.
    g.setColour (slider.findColour (TextEditor::focusedOutlineColourId));
    g.drawRect (0, 0, width, height, 2);
    const auto shadow = slider.findColour (TextEditor::shadowColourId).withMultipliedAlpha (0.75f);
    LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 4, shadow, shadow);
}

Label* LookAndFeelOverlay::createSliderTextBox (Slider& slider)
{
    // The font is 14 at every scale, and 50 x 20 is only the initial size.
    auto* label = new Label (String(), String());
    Font font (EmbeddedFontSet::getInstance()->getRegularTypeface());
    font.setHeight (14.0f);
    label->setFont (font);
    label->setJustificationType (Justification::centred);
    label->setSize (50, 20);

    // A LinearBar's value box has a transparent label and an editor at alpha 0xb3, so the bar
    // shows through while editing.
    const bool bar = slider.getSliderStyle() == Slider::LinearBar;
    const auto boxBackground = slider.findColour (Slider::textBoxBackgroundColourId);
    label->setColour (Label::textColourId, slider.findColour (Label::textColourId));
    label->setColour (Label::backgroundColourId, bar ? Colour (0x00000000) : boxBackground);
    label->setColour (Label::outlineColourId, Colour (0x00000000));
    label->setColour (TextEditor::textColourId, slider.findColour (Slider::textBoxTextColourId));
    label->setColour (TextEditor::backgroundColourId, boxBackground.withAlpha ((uint8) (bar ? 0xb3 : 0xff)));
    label->setColour (TextEditor::outlineColourId, Colour (0x00000000));
    return label;
}

//==============================================================================================
void LookAndFeelOverlay::drawDocumentWindowTitleBar (DocumentWindow& window, Graphics& g, int w, int h, int titleSpaceX, int,
                                                     const Image*, bool)
{
    // The title bar uses the same gradient stops as the alert box's title band.
    g.setGradientFill (ColourGradient (Colour (0xffffffff), 0.0f, (float) scaled (6.5f, scale), Colour (0xffd1d1d1), 0.0f,
                                       (float) scaled (32.5f, scale), false));
    g.fillRect (0, 0, w, 2 * h);

    g.setColour (Colour (0xffeeeeee));
    g.fillRect (0.5f, 33.0f * scale + 0.5f, (float) w - 2.0f, 2.0f * (float) h);

    g.setFont (bold (16.0f * scale));
    // The name is engraved: white one pixel down, dark on top, placed 10 pixels past the title
    // space at scale 1.
    const int x = titleSpaceX + scaled (10.5f, scale);
    g.setColour (Colour (0xffffffff));
    g.drawText (window.getName(), x, 1, w, h, Justification::centredLeft, true);
    g.setColour (Colour (0xff111111));
    g.drawText (window.getName(), x, 0, w, h, Justification::centredLeft, true);
}

Button* LookAndFeelOverlay::createDocumentWindowButton (int buttonType)
{
    // Only the close button exists; returning nullptr for the other button types leaves them out
    // of the window.
    if (buttonType != DocumentWindow::closeButton)
        return nullptr;

    const Colour c (0xff050505);
    auto* button = new ShapeButton ("close", c, c, c);
    Path shape;
    // Two crossing strokes in the unit square form an X, and setShape resizes it to fit the
    // button.
    shape.addLineSegment ({ 0.25f, 0.25f, 0.75f, 0.75f }, 0.1f);
    shape.addLineSegment ({ 0.75f, 0.25f, 0.25f, 0.75f }, 0.1f);
    button->setShape (shape, true, true, false);
    return button;
}

void LookAndFeelOverlay::positionDocumentWindowButtons (DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                                        Button*, Button*, Button* closeButton, bool)
{
    if (closeButton == nullptr)
        return;

    // Example: a 26-pixel title bar gives bw = 26 - 3 = 23 and bh = 10. The button ends 3 + 23 / 4
    // = 8 pixels short of the bar's right edge.
    const int bw = titleBarH - titleBarH / 8;
    const int bh = (int) ((double) titleBarH / 2.6);
    closeButton->setBounds (titleBarX + titleBarW - scaled (3.5f, scale) - bw - bw / 4, titleBarY + bh - 1, bw, bh);
}

//==============================================================================================
TextLayout LookAndFeelOverlay::layoutTooltipText (const String& text, Colour colour)
{
    // Lines wrap within 300 pixels at scale 1, with balanced lengths so the last line is not left
    // short.
    AttributedString s;
    s.append (text, regular (14.0f * scale), colour);

    TextLayout tl;
    tl.createLayoutWithBalancedLineLengths (s, (float) scaled (300.5f, scale));
    return tl;
}

Rectangle<int> LookAndFeelOverlay::getTooltipBounds (const String& tipText, Point<int> screenPos, Rectangle<int> parentArea)
{
    // The same layout sizes the tip and paints it, so the box fits the painted text; the colour
    // plays no part in the size.
    const auto tl = layoutTooltipText (tipText, Colour (0xff000000));
    return placeTooltip (screenPos, (int) tl.getWidth(), (int) tl.getHeight(), parentArea, scaled (10.5f, scale));
}

void LookAndFeelOverlay::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    drawTooltipBox (g, *this, layoutTooltipText (text, findColour (TooltipWindow::textColourId)), width, height);
}

Font LookAndFeelOverlay::getDefaultFont()
{
    return regular (14.0f * scale);
}

//==============================================================================================
LookAndFeelOverlayCheckbox::LookAndFeelOverlayCheckbox()
{
    // The short-form table is built once and shared by every check-box look.
    static const ColourTable table = lightFieldTable (false, {});
    applyColourTable (*this, table);
}

void LookAndFeelOverlayCheckbox::drawTickBox (Graphics& g, Component& component, float x, float y, float w, float h, bool ticked,
                                              bool, bool highlighted, bool down)
{
    // The body moves 3 pixels down to line up with the toggle's text.
    drawControlBody (g, x, y + 3.0f, w, h, highlighted, down, component.isEnabled());

    if (ticked)
    {
        // The glyph's area grows by 10 x scale on every side, so the 13 x scale tick is centred
        // without being clipped. The faint copy lies one pixel right of and below the black one.
        const float grow = 10.0f * scale;
        const Rectangle<float> area (x - grow, y + 3.0f - grow, w + 2.0f * grow, h + 2.0f * grow);
        g.setColour (Colour (0x22000000));
        drawIconGlyph (g, IconGlyph::ok, 13.0f * scale, area.translated (2.0f, -1.0f));
        g.setColour (Colour (0xff000000));
        drawIconGlyph (g, IconGlyph::ok, 13.0f * scale, area.translated (1.0f, -2.0f));
    }
}

//==============================================================================================
void LookAndFeelOverlaySymbol::drawButtonText (Graphics& g, TextButton& button, bool, bool down)
{
    // Same engraving as the base buttons, but in the icon font and one pixel lower.
    g.setFont (iconFont (11.0f * scale));
    const int yIndent = buttonTextIndent (button);
    const int d = down ? 1 : 0;
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * yIndent;

    g.setColour (Colours::white);
    g.drawFittedText (button.getButtonText(), 1, yIndent + d, w, h, Justification::centred, 2, 0.0f);
    g.setColour (buttonTextColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 1, w, h, Justification::centred, 2, 0.0f);
}

void LookAndFeelOverlaySymbol::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    bool small = false;
    // Text that is exactly one of these code points is drawn at 10 instead of 11.
    for (int cp : { 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8 })
        small = small || text == String::charToString ((juce_wchar) cp);

    g.setFont (iconFont ((small ? 10.0f : 11.0f) * scale));
    const int yIndent = buttonTextIndent (button);
    g.setColour (buttonTextColour (button));
    g.drawFittedText (text, 1, yIndent, button.getWidth() - 2, button.getHeight() - 2 * yIndent, Justification::centred, 2, 0.0f);
}

//==============================================================================================
LfTextEditor::LfTextEditor()
{
    // The full-form table is built once and shared by every LfTextEditor.
    static const ColourTable table = lightFieldTable (true, {});
    applyColourTable (*this, table);
}

void LfTextEditor::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor&)
{
    g.setColour (Colour (0xffeeeeee));
    g.fillRect (0, 0, width, height);
}

void LfTextEditor::drawTextEditorOutline (Graphics& g, int width, int height, TextEditor&)
{
    // The outline colour is fully transparent, so nothing visible is drawn.
    g.setColour (Colour (0x00000000));
    g.drawRect (0, 0, width, height, 1);
}

void LfTextEditor::drawLabel (Graphics& g, Label& label)
{
    drawFramedLabel (g, label, regular (15.0f * scale), label.getMinimumHorizontalScale());
}

Font LfTextEditor::getLabelFont (Label&)
{
    return regular (15.0f * scale);
}

//==============================================================================================
LfBubbleTextEditor::LfBubbleTextEditor()
{
    // The bubble keeps the base look's black text.
    static const ColourTable table = lightFieldTable (false, { { TextEditor::textColourId, 0xff000000 }, { Label::textColourId, 0xff000000 } });
    // Built once and shared by every bubble editor.
    applyColourTable (*this, table);
}

void LfBubbleTextEditor::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor&)
{
    g.setColour (Colour (0xffffffff));
    g.fillRect (0, 0, width, height);
}

// The bubble draws no outline at all.
void LfBubbleTextEditor::drawTextEditorOutline (Graphics&, int, int, TextEditor&) {}

void LfBubbleTextEditor::drawLabel (Graphics& g, Label& label)
{
    // Unlike drawFramedLabel, this fills no background and always uses black text, whatever the
    // label's colours.
    if (! label.isBeingEdited())
    {
        const auto font = regular (15.0f * scale);
        g.setFont (font);
        g.setColour (Colour (0xff000000));
        g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), fittedLines (label, font),
                          label.getMinimumHorizontalScale());
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds(), 1);
}

Font LfBubbleTextEditor::getLabelFont (Label&)
{
    return regular (15.0f * scale);
}

//==============================================================================================
namespace
{
// Caption labels: a white copy one pixel below, placed by the label's border (not reduced by it).
void drawEmbossedLabel (Graphics& g, Label& label, const Font& font, std::optional<Colour> fixedColour)
{
    // A label being edited gets only its background.
    g.fillAll (label.findColour (Label::backgroundColourId));
    if (label.isBeingEdited())
        return;

    const auto border = label.getBorderSize();
    const Rectangle<int> area (border.getLeft(), border.getTop(), label.getWidth(), label.getHeight());
    g.setFont (font);
    g.setColour (Colours::white);
    g.drawFittedText (label.getText(), area.translated (0, 1), label.getJustificationType(), 1, 1.0f);

    auto colour = label.findColour (Label::textColourId);
    if (! label.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    // A fixed colour also skips the half-alpha dimming of a disabled label.
    g.setColour (fixedColour.value_or (colour));
    g.drawFittedText (label.getText(), area, label.getJustificationType(), 1, 1.0f);
}
} // namespace

LookAndFeelOverlayButton::LookAndFeelOverlayButton()
{
    applyColourTable (*this, overlayButtonColours());
}

// Buttons in this look have no background; only their text is drawn.
void LookAndFeelOverlayButton::drawButtonBackground (Graphics&, Button&, const Colour&, bool, bool) {}

void LookAndFeelOverlayButton::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    // The text colour is fixed at 0xff111111, whatever the button's colours.
    g.setFont (bold (14.0f * scale));
    const int yIndent = buttonTextIndent (button);
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * yIndent;
    g.setColour (Colours::white);
    g.drawFittedText (button.getButtonText(), 1, yIndent + 1, w, h, Justification::centred, 2, 0.0f);
    g.setColour (Colour (0xff111111));
    g.drawFittedText (button.getButtonText(), 1, yIndent, w, h, Justification::centred, 2, 0.0f);
}

void LookAndFeelOverlayButton::drawToggleButton (Graphics& g, ToggleButton& button, bool highlighted, bool)
{
    g.setFont (bold (16.0f * scale));
    const int w = button.getWidth(), h = button.getHeight();
    g.setColour (Colours::white);
    g.drawFittedText (button.getButtonText(), 0, 1, w, h, Justification::centredLeft, 10, 0.0f);
    // The text turns black when the toggle is on or hovered, and grey otherwise.
    g.setColour (Colour (button.getToggleState() || highlighted ? 0xff000000 : 0xff999999));
    g.drawFittedText (button.getButtonText(), 0, 0, w, h, Justification::centredLeft, 10, 0.0f);
}

void LookAndFeelOverlayButton::drawLabel (Graphics& g, Label& label)
{
    drawEmbossedLabel (g, label, bold (16.0f * scale), std::nullopt);
}

Font LookAndFeelOverlayButton::getDefaultFont()
{
    return bold (14.0f * scale);
}

void LookAndFeelBigLabel::drawLabel (Graphics& g, Label& label)
{
    // The big label always uses 0xff111111, enabled or not.
    drawEmbossedLabel (g, label, bold (24.0f * scale), Colour (0xff111111));
}
