#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "overlays/AbstractOverlay.h"
#include "overlays/LinkLauncher.h"
#include "overlays/LocalDataManager.h"
#include "overlays/SettingsOverlayOwner.h"
#include "widgets/MenuMarker.h"
#include "widgets/MouseToggleButton.h"
#include "widgets/SliderFieldDoubleClickReset.h"

// The tabs of the settings overlay, in order.
extern const juce::StringArray settingsTabNames;

class ConfigStore;
class ParamStateController;

// The settings window: a column of tabs and one page beside it (slider behaviour, interface
// scale, processing, AAX flags, local data, updates, help links, about). It decides nothing
// about the settings: each change goes to the editor as an action message, and the editor reads
// the new value through the queries below. Only the two AAX flags are written here.
class SettingsOverlay : public WindowOverlay, public juce::Slider::Listener, private juce::Timer
{
public:
    // What the overlay needs from around it; the plug-in's defaults come from systemServices().
    struct Services
    {
        // Milliseconds since 1970.
        std::function<juce::int64()> now;
        // Lets the editor compare the stored version with its own.
        std::function<void()> refreshUpdateAvailable;
        // The editor's update-available flag.
        std::function<bool()> isUpdateAvailable;
        // Opens a page in the browser or a "mailto:" link in the mail program; calls `failed` on
        // the message thread when nothing could be opened, which may be a moment later (see
        // LinkLauncher).
        LinkLauncher::Opener openUrl;
        std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& text,
                            const juce::String& button)> showMessage;
        // Creates the file (and missing parent folders) and deletes it again; false when it
        // could not be created.
        std::function<bool (const juce::File&)> tryCreateFile;
        // Clears a folder's read-only attribute.
        std::function<void (const juce::File&)> makeWritable;
        std::function<void (const juce::File&)> revealFolder;
        // The dialogs of the local data manager (choosers, confirmations, boxes).
        std::function<std::unique_ptr<LocalDataUi> (juce::Component*)> makeLocalDataUi;
        // The maker's data folder and the user application-data folder.
        juce::File dataFolder, applicationDataFolder;
    };

    static Services systemServices (SettingsOverlayOwner* editor);

    SettingsOverlay (const juce::String& title, juce::AudioProcessor::WrapperType wrapperType,
                     ParamStateController* controller, SettingsOverlayOwner* editor);
    SettingsOverlay (const juce::String& title, int wrapperType, ConfigStore& configStore,
                     SettingsOverlayOwner* editor, Services services);
    ~SettingsOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void setScale (float newScale) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    void refreshSettings (int sliderMode, int mouseSensitivity, int incrementMode, bool checkForUpdate,
                          float uiScale, int latencySamples, double sampleRate, bool highestQuality);
    void setUpdateStatus (const juce::String& errorText);
    // While the window is open the update marker and the age of the last lookup keep up with
    // the clock and the editor's flag (once a second, and at once when called).
    void refreshUpdateDisplay();
    static constexpr int updateDisplayIntervalMs = 1000;
    void selectTab (int index);

    bool isLinearMode() const;
    int getMouseSensitivity() const;
    bool isLeftButtonContinuous() const;
    float getSelectedScale() const;
    bool isHighestQualityRendering() const;
    bool isDailyUpdateCheckOn() const;

    // The page last selected in any settings window of the process.
    static int lastSettingsTab;

    static constexpr int numTabs = 8;
    static constexpr int aaxTab = 3;

    LfTextEditor textEditorLookAndFeel;
    LookAndFeelOverlayCheckbox checkboxLookAndFeel;
    LookAndFeelOverlaySymbol iconLookAndFeel;

    // "Sliders"
    juce::Label continuousDragHeading, dragSensitivityHeading, mouseConfigurationHeading;
    juce::ToggleButton velocityButton { "Velocity" }, linearButton { "Linear" };
    juce::Slider sensitivitySlider;
    SliderFieldDoubleClickReset sensitivityFieldReset { sensitivitySlider };
    juce::ToggleButton invertButtonsBox { "Invert Left/Right Buttons" };
    MouseToggleButton mouseButtonSwitch;

    // "Graphics"
    juce::Label scaleHeading, framerateHeading;
    juce::ToggleButton scale100Button { "100%" }, scale125Button { "125%" }, scale150Button { "150%" };
    juce::Slider framerateSlider;

    // "Processing"
    juce::Label processingHeading;
    juce::TextEditor processingInfo;
    juce::ToggleButton highestQualityBox { "Highest quality rendering" };

    // "AAX Config"
    juce::Label aaxHeading;
    juce::TextEditor aaxIntroText, aaxStepText, aaxPluginIdText;
    juce::ToggleButton forceOldStepBox { "Force old step mode" };
    juce::ToggleButton legacyPluginIdBox { "Force legacy plugin ID compatibility" };

    // "Local Data"
    juce::Label localDataHeading, exportHeading, importHeading;
    juce::TextButton deleteDataButton, viewDataButton;
    juce::TextEditor localDataText, exportText, importText;
    juce::TextButton exportButton { "Export Zip" }, importButton { "Import Zip" };

    // "Updates"
    juce::Label updatesHeading, lookupsHeading;
    juce::TextEditor updateStatusText;
    juce::TextButton checkNowButton { "Check for updates" }, downloadButton { "Download latest version" };
    juce::ToggleButton dailyCheckBox { "Check for updates (once per day)" };

    // "Help"
    juce::Label helpHeading;
    juce::TextButton manualButton { "User manual" }, videoButton { "Official video tutorial" },
        bugReportButton { "Report a bug" }, supportButton { "Support" };

    // "About"
    juce::ShapeButton logoButton { "logo", juce::Colour (0xff000000u), juce::Colour (0xff000000u),
                                   juce::Colour (0xff000000u) };
    juce::Label aboutTitle;
    juce::TextButton websiteButton, facebookButton, twitterButton;
    juce::TextEditor aboutText;

    int wrapperType = 0;
    ConfigStore& configStore;
    SettingsOverlayOwner* editor = nullptr;
    int latencySamples = 0;
    double sampleRate = 0.0;

    juce::Component pageHost;
    std::array<juce::Component, numTabs> pages;
    std::array<juce::ToggleButton, numTabs> tabButtons;
    MenuMarker updateMarker;

    std::unique_ptr<LocalDataManager> localData;

    // Addresses the link buttons open.
    static const char* const manualUrl;
    static const char* const videoTutorialUrl;
    static const char* const bugReportUrl;
    static const char* const productPageUrl;
    static const char* const facebookUrl;
    static const char* const twitterUrl;
    static const char* const supportAddress;

    // "mailto:" link to the maker's support with the subject naming the plug-in.
    static juce::String supportMailLink();

private:
    void timerCallback() override { refreshUpdateDisplay(); }
    void showUpdateStatus();
    // Opens a link button's address, and tells the user when it could not be opened.
    void openLink (const juce::String& address);
    void reportUnopenedLink (const juce::String& address);
    void buildAboutText();
    void checkDataFolderAccess();
    void setAaxFlag (juce::ToggleButton& box);
    void refreshUpdateMarker();

    Services services;
    // The update status shows a lookup under way or its failure until the editor reports again;
    // the periodic refresh leaves both alone.
    bool searchingForUpdate = false;
    juce::String updateErrorText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};
