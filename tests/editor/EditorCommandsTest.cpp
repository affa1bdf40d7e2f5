// The editor base's context menu, Copy, Paste and Share State, its keys and the confirmations
// that its dialogs report.
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/StateText.h"
#include "overlays/OverlayActions.h"
#include "overlays/PresetDialogs.h"
#include "overlays/SettingsOverlay.h"
#include "overlays/ShareDialog.h"
#include "processor/ProductParameters.h"
#include "processor/StateXml.h"
#include "tests/overlays/OverlayTestSupport.h"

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

//==============================================================================================
// Dialog confirmations


namespace
{
struct EditorWithDialogs
{
    EditorWithDialogs()
    {
        editor.alert = [this] (const juce::String& title, const juce::String&) { alerts.add (title); };
        editor.openUrl = [this] (const juce::URL& url, std::function<void()> failed)
        {
            opened.add (url.toString (true));
            if (! browserStarts)
                failed();
        };
    }

    ZefBrightfellAudioProcessor processor;
    editortest::TestEditor editor { processor };
    juce::StringArray alerts, opened;
    bool browserStarts = true;
};

TEST (EditorCommands, PresetDialogsActOnlyOnThePresetTheyWereOpenedFor)
{
    EditorWithDialogs t;
    auto& controller = t.processor.getController();
    auto& mix = t.processor.getParam (ProductParams::mix);
    const int slot = controller.findFreeUserPresetSlot();
    ASSERT_GE (slot, 0);
    ASSERT_TRUE (controller.saveAsUserPreset (slot, "Mine"));
    controller.selectPreset (slot);
    // The slot is taken while the preset is stored, and the first free one again once deleted.
    const auto stored = [&] { return controller.findFreeUserPresetSlot() != slot; };

    t.editor.handleMenuResult (4, &t.editor); // Delete, opened on the slot
    ASSERT_NE (dynamic_cast<DeleteUserPresetOverlay*> (t.editor.windowOverlay), nullptr);
    controller.selectPreset (0); // stepped away while the dialog is open
    t.editor.actionListenerCallback (overlayactions::deleteUserPreset);
    EXPECT_TRUE (stored());

    t.editor.handleMenuResult (3, &t.editor); // Overwrite, opened on preset 0
    ASSERT_NE (dynamic_cast<OverwriteUserPresetOverlay*> (t.editor.windowOverlay), nullptr);
    controller.selectPreset (slot);
    controller.setParameter (ProductParams::mix, (float) mix.valueToNormalised (12.0));
    t.editor.actionListenerCallback (overlayactions::overwriteUserPreset);
    controller.selectPreset (0);
    controller.selectPreset (slot);
    EXPECT_NE (mix.getValue(), 12.0);
    EXPECT_EQ (controller.getCurrentPresetName(), "Mine");

    // Confirmed on the preset it was opened for, each acts.
    t.editor.handleMenuResult (3, &t.editor);
    controller.setParameter (ProductParams::mix, (float) mix.valueToNormalised (12.0));
    t.editor.actionListenerCallback (overlayactions::overwriteUserPreset);
    controller.selectPreset (0);
    controller.selectPreset (slot);
    EXPECT_NEAR (mix.getValue(), 12.0, 1e-6);

    t.editor.handleMenuResult (4, &t.editor);
    t.editor.actionListenerCallback (overlayactions::deleteUserPreset);
    EXPECT_FALSE (stored());
    EXPECT_TRUE (t.alerts.isEmpty());
}

TEST (EditorCommands, SavesThatCannotBeWrittenAreReported)
{
    EditorWithDialogs t;
    auto& controller = t.processor.getController();

    // The settings folder replaced by a file: nobody, root included, can write into it.
    const auto folder = controller.getConfigStore().getFile().getParentDirectory();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    t.editor.actionListenerCallback (overlayactions::overwriteDefaultPreset);
    EXPECT_EQ (t.alerts.size(), 1);

    t.editor.handleMenuResult (2, &t.editor); // Create
    if (auto* add = dynamic_cast<AddUserPresetOverlay*> (t.editor.windowOverlay))
    {
        add->presetName = "Mine";
        t.editor.actionListenerCallback (overlayactions::addUserPreset);
        EXPECT_EQ (t.alerts.size(), 2);
    }

    controller.selectPreset (0);
    t.editor.handleMenuResult (3, &t.editor); // Overwrite on the current preset
    t.editor.actionListenerCallback (overlayactions::overwriteUserPreset);
    EXPECT_GE (t.alerts.size(), 2);
    EXPECT_EQ (t.alerts[0], "PRESET NOT SAVED");

    ASSERT_TRUE (folder.deleteFile());
}

TEST (EditorCommands, ShareSettingsAndBannerMessages)
{
    EditorWithDialogs t;
    auto& f = t.processor.getParam (ProductParams::freq);
    t.processor.getController().setParameter (ProductParams::freq, (float) f.valueToNormalised (15.8149));

    t.editor.handleMenuResult (7, &t.editor);
    auto* share = dynamic_cast<SharePresetOverlay*> (t.editor.windowOverlay);
    ASSERT_NE (share, nullptr);
    EXPECT_EQ (share->stateText, statetext::fromProcessor (t.processor));
    EXPECT_EQ (share->codeEditor.getText(), share->makeShareCode());
    EXPECT_TRUE (share->nameEditor.getText().isEmpty());

    // A settings message without the settings window open does nothing.
    const float scaleBefore = t.editor.scale;
    t.editor.actionListenerCallback (overlayactions::changeScale);
    EXPECT_EQ (t.editor.scale, scaleBefore);

    t.editor.actionListenerCallback (overlayactions::downloadUpdate);
    ASSERT_EQ (t.opened.size(), 1);
    EXPECT_EQ (t.opened[0], SettingsOverlay::productPageUrl);
    t.editor.actionListenerCallback (overlayactions::renameInstance);
    t.editor.actionListenerCallback ("something else");
    EXPECT_EQ (t.opened.size(), 1);
    EXPECT_TRUE (t.alerts.isEmpty());

    // A page that cannot be opened is not a silent click.
    t.browserStarts = false;
    t.editor.actionListenerCallback (overlayactions::downloadUpdate);
    EXPECT_EQ (t.opened.size(), 2);
    EXPECT_EQ (t.alerts, juce::StringArray ("CAN'T OPEN LINK"));
}

// The banner's Download through the real link launcher: a launcher that starts but ends with an
// error (or cannot be started) is a page that did not open, and says so; one that ends well says
// nothing.
TEST (EditorCommandsThreaded, DownloadSaysSoWhenTheLauncherFails)
{
    const juce::String failure = juce::String ("CAN'T OPEN LINK: No web browser could be started for:\n") + SettingsOverlay::productPageUrl;
    const std::pair<int, juce::StringArray> cases[] = { { 0, {} }, { 4, { failure } }, { -1, { failure } } };
    for (const auto& [status, expected] : cases)
    {
        SCOPED_TRACE ("launcher ends with " + juce::String (status));
        overlaytest::ScriptedLauncher links;
        links.status = status;
        EditorWithDialogs t;
        t.editor.openUrl = links.opener();
        t.editor.alert = [&t] (const juce::String& title, const juce::String& text) { t.alerts.add (title + ": " + text); };

        t.editor.actionListenerCallback (overlayactions::downloadUpdate);
        ASSERT_TRUE (links.settle());
        EXPECT_EQ (links.opened, juce::StringArray (SettingsOverlay::productPageUrl));
        EXPECT_EQ (t.alerts, expected);
    }
}
} // namespace

