/*
 * Shows the plug-in state as a share code and lets the user name it as a preset, then copy it or
 * mail it. setStateText stores the raw state, and every edit of the name field rebuilds the code
 * through makeShareCode. That rebuilt code is written back into stateText, so the copy and e-mail
 * actions carry the name. The e-mail action goes through openUrl, whose failure report can arrive
 * after the dialog has closed.
 */
#include "overlays/ShareDialog.h"

#include "lookandfeel/EmbeddedFontSet.h"
#include "overlays/PresetDialogs.h"

namespace
{
const juce::String pluginName { JucePlugin_Name };
const juce::String presetNameMarker { " _preset_name=\"" };
} // namespace

SharePresetOverlay::SharePresetOverlay (const juce::String& windowTitle) : WindowOverlay (windowTitle), nameEditor (juce::String())
{
    codeEditor.setMultiLine (true, true);
    codeEditor.setReadOnly (true);
    codeEditor.setSelectAllWhenFocused (true);
    codeEditor.setLookAndFeel (&codeLookAndFeel);

    nameEditor.setInputRestrictions (presetnames::maxLength, presetnames::allowedCharacters);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.setTextToShowWhenEmpty ("Preset Name (optional)", juce::Colour (0xff808080u));
    nameEditor.setLookAndFeel (&overlayLookAndFeel);
    nameEditor.addListener (this);

    for (auto* b : { &copyButton, &emailButton })
    {
        b->setLookAndFeel (&overlayLookAndFeel);
        b->addListener (this);
    }

    addAndMakeVisible (copyButton);
    addAndMakeVisible (emailButton);
    addAndMakeVisible (codeEditor);
    addAndMakeVisible (nameEditor);

    // The base size is 440.5 × 370.5 at the current scale; setScale repeats this for a new scale.
    setSize (scaledLength (440.5f, scale), scaledLength (370.5f, scale));
}

SharePresetOverlay::~SharePresetOverlay()
{
    nameEditor.removeListener (this);
    // Detaches the look-and-feel objects from every child before the members holding them are
    // destroyed.
    for (juce::Component* c : { (juce::Component*) &copyButton, (juce::Component*) &emailButton,
                                (juce::Component*) &codeEditor, (juce::Component*) &nameEditor })
        c->setLookAndFeel (nullptr);
}

void SharePresetOverlay::setStateText (const juce::String& text)
{
    stateText = text;
    codeEditor.setText (makeShareCode(), true);
    // Clearing the name without a change notification keeps textEditorTextChanged from rebuilding
    // the code that was just set.
    nameEditor.setText ({}, false);
}

juce::String SharePresetOverlay::makeShareCode() const
{
    const auto firstBlank = stateText.indexOfChar (' ');
    // When there is no blank, or it comes first, head is empty and the name attribute would go in
    // front of the whole text.
    const auto head = firstBlank > 0 ? stateText.substring (0, firstBlank) : juce::String();

    juce::String tail;
    // Example: for `<STATE a="1"/>` and the name "X", head is "<STATE" and tail is ` a="1"/>`. The
    // result is `<STATE _preset_name="X" a="1"/>`.
    if (! stateText.contains (presetNameMarker))
    {
        tail = stateText.substring (head.length());
    }
    else
    {
        // After the closing quote of the first attribute value: the earlier name's value.
        const auto firstQuote = stateText.indexOfChar ('"');
        // The first quoted value is taken to be the name attribute, which holds because
        // makeShareCode always writes it directly after head. Retyping "XY" keeps tail as `
        // a="1"/>` and replaces only the value.
        const auto secondQuote = firstQuote >= 0 ? stateText.indexOfChar (firstQuote + 1, '"') : -1;
        tail = secondQuote >= 0 ? stateText.substring (secondQuote + 1) : stateText;
    }

    const auto name = nameEditor.getText();
    // An empty name gives head + tail, which drops any earlier name attribute from the code.
    if (name.isEmpty())
        return head + tail;
    return head + " _preset_name=\"" + name + "\"" + tail;
}

