#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/ParamManagerComponent.h"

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