//==============================================================================================
// Pasting a share code that names a preset

namespace
{
// An editor whose alerts and clipboard the test reads; removes the user presets it made.
struct PasteFixture
{
    PasteFixture()
    {
        editor.alert = [this] (const juce::String& title, const juce::String& text) { alerts.add (title + ": " + text); };
        editor.clipboard.read = [this] { return clipboard; };
        editor.clipboard.write = [this] (const juce::String& t) { clipboard = t; };
    }

    ~PasteFixture()
    {
        auto& c = processor.getController();
        auto& manager = c.getManager();
        for (int i = manager.factoryPresetCount; i < manager.getBankSize(); ++i)
        {
            if (! manager.bank[(size_t) i].stored)
                continue;
            c.selectPreset (i);
            c.deleteCurrentUserPreset();
        }
    }

    // The state of a second instance with freq at the given value, as its share dialog codes it.
    juce::String shareCodeFrom (double frequency, const juce::String& name)
    {
        ZefBrightfellAudioProcessor source;
        auto& f = source.getParam (ProductParams::freq);
        source.getController().setParameter (ProductParams::freq, (float) f.valueToNormalised (frequency));
        SharePresetOverlay share ("SHARE PRESET");
        share.setStateText (statetext::fromProcessor (source));
        share.nameEditor.setText (name, true);
        return share.makeShareCode();
    }

