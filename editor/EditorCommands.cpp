// The editor base's commands: its context menu, the results of both menus, Copy, Paste and Share
// State and its keys.
#include "editor/VeskoRiltLabsEditor.h"

#include "editor/EditorKeys.h"
#include "editor/StateText.h"
#include "processor/VeskoRiltLabsAudioProcessor.h"

namespace
{
enum BaseMenuItem
{
    copyStateItem = 5,
    pasteStateItem = 6,
    shareStateItem = 7,
    scale100Item = 20,
    scale125Item = 21,
    scale150Item = 22,
    renameInstanceItem = 99
};
} // namespace

juce::PopupMenu VeskoRiltLabsEditor::buildContextMenu (juce::PopupMenu menu)
{
    menu.setLookAndFeel (&contextMenuLookAndFeel);
    if (showScaleItems)
    {
        menu.addSectionHeader ("User Interface Scale");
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
    const auto position = e.eventComponent->localPointToGlobal (e.mouseDownPosition).roundToInt();
    buildContextMenu (std::move (menu))
        .showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ position.x, position.y, 0, 0 }),
                        juce::ModalCallbackFunction::forComponent (menuCallback, static_cast<juce::Component*> (this)));
}

void VeskoRiltLabsEditor::handleMenuResult (int result, juce::Component*)
{
    switch (result)
    {
        case copyStateItem: copyStateToClipboard(); break;
        case pasteStateItem: pasteStateFromClipboard(); break;
        case shareStateItem: shareState(); break;
        case scale100Item: setUiScale (1.0f); break;
        case scale125Item: setUiScale (1.25f); break;
        case scale150Item: setUiScale (1.5f); break;
        default: break;
    }
}

void VeskoRiltLabsEditor::copyStateToClipboard()
{
    if (clipboard.write)
        clipboard.write (statetext::fromProcessor (processorBase));
}

void VeskoRiltLabsEditor::pasteStateFromClipboard()
{
    if (clipboard.read)
        pasteStateText (clipboard.read());
}

void VeskoRiltLabsEditor::pasteStateText (const juce::String& text)
{
    statetext::applyToProcessor (processorBase, text);
}

void VeskoRiltLabsEditor::shareState()
{
}

bool VeskoRiltLabsEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    switch (editorkeys::commandFor (key, false))
    {
        case editorkeys::Command::copyState: copyStateToClipboard(); return true;
        case editorkeys::Command::pasteState: pasteStateFromClipboard(); return true;
        case editorkeys::Command::exitFullScreen:
        case editorkeys::Command::none: break;
    }
    return false;
}
