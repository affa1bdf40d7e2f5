// The editor base's commands: its context menu, the results of both menus, Copy, Paste and Share
// State, its keys and the confirmations that overlays and dialogs report.
#include "editor/VeskoRiltLabsEditor.h"

#include <optional>

#include "editor/EditorKeys.h"
#include "editor/StateText.h"
#include "overlays/OverlayActions.h"
#include "overlays/PresetDialogs.h"
#include "overlays/SettingsOverlay.h"
#include "overlays/ShareDialog.h"
#include "processor/ParamStateController.h"
#include "processor/StateXml.h"
#include "processor/VeskoRiltLabsAudioProcessor.h"

namespace
{
// Menu ids, which are the results handleMenuResult switches on. They start at 1 because a
// dismissed menu reports 0, which falls to the default case. buildContextMenu adds only the scale,
// rename, copy, paste and share items. The preset ids come in with the menu it is given, and one
// switch serves both menus, so each number must keep a single meaning.
enum BaseMenuItem
{
    revertPresetItem = 1,
    createUserPresetItem = 2,
    overwriteUserPresetItem = 3,
    deleteUserPresetItem = 4,
    copyStateItem = 5,
    pasteStateItem = 6,
    shareStateItem = 7,
    overwriteDefaultPresetItem = 8,
    revertDefaultPresetItem = 9,
    scale100Item = 20,
    scale125Item = 21,
    scale150Item = 22,
    renameInstanceItem = 99
};

// The attribute with which a share code names the preset that pasting it creates.
const juce::Identifier sharedPresetNameAttribute { "_preset_name" };

// The preset name a pasted state text carries, if it carries one.
std::optional<juce::String> sharedPresetName (const juce::String& text)
{
    // fromText gives null for text that is not a state of ours, so such text carries no preset
    // name.
    const auto state = StateXml::fromText (text);
    if (state == nullptr || ! state->hasAttribute (sharedPresetNameAttribute))
        return std::nullopt;
    return state->getStringAttribute (sharedPresetNameAttribute);
}

// A name as a message quotes it: on one line and of a readable length.
juce::String quotedForMessage (const juce::String& name)
{
    // Each of CR, LF and tab becomes one blank, so the length does not change. A 50-character name
    // keeps its first 40 characters plus "...", making 43 inside the quotes.
    auto line = name.replaceCharacters ("\r\n\t", "   ");
    if (line.length() > 40)
        line = line.substring (0, 40) + "...";
    return "\"" + line + "\"";
}

// A maker-wide setting takes a plain value; every open editor picks it up on its next tick.
void setGlobalSetting (GlobalParamList& settings, GlobalParamList::Index index, double value)
{
    // The plain value goes through the parameter's own range into 0..1, the form
    // setNormalisedValue takes. For example, a two-state setting gives 1.0 for linear mode.
    auto& p = settings.getParameter (index);
    p.setNormalisedValue ((float) p.valueToNormalised (value), true, 0xffff);
}
} // namespace

juce::PopupMenu VeskoRiltLabsEditor::buildContextMenu (juce::PopupMenu menu)
{
    // Items added by the caller are drawn with the same look as the ones added here.
    menu.setLookAndFeel (&contextMenuLookAndFeel);
    if (showScaleItems)
    {
        menu.addSectionHeader ("User Interface Scale");
        // The tick is an exact float comparison. It holds because 1.0, 1.25 and 1.5 are exact in
        // binary and setUiScale is given the same literals.
        menu.addItem (scale100Item, "100%", true, scale == 1.0f);
        menu.addItem (scale125Item, "125%", true, scale == 1.25f);
        menu.addItem (scale150Item, "150%", true, scale == 1.5f);
        menu.addSeparator();
    }
    menu.addItem (renameInstanceItem, "Instance: " + processorBase.getInstanceName(), true, false);
    menu.addSeparator();
    menu.addItem (copyStateItem, "Copy State (Ctrl+C)", true, false);
    menu.addItem (pasteStateItem, "Paste State (Ctrl+V)", true, false);
    menu.addItem (shareStateItem, "Share State...", true, false);
    return menu;
}

