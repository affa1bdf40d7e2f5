/*
 * Checks the three name dialogs and the delete question against one processor's preset controller
 * and instance registry. Each test types into a dialog's name field and lets the field's
 * asynchronous notification arrive. It then reads whether the accept button is enabled. Return and
 * the button are also driven directly, and a Recorder collects the action and change messages they
 * send, so a refused name must leave that list empty. The fixture registers a second instance so
 * that a taken instance name exists, and it picks a saved preset name that differs from the
 * current one.
 */
#include <gtest/gtest.h>

#include "overlays/PresetDialogs.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "tests/overlays/OverlayTestSupport.h"

using overlaytest::Recorder;

namespace
{
// The field tells its listeners asynchronously, as typing does.
void type (juce::TextEditor& field, const juce::String& text)
{
    field.setText (text, true);
    // Twenty milliseconds of message handling lets the change notification queued by setText reach
    // the dialog before the button is inspected; without it the button would still show the
    // previous text's state.
    testsupport::pumpMessages (20);
}

void pressReturn (NameDialogBase& dialog)
{
    // Calls the dialog's Return handler directly, as a key press in the name field would, without
    // going through the button.
    dialog.textEditorReturnKeyPressed (dialog.nameEditor);
}
} // namespace

class NameDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The second processor holds "Kick Bus", so the rename dialog has a name taken by another
        // instance to refuse.
        other.registerInstanceName ("Kick Bus", false);
        self.registerInstanceName ("Bass Track", false);
        ASSERT_EQ (self.getInstanceName(), "Bass Track");
        // Preset 1 serves as a name already saved; the checks below need it to differ from the
        // current preset, which the overwrite dialog is allowed to keep.
        existing = self.getController().getPresetName (1);
        ASSERT_TRUE (existing.isNotEmpty());
        current = self.getController().getCurrentPresetName();
        ASSERT_NE (existing, current);
    }

    ZefBrightfellAudioProcessor self, other;
    juce::String existing, current;
};

TEST_F (NameDialogsTest, CreatePresetAcceptState)
{
    AddUserPresetOverlay dialog ("CREATE USER PRESET", &self.getController());
    EXPECT_FALSE (dialog.acceptButton.isEnabled()) << "opens empty and disabled";
    EXPECT_EQ (dialog.nameEditor.getName(), "presetNameEditor");

    struct Row { juce::String text; bool enabled; };
    // Taken preset names are refused after trimming and regardless of case: the upper-case copy
    // and the padded copy of the saved name both stay disabled, while a padded new name is
    // accepted.
    const Row rows[] = {
        { "", false },
        { "   ", false },
        { existing, false },
        { existing.toUpperCase(), false },
        { "  " + existing + " ", false },
        { "Brand New", true },
        { " Brand New ", true },
    };
    for (const auto& row : rows)
    {
        type (dialog.nameEditor, row.text);
        EXPECT_EQ (dialog.acceptButton.isEnabled(), row.enabled) << "'" << row.text << "'";
    }
}

// Return accepts only what the button would: a taken name is not let through.
TEST_F (NameDialogsTest, ReturnOnADisabledButtonDoesNothing)
{
    Recorder recorder;
    AddUserPresetOverlay dialog ("CREATE USER PRESET", &self.getController());
    recorder.listenTo (dialog);

    for (const auto& text : { existing, existing.toLowerCase(), juce::String ("   ") })
    {
        type (dialog.nameEditor, text);
        pressReturn (dialog);
    }
    // settle returns everything received so far, so this empty list shows that none of the three
    // Return presses sent anything, and the later check sees only the accepted name.
    EXPECT_TRUE (recorder.settle().isEmpty());
    EXPECT_TRUE (dialog.presetName.isEmpty());

    type (dialog.nameEditor, "  Fresh ");
    pressReturn (dialog);
    // One accepted name sends the action first and the change second, and the stored preset name
    // is trimmed.
    EXPECT_EQ (recorder.settle(), juce::StringArray ({ "action:addUserPresetOverlay_add", "change" }));
    EXPECT_EQ (dialog.presetName, "Fresh");
}