    int storedUserPresets()
    {
        auto& manager = processor.getController().getManager();
        int n = 0;
        for (int i = manager.factoryPresetCount; i < manager.getBankSize(); ++i)
            n += manager.bank[(size_t) i].stored ? 1 : 0;
        return n;
    }

    ZefBrightfellAudioProcessor processor;
    editortest::TestEditor editor { processor };
    juce::StringArray alerts;
    juce::String clipboard;
};
} // namespace

TEST (EditorPasteThreaded, ShareCodeWithAUsableNameCreatesThePreset)
{
    PasteFixture t;
    auto& controller = t.processor.getController();
    const int slot = controller.findFreeUserPresetSlot();
    ASSERT_GE (slot, 0);

    // Pasted by key: the state arrives and the preset holds it under the trimmed name.
    t.clipboard = t.shareCodeFrom (21.5, "  Deep Cut (2)  ");
    ASSERT_TRUE (t.clipboard.contains ("_preset_name=\"  Deep Cut (2)  \""));
    ASSERT_TRUE (t.editor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0), &t.editor));

    EXPECT_TRUE (t.alerts.isEmpty()) << t.alerts.joinIntoString ("\n");
    EXPECT_NEAR (t.processor.getParam (ProductParams::freq).getValue(), 21.5, 1e-4);
    EXPECT_EQ (t.storedUserPresets(), 1);
    EXPECT_EQ (controller.getManager().currentIndex, slot);
    EXPECT_EQ (controller.getCurrentPresetName(), "Deep Cut (2)");

    // Selecting it again recalls the pasted value.
    controller.selectPreset (0);
    controller.selectPreset (slot);
    EXPECT_NEAR (t.processor.getParam (ProductParams::freq).getValue(), 21.5, 1e-4);

    // The same menu road pastes, and a code without a name creates nothing.
    t.clipboard = t.shareCodeFrom (30.0, {});
    t.editor.handleMenuResult (6, &t.editor);
    EXPECT_NEAR (t.processor.getParam (ProductParams::freq).getValue(), 30.0, 1e-4);
    EXPECT_EQ (t.storedUserPresets(), 1);
    EXPECT_TRUE (t.alerts.isEmpty());
}

TEST (EditorPasteThreaded, NamesTheDialogWouldRefuseCreateNothingAndSaySo)
{
    PasteFixture t;
    auto& controller = t.processor.getController();
    const auto factoryName = controller.getPresetName (1);
    ASSERT_TRUE (factoryName.isNotEmpty());

    struct Case
    {
        juce::String name, why;
    };
    const Case cases[] = {
        { factoryName.toUpperCase(), "exists already" },
        { "   ", "cannot be used" },
        { juce::String::repeatedString ("x", presetnames::maxLength + 1), "cannot be used" },
        { "Quote\"d", "cannot be used" },
        { "Amp&<tag>", "cannot be used" },
        { "Tab\tbed", "cannot be used" },
    };
    double frequency = 10.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        t.alerts.clear();
        frequency += 1.0;
        // Names the dialog's field cannot produce still arrive, escaped, in a hand-made code.
        juce::XmlElement state (*StateXml::fromText (t.shareCodeFrom (frequency, {})));
        state.setAttribute ("_preset_name", c.name);
        t.editor.pasteStateText (StateXml::toText (state));

        EXPECT_NEAR (t.processor.getParam (ProductParams::freq).getValue(), frequency, 1e-4) << "the state still applies";
        EXPECT_EQ (t.storedUserPresets(), 0);
        ASSERT_EQ (t.alerts.size(), 1);
        EXPECT_TRUE (t.alerts[0].startsWith ("PRESET NOT CREATED: ")) << t.alerts[0];
        EXPECT_TRUE (t.alerts[0].contains (c.why)) << t.alerts[0];
        EXPECT_FALSE (t.alerts[0].containsAnyOf ("\t\r\n")) << "the name is quoted on one line";
    }

    // The second paste of one code: the first made the preset, the second finds the name taken.
    t.alerts.clear();
    const auto code = t.shareCodeFrom (40.0, "Twice");
    t.editor.pasteStateText (code);
    t.editor.pasteStateText (code);
    EXPECT_EQ (t.storedUserPresets(), 1);
    ASSERT_EQ (t.alerts.size(), 1);
    EXPECT_TRUE (t.alerts[0].contains ("exists already"));

    // Text that is not our state does nothing at all, named or not.
    t.alerts.clear();
    t.editor.pasteStateText ("<Other _preset_name=\"Elsewhere\" freq=\"20\"/>");
    EXPECT_TRUE (t.alerts.isEmpty());
    EXPECT_FALSE (controller.hasPresetNamed ("Elsewhere"));
}

