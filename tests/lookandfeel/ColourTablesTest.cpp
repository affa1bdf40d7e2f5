/*
 * Checks the colour tables of the product's look-and-feel classes against the reference ARGB
 * values in standardColourList. Each case gives a factory and the rows where that look differs
 * from the reference. Short-form tables also name a base look whose rows fill the listed ids
 * outside the short form, and one case has no table and keeps JUCE V4's colours. The first test
 * works out an expected value for every listed id, checks that each overridden id is in the list,
 * and checks that ids outside the list match V4. The second test checks that colours set on one
 * instance stay on that instance.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "lookandfeel/LookAndFeelContextMenu.h"
#include "lookandfeel/LookAndFeelCustom.h"
#include "lookandfeel/LookAndFeelOverlay.h"
#include "lookandfeel/LookAndFeelToolbar.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace juce;

namespace
{
using Rows = std::map<int, uint32>;

struct TableCase
{
    const char* name;
    // Builds a new instance on each call, and both tests rely on getting separate objects from it.
    std::function<std::unique_ptr<LookAndFeel>()> make;
    Rows changed;  // rows that differ from the reference values
    const Rows* outsideShortForm = nullptr;  // short-form tables: the base look's rows for the other 19 ids
    bool noTable = false;                    // keeps V4's colours everywhere
};

// Toolbar rows shared by all four toolbar variants, so those variants must produce identical
// tables.
const Rows toolbarRows {
    { TextButton::buttonColourId, 0xff666666 }, { TextButton::buttonOnColourId, 0xffffffff },
    { TextButton::textColourOnId, 0xffffffff }, { TextButton::textColourOffId, 0xffffffff },
    { ToggleButton::textColourId, 0xffffffff }, { TextEditor::highlightColourId, 0xff000000 },
    { TextEditor::highlightedTextColourId, 0xffffffff }, { TextEditor::focusedOutlineColourId, 0xff666666 },
    { Label::textColourId, 0xffffffff }, { PopupMenu::backgroundColourId, 0xff323232 },
    { PopupMenu::textColourId, 0xffffffff }, { PopupMenu::headerTextColourId, 0x66ffffff },
    { PopupMenu::highlightedBackgroundColourId, 0x99222222 }, { ComboBox::outlineColourId, 0x99808080 },
    { ComboBox::textColourId, 0xffffffff }, { ComboBox::backgroundColourId, 0xff000000 },
    { TextPropertyComponent::outlineColourId, 0x99808080 }, { ListBox::outlineColourId, 0x99808080 },
    { Slider::thumbColourId, 0xff666666 }, { Slider::textBoxHighlightColourId, 0xff000000 },
    { Slider::textBoxOutlineColourId, 0x99808080 }, { TooltipWindow::backgroundColourId, 0xffffffff },
    { Toolbar::separatorColourId, 0x20000000 }, { DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
    { CodeEditorComponent::highlightColourId, 0xff000000 }, { ColourSelector::labelTextColourId, 0xffffffff },
};

// Context-menu rows. A row whose alpha is 00, such as the focused outline, still counts as a
// difference from the reference and must be listed.
const Rows contextMenuRows {
    { TextButton::buttonColourId, 0xffffffff }, { TextButton::buttonOnColourId, 0xffffffff },
    { TextButton::textColourOnId, 0xffffffff }, { TextButton::textColourOffId, 0xffffffff },
    { ToggleButton::textColourId, 0xffffffff }, { TextEditor::backgroundColourId, 0xffe0e0e0 },
    { TextEditor::highlightColourId, 0xffaaaaaa }, { TextEditor::focusedOutlineColourId, 0x00000000 },
    { Label::textColourId, 0xffffffff }, { PopupMenu::highlightedTextColourId, 0xff000000 },
    { PopupMenu::highlightedBackgroundColourId, 0xffe0e0e0 }, { ComboBox::textColourId, 0xffffffff },
    { ComboBox::backgroundColourId, 0xff000000 }, { Slider::thumbColourId, 0xffffffff },
    { Slider::textBoxHighlightColourId, 0xffaaaaaa }, { TooltipWindow::backgroundColourId, 0xffffffff },
    { DirectoryContentsDisplayComponent::highlightColourId, 0xffaaaaaa }, { CodeEditorComponent::highlightColourId, 0xffaaaaaa },
    { ColourSelector::labelTextColourId, 0xffffffff },
};

// Overlay rows. OverlaySymbol uses them as its own table, and OverlayCheckbox and
// LfBubbleTextEditor use them for ids outside their short form.
const Rows overlayRows {
    { TextButton::buttonColourId, 0xff111111 }, { TextButton::buttonOnColourId, 0xff111111 },
    { TextButton::textColourOnId, 0xff111111 }, { TextButton::textColourOffId, 0xff111111 },
    { TextEditor::backgroundColourId, 0xfff2f2f2 }, { TextEditor::textColourId, 0xff222222 },
    { TextEditor::highlightColourId, 0x20000000 }, { TextEditor::focusedOutlineColourId, 0x00000000 },
    { TextEditor::shadowColourId, 0x30000000 }, { ScrollBar::thumbColourId, 0xaa222222 },
    { PopupMenu::backgroundColourId, 0xff383838 }, { PopupMenu::textColourId, 0xffffffff },
    { PopupMenu::headerTextColourId, 0x66ffffff }, { PopupMenu::highlightedBackgroundColourId, 0x99222222 },
    { ComboBox::outlineColourId, 0x00000000 }, { ComboBox::textColourId, 0xffffffff },
    { ComboBox::backgroundColourId, 0xff000000 }, { TextPropertyComponent::outlineColourId, 0x00000000 },
    { ListBox::outlineColourId, 0x00000000 }, { Slider::thumbColourId, 0x00000000 },
    { Slider::trackColourId, 0x00ffffff }, { Slider::rotarySliderOutlineColourId, 0x00000000 },
    { Slider::textBoxHighlightColourId, 0x00000000 }, { Slider::textBoxOutlineColourId, 0x00000000 },
    { AlertWindow::textColourId, 0xff111111 }, { AlertWindow::outlineColourId, 0xffffffff },
    { TooltipWindow::backgroundColourId, 0xffffffff }, { DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
    { CodeEditorComponent::highlightColourId, 0x20000000 }, { ColourSelector::labelTextColourId, 0xffffffff },
};

// The check-box table (short form); the text editor's (full form) adds the two rows outside it,
// which repeat the overlay's values.
const Rows checkboxRows {
    { TextButton::buttonColourId, 0xffffffff }, { TextButton::buttonOnColourId, 0xffffffff },
    { TextButton::textColourOnId, 0xff111111 }, { TextButton::textColourOffId, 0xff111111 },
    { TextEditor::backgroundColourId, 0xffe3e3e3 }, { TextEditor::textColourId, 0xff111111 },
    { TextEditor::highlightColourId, 0x20000000 }, { TextEditor::highlightedTextColourId, 0xff111111 },
    { TextEditor::focusedOutlineColourId, 0x00000000 }, { TextEditor::shadowColourId, 0x50000000 },
    { CaretComponent::caretColourId, 0xff111111 }, { Label::textColourId, 0xff111111 },
    { ScrollBar::thumbColourId, 0xaa222222 }, { PopupMenu::backgroundColourId, 0xff383838 },
    { PopupMenu::textColourId, 0xffffffff }, { PopupMenu::headerTextColourId, 0x66ffffff },
    { PopupMenu::highlightedBackgroundColourId, 0x99222222 }, { ComboBox::outlineColourId, 0x00000000 },
    { ComboBox::textColourId, 0xffffffff }, { ComboBox::backgroundColourId, 0xff000000 },
    { TextPropertyComponent::outlineColourId, 0x00000000 }, { ListBox::outlineColourId, 0x00000000 },
    { Slider::thumbColourId, 0xffffffff }, { Slider::textBoxHighlightColourId, 0x20000000 },
    { Slider::textBoxOutlineColourId, 0x00000000 }, { TooltipWindow::backgroundColourId, 0xffffffff },
    { DirectoryContentsDisplayComponent::highlightColourId, 0x20000000 },
};

// Returns an edited copy of rows: the removed ids are erased first, then the extra rows are added
// or overwritten. Because erasing comes first, an id that is both removed and added ends with the
// added value.
Rows with (Rows rows, std::initializer_list<std::pair<const int, uint32>> extra, std::initializer_list<int> removed = {})
{
    for (int id : removed)
        rows.erase (id);
    for (const auto& e : extra)
        rows[e.first] = e.second;
    return rows;
}

// OverlayButton's table keeps the toolbar's grey 0x99808080 outlines but makes the buttons and the
// slider thumb white.
const Rows overlayButtonRows {
    { TextButton::buttonColourId, 0xffffffff }, { TextButton::buttonOnColourId, 0xffffffff },
    { TextButton::textColourOnId, 0xffffffff }, { TextButton::textColourOffId, 0xffffffff },
    { TextEditor::highlightColourId, 0xff000000 }, { TextEditor::highlightedTextColourId, 0xffffffff },
    { TextEditor::focusedOutlineColourId, 0xffffffff }, { PopupMenu::backgroundColourId, 0xff383838 },
    { PopupMenu::textColourId, 0xffffffff }, { PopupMenu::headerTextColourId, 0x66ffffff },
    { PopupMenu::highlightedBackgroundColourId, 0x99222222 }, { ComboBox::outlineColourId, 0x99808080 },
    { ComboBox::textColourId, 0xffffffff }, { ComboBox::backgroundColourId, 0xff000000 },
    { TextPropertyComponent::outlineColourId, 0x99808080 }, { ListBox::outlineColourId, 0x99808080 },
    { Slider::thumbColourId, 0xffffffff }, { Slider::textBoxHighlightColourId, 0xff000000 },
    { Slider::textBoxOutlineColourId, 0x99808080 }, { TooltipWindow::backgroundColourId, 0xffffffff },
    { DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 }, { CodeEditorComponent::highlightColourId, 0xff000000 },
    { ColourSelector::labelTextColourId, 0xffffffff },
};

// Custom look's table. It is the only one here that sets label background, combo-box button and
// arrow, and the slider text-box text and background.
const Rows customRows {
    { TextButton::buttonColourId, 0xff3d454c }, { TextButton::buttonOnColourId, 0xff99ccff },
    { TextButton::textColourOnId, 0xe6ffffff }, { TextButton::textColourOffId, 0xe67a8999 },
    { ToggleButton::textColourId, 0xffffffff }, { TextEditor::backgroundColourId, 0xff141414 },
    { TextEditor::textColourId, 0xffffffff }, { TextEditor::highlightColourId, 0xff606060 },
    { TextEditor::highlightedTextColourId, 0xffffffff }, { TextEditor::focusedOutlineColourId, 0xffffcc99 },
    { CaretComponent::caretColourId, 0xffaaaaaa }, { Label::backgroundColourId, 0xff141414 },
    { Label::textColourId, 0xffffffff }, { Label::textWhenEditingColourId, 0xffffffff },
    { ScrollBar::thumbColourId, 0xff656565 }, { PopupMenu::backgroundColourId, 0xff36383a },
    { PopupMenu::textColourId, 0xfff0f0f0 }, { PopupMenu::headerTextColourId, 0xfff0f0f0 },
    { PopupMenu::highlightedTextColourId, 0xfff0f0f0 }, { PopupMenu::highlightedBackgroundColourId, 0xff404245 },
    { ComboBox::buttonColourId, 0xff3d454c }, { ComboBox::textColourId, 0xffffffff },
    { ComboBox::backgroundColourId, 0x45000000 }, { ComboBox::arrowColourId, 0x99ffffff },
    { Slider::thumbColourId, 0xffffffff }, { Slider::trackColourId, 0x80404040 },
    { Slider::rotarySliderFillColourId, 0xff4b8699 }, { Slider::rotarySliderOutlineColourId, 0x884b8699 },
    { Slider::textBoxTextColourId, 0xffffffff }, { Slider::textBoxBackgroundColourId, 0xff141414 },
    { Slider::textBoxHighlightColourId, 0xff606060 }, { TooltipWindow::backgroundColourId, 0xffffffff },
    { DirectoryContentsDisplayComponent::highlightColourId, 0xff606060 }, { CodeEditorComponent::highlightColourId, 0xff606060 },
    { ColourSelector::labelTextColourId, 0xffffffff },
};

template <typename T>
std::function<std::unique_ptr<LookAndFeel>()> maker()
{
    // The lambda captures nothing and makes a new T on every call, so one factory can serve
    // several instances.
    return [] { return std::make_unique<T>(); };
}

// LfTextEditor is the checkbox table plus two full-form rows. LfBubbleTextEditor is the checkbox
// table without the text-editor and label text rows, so those ids fall back to the reference
// value, or to overlayRows when they lie outside the short form. BigLabel has no rows and keeps
// V4's colours.
std::vector<TableCase> cases()
{
    return {
        { "Toolbar", maker<LookAndFeelToolbar>(), toolbarRows },
        { "ToolbarAB", maker<LookAndFeelToolbarAB>(), toolbarRows },
        { "ToolbarBA", maker<LookAndFeelToolbarBA>(), toolbarRows },
        { "ToolbarSymbol", maker<LookAndFeelToolbarSymbol>(), toolbarRows },
        { "ContextMenu", maker<LookAndFeelContextMenu>(), contextMenuRows },
        { "Custom", maker<LookAndFeelCustom>(), customRows },
        { "Overlay", maker<LookAndFeelOverlay>(), overlayRows },
        { "OverlayCheckbox", maker<LookAndFeelOverlayCheckbox>(), checkboxRows, &overlayRows },
        { "OverlaySymbol", maker<LookAndFeelOverlaySymbol>(), overlayRows },
        { "LfTextEditor", maker<LfTextEditor>(),
          with (checkboxRows, { { CodeEditorComponent::highlightColourId, 0x20000000 }, { ColourSelector::labelTextColourId, 0xffffffff } }) },
        { "LfBubbleTextEditor", maker<LfBubbleTextEditor>(), with (checkboxRows, {}, { TextEditor::textColourId, Label::textColourId }),
          &overlayRows },
        { "OverlayButton", maker<LookAndFeelOverlayButton>(), overlayButtonRows },
        { "BigLabel", maker<LookAndFeelBigLabel>(), {}, nullptr, true },
    };
}

// Ids outside the standard list keep what JUCE's V4 look gives them.
const int outsideIds[] = { DocumentWindow::textColourId, ComboBox::focusedOutlineColourId, TreeView::selectedItemBackgroundColourId,
                           SidePanel::backgroundColour, ToggleButton::tickColourId, ToggleButton::tickDisabledColourId,
                           TreeView::oddItemsColourId, ScrollBar::trackColourId };
} // namespace

// Picks each id's expected value in order: V4's colour when the case has no table, else the case's
// own row, else the base look's row for an id outside the short form, else the list's reference.
// For example, OverlayCheckbox has no CodeEditorComponent highlight row, and that id is outside
// the short form, so overlayRows' 0x20000000 is expected.
TEST (ColourTables, EveryIdOfTheListAndNothingElse)
{
    LookAndFeel_V4 v4;
    for (const auto& c : cases())
    {
        const auto lf = c.make();
        for (const auto& row : standardColourList)
        {
            auto expected = row.argb;
            if (c.noTable)
                expected = v4.findColour (row.id).getARGB();
            else if (const auto it = c.changed.find (row.id); it != c.changed.end())
                expected = it->second;
            else if (c.outsideShortForm != nullptr && ! row.inShortForm && c.outsideShortForm->count (row.id) > 0)
                expected = c.outsideShortForm->at (row.id);
            EXPECT_EQ (lf->findColour (row.id).getARGB(), expected) << c.name << " id 0x" << std::hex << row.id;
        }
        // An overridden id missing from standardColourList would never be compared in the loop
        // above, so each one must be found in the list.
        for (const auto& [id, argb] : c.changed)
            EXPECT_TRUE (std::any_of (standardColourList.begin(), standardColourList.end(), [id = id] (auto& r) { return r.id == id; }))
                << c.name << " 0x" << std::hex << id;

        // None of the tables may change ids beyond the list; they must still answer with the V4
        // look's colour.
        for (int id : outsideIds)
            EXPECT_EQ (lf->findColour (id), v4.findColour (id)) << c.name << " 0x" << std::hex << id;
    }
}

// Setting Label text on instance a must not reach instance b from the same factory. b must also
// still match a freshly made instance, which shows the tables are per instance.
TEST (ColourTables, InstancesAreIndependent)
{
    for (const auto& c : cases())
    {
        const auto a = c.make(), b = c.make();
        a->setColour (Label::textColourId, Colour (0xff123456));
        EXPECT_NE (b->findColour (Label::textColourId).getARGB(), 0xff123456u) << c.name;
        const auto fresh = c.make();
        EXPECT_EQ (fresh->findColour (Label::textColourId), b->findColour (Label::textColourId)) << c.name;
    }
}
