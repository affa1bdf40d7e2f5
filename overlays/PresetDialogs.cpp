/*
 * Builds the dialogs for naming presets and instances and for confirming preset changes, which sit
 * on top of the editor. PresetDialogBase keeps each dialog's size at scale 1, paints the title,
 * the message and an optional field label, and places the buttons. NameDialogBase adds a name
 * field whose accept button follows the subclass's isAcceptable, while ConfirmDialogBase only asks
 * yes or no. Accepting always sends the dialog's action message before the change message, and
 * cancelling sends only the change message.
 */
#include "overlays/PresetDialogs.h"

#include "lookandfeel/EmbeddedFontSet.h"
#include "processor/ParamStateController.h"
#include "processor/VeskoRiltLabsAudioProcessor.h"

// Length and character rules are checked before the preset list, so an empty or overlong name is
// invalid even if a preset has that name; only a well-formed name can be reported as taken.
presetnames::Verdict presetnames::checkNewName (const ParamStateController& controller, const juce::String& name)
{
    if (name.isEmpty() || name.length() > maxLength || ! name.containsOnly (allowedCharacters))
        return Verdict::invalid;
    return controller.hasPresetNamed (name) ? Verdict::taken : Verdict::ok;
}

PresetDialogBase::PresetDialogBase (const juce::String& windowTitle, float widthAtScale1, float heightAtScale1)
    : WindowOverlay (windowTitle), sizeWidth (widthAtScale1), sizeHeight (heightAtScale1)
{
}

PresetDialogBase::~PresetDialogBase() = default;

void PresetDialogBase::setUpChild (juce::Component& child)
{
    child.setLookAndFeel (&overlayLookAndFeel);
    addAndMakeVisible (child);
}

// The base call runs first so that scale already holds the new value. The size is then derived
// from the stored scale-1 size, so repeated rescaling never compounds.
void PresetDialogBase::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    setSize (scaledLength (sizeWidth, scale), scaledLength (sizeHeight, scale));
}

void PresetDialogBase::paint (juce::Graphics& g)
{
    const auto s = scale;
    paintWindow (g, title);
    drawShadowedText (g, getMessage(), margin, scaledLength (30.5f, s), getWidth() - scaledLength (30.5f, s),
                      juce::Colour (0xff000000u));

    if (const auto label = getFieldLabel(); label.isNotEmpty())
        drawMessageText (g, label, margin, scaledLength (67.5f, s), scaledLength (110.5f, s), scaledLength (21.5f, s),
                         false, juce::Justification::centredLeft, true, juce::Colour (0xff000000u), 14.0f * s);
}

// The field, when given, is right-aligned on the row below the message. Accept sits in the
// bottom-right corner, and cancel sits just left of it with a small gap on the same row. Passing
// null lets a confirmation dialog reuse this button placement.
void PresetDialogBase::layOutNameRow (juce::Component* field, juce::Component& accept, juce::Component& cancel)
{
    WindowOverlay::resized();
    // Children painted by the overlay look-and-feel read this scale, so it is updated on every
    // layout.
    overlayLookAndFeel.scale = scale;
    const auto k = [this] (float v) { return scaledLength (v, scale); };
    const auto W = getWidth(), H = getHeight();

    if (field != nullptr)
        field->setBounds (W - k (232.5f) - margin, k (66.5f), k (230.5f), k (20.5f));
    accept.setBounds (W - margin - k (120.5f), H - k (25.5f) - k (13.5f), k (120.5f), k (26.5f));
    cancel.setBounds (accept.getX() - k (80.5f) - k (2.5f), accept.getY(), k (80.5f), k (26.5f));
}

void PresetDialogBase::layOutConfirmRow (juce::Component& accept, juce::Component& cancel)
{
    WindowOverlay::resized();
    overlayLookAndFeel.scale = scale;
    const auto k = [this] (float v) { return scaledLength (v, scale); };
    const auto W = getWidth(), H = getHeight();

    accept.setBounds (W - k (105.5f) - margin, H - k (23.5f) - margin, k (110.5f), k (26.5f));
    cancel.setBounds (accept.getX() - k (80.5f) - k (2.5f), accept.getY(), k (80.5f), k (26.5f));
}

