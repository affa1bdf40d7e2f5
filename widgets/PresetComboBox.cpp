/*
 * Preset selector whose right click builds a context menu from four flags set by its owner and
 * hands the asynchronous result to its parent editor. setScale and resized keep the menu
 * look-and-feel's scale equal to the box's.
 */
#include "widgets/PresetComboBox.h"

#include "widgets/MenuResultReceiver.h"

PresetComboBox::PresetComboBox() : juce::ComboBox (juce::String())
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
}

PresetComboBox::~PresetComboBox() = default;

juce::PopupMenu PresetComboBox::buildPresetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // Item ids are what handleMenuResult receives and do not follow the visible order: 8 and 9 sit
    // above 5, 6 and 7. Without user slots only this reset item shows.
    menu.addItem (1, "Reset to Original State", canResetPreset);
    if (hasUserSlots)
    {
        menu.addSeparator();
        menu.addItem (2, "Save As New Global User Preset...", true);
        menu.addItem (3, "Overwrite/Rename Selected User Preset...", true);
        menu.addItem (4, "Delete Selected User Preset", canDeleteUserPreset);
        menu.addSeparator();
        menu.addItem (8, "Save As Default State", true);
        menu.addItem (9, "Revert Default State To Factory Setting", canRevertDefaultPreset);
        menu.addSeparator();
        menu.addItem (5, "Copy State (Ctrl+C)", true);
        menu.addItem (6, "Paste State (Ctrl+V)", true);
        menu.addItem (7, "Share State...", true);
    }
    return menu;
}

void PresetComboBox::mouseDown (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseDown (e);

    if (! isEnabled() || ! e.mods.isRightButtonDown())
        return;

    // A parent that cannot take menu results gets no menu; the press ends here.
    auto* editor = getParentComponent();
    if (dynamic_cast<MenuResultReceiver*> (editor) == nullptr)
        return;

    // The callback holds the editor weakly: a menu that ends after the editor closed is dropped.
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                     juce::ModalCallbackFunction::forComponent (
                                         +[] (int result, juce::Component* source)
                                         {
                                             // The unary plus turns the captureless lambda into a
                                             // plain function pointer, the form forComponent
                                             // takes. source is the editor passed below.
                                             if (auto* receiver = dynamic_cast<MenuResultReceiver*> (source))
                                                 receiver->handleMenuResult (result, source);
                                         },
                                         editor));
}

void PresetComboBox::setScale (float newScale)
{
    // An unchanged scale skips the relayout. A new one runs the base layout directly, then hands
    // the scale to the menu look-and-feel.
    if (newScale == scale)
        return;
    scale = newScale;
    juce::ComboBox::resized();
    lookAndFeel.scale = newScale;
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    lookAndFeel.scale = scale;
}
