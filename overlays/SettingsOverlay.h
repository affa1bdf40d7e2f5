#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "overlays/AbstractOverlay.h"

class ParamStateController;
class VeskoRiltLabsEditor;

// Stand-in until the overlay library lands: keeps the settings it is shown with.
class SettingsOverlay : public WindowOverlay
{
public:
    SettingsOverlay (const juce::String& windowTitle, juce::AudioProcessor::WrapperType type,
                     ParamStateController* stateController, VeskoRiltLabsEditor* owner)
        : WindowOverlay (windowTitle), wrapperType (type), controller (stateController), editor (owner)
    {
    }

    void refreshSettings (int newSliderMode, int newMouseSensitivity, int newIncrementMode, bool newCheckForUpdate,
                          float newScale, int newLatencySamples, double newSampleRate, bool newHighestQuality)
    {
        sliderMode = newSliderMode;
        mouseSensitivity = newMouseSensitivity;
        incrementMode = newIncrementMode;
        checkForUpdate = newCheckForUpdate;
        shownScale = newScale;
        latencySamples = newLatencySamples;
        sampleRate = newSampleRate;
        alwaysHighestQuality = newHighestQuality;
    }

    void setUpdateStatus (const juce::String& errorText) { updateStatus = errorText; }

    bool isLinearMode() const { return sliderMode == 1; }
    int getMouseSensitivity() const { return mouseSensitivity; }
    bool isLeftButtonContinuous() const { return incrementMode != 1; }
    float getSelectedScale() const { return shownScale; }
    bool isHighestQualityRendering() const { return alwaysHighestQuality; }
    bool isDailyUpdateCheckOn() const { return checkForUpdate; }

    juce::AudioProcessor::WrapperType wrapperType;
    ParamStateController* controller;
    VeskoRiltLabsEditor* editor;
    int sliderMode = 0, mouseSensitivity = 0, incrementMode = 0, latencySamples = 0;
    bool checkForUpdate = false, alwaysHighestQuality = false;
    float shownScale = 1.0f;
    double sampleRate = 0.0;
    juce::String updateStatus;
};
