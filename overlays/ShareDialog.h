#pragma once

#include <functional>

#include "overlays/AbstractOverlay.h"
#include "overlays/LinkLauncher.h"
#include "widgets/BetterTextEditor.h"

// Shows the plug-in's state as a one-line code to copy or mail, optionally carrying a preset
// name (an attribute "_preset_name" right after the root element's name), which makes pasting
// the code create a user preset of that name. It has no accept or cancel button and sends no
// messages; its dialog's close button ends it.
class SharePresetOverlay : public WindowOverlay, public juce::TextEditor::Listener
{
public:
    explicit SharePresetOverlay (const juce::String& title);
    ~SharePresetOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void setScale (float newScale) override;
    void buttonClicked (juce::Button* b) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}

    // The current state as XML on one line without header.
    void setStateText (const juce::String& text);
    juce::String makeShareCode() const;

    // The "mailto:" link that "Share via e-mail" opens.
    juce::URL makeEmailLink() const;

    // Opens the mail in the mail program and calls `failed` on the message thread when none
    // opened it, which may be a moment later (see LinkLauncher); replaced by tests. Its launcher
    // goes with the dialog, and with it every report still to come.
    LinkLauncher::Opener openUrl { LinkLauncher::makeOpener() };

    LfTextEditor codeLookAndFeel;
    juce::TextButton copyButton { "Copy to Clipboard" };
    juce::TextButton emailButton { "Share via e-mail" };
    juce::TextEditor codeEditor;
    BetterTextEditor nameEditor;
    juce::String stateText;

private:
    // Tells the user that no mail program opened the mail, in a box over this dialog's window.
    void reportUnopenedLink (const juce::String& address);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePresetOverlay)
};
