/*
 * Holds the default colour of each JUCE colour id, with a flag saying whether the row belongs to
 * the short form, and two helpers that turn it into a look-and-feel's colours. makeColourTable
 * copies the list into (id, ARGB) pairs, optionally keeping only short-form rows, and substitutes
 * caller overrides by id. applyColourTable then writes each pair into a look-and-feel with
 * setColour. The toolbar look builds its table once into a static and applies it in its
 * constructor.
 */
#include "lookandfeel/ScalableLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

using namespace juce;

// The count in the type must match the rows: extra rows fail to compile, and missing ones become
// zero-initialised rows (id 0, transparent, short form false) that a full-form table would still
// copy. The rows marked false are the lasso, MIDI keyboard, code editor, colour selector and key
// mapping editor rows. The file search path and file chooser rows at the end are included in the
// short form.
const std::array<StandardColour, 98> standardColourList { {
    { TextButton::buttonColourId, 0xffbbbbff, true },
    { TextButton::buttonOnColourId, 0xff4444ff, true },
    { TextButton::textColourOnId, 0xff000000, true },
    { TextButton::textColourOffId, 0xff000000, true },
    { ToggleButton::textColourId, 0xff000000, true },
    { TextEditor::backgroundColourId, 0xffffffff, true },
    { TextEditor::textColourId, 0xff000000, true },
    { TextEditor::highlightColourId, 0x401111ee, true },
    { TextEditor::highlightedTextColourId, 0xff000000, true },
    { TextEditor::outlineColourId, 0x00000000, true },
    { TextEditor::focusedOutlineColourId, 0xffbbbbff, true },
    { TextEditor::shadowColourId, 0x38000000, true },
    { CaretComponent::caretColourId, 0xff000000, true },
    { Label::backgroundColourId, 0x00000000, true },
    { Label::textColourId, 0xff000000, true },
    { Label::outlineColourId, 0x00000000, true },
    { Label::textWhenEditingColourId, 0xff000000, true },
    { ScrollBar::backgroundColourId, 0x00000000, true },
    { ScrollBar::thumbColourId, 0xffffffff, true },
    { TreeView::linesColourId, 0x4c000000, true },
    { TreeView::backgroundColourId, 0x00000000, true },
    { TreeView::dragAndDropIndicatorColourId, 0x80ff0000, true },
    { PopupMenu::backgroundColourId, 0xffffffff, true },
    { PopupMenu::textColourId, 0xff000000, true },
    { PopupMenu::headerTextColourId, 0xff000000, true },
    { PopupMenu::highlightedTextColourId, 0xffffffff, true },
    { PopupMenu::highlightedBackgroundColourId, 0x991111aa, true },
    { ComboBox::buttonColourId, 0xffbbbbff, true },
    { ComboBox::outlineColourId, 0xb2808080, true },
    { ComboBox::textColourId, 0xff000000, true },
    { ComboBox::backgroundColourId, 0xffffffff, true },
    { ComboBox::arrowColourId, 0x99000000, true },
    { TextPropertyComponent::backgroundColourId, 0xffffffff, true },
    { TextPropertyComponent::textColourId, 0xff000000, true },
    { TextPropertyComponent::outlineColourId, 0xb2808080, true },
    { ListBox::backgroundColourId, 0xffffffff, true },
    { ListBox::outlineColourId, 0xb2808080, true },
    { ListBox::textColourId, 0xff000000, true },
    { Slider::backgroundColourId, 0x00000000, true },
    { Slider::thumbColourId, 0xffbbbbff, true },
    { Slider::trackColourId, 0x7fffffff, true },
    { Slider::rotarySliderFillColourId, 0x7f0000ff, true },
    { Slider::rotarySliderOutlineColourId, 0x66000000, true },
    { Slider::textBoxTextColourId, 0xff000000, true },
    { Slider::textBoxBackgroundColourId, 0xffffffff, true },
    { Slider::textBoxHighlightColourId, 0x401111ee, true },
    { Slider::textBoxOutlineColourId, 0xb2808080, true },
    { ResizableWindow::backgroundColourId, 0xff777777, true },
    { AlertWindow::backgroundColourId, 0xffededed, true },
    { AlertWindow::textColourId, 0xff000000, true },
    { AlertWindow::outlineColourId, 0xff666666, true },
    { ProgressBar::backgroundColourId, 0xffeeeeee, true },
    { ProgressBar::foregroundColourId, 0xffaaaaee, true },
    { TooltipWindow::backgroundColourId, 0xffeeeebb, true },
    { TooltipWindow::textColourId, 0xff000000, true },
    { TooltipWindow::outlineColourId, 0x4c000000, true },
    { TabbedComponent::backgroundColourId, 0x00000000, true },
    { TabbedComponent::outlineColourId, 0xff777777, true },
    { TabbedButtonBar::tabOutlineColourId, 0x80000000, true },
    { TabbedButtonBar::frontOutlineColourId, 0x90000000, true },
    { Toolbar::backgroundColourId, 0xfff6f8f9, true },
    { Toolbar::separatorColourId, 0x4c000000, true },
    { Toolbar::buttonMouseOverBackgroundColourId, 0x4c0000ff, true },
    { Toolbar::buttonMouseDownBackgroundColourId, 0x800000ff, true },
    { Toolbar::labelTextColourId, 0xff000000, true },
    { Toolbar::editingModeOutlineColourId, 0xffff0000, true },
    { DrawableButton::textColourId, 0xff000000, true },
    { DrawableButton::textColourOnId, 0xff000000, true },
    { DrawableButton::backgroundColourId, 0x00000000, true },
    { DrawableButton::backgroundOnColourId, 0xaabbbbff, true },
    { HyperlinkButton::textColourId, 0xcc1111ee, true },
    { GroupComponent::outlineColourId, 0x66000000, true },
    { GroupComponent::textColourId, 0xff000000, true },
    { BubbleComponent::backgroundColourId, 0xeeeeeebb, true },
    { BubbleComponent::outlineColourId, 0x77000000, true },
    { DirectoryContentsDisplayComponent::highlightColourId, 0x401111ee, true },
    { DirectoryContentsDisplayComponent::textColourId, 0xff000000, true },
    { LassoComponent<int>::lassoFillColourId, 0x66dddddd, false },
    { LassoComponent<int>::lassoOutlineColourId, 0x99111111, false },
    { MidiKeyboardComponent::whiteNoteColourId, 0xffffffff, false },
    { MidiKeyboardComponent::blackNoteColourId, 0xff000000, false },
    { MidiKeyboardComponent::keySeparatorLineColourId, 0x66000000, false },
    { MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0x80ffff00, false },
    { MidiKeyboardComponent::keyDownOverlayColourId, 0xffb6b600, false },
    { MidiKeyboardComponent::textLabelColourId, 0xff000000, false },
    { MidiKeyboardComponent::upDownButtonBackgroundColourId, 0xffd3d3d3, false },
    { MidiKeyboardComponent::upDownButtonArrowColourId, 0xff000000, false },
    { CodeEditorComponent::backgroundColourId, 0xffffffff, false },
    { CodeEditorComponent::highlightColourId, 0x401111ee, false },
    { CodeEditorComponent::defaultTextColourId, 0xff000000, false },
    { CodeEditorComponent::lineNumberBackgroundId, 0x44999999, false },
    { CodeEditorComponent::lineNumberTextId, 0x44000000, false },
    { ColourSelector::backgroundColourId, 0xffe5e5e5, false },
    { ColourSelector::labelTextColourId, 0xff000000, false },
    { KeyMappingEditorComponent::backgroundColourId, 0x00000000, false },
    { KeyMappingEditorComponent::textColourId, 0xff000000, false },
    { FileSearchPathListComponent::backgroundColourId, 0xffffffff, true },
    { FileChooserDialogBox::titleTextColourId, 0xff000000, true },
} };

// The output follows the list's order, one pair per kept row, whatever order the overrides are
// given in.
ColourTable makeColourTable (bool fullForm, std::initializer_list<std::pair<int, juce::uint32>> changes)
{
    ColourTable table;
    // Reserving the full list size covers both forms, since the short form only keeps fewer rows.
    table.reserve (standardColourList.size());

    for (const auto& row : standardColourList)
    {
        // In the short form, rows marked false are dropped together with any overrides for them.
        // For example, passing false with a CodeEditorComponent::highlightColourId override yields
        // no row for that id at all.
        if (! fullForm && ! row.inShortForm)
            continue;

        auto argb = row.argb;
        // The scan does not stop at the first match, so if an id is overridden twice the later
        // pair wins. An override whose id is not in the list is silently ignored.
        for (const auto& change : changes)
            if (change.first == row.id)
                argb = change.second;

        table.emplace_back (row.id, argb);
    }

    return table;
}

// Rows are written in table order through setColour, so an id appearing twice ends with the later
// value. An empty table changes nothing.
void applyColourTable (juce::LookAndFeel& lookAndFeel, const ColourTable& table)
{
    for (const auto& row : table)
        lookAndFeel.setColour (row.first, juce::Colour (row.second));
}