//==============================================================================
NameDialogBase::NameDialogBase (const juce::String& windowTitle, const juce::String& fieldName,
                                const juce::String& acceptText)
    : PresetDialogBase (windowTitle, 360.5f, 140.5f), nameEditor (fieldName), acceptButton (acceptText)
{
    // The editor itself caps the length and the allowed characters while the user types, using the
    // same limits that checkNewName applies.
    nameEditor.setInputRestrictions (presetnames::maxLength, presetnames::allowedCharacters);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    setUpChild (nameEditor);

    for (auto* b : { &acceptButton, &cancelButton })
    {
        b->addListener (this);
        setUpChild (*b);
    }
    // The dialog is sized at the current scale right away; later changes go through setScale.
    setSize (scaledLength (360.5f, scale), scaledLength (140.5f, scale));
}

NameDialogBase::~NameDialogBase()
{
    nameEditor.removeListener (this);
}

void NameDialogBase::resized()
{
    layOutNameRow (&nameEditor, acceptButton, cancelButton);
    // The font size depends on scale, so the font is rebuilt on each layout rather than once in
    // the constructor.
    nameEditor.setFont (EmbeddedFontSet::getInstance()->getRegularFont (14.0f * scale));
}

void NameDialogBase::textEditorTextChanged (juce::TextEditor&)
{
    acceptButton.setEnabled (isAcceptable());
}

// The check runs again here because the enabled state was set at the last edit, and the names in
// use may have changed since then.
void NameDialogBase::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return accepts exactly what the button would: never an empty or a taken name.
    if (acceptButton.isEnabled() && isAcceptable())
        accept();
}

void NameDialogBase::buttonClicked (juce::Button* b)
{
    if (b == &acceptButton)
    {
        // The click is checked again too, so accept never runs on a name the subclass refuses.
        if (isAcceptable())
            accept();
    }
    else if (b == &cancelButton)
    {
        // Cancel sends no action message, so the receiver only closes the dialog.
        sendChangeMessage();
    }
}

//==============================================================================
EditInstanceNameOverlay::EditInstanceNameOverlay (const juce::String& windowTitle, VeskoRiltLabsAudioProcessor* p)
    : NameDialogBase (windowTitle, {}, "Rename Instance"), processor (p)
{
    // The field is prefilled with the current name. Since that name counts as taken, the accept
    // button starts disabled until the user types a different name that is free. A null processor
    // leaves the field empty and the button disabled for good.
    nameEditor.setText (processor != nullptr ? processor->getInstanceName() : juce::String(), true);
    acceptButton.setEnabled (isAcceptable());
}

bool EditInstanceNameOverlay::isAcceptable() const
{
    // What gets registered is the trimmed name, so that is what must be free; the instance's own
    // name counts as taken.
    const auto name = getTrimmedName();
    return processor != nullptr && name.isNotEmpty() && processor->isInstanceNameFree (name);
}

void EditInstanceNameOverlay::accept()
{
    // processor is not null here, because accept is reached only after isAcceptable, which
    // requires it.
    processor->registerInstanceName (getTrimmedName(), false);
    sendActionMessage (overlayactions::renameInstance);
    sendChangeMessage();
}

//==============================================================================
AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& windowTitle, ParamStateController* c)
    : NameDialogBase (windowTitle, "presetNameEditor", "Create preset"), controller (c)
{
    // The field starts empty, which checkNewName rejects, so accept begins disabled.
    acceptButton.setEnabled (false);
}

bool AddUserPresetOverlay::isAcceptable() const
{
    // Trimming happens before the check, so a name of only spaces becomes empty and is invalid,
    // and " Bass " is tested as "Bass".
    return controller != nullptr && presetnames::checkNewName (*controller, getTrimmedName()) == presetnames::Verdict::ok;
}

void AddUserPresetOverlay::accept()
{
    // The name is stored before the messages are sent so the receiver can read the accepted name
    // from this overlay.
    presetName = getTrimmedName();
    sendActionMessage (actionMessage);
    sendChangeMessage();
}

OverwriteUserPresetOverlay::OverwriteUserPresetOverlay (const juce::String& windowTitle, ParamStateController* c)
    : AddUserPresetOverlay (windowTitle, c)
{
    // This is the same dialog as adding a preset, but it sends the overwrite action instead.
    actionMessage = overlayactions::overwriteUserPreset;
    acceptButton.setButtonText ("Overwrite preset");
}

bool OverwriteUserPresetOverlay::isAcceptable() const
{
    const auto name = getTrimmedName();
    if (name.isEmpty() || controller == nullptr)
        return false;
    // A new name or the current preset's own name is accepted, while the name of any other
    // existing preset is refused, so another preset cannot be overwritten. Length and characters
    // are not checked here; they rest on the editor's input restrictions.
    return ! controller->hasPresetNamed (name) || name == controller->getCurrentPresetName();
}

