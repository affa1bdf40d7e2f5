/*
 * A look-and-feel for context menus. The constructor applies a fixed colour table, and every font
 * is the regular embedded face; popup-menu sizes follow the scale member, while button, label and
 * tooltip sizes stay fixed. Button backgrounds, tick boxes, combo boxes and labels draw nothing
 * here, so those components show only text or nothing. Menu items, scroll arrows, tooltip boxes
 * and tooltip placement go to the shared lafhelpers functions, which get this class's style
 * values.
 */
#include "lookandfeel/LookAndFeelContextMenu.h"

#include "lookandfeel/LookAndFeelHelpers.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace juce;
using namespace lafhelpers;

namespace
{
const ColourTable& contextMenuColours()
{
    // A function-local static, built on the first call and shared by every instance after that.
    static const ColourTable table = makeColourTable (true, {
        { TextButton::buttonColourId, 0xffffffff },
        { TextButton::buttonOnColourId, 0xffffffff },
        { TextButton::textColourOnId, 0xffffffff },
        { TextButton::textColourOffId, 0xffffffff },
        { ToggleButton::textColourId, 0xffffffff },
        { TextEditor::backgroundColourId, 0xffe0e0e0 },
        { TextEditor::highlightColourId, 0xffaaaaaa },
        { TextEditor::focusedOutlineColourId, 0x00000000 },
        { Label::textColourId, 0xffffffff },
        { PopupMenu::highlightedTextColourId, 0xff000000 },
        { PopupMenu::highlightedBackgroundColourId, 0xffe0e0e0 },
        { ComboBox::textColourId, 0xffffffff },
        { ComboBox::backgroundColourId, 0xff000000 },
        { Slider::thumbColourId, 0xffffffff },
        { Slider::textBoxHighlightColourId, 0xffaaaaaa },
        { TooltipWindow::backgroundColourId, 0xffffffff },
        { DirectoryContentsDisplayComponent::highlightColourId, 0xffaaaaaa },
        { CodeEditorComponent::highlightColourId, 0xffaaaaaa },
        { ColourSelector::labelTextColourId, 0xffffffff },
    });
    return table;
}
} // namespace

LookAndFeelContextMenu::LookAndFeelContextMenu()
{
    applyColourTable (*this, contextMenuColours());
}

// The regular embedded typeface is answered for every font JUCE asks about, whatever weight that
// font names.
Typeface::Ptr LookAndFeelContextMenu::getTypefaceForFont (const Font&)
{
    return EmbeddedFontSet::getInstance()->getRegularTypeface();
}

//==============================================================================================
void LookAndFeelContextMenu::drawButtonBackground (Graphics&, Button&, const Colour&, bool, bool) {}

// Example for a 100 by 30 button: yIndent min(4, 9) = 4, cornerSize 15, fontHeight round(14 × 0.6)
// = 8, leftIndent min(8, 2 + 15 / 2) = 8, so the text gets 84 px. A side joined to a neighbour
// takes a quarter of the corner instead of half.
void LookAndFeelContextMenu::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    const auto font = regular (14.0f);
    g.setFont (font);

    const int w = button.getWidth(), h = button.getHeight();
    const int yIndent = jmin (4, roundToInt ((float) h * 0.3f));
    const int cornerSize = jmin (w, h) / 2;
    const int fontHeight = roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;

    // A faint dark copy one pixel down and right is drawn first, as a shadow under the text.
    g.setColour (Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), leftIndent + 1, yIndent + 1, textWidth, h - 2 * yIndent, Justification::centred, 2);

    auto colour = button.findColour (button.getToggleState() ? TextButton::textColourOnId : TextButton::textColourOffId);
    // A disabled button keeps its text colour at half alpha.
    g.setColour (button.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, h - 2 * yIndent, Justification::centred, 2);
}

// Only the label is drawn, starting 26 px in. drawTickBox is empty, so no box fills that space.
// The text may wrap to 10 lines.
void LookAndFeelContextMenu::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool)
{
    auto font = g.getCurrentFont();
    font.setHeight (13.0f);
    g.setFont (font);

    const int w = button.getWidth(), h = button.getHeight();
    g.setColour (Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), 27, 1, w - 28, h, Justification::centredLeft, 10);
    g.setColour (button.findColour (ToggleButton::textColourId));
    g.drawFittedText (button.getButtonText(), 26, 0, w - 28, h, Justification::centredLeft, 10);
}

void LookAndFeelContextMenu::changeToggleButtonWidthToFitText (ToggleButton& button)
{
    fitToggleButtonWidthToText (button);
}

void LookAndFeelContextMenu::drawTickBox (Graphics&, Component&, float, float, float, float, bool, bool, bool, bool) {}