void VeskoRiltLabsEditor::showContextMenu (const juce::MouseEvent& e, juce::PopupMenu menu)
{
    // mouseDownPosition is in the event component's coordinates. The menu is then aimed at a
    // zero-sized screen rectangle at that point.
    const auto position = e.eventComponent->localPointToGlobal (e.mouseDownPosition).roundToInt();
    // Drawn at the scale the editor is shown at (the anchor's, a host's) times the interface
    // scale the look's sizes carry; it opens at the mouse.
    buildContextMenu (std::move (menu))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuAnchor).withTargetScreenArea ({ position.x, position.y, 0, 0 }),
                        juce::ModalCallbackFunction::forComponent (menuCallback, static_cast<juce::Component*> (this)));
}

void VeskoRiltLabsEditor::handleMenuResult (int result, juce::Component*)
{
    auto& manager = controller->getManager();
    // The name and the index are read under one hold of the lock, so they belong to the same
    // preset. The index goes into presetDialogIndex, and the confirmation compares it again before
    // acting.
    const auto currentPreset = [this, &manager] (juce::String& name)
    {
        const juce::ScopedLock sl (controller->getLock());
        name = controller->getCurrentPresetName();
        return manager.currentIndex;
    };

    switch (result)
    {
        case revertPresetItem:
            controller->revertPreset();
            // The host hears of the reverted values first, and the changed parameters are then
            // applied.
            processorBase.notifyHostOfChangedParameters();
            processorBase.tryApplyChangedParameters();
            break;
        case createUserPresetItem:
            // A slot of -1 means none is free. This is checked before the dialog opens;
            // createUserPreset checks again on confirmation, because a slot may have been taken
            // while the dialog was up.
            if (controller->findFreeUserPresetSlot() == -1)
                showOverlayInDialog (new CannotCreatePresetOverlay ("ALL USER PRESET SLOTS IN USE"));
            else
                showOverlayInDialog (new AddUserPresetOverlay ("CREATE USER PRESET", controller));
            break;
        case overwriteUserPresetItem:
        {
            auto* overlay = new OverwriteUserPresetOverlay ("OVERWRITE USER PRESET", controller);
            juce::String name;
            presetDialogIndex = currentPreset (name);
            overlay->acceptButton.setEnabled (false);
            overlay->setPresetName (name);
            overlay->acceptButton.setEnabled (true);
            showOverlayInDialog (overlay);
            break;
        }
        case deleteUserPresetItem:
        {
            auto* overlay = new DeleteUserPresetOverlay ("DELETE USER PRESET");
            juce::String name;
            presetDialogIndex = currentPreset (name);
            // The delete dialog keeps the index it was opened for, and the deleteUserPreset
            // confirmation checks it against the current preset.
            overlay->setPreset (presetDialogIndex, name);
            showOverlayInDialog (overlay);
            break;
        }
        case copyStateItem: copyStateToClipboard(); break;
        case pasteStateItem: pasteStateFromClipboard(); break;
        case shareStateItem: shareState(); break;
        case overwriteDefaultPresetItem: showOverlayInDialog (new OverwriteDefaultPresetOverlay ("OVERWRITE DEFAULT PRESET")); break;
        case revertDefaultPresetItem: showOverlayInDialog (new RevertDefaultPresetOverlay ("REVERT DEFAULT PRESET")); break;
        case scale100Item: setUiScale (1.0f); break;
        case scale125Item: setUiScale (1.25f); break;
        case scale150Item: setUiScale (1.5f); break;
        case renameInstanceItem: showOverlayInDialog (new EditInstanceNameOverlay ("RENAME INSTANCE", &processorBase)); break;
        default: break;
    }
}

void VeskoRiltLabsEditor::copyStateToClipboard()
{
    clipboard.write (statetext::fromProcessor (processorBase));
}

void VeskoRiltLabsEditor::pasteStateFromClipboard()
{
    pasteStateText (clipboard.read());
}

void VeskoRiltLabsEditor::pasteStateText (const juce::String& text)
{
    // The state comes first: a code whose preset cannot be created still recalls its state.
    // Text that is not our state is ignored; a state of ours that is refused says why, since
    // the user meant it to be applied.
    juce::String refused;
    // A false result with refused left empty means the text is not our state, and it is dropped
    // silently. A non-empty refused names the value that was rejected.
    if (! statetext::applyToProcessor (processorBase, text, &refused))
    {
        if (refused.isNotEmpty())
            alert ("STATE NOT PASTED",
                   "The pasted state has not been applied: its value for " + quotedForMessage (refused)
                       + " cannot be used.");
        return;
    }
    // A preset is only made once the state has been applied; a state text without the name
    // attribute makes none.
    if (const auto name = sharedPresetName (text))
        createPresetFromPaste (*name);
}

