#pragma once

#include <vector>

#include "editor/FullScreen.h"
#include "editor/VeskoRiltLabsEditor.h"
#include "lookandfeel/LookAndFeelCustom.h"
#include "plot/BandHandleArea.h"
#include "plot/FrequencyMagnitudeDisplay.h"
#include "plot/SpectrumDisplayProcessor.h"
#include "processor/ConfigKeys.h"
#include "widgets/BetterSlider.h"
#include "widgets/ParamManagerComponent.h"
#include "widgets/RotaryVUSlider.h"
#include "widgets/WidgetColours.h"

class Parameter;
class ZefBrightfellAudioProcessor;

// The product's window: the spectrum display below the toolbar strip, the knob row with its
// toggles over the display's bottom, the analyser and full-screen toggles in the strip. Freely
// resizable at the three scales, and full screen on request. Its tick (100 per second) moves the
// widgets to their parameters and feeds the display from the processor's data channel.
class ZefBrightfellAudioProcessorEditor : public VeskoRiltLabsEditor
{
public:
    // The placeholder left in the host window while the editor is full screen.
    using FullScreenHelper = EditorFullScreen::Placeholder;

    // The grip drawn in the plot's lower-right corner. Only a picture: presses go through to the
    // editor, whose resize areas lie under it.
    class ResizeHandle : public juce::Button
    {
    public:
        ResizeHandle();
        void paintButton (juce::Graphics& g, bool mouseOver, bool pressed) override;

        float scale = 1.0f;
    };

    explicit ZefBrightfellAudioProcessorEditor (ZefBrightfellAudioProcessor& processor);
    ~ZefBrightfellAudioProcessorEditor() override;

    // ---- JUCE ---------------------------------------------------------------------------------
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

    // ---- the base's operations ----------------------------------------------------------------
    void periodicUpdate() override;
    void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu menu) override;
    void setUiScale (float newScale) override;
    void applyUiScale() override;
    void periodicUpdateHook() override;
    void handleMenuResult (int result, juce::Component* source) override;
    void registerHelpAreas (DynamicHelpOverlay& overlay) override;
    void setFrameRate (int fps) override;
    void buttonClicked (juce::Button* b) override;
    using VeskoRiltLabsEditor::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    // ---- size and full screen ---------------------------------------------------------------
    juce::Rectangle<int> getMinimumEditorSize() const;
    juce::Rectangle<int> getDefaultEditorSize();
    void setEditorSize (int width, int height);
    void restoreInstanceSize();
    void setCustomDefaultSize (int width, int height);
    bool isCustomDefaultSizeUnset();
    void resetSizeToDefault();
    void enterFullScreen();
    void exitFullScreen();
    void maintainFullScreen();
    bool isFullScreen() const noexcept { return fullScreenControl.isFullScreen(); }

    // Alpha 1 for an active, enabled component, 0.3 otherwise.
    static void setComponentActive (juce::Component& c, bool active);

    // Ticks run since construction.
    juce::int64 getTicksRun() const noexcept { return ticksRun; }

    // ---- members ------------------------------------------------------------------------------
    ZefBrightfellAudioProcessor& productProcessor;

    LookAndFeelCustom lookAndFeelCustom;
    juce::TextButton fullScreenButton;
    RotaryVUSlider2 freqSlider, mixSlider, slopeSlider;
    juce::TextButton dynamicButton, bypassButton, bypassAllButton, analyserInButton, analyserOutButton,
        minPhaseButton, mixedPhaseButton, subButton, evenButton, oddButton;
    juce::Label energyLabel;
    BetterSlider energySlider;
    juce::Rectangle<int> cornerResizeArea, rightResizeArea, dcHelpArea, bottomResizeArea;
    ResizeHandle resizeHandle;
    FrequencyMagnitudeDisplay display;
    BandHandleArea bandHandleArea;

    bool dataMonoLayout = false;
    bool dataBypassedCall = false;
    bool dataBypassAll = false;
    double lastSampleRate = 0.0;
    bool freezeAnalyser = false;

    std::vector<double> filterCurve;
    SpectrumDisplayProcessor inputSpectrum;
    std::vector<double> inputCurve;
    SpectrumDisplayProcessor outputSpectrum;
    std::vector<double> outputCurve;

    juce::Point<int> lastMousePosition;
    bool resizing = false;
    int resizeMode = 0; // 0 corner, 1 right edge, 2 bottom edge

    EditorFullScreen fullScreenControl;

private:
    Parameter& param (int index) const;
    int configInt (ConfigKey key);
    // Flips a 0/1 configuration value; answers the new state.
    bool toggleConfig (ConfigKey key);
    int R (float k) const noexcept;
    void setUpToggle (juce::TextButton& b, const juce::String& text, juce::uint32 colour, juce::Component& parent);
    void setUpKnob (RotaryVUSlider2& knob, const juce::String& name, int index);
    void setUpSpectrum (SpectrumDisplayProcessor& spectrum, int smoothingChoice);
    void feedAnalyser (bool harmonics);
    void showReadOuts (juce::Point<int> mouse, bool inReadOutArea);
    void requestRepaintOfPlot();
    // The plot's hover crosshair: on while the pointer rests over the display.
    void updateHoverCrosshair (juce::Point<int> positionInEditor);
    void fullScreenChanged (bool on);

    std::vector<double> records, bins, rightBins;
    juce::int64 ticksRun = 0;
    bool constructed = false;
    bool hoverCrosshair = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZefBrightfellAudioProcessorEditor)
};
