#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/LookAndFeelContextMenu.h"

class Parameter;
class ParamList;

// What receives the results of the menus a widget shows for its editor (the editor base).
class MenuResultReceiver
{
public:
    virtual ~MenuResultReceiver() = default;
    // result 0: the menu was dismissed.
    virtual void handleMenuResult (int result, juce::Component* source) = 0;
};

// Mix-in that ties a widget to one parameter of the processor's list. A negative index marks a
// widget that is bound to nothing; the editor base reads the index to find a widget's parameter.
class ParamManagerComponent
{
public:
    virtual ~ParamManagerComponent() = default;
    virtual void setParameter (Parameter* p, int newIndex);

    Parameter* parameter = nullptr;
    juce::int32 index = -1;
    bool bound = false;
};

// Hands the parameter at index (the invalid-parameter sentinel when index is outside the list)
// and the index to the component and marks it bound.
void bindParameter (const ParamList& list, ParamManagerComponent& component, int index);

// A slider bound to a parameter. It works in normalised units (0..1), takes range, step grid,
// default and texts from the parameter, snaps to the parameter's snap values while the mouse is
// held and steps with the wheel on its own. It never writes the parameter: the editor, which
// listens to every slider, turns drag start / value change / drag end into host gestures, undo
// steps and parameter sets.
class BetterSlider : public juce::Slider, public ParamManagerComponent
{
public:
    BetterSlider();
    ~BetterSlider() override;

    void setParameter (Parameter* p, int newIndex) override;

    // Every value pushed in from outside (binding, refresh from the processor) goes through here.
    void setValueSnapped (double value, juce::NotificationType notification);

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override {}
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override {}
    void resized() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    // The value one wheel event asks for (before clamping and without side effects).
    double wheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const;

    // The wheel amount of one notch of a notched wheel on this platform (X11: 50/256).
    static constexpr float wheelNotch = 50.0f / 256.0f;

    float scale = 1.0f;
    double wheelStep = 0.05;
    bool stepMode = false;
    bool mouseIsDown = false;
    juce::ModifierKeys lastMods;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterSlider)
};

// Base of the product's knobs; shows nothing of its own.
class RotaryVUSlider : public BetterSlider
{
public:
    RotaryVUSlider() = default;
    ~RotaryVUSlider() override = default;
};

// A knob: drawn by its look-and-feel below its children (the text box), not buffered.
class RotaryVUSlider2 : public RotaryVUSlider
{
public:
    RotaryVUSlider2();
    ~RotaryVUSlider2() override = default;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
};

// The colours of a knob that the knob look reads.
void applyKnobColours (juce::Slider& knob, juce::Colour accent);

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

// A text editor whose focus gain behaves like a focus loss: the text is never selected on entry.
class BetterTextEditor : public juce::TextEditor
{
public:
    explicit BetterTextEditor (const juce::String& name = {});
    ~BetterTextEditor() override = default;

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
};

// The settings' mouse-mode switch: a mouse outline between the labels "Continuous" and "Stepped",
// whose order follows the toggle state.
class MouseToggleButton : public juce::ToggleButton
{
public:
    MouseToggleButton();
    ~MouseToggleButton() override = default;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::Path mouseIcon;
};

// A blue dot with a white exclamation mark: the settings' notice marker.
// Gives a slider's double-click reset to the slider's text field too. A slider whose text box
// edits on a single click opens the field on the first click of a double-click, so the second
// click lands in the field and JUCE's slider never sees the double-click: the field stayed open
// and the value stayed where it was. A double-click in the field closes it unchanged and returns
// the slider to its double-click value. Lives no longer than its slider.
class SliderFieldDoubleClickReset : private juce::MouseListener
{
public:
    explicit SliderFieldDoubleClickReset (juce::Slider& s);
    ~SliderFieldDoubleClickReset() override;

private:
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    juce::Slider& slider;

    JUCE_DECLARE_NON_COPYABLE (SliderFieldDoubleClickReset)
};

class MenuMarker : public juce::Component
{
public:
    MenuMarker() = default;
    ~MenuMarker() override = default;

    void paint (juce::Graphics& g) override;
};

// The colour scheme of the product editor's text buttons, from their accent.
void applyButtonColours (juce::TextButton& button, juce::Colour on);