//==============================================================================================
void LookAndFeelContextMenu::drawPopupMenuBackground (Graphics& g, int, int)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
}

void LookAndFeelContextMenu::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                                bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                                const String& shortcutKeyText, const Drawable* icon, const Colour* textColour)
{
    // These style values are read by drawMenuItem in lafhelpers. Only the fourth follows the
    // scale; the others stay fixed at every scale.
    const MenuItemStyle style { 4, 0x20000000, 0x10ffffff, scaled (5.5f, scale), true, 3, 0.0f };
    drawMenuItem (g, *this, style, regular (14.0f * scale), area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                  shortcutKeyText, icon, textColour);
}

void LookAndFeelContextMenu::drawPopupMenuSectionHeader (Graphics& g, const Rectangle<int>& area, const String& sectionName)
{
    g.setFont (bold (14.0f * scale));
    g.setColour (findColour (PopupMenu::headerTextColourId));
    // The header is inset 4.5 × scale on the left, 8.5 × scale in total, and placed at the bottom
    // of the upper 80 % of the row, so it sits a little above the row's bottom edge.
    g.drawFittedText (sectionName, area.getX() + scaled (4.5f, scale), area.getY(), area.getWidth() - scaled (8.5f, scale),
                      (int) ((float) area.getHeight() * 0.8f), Justification::bottomLeft, 1);
}

Font LookAndFeelContextMenu::getPopupMenuFont()
{
    // This must match the font drawPopupMenuItem uses, because JUCE sizes menu items with this
    // font.
    return regular (14.0f * scale);
}

void LookAndFeelContextMenu::drawPopupMenuUpDownArrow (Graphics& g, int width, int height, bool isScrollUpArrow)
{
    drawMenuScrollArrow (g, *this, width, height, isScrollUpArrow);
}

void LookAndFeelContextMenu::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator takes half the standard item height, or 10 when none is set.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = regular (14.0f * scale);
    // Shrinks the font so that 1.3 × its height fits the standard height. For a standard height of
    // 15, a 14 px font becomes 11.5, and the item height is round(11.5 × 1.5) = 17. A standard
    // height of 0 leaves the font as it is.
    if (standardMenuItemHeight >= 1 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = roundToInt (font.getHeight() * 1.5f);
    // The text gets one item height of room on each side, for the tick or icon and the submenu
    // arrow.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

//==============================================================================================
void LookAndFeelContextMenu::drawComboBox (Graphics&, int, int, bool, int, int, int, int, ComboBox&) {}

Font LookAndFeelContextMenu::getComboBoxFont (ComboBox& box)
{
    // The font is 85 % of the box height, capped at 15. A 14 px box gives 11.9.
    return regular (jmin (15.0f, (float) box.getHeight() * 0.85f));
}

Label* LookAndFeelContextMenu::createComboBoxTextBox (ComboBox&)
{
    // A label with an empty name and empty text. The combo box takes ownership of it.
    return new Label (String(), String());
}

void LookAndFeelContextMenu::positionComboBoxText (ComboBox& box, Label& label)
{
    // Inset one pixel on every side.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// Empty: a label painted through this look-and-feel shows nothing itself.
void LookAndFeelContextMenu::drawLabel (Graphics&, Label&) {}

Font LookAndFeelContextMenu::getLabelFont (Label&)
{
    return regular (14.0f);
}

//==============================================================================================
TextLayout LookAndFeelContextMenu::layoutTooltipText (const String& text, Colour colour)
{
    AttributedString s;
    s.setJustification (Justification::centred);
    s.append (text, regular (14.0f), colour);

    TextLayout tl;
    // Lines are balanced to at most 200 px wide and centred.
    tl.createLayoutWithBalancedLineLengths (s, 200.0f);
    return tl;
}

Rectangle<int> LookAndFeelContextMenu::getTooltipBounds (const String& tipText, Point<int> screenPos, Rectangle<int> parentArea)
{
    // The colour does not change the size, so black serves for measuring. Six pixels are added for
    // padding, and placeTooltip gets a gap of 10.5 × scale from the pointer.
    const auto tl = layoutTooltipText (tipText, Colours::black);
    return placeTooltip (screenPos, (int) (tl.getWidth() + 6.0f), (int) (tl.getHeight() + 6.0f), parentArea, scaled (10.5f, scale));
}

void LookAndFeelContextMenu::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    // The tooltip is laid out again with the same text and font as getTooltipBounds, so it fills
    // the size that was placed.
    drawTooltipBox (g, *this, layoutTooltipText (text, findColour (TooltipWindow::textColourId)), width, height);
}

Font LookAndFeelContextMenu::getDefaultFont()
{
    return regular (14.0f);
}