// A state of ours with a value a parameter refuses changes nothing and says which attribute it
// was; a number out of range is no refusal: it is clamped, as on restore.
TEST (EditorPasteThreaded, ARefusedValueChangesNothingAndNamesTheAttribute)
{
    PasteFixture t;
    const auto values = [&t]
    {
        std::vector<double> v;
        for (int i = 0; i < t.processor.getParamCount(); ++i)
            v.push_back (t.processor.getParam (i).getValue());
        return v;
    };

    struct Case
    {
        const char* text;
        juce::String attribute;
        int readable; // the parameter of the other, readable value
        double readableValue;
    };
    const Case refused[] = {
        { "<ZEFMurkhollow mix=\"70\" freq=\"nan\"/>", "freq", ProductParams::mix, 70.0 },
        { "<ZEFMurkhollow freq=\"30\" mix=\"abc\"/>", "mix", ProductParams::freq, 30.0 },
        { "<ZEFMurkhollow freq=\"30\" phase=\"Lin. Phase\"/>", "phase", ProductParams::freq, 30.0 },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.text);
        t.alerts.clear();
        const auto before = values();
        t.clipboard = c.text;
        t.editor.handleMenuResult (6, &t.editor);

        EXPECT_EQ (values(), before);
        ASSERT_EQ (t.alerts.size(), 1);
        EXPECT_TRUE (t.alerts[0].startsWith ("STATE NOT PASTED: ")) << t.alerts[0];
        EXPECT_TRUE (t.alerts[0].contains ("\"" + c.attribute + "\"")) << t.alerts[0];
        EXPECT_FALSE (t.alerts[0].containsAnyOf ("\r\n")) << "one line";

        // The host's restore of the same state stays as it was: it takes what it can read.
        juce::MemoryBlock block;
        StateXml::toBinary (*StateXml::fromText (c.text), block);
        t.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (t.processor.getParam (c.readable).getValue(), c.readableValue);
        EXPECT_EQ (t.alerts.size(), 1);
    }

    t.alerts.clear();
    t.editor.pasteStateText ("<ZEFMurkhollow freq=\"1e9\" mix=\"-20\"/>");
    EXPECT_TRUE (t.alerts.isEmpty()) << t.alerts.joinIntoString ("\n");
    EXPECT_EQ (t.processor.getParam (ProductParams::freq).getValue(), 50.0);
    EXPECT_EQ (t.processor.getParam (ProductParams::mix).getValue(), 0.0);
}

TEST (EditorPasteThreaded, NoFreeSlotShowsTheSlotsDialog)
{
    PasteFixture t;
    auto& controller = t.processor.getController();
    for (int n = 0; controller.findFreeUserPresetSlot() != -1; ++n)
        ASSERT_TRUE (controller.saveAsUserPreset (controller.findFreeUserPresetSlot(), "Filler " + juce::String (n)));
    const int stored = t.storedUserPresets();

    t.editor.pasteStateText (t.shareCodeFrom (33.0, "No Room"));
    EXPECT_NEAR (t.processor.getParam (ProductParams::freq).getValue(), 33.0, 1e-4);
    EXPECT_EQ (t.storedUserPresets(), stored);
    EXPECT_FALSE (controller.hasPresetNamed ("No Room"));
    auto* overlay = dynamic_cast<CannotCreatePresetOverlay*> (t.editor.windowOverlay);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->title, "ALL USER PRESET SLOTS IN USE");
    EXPECT_TRUE (t.alerts.isEmpty());
}