void VeskoRiltLabsEditor::createUserPreset (const juce::String& name)
{
    const int slot = controller->findFreeUserPresetSlot();
    // A slot taken since the dialog opened ends the call silently, with nothing saved.
    if (slot == -1)
        return;
    if (! controller->saveAsUserPreset (slot, name))
        reportSaveFailure();
    // This runs whether or not the save succeeded.
    processorBase.tryApplyChangedParameters();
}

void VeskoRiltLabsEditor::createPresetFromPaste (const juce::String& pastedName)
{
    // The same road as the menu's "create" and its dialog: first a free slot, then a name the
    // dialog would accept.
    if (controller->findFreeUserPresetSlot() == -1)
    {
        showOverlayInDialog (new CannotCreatePresetOverlay ("ALL USER PRESET SLOTS IN USE"));
        return;
    }

    // The name is trimmed before the check, so blanks at the ends of a shared name do not make it
    // invalid. The trimmed form is both saved and quoted.
    const auto name = pastedName.trim();
    // Each of the three verdicts is handled, and only ok saves anything.
    switch (presetnames::checkNewName (*controller, name))
    {
        case presetnames::Verdict::ok:
            createUserPreset (name);
            break;
        case presetnames::Verdict::taken:
            alert ("PRESET NOT CREATED",
                   "The pasted state has been applied, but no preset was created: a preset named "
                       + quotedForMessage (name) + " exists already.");
            break;
        case presetnames::Verdict::invalid:
            alert ("PRESET NOT CREATED",
                   "The pasted state has been applied, but no preset was created: the name " + quotedForMessage (name)
                       + " cannot be used. A preset name has 1 to " + juce::String (presetnames::maxLength)
                       + " characters: letters, digits, blanks and ( ) - + ,");
            break;
    }
}

void VeskoRiltLabsEditor::shareState()
{
    auto* overlay = new SharePresetOverlay ("SHARE PRESET");
    // The share code is made from the state text just set, so setStateText must come first. The
    // name field starts empty.
    overlay->setStateText (statetext::fromProcessor (processorBase));
    overlay->codeEditor.setText (overlay->makeShareCode(), juce::dontSendNotification);
    overlay->nameEditor.setText ({}, juce::dontSendNotification);
    showOverlayInDialog (overlay);
}

bool VeskoRiltLabsEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // As behind a modal dialog: the editor's keys do nothing while its dialog is open.
    if (isShieldedByDialog())
        return true;
    // fullScreen is passed as false, so exitFullScreen never comes back here. Returning false for
    // it and for none leaves the key to other handlers.
    switch (editorkeys::commandFor (key, false))
    {
        case editorkeys::Command::copyState: copyStateToClipboard(); return true;
        case editorkeys::Command::pasteState: pasteStateFromClipboard(); return true;
        case editorkeys::Command::exitFullScreen:
        case editorkeys::Command::none: break;
    }
    return false;
}

void VeskoRiltLabsEditor::reportSaveFailure()
{
    // The full path of the settings file is shown, so the user can find the folder that could not
    // be written.
    alert ("PRESET NOT SAVED",
           "The settings file could not be written:\n" + controller->getConfigStore().getFile().getFullPathName()
               + "\nCheck that its folder exists and may be written to.");
}