TEST_F (NameDialogsTest, OverwritePresetAcceptState)
{
    OverwriteUserPresetOverlay dialog ("OVERWRITE USER PRESET", &self.getController());
    dialog.setPresetName (current);
    EXPECT_EQ (dialog.nameEditor.getText(), current);
    EXPECT_TRUE (dialog.acceptButton.isEnabled());
    EXPECT_EQ (dialog.acceptButton.getButtonText(), "Overwrite preset");

    type (dialog.nameEditor, existing);
    EXPECT_FALSE (dialog.acceptButton.isEnabled());
    // Flips the case of the current name, choosing lower case when the name is already all upper
    // case, so the typed text always differs from the current name.
    type (dialog.nameEditor, current.toUpperCase() == current ? current.toLowerCase() : current.toUpperCase());
    EXPECT_FALSE (dialog.acceptButton.isEnabled()) << "the current name in other case";
    type (dialog.nameEditor, current);
    EXPECT_TRUE (dialog.acceptButton.isEnabled());

    Recorder recorder;
    recorder.listenTo (dialog);
    dialog.acceptButton.triggerClick();
    EXPECT_EQ (recorder.settle(), juce::StringArray ({ "action:overwriteUserPresetOverlay_add", "change" }));
    EXPECT_EQ (dialog.presetName, current);
}

// The rename registers the trimmed name, so the trimmed name is what must be free.
TEST_F (NameDialogsTest, RenameAcceptState)
{
    EditInstanceNameOverlay dialog ("RENAME INSTANCE", &self);
    EXPECT_EQ (dialog.nameEditor.getText(), "Bass Track");
    // The dialog opens holding the instance's own name, which is refused like any other registered
    // name.
    EXPECT_FALSE (dialog.acceptButton.isEnabled()) << "its own name counts as taken";
    EXPECT_EQ (dialog.acceptButton.getButtonText(), "Rename Instance");

    struct Row { juce::String text; bool enabled; };
    // Unlike preset names, instance names compare with case: "kick bus" is accepted although "Kick
    // Bus" is taken. Trimming still applies, so padded copies of both taken names are refused.
    const Row rows[] = {
        { "", false },
        { "    ", false },
        { "Kick Bus", false },
        { "Kick Bus ", false },
        { " Kick Bus", false },
        { "kick bus", true },
        { "Bass Track ", false },
        { "Lead Vox ", true },
    };
    for (const auto& row : rows)
    {
        type (dialog.nameEditor, row.text);
        EXPECT_EQ (dialog.acceptButton.isEnabled(), row.enabled) << "'" << row.text << "'";
    }

    // Neither the button nor Return gets blanks or a taken name through.
    Recorder recorder;
    recorder.listenTo (dialog);
    for (const auto& text : { juce::String ("   "), juce::String ("Kick Bus ") })
    {
        type (dialog.nameEditor, text);
        pressReturn (dialog);
        // Both paths are tried for each refused text; neither may send a message or rename the
        // instance.
        dialog.acceptButton.triggerClick();
    }
    EXPECT_TRUE (recorder.settle().isEmpty());
    EXPECT_EQ (self.getInstanceName(), "Bass Track");

    type (dialog.nameEditor, " Lead Vox ");
    pressReturn (dialog);
    EXPECT_EQ (recorder.settle(), juce::StringArray ({ "action:editInstanceNamerOverlay_rename", "change" }));
    EXPECT_EQ (self.getInstanceName(), "Lead Vox");
}

TEST_F (NameDialogsTest, NameFieldTakesOnlyAllowedCharacters)
{
    AddUserPresetOverlay dialog ("CREATE USER PRESET", &self.getController());
    // The filter drops the double quote, single quote, angle brackets and ampersand, and it keeps
    // letters, digits, parentheses, minus, plus and comma.
    dialog.nameEditor.insertTextAtCaret ("a\"b<c>&d'e(1)-+,");
    EXPECT_EQ (dialog.nameEditor.getText(), "abcde(1)-+,");
    dialog.nameEditor.setText ({}, false);
    // Forty characters inserted at once are cut to the field's limit of 32.
    dialog.nameEditor.insertTextAtCaret (juce::String::repeatedString ("x", 40));
    EXPECT_EQ (dialog.nameEditor.getText().length(), 32);
}

TEST_F (NameDialogsTest, DeleteDialogQuotesTheName)
{
    DeleteUserPresetOverlay dialog ("DELETE USER PRESET");
    // setPreset keeps the index for the caller and puts the name in quotes in the question.
    dialog.setPreset (12, "My Preset");
    EXPECT_EQ (dialog.presetIndex, 12);
    EXPECT_EQ (dialog.getMessage(), "You are about to delete \"My Preset\", are you sure?");
}
