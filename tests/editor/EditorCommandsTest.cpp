// The editor base's context menu, Copy and Paste State and its keys.
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "processor/ProductParameters.h"

using namespace ProductParams;

namespace
{
struct Row
{
    int id;
    juce::String text;
    bool ticked;
};

std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        rows.push_back ({ it.getItem().itemID, it.getItem().isSeparator ? "---" : it.getItem().text, it.getItem().isTicked });
    return rows;
}

TEST (EditorCommands, ContextMenuItemsFollowScaleAndInstance)
{
    ZefBrightfellAudioProcessor processor;
    editortest::TestEditor editor (processor);
    editor.setUiScale (1.25f);

    auto rows = rowsOf (editor.buildContextMenu ({}));
    const std::vector<std::pair<int, juce::String>> expected = {
        { 0, "User Interface Scale" }, { 20, "100%" }, { 21, "125%" }, { 22, "150%" }, { 0, "---" },
        { 99, "Instance: " + processor.getInstanceName() }, { 0, "---" },
        { 5, "Copy State (Ctrl+C)" }, { 6, "Paste State (Ctrl+V)" }, { 7, "Share State..." },
    };
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].id, expected[i].first) << i;
        EXPECT_EQ (rows[i].text, expected[i].second) << i;
        EXPECT_EQ (rows[i].ticked, rows[i].id == 21) << i;
    }

    // Only the exact scales tick.
    editor.scale = 1.1f;
    for (const auto& r : rowsOf (editor.buildContextMenu ({})))
        EXPECT_FALSE (r.ticked) << r.text;

    // Without the scale items the menu starts with the instance; the caller's items come first.
    editor.showScaleItems = false;
    juce::PopupMenu own;
    own.addItem (70000, "Own");
    rows = rowsOf (editor.buildContextMenu (own));
    ASSERT_GE (rows.size(), 2u);
    EXPECT_EQ (rows[0].id, 70000);
    EXPECT_EQ (rows[1].id, 99);

    editor.handleMenuResult (22, &editor);
    EXPECT_EQ (editor.scale, 1.5f);
    editor.handleMenuResult (20, &editor);
    EXPECT_EQ (editor.scale, 1.0f);
}

TEST (EditorCommands, CopyAndPasteThroughTheClipboardAndTheKeys)
{
    ZefBrightfellAudioProcessor source, target;
    editortest::TestEditor sourceEditor (source), targetEditor (target);
    juce::String clipboard;
    for (auto* e : { &sourceEditor, &targetEditor })
    {
        e->clipboard.write = [&clipboard] (const juce::String& t) { clipboard = t; };
        e->clipboard.read = [&clipboard] { return clipboard; };
    }

    auto& f = source.getParam (freq);
    source.getController().setParameter (freq, (float) f.valueToNormalised (15.8149));

    sourceEditor.handleMenuResult (5, &sourceEditor);
    EXPECT_TRUE (clipboard.startsWith ("<ZEFMurkhollow "));
    targetEditor.handleMenuResult (6, &targetEditor);
    EXPECT_EQ (target.getParam (freq).getValue(), f.getValue());

    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    clipboard.clear();
    EXPECT_TRUE (sourceEditor.keyPressed (juce::KeyPress ('C', ctrl | shift, 0), &sourceEditor));
    EXPECT_FALSE (clipboard.isEmpty());
    clipboard.clear();
    EXPECT_FALSE (sourceEditor.keyPressed (juce::KeyPress ('c', 0, 'c'), &sourceEditor));
    EXPECT_TRUE (clipboard.isEmpty());
    // Escape belongs to full screen, which the base does not have.
    EXPECT_FALSE (sourceEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &sourceEditor));

    // Text that is not our state leaves the target alone.
    const double before = target.getParam (freq).getValue();
    clipboard = "<Other freq=\"20\"/>";
    EXPECT_TRUE (targetEditor.keyPressed (juce::KeyPress ('v', ctrl, 0), &targetEditor));
    EXPECT_EQ (target.getParam (freq).getValue(), before);
}
} // namespace