void VeskoRiltLabsEditor::actionListenerCallback (const juce::String& message)
{
    // windowOverlay is the overlay now shown. The cast gives null when it is some other kind, and
    // each message below checks for the kind it belongs to.
    auto* settings = dynamic_cast<SettingsOverlay*> (windowOverlay);
    auto& global = processorBase.getGlobalSettings();
    auto& manager = controller->getManager();

    // A settings message that arrives when the settings overlay is not shown is dropped.
    if (message.startsWith (overlayactions::settingsPrefix))
    {
        if (settings == nullptr)
            return;

        if (message == overlayactions::changeScale)
        {
            // 125% is tested before 150%. With neither toggled, the scale is 100%.
            setUiScale (settings->scale125Button.getToggleState() ? 1.25f : (settings->scale150Button.getToggleState() ? 1.5f : 1.0f));
        }
        else if (message == overlayactions::changeFrameRate)
        {
            setFrameRate ((int) settings->framerateSlider.getValue());
        }
        else if (message == overlayactions::changeSliderMode)
        {
            setGlobalSetting (global, GlobalParamList::sliderMode, settings->isLinearMode() ? 1.0 : 0.0);
            global.saveGlobalSettings();
        }
        else if (message == overlayactions::changeSliderIncrementMode)
        {
            // Continuous left-button mode is stored as "0", anything else as "1".
            // sliderSettingsPending marks the change so it is taken up later.
            controller->setConfigValue (configkeys::sliderIncrementMode, settings->isLeftButtonContinuous() ? "0" : "1");
            sliderSettingsPending = true;
        }
        else if (message == overlayactions::changeMouseSensitivity)
        {
            setGlobalSetting (global, GlobalParamList::mouseSensitivity, (double) settings->getMouseSensitivity());
            global.saveGlobalSettings();
        }
        else if (message == overlayactions::changeCheckForUpdate)
        {
            // The one daily-check toggle sets both the update check and its notifications, and one
            // save covers both.
            const double on = settings->isDailyUpdateCheckOn() ? 1.0 : 0.0;
            setGlobalSetting (global, GlobalParamList::checkForUpdate, on);
            setGlobalSetting (global, GlobalParamList::showUpdateNotifications, on);
            global.saveGlobalSettings();
        }
        else if (message == overlayactions::changeHighestQuality)
        {
            processorBase.setAlwaysHighestQuality (settings->isHighestQualityRendering());
        }
        return;
    }

    if (message == overlayactions::addUserPreset)
    {
        auto* overlay = dynamic_cast<AddUserPresetOverlay*> (windowOverlay);
        // An overwrite dialog is refused here even if it converts to AddUserPresetOverlay, so a
        // create message cannot come from it.
        if (overlay == nullptr || dynamic_cast<OverwriteUserPresetOverlay*> (windowOverlay) != nullptr)
            return;
        createUserPreset (overlay->presetName);
    }
    else if (message == overlayactions::overwriteUserPreset)
    {
        auto* overlay = dynamic_cast<OverwriteUserPresetOverlay*> (windowOverlay);
        if (overlay == nullptr)
            return;
        // The outcome is kept in these flags so the alert and the apply happen after the lock is
        // released.
        bool renamed = false, saved = false;
        {
            // The dialog was opened for one preset; presets stepped since then (a host program
            // change may come from any thread) are not it. The check and the save happen under
            // one hold of the controller's lock, so no step can slip in between.
            const juce::ScopedLock sl (controller->getLock());
            if (manager.currentIndex != presetDialogIndex)
                return;
            // The preset is renamed only when the name in the dialog differs from the current one;
            // the save happens either way.
            renamed = overlay->presetName != controller->getCurrentPresetName();
            if (renamed)
                controller->renamePreset (presetDialogIndex, overlay->presetName);
            saved = controller->saveCurrentPreset();
        }
        if (! saved)
            reportSaveFailure();
        if (renamed)
            processorBase.tryApplyChangedParameters();
    }
    else if (message == overlayactions::deleteUserPreset)
    {
        auto* overlay = dynamic_cast<DeleteUserPresetOverlay*> (windowOverlay);
        if (overlay == nullptr)
            return;
        {
            const juce::ScopedLock sl (controller->getLock());
            // The same guard as for overwriting: a preset stepped to since the dialog opened is
            // not deleted.
            if (manager.currentIndex != overlay->presetIndex)
                return;
            controller->deleteCurrentUserPreset();
        }
        // The host is told only after the lock is released and the preset is gone.
        processorBase.notifyHostOfChangedParameters();
        processorBase.tryApplyChangedParameters();
    }
    else if (message == overlayactions::revertDefaultPreset)
    {
        controller->revertDefaultPreset();
        processorBase.notifyHostOfChangedParameters();
    }
    else if (message == overlayactions::overwriteDefaultPreset)
    {
        // The default state is saved, and a failed write is reported like any other failed save.
        if (! controller->saveAsDefaultState())
            reportSaveFailure();
    }
    else if (message == overlayactions::checkForUpdateNow)
    {
        startVersionCheck();
    }
    else if (message == overlayactions::downloadUpdate)
    {
        const juce::String address (SettingsOverlay::productPageUrl);
        // The SafePointer turns null if the editor is deleted before the callback runs, and the
        // alert is then skipped. The address is captured by value for the message.
        openUrl (juce::URL (address), [self = juce::Component::SafePointer<VeskoRiltLabsEditor> (this), address]
        {
            if (self != nullptr)
                self->alert ("CAN'T OPEN LINK", LinkLauncher::describeUnopenedLink (address));
        });
    }
}
