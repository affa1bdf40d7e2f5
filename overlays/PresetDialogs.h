#pragma once

#include "overlays/AbstractOverlay.h"
#include "widgets/BetterTextEditor.h"

class ParamStateController;
class VeskoRiltLabsAudioProcessor;

// The small dialogs of the preset menu. Except the rename, which it carries out itself, each
// only collects the user's answer and reports it with its action message, then a change message.

// The characters a preset or instance name may hold (no quote, ampersand or angle bracket, so a
// name never needs escaping in XML), and the longest name.
namespace presetnames
{
constexpr const char* allowedCharacters =
    "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ()-+,";
constexpr int maxLength = 32;

// Whether a name may become a new user preset's name, by the create dialog or by a pasted share
// code alike. The name is taken as it is: callers trim it first.
enum class Verdict
{
    ok,
    invalid, // empty, too long, or a character outside the allowed set
    taken    // some preset of the bank (factory or user, any case) has it already
};
Verdict checkNewName (const ParamStateController& controller, const juce::String& name);
} // namespace presetnames

// Common frame of the seven dialogs: message, optional field label, and sizes.
class PresetDialogBase : public WindowOverlay
{
public:
    PresetDialogBase (const juce::String& title, float widthAtScale1, float heightAtScale1);
    ~PresetDialogBase() override;

    void paint (juce::Graphics& g) override;
    void setScale (float newScale) override;

    virtual juce::String getMessage() const = 0;
    virtual juce::String getFieldLabel() const { return {}; }

protected:
    // Field, accept and cancel bounds for the name dialogs and the overwrite-default dialog.
    void layOutNameRow (juce::Component* field, juce::Component& accept, juce::Component& cancel);
    // Accept and cancel bounds for the revert and delete dialogs.
    void layOutConfirmRow (juce::Component& accept, juce::Component& cancel);
    void setUpChild (juce::Component& child);

    float sizeWidth, sizeHeight;
};

// Shared by the three name dialogs: a name field whose changes recompute the accept state, and
// Return that accepts only what the accept button would.
class NameDialogBase : public PresetDialogBase, public juce::TextEditor::Listener
{
public:
    NameDialogBase (const juce::String& title, const juce::String& fieldName, const juce::String& acceptText);
    ~NameDialogBase() override;

    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    // The field's text without leading and trailing white space.
    juce::String getTrimmedName() const { return nameEditor.getText().trim(); }

    virtual bool isAcceptable() const = 0;
    virtual void accept() = 0;

    BetterTextEditor nameEditor;
    juce::TextButton acceptButton, cancelButton { "Cancel" };
};

class EditInstanceNameOverlay : public NameDialogBase
{
public:
    EditInstanceNameOverlay (const juce::String& title, VeskoRiltLabsAudioProcessor* processor);

    juce::String getMessage() const override { return "Rename this specific plugin instance."; }
    juce::String getFieldLabel() const override { return "Instance name:"; }
    bool isAcceptable() const override;
    void accept() override;

    VeskoRiltLabsAudioProcessor* processor;
};

class AddUserPresetOverlay : public NameDialogBase
{
public:
    AddUserPresetOverlay (const juce::String& title, ParamStateController* controller);

    juce::String getMessage() const override { return "You are about to create a new global user preset."; }
    juce::String getFieldLabel() const override { return "New preset name:"; }
    bool isAcceptable() const override;
    void accept() override;

    juce::String presetName;
    const char* actionMessage = overlayactions::addUserPreset;
    ParamStateController* controller;
};

class OverwriteUserPresetOverlay : public AddUserPresetOverlay
{
public:
    OverwriteUserPresetOverlay (const juce::String& title, ParamStateController* controller);

    juce::String getMessage() const override { return "You are about to overwrite the user preset."; }
    bool isAcceptable() const override;

    // The current preset's name: shown in the field and an allowed answer.
    void setPresetName (const juce::String& name);
};

// Two-button confirmations.
class ConfirmDialogBase : public PresetDialogBase
{
public:
    ConfirmDialogBase (const juce::String& title, float width, float height, const juce::String& acceptText,
                       const char* actionMessage);
    ~ConfirmDialogBase() override;

    void buttonClicked (juce::Button* b) override;

    juce::TextButton acceptButton, cancelButton { "Cancel" };

private:
    const char* actionMessage;
};

class OverwriteDefaultPresetOverlay : public ConfirmDialogBase
{
public:
    explicit OverwriteDefaultPresetOverlay (const juce::String& title);
    void resized() override;
    juce::String getMessage() const override;
};

class RevertDefaultPresetOverlay : public ConfirmDialogBase
{
public:
    explicit RevertDefaultPresetOverlay (const juce::String& title);
    void resized() override;
    juce::String getMessage() const override;
};

class DeleteUserPresetOverlay : public ConfirmDialogBase
{
public:
    explicit DeleteUserPresetOverlay (const juce::String& title);
    void resized() override;
    juce::String getMessage() const override;

    void setPreset (int index, const juce::String& name);

    int presetIndex = -1;
    juce::String presetName;
};

class CannotCreatePresetOverlay : public PresetDialogBase
{
public:
    explicit CannotCreatePresetOverlay (const juce::String& title);
    ~CannotCreatePresetOverlay() override;

    void resized() override;
    void buttonClicked (juce::Button* b) override;
    juce::String getMessage() const override;

    juce::TextButton okButton { "Ok" };
};
