/*
 * Checks the shared colour list that every colour table is built from, the tables built from it,
 * the palette literals and the base look's defaults. The list is walked for its distinct ids and
 * the rows flagged for the short form. makeColourTable is checked for its size in both forms, and
 * for how a change to one row keeps that row's place while the short form still drops rows outside
 * it. Sample ids are looked up to pin their reference ARGB values.
 */
#include <gtest/gtest.h>

#include <set>

#include "lookandfeel/Palette.h"
#include "lookandfeel/ScalableLookAndFeel.h"

// The list is the contract every colour table is written against: its size, its short form, no
// id twice, and a sample of its reference values.
TEST (StandardColourList, NinetyEightIdsSeventyNineInTheShortFormNoneTwice)
{
    // A set counts each id once, so a repeated id would leave fewer than 98 entries.
    std::set<int> ids;
    int shortForm = 0;
    for (const auto& row : standardColourList)
    {
        ids.insert (row.id);
        shortForm += row.inShortForm ? 1 : 0;
    }
    EXPECT_EQ (ids.size(), 98u);
    EXPECT_EQ (shortForm, 79);

    // With no changes, the full table (true) has one row per id and the short form (false) has one
    // row per flagged row.
    EXPECT_EQ (makeColourTable (true, {}).size(), 98u);
    EXPECT_EQ (makeColourTable (false, {}).size(), 79u);
}

TEST (StandardColourList, ReferenceValues)
{
    const std::pair<int, juce::uint32> samples[] = {
        { juce::TextButton::buttonColourId, 0xffbbbbff },
        { juce::TextEditor::shadowColourId, 0x38000000 },
        { juce::Label::textWhenEditingColourId, 0xff000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x991111aa },
        { juce::ComboBox::outlineColourId, 0xb2808080 },
        { juce::Slider::trackColourId, 0x7fffffff },
        { juce::AlertWindow::backgroundColourId, 0xffededed },
        { juce::TooltipWindow::backgroundColourId, 0xffeeeebb },
        { juce::Toolbar::backgroundColourId, 0xfff6f8f9 },
        { juce::BubbleComponent::backgroundColourId, 0xeeeeeebb },
        { 0x1005004 /* MidiKeyboardComponent::keyDownOverlayColourId */, 0xffb6b600 },
        { 0x1004000 /* keyboard up/down button background */, 0xffd3d3d3 },
        { juce::FileChooserDialogBox::titleTextColourId, 0xff000000 },
    };
    for (const auto& [id, argb] : samples)
    {
        // A structured binding cannot be named in a lambda capture before C++20, so id is copied
        // into the lambda by an init-capture.
        const auto it = std::find_if (standardColourList.begin(), standardColourList.end(),
                                      [id = id] (const StandardColour& r) { return r.id == id; });
        ASSERT_NE (it, standardColourList.end()) << std::hex << id;
        EXPECT_EQ (it->argb, argb) << std::hex << id;
    }
}

TEST (StandardColourList, ChangedRowsKeepTheirPlaceAndShortFormDropsOthers)
{
    // The second change names an id outside the short form. The table stays at 79 rows and that id
    // never appears, so changes only replace rows and never add them.
    const auto table = makeColourTable (false, { { juce::Label::textColourId, 0xff123456 },
                                                 { 0x1005000 /* keyboard white note: not in the short form */, 0xff00ff00 } });
    ASSERT_EQ (table.size(), 79u);
    // The changed row sits at the same index it has in the short form, with only its value
    // replaced.
    EXPECT_EQ (table[14].first, juce::Label::textColourId);
    EXPECT_EQ (table[14].second, 0xff123456u);
    for (const auto& row : table)
        EXPECT_NE (row.first, 0x1005000);
}

TEST (Palette, Literals)
{
    EXPECT_EQ (Palette::accent.getARGB(), 0xff99ccffu);
    EXPECT_EQ (Palette::dynamicAccent.getARGB(), 0xffff7c8eu);
    EXPECT_EQ (Palette::notice.getARGB(), 0xffadff2fu);
    EXPECT_EQ (Palette::fieldBackground.getARGB(), 0xff141414u);
    EXPECT_EQ (Palette::text.getARGB(), 0xffffffffu);
}

TEST (ScalableLookAndFeel, StartsAtScaleOneAndKeepsV4ColoursOutsideTheList)
{
    juce::ScalableLookAndFeel lf;
    juce::LookAndFeel_V4 v4;
    EXPECT_EQ (lf.scale, 1.0f);
    // ResizableWindow::backgroundColourId is expected to come back as LookAndFeel_V4's own value.
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), v4.findColour (juce::ResizableWindow::backgroundColourId));
}
