#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/LookAndFeelContextMenu.h"

// The toolbar's preset selector. A right click opens the preset menu, whose result goes to the
// handleMenuResult of the editor that holds the box (0 when dismissed), if it is still there.
// The editor refreshes the four flags on every tick.
class PresetComboBox : public juce::ComboBox
{
public:
    PresetComboBox();
    ~PresetComboBox() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    virtual void setScale (float newScale);

    // The right-click menu for the current flags.
    juce::PopupMenu buildPresetMenu();

    LookAndFeelContextMenu lookAndFeel;
    bool canResetPreset = false;
    bool canDeleteUserPreset = false;
    bool hasUserSlots = false;
    bool canRevertDefaultPreset = false;
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