juce::URL SharePresetOverlay::makeEmailLink() const
{
    const auto body = "This e-mail contains a " + pluginName + " Preset. To load it, just copy and paste the code below into a "
                      + pluginName + " instance." + "\n\n" + "-------- copy code below this line --------" + "\n\n"
                      + stateText + "\n\n" + "-------- copy code above this line --------" + "\n\n\n";
    // withParameter encodes the subject and the body into the query of the "mailto:" link.
    return juce::URL ("mailto:")
        .withParameter ("subject", pluginName + " Preset")
        .withParameter ("body", body);
}

void SharePresetOverlay::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &nameEditor)
        return;
    // makeShareCode reads stateText, so storing the result makes the next edit replace this name
    // instead of adding a second one.
    stateText = makeShareCode();
    codeEditor.setText (makeShareCode(), true);
}

void SharePresetOverlay::buttonClicked (juce::Button* b)
{
    if (b == &copyButton)
    {
        // The highlight shows the user what went to the clipboard; the copy itself is stateText,
        // not the editor's text.
        codeEditor.setHighlightedRegion ({ 0, codeEditor.getTotalNumChars() });
        juce::SystemClipboard::copyTextToClipboard (stateText);
    }
    else if (b == &emailButton)
    {
        const auto link = makeEmailLink();
        // The launcher's verdict may come after this dialog has closed.
        openUrl (link, [self = juce::Component::SafePointer<SharePresetOverlay> (this), address = link.toString (true)]
        {
            // The SafePointer is null once the dialog is deleted, and then the report is dropped.
            if (self != nullptr)
                self->reportUnopenedLink (address);
        });
    }
}

void SharePresetOverlay::reportUnopenedLink (const juce::String& address)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (LinkLauncher::unopenedLinkTitle)
                                      .withMessage (LinkLauncher::describeUnopenedLink (address))
                                      .withButton ("Ok")
                                      .withAssociatedComponent (getTopLevelComponent()),
                                  nullptr);
}

void SharePresetOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    setSize (scaledLength (440.5f, newScale), scaledLength (370.5f, newScale));
    // The overlay look-and-feel draws the buttons and the name field at the new scale. setSize has
    // already triggered resized for the layout.
    overlayLookAndFeel.scale = newScale;
}

void SharePresetOverlay::resized()
{
    WindowOverlay::resized();
    const auto k = [this] (float v) { return scaledLength (v, scale); };
    const auto W = getWidth(), H = getHeight();

    nameEditor.setBounds (k (15.5f), k (75.5f), W - k (30.5f), k (20.5f));
    // The two buttons split the width that is left after three gaps. At scale 1 with W = 441, each
    // button is (441 − 45)/2 = 198 wide.
    const auto buttonWidth = (W - k (45.5f)) / 2;
    copyButton.setBounds (k (15.5f), H - k (41.5f), buttonWidth, k (26.5f));
    emailButton.setBounds (copyButton.getRight() + k (15.5f), H - k (41.5f), buttonWidth, k (26.5f));
    codeEditor.setBounds (k (12.5f), k (104.5f), W - k (24.5f), k (215.5f));

    codeEditor.setScrollBarThickness (k (8.5f));
    // Fonts are reapplied on every layout, because a scale change only reaches the text through
    // resized.
    codeEditor.applyFontToAllText (EmbeddedFontSet::getInstance()->getRegularFont (13.0f * scale));
    // The name field's text and its "optional" hint grow with the window like the name fields
    // of the preset dialogs; the text already typed follows too.
    nameEditor.applyFontToAllText (EmbeddedFontSet::getInstance()->getRegularFont (14.0f * scale));
}

void SharePresetOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
    const auto k = [this] (float v) { return scaledLength (v, scale); };
    const auto wrap = getWidth() - k (30.5f);
    drawShadowedText (g, "Copy & paste the following code to share or recall the current plug-in state.", k (15.5f),
                      k (30.5f), wrap, juce::Colour (0xff000000u));
    drawShadowedText (g,
                      "Optional: By specifying a preset name, this code will automatically try to create a user "
                      "preset (when pasted).",
                      k (15.5f), k (49.5f), wrap, juce::Colour (0xff000000u));
}