void OverwriteUserPresetOverlay::setPresetName (const juce::String& name)
{
    acceptButton.setEnabled (false);
    presetName = name;
    // Setting the text without a notification skips textEditorTextChanged, so the button is
    // enabled by hand afterwards, regardless of isAcceptable.
    nameEditor.setText (name, false);
    acceptButton.setEnabled (true);
}

//==============================================================================
ConfirmDialogBase::ConfirmDialogBase (const juce::String& windowTitle, float width, float height,
                                      const juce::String& acceptText, const char* message)
    : PresetDialogBase (windowTitle, width, height), acceptButton (acceptText), actionMessage (message)
{
    for (auto* b : { &acceptButton, &cancelButton })
    {
        b->addListener (this);
        setUpChild (*b);
    }
}

ConfirmDialogBase::~ConfirmDialogBase() = default;

void ConfirmDialogBase::buttonClicked (juce::Button* b)
{
    if (b == &acceptButton)
    {
        // actionMessage is the fixed string each subclass passes in, such as the delete action for
        // DeleteUserPresetOverlay.
        sendActionMessage (actionMessage);
        sendChangeMessage();
    }
    else if (b == &cancelButton)
    {
        sendChangeMessage();
    }
}

OverwriteDefaultPresetOverlay::OverwriteDefaultPresetOverlay (const juce::String& windowTitle)
    : ConfirmDialogBase (windowTitle, 330.5f, 140.5f, "Yes, overwrite", overlayactions::overwriteDefaultPreset)
{
    setSize (scaledLength (360.5f, scale), scaledLength (140.5f, scale));
}

void OverwriteDefaultPresetOverlay::resized()
{
    // Uses the name-dialog layout without a field, so its buttons sit where a name dialog's would.
    layOutNameRow (nullptr, acceptButton, cancelButton);
}

juce::String OverwriteDefaultPresetOverlay::getMessage() const
{
    return "You are about to overwrite the default preset. Are you sure?\n"
           "(the default present can be reset to factory any time).";
}

RevertDefaultPresetOverlay::RevertDefaultPresetOverlay (const juce::String& windowTitle)
    : ConfirmDialogBase (windowTitle, 360.5f, 140.5f, "Yes, Delete", overlayactions::revertDefaultPreset)
{
    setSize (scaledLength (360.5f, scale), scaledLength (140.5f, scale));
}

void RevertDefaultPresetOverlay::resized()
{
    // Uses the confirmation layout: both buttons at the bottom right, inset by the margin.
    layOutConfirmRow (acceptButton, cancelButton);
}

juce::String RevertDefaultPresetOverlay::getMessage() const
{
    return "You are about to revert your default preset back to the factory setting, are you sure?";
}

DeleteUserPresetOverlay::DeleteUserPresetOverlay (const juce::String& windowTitle)
    : ConfirmDialogBase (windowTitle, 320.5f, 110.5f, "Yes, Delete", overlayactions::deleteUserPreset)
{
    setSize (scaledLength (320.5f, scale), scaledLength (110.5f, scale));
}

void DeleteUserPresetOverlay::resized()
{
    layOutConfirmRow (acceptButton, cancelButton);
}

juce::String DeleteUserPresetOverlay::getMessage() const
{
    return "You are about to delete \"" + presetName + "\", are you sure?";
}

void DeleteUserPresetOverlay::setPreset (int index, const juce::String& name)
{
    presetIndex = index;
    presetName = name;
    // Repaint because the painted message quotes the stored name.
    repaint();
}

//==============================================================================
CannotCreatePresetOverlay::CannotCreatePresetOverlay (const juce::String& windowTitle)
    : PresetDialogBase (windowTitle, 320.5f, 110.5f)
{
    okButton.addListener (this);
    setUpChild (okButton);
    setSize (scaledLength (320.5f, scale), scaledLength (110.5f, scale));
}

CannotCreatePresetOverlay::~CannotCreatePresetOverlay() = default;

void CannotCreatePresetOverlay::resized()
{
    WindowOverlay::resized();
    overlayLookAndFeel.scale = scale;
    const auto k = [this] (float v) { return scaledLength (v, scale); };
    okButton.setBounds (getWidth() - k (80.5f) - margin, getHeight() - k (22.5f) - margin, k (80.5f), k (22.5f));
}

void CannotCreatePresetOverlay::buttonClicked (juce::Button* b)
{
    // Only a change message is sent: this notice has nothing to accept, so the editor just closes
    // it.
    if (b == &okButton)
        sendChangeMessage();
}

juce::String CannotCreatePresetOverlay::getMessage() const
{
    return "All available preset slots are already in use. You'll have to delete at least one preset before "
           "creating a new one.";
}
