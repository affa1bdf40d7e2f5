/*
 * Tests the settings overlay with every outside effect routed through its Services hooks into
 * fields of the fixture: a controllable clock, an update flag, a link opener that records
 * addresses or reports failure, a message-box recorder, a scripted file-creation probe and a
 * folder revealer. Each test builds an overlay, feeds it settings through refreshSettings or
 * clicks, then reads its components, the fixture's records and the shared product configuration.
 * Derived fixtures add a real link launcher running on its own thread, a dialog that receives
 * synthetic mouse events, and a ConfigStore whose folder callback checks lock order. SetUp resets
 * the remembered tab, because it persists from one overlay to the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "overlays/SettingsOverlay.h"
#include "overlays/ZEFDialog.h"
#include "processor/ConfigStore.h"
#include "processor/ProductConfig.h"
#include "tests/overlays/OverlayTestSupport.h"

using overlaytest::Recorder;

namespace
{
// Local-data UI that opens nothing and answers nothing, so no chooser or question box appears
// during these tests and none of the callbacks passed to it ever run.
struct NullUi : LocalDataUi
{
    void chooseFile (bool, const juce::String&, std::function<void (const juce::File&)>) override {}
    void askOkCancel (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                      std::function<void (bool)>) override {}
    void showMessage (const juce::String&, const juce::String&, const juce::String&, bool) override {}
    void openFolder (const juce::File&) override {}
    juce::String getUserName() override { return "tester"; }
};

// One message box as the overlay asked for it: its icon, title and text.
struct Box
{
    juce::MessageBoxIconType icon;
    juce::String title, text;
};

class SettingsTest : public ::testing::Test
{
protected:
    // lastSettingsTab is static and carries the selected tab from one overlay to the next, so each
    // test starts again from the first tab.
    void SetUp() override { SettingsOverlay::lastSettingsTab = 0; }

    SettingsOverlay::Services services()
    {
        SettingsOverlay::Services s;
        // The overlay reads time only through this hook, so tests move the clock by changing the
        // now field.
        s.now = [this] { return now; };
        s.refreshUpdateAvailable = [this] { ++refreshed; };
        s.isUpdateAvailable = [this] { return updateAvailable; };
        // Records each address; when browserStarts is false the failure callback runs before
        // openUrl returns, so the overlay's warning box is recorded synchronously.
        s.openUrl = [this] (const juce::URL& url, std::function<void()> failed)
        {
            opened.add (url.toString (true));
            if (! browserStarts)
                failed();
        };
        s.showMessage = [this] (juce::MessageBoxIconType icon, const juce::String& t, const juce::String& x,
                                const juce::String&) { boxes.push_back ({ icon, t, x }); };
        // Each call counts an attempt and returns the scripted result for that attempt, repeating
        // the last one past the end. With {false, true} the first try fails and the second
        // succeeds; an empty script always succeeds.
        s.tryCreateFile = [this] (const juce::File& f)
        {
            ++createAttempts;
            probed = f;
            return createResults.empty() ? true : createResults[(size_t) juce::jmin (createAttempts - 1, (int) createResults.size() - 1)];
        };
        s.makeWritable = [this] (const juce::File&) { ++madeWritable; };
        s.revealFolder = [this] (const juce::File& f) { revealed.add (f.getFullPathName()); };
        // Every overlay gets a NullUi, so local-data actions open no dialogs that a test would
        // have to answer.
        s.makeLocalDataUi = [] (juce::Component*) { return std::make_unique<NullUi>(); };
        s.dataFolder = getDataFolder();
        s.applicationDataFolder = getDataFolder().getParentDirectory();
        return s;
    }

    // Built without a parent component, against the shared productConfig and this fixture's
    // services.
    std::unique_ptr<SettingsOverlay> make (int wrapperType = juce::AudioProcessor::wrapperType_VST3)
    {
        return std::make_unique<SettingsOverlay> ("SETTINGS", wrapperType, productConfig, nullptr, services());
    }

    // A fixed clock in milliseconds; tests subtract from it to set how old the last update check
    // is.
    juce::int64 now = 1'700'000'000'000;
    bool updateAvailable = false, browserStarts = true;
    juce::StringArray opened, revealed;
    std::vector<Box> boxes;
    std::vector<bool> createResults;
    int createAttempts = 0, madeWritable = 0, refreshed = 0;
    juce::File probed;
};
} // namespace

TEST_F (SettingsTest, TabColumnAndPageHostAtEachScale)
{
    for (const auto s : overlaytest::scales)
    {
        auto settings = make();
        settings->setScale (s);
        // k mirrors the overlay's scaling: a layout value times the scale, truncated. At 1.25,
        // 460.5 gives 575 and 15.5 gives 19.
        const auto k = [s] (float v) { return (int) (v * s); };
        const auto tag = overlaytest::scaleName (s);

        EXPECT_EQ (settings->getWidth(), k (460.5f)) << tag;
        EXPECT_EQ (settings->getHeight(), k (360.5f)) << tag;

        // Seven tabs in a column; "AAX Config" has no place, "Local Data" follows "Processing".
        int y = k (15.5f);
        // Each laid-out tab sits one step of k(23.5) below the one before. The AAX tab is skipped
        // without advancing y, so the next tab takes its slot.
        for (int i = 0; i < SettingsOverlay::numTabs; ++i)
        {
            const auto bounds = settings->tabButtons[(size_t) i].getBounds();
            if (i == SettingsOverlay::aaxTab)
            {
                EXPECT_TRUE (bounds.isEmpty()) << tag;
                continue;
            }
            EXPECT_EQ (bounds, juce::Rectangle<int> (k (15.5f), y, k (100.5f), k (22.5f))) << tag << " tab " << i;
            EXPECT_EQ (settings->tabButtons[(size_t) i].getButtonText(), settingsTabNames[i]);
            y += k (23.5f);
        }
        // Tab 4 sits exactly one step below tab 2, confirming that no gap is left where the
        // unplaced tab would be.
        EXPECT_EQ (settings->tabButtons[4].getY(), settings->tabButtons[2].getBottom() + k (23.5f) - k (22.5f));
        const auto updatesTab = settings->tabButtons[5].getBounds();
        EXPECT_TRUE (updatesTab.contains (settings->updateMarker.getBounds())) << tag;
        // At scale 1.0 the page host spans (120, 15, 325, 340): the overlay's 460 by 360 less the
        // tab column and the margins.
        EXPECT_EQ (settings->pageHost.getBounds(),
                   juce::Rectangle<int> (k (120.5f), k (15.5f), settings->getWidth() - k (135.5f),
                                         settings->getHeight() - k (20.5f)))
            << tag;
        // The button is positioned inside the page host, so its x is 0 and its width is the host's
        // own.
        EXPECT_EQ (settings->checkNowButton.getBounds(),
                   juce::Rectangle<int> (0, k (34.5f) + k (45.5f), settings->pageHost.getWidth(), k (22.5f)))
            << tag;
    }
}

TEST_F (SettingsTest, OpensOnTheLastSelectedTab)
{
    {
        // This overlay is destroyed at the end of the block; the second one opens on tab 5 only
        // because the static last tab outlives it.
        auto first = make();
        EXPECT_TRUE (first->tabButtons[0].getToggleState());
        EXPECT_EQ (first->pageHost.getChildComponent (0), &first->pages[0]);
        first->tabButtons[5].triggerClick();
        testsupport::pumpMessages (20);
        first->tabButtons[5].triggerClick(); // clicking the tab that is on keeps it on
        testsupport::pumpMessages (20);
        EXPECT_TRUE (first->tabButtons[5].getToggleState());
        // Only the selected page is a child of the page host.
        EXPECT_EQ (first->pageHost.getNumChildComponents(), 1);
        EXPECT_EQ (first->pageHost.getChildComponent (0), &first->pages[5]);
    }
    auto second = make();
    EXPECT_TRUE (second->tabButtons[5].getToggleState());
    EXPECT_FALSE (second->tabButtons[0].getToggleState());
    EXPECT_EQ (second->pageHost.getChildComponent (0), &second->pages[5]);
}

TEST_F (SettingsTest, MouseSwitchAndInvertBoxStayOpposite)
{
    auto settings = make();
    Recorder recorder;
    recorder.listenTo (*settings);
    // A third argument of 0 sets the increment mode that turns the mouse switch on and the invert
    // box off; 1, further down, reverses both.
    settings->refreshSettings (0, 100, 0, false, 1.0f, 0, 44100.0, false);
    EXPECT_TRUE (settings->mouseButtonSwitch.getToggleState());
    EXPECT_FALSE (settings->invertButtonsBox.getToggleState());
    EXPECT_TRUE (settings->isLeftButtonContinuous());

    settings->invertButtonsBox.triggerClick();
    testsupport::pumpMessages (20);
    EXPECT_TRUE (settings->invertButtonsBox.getToggleState());
    EXPECT_FALSE (settings->mouseButtonSwitch.getToggleState());
    settings->mouseButtonSwitch.triggerClick();
    testsupport::pumpMessages (20);
    EXPECT_TRUE (settings->mouseButtonSwitch.getToggleState());
    EXPECT_FALSE (settings->invertButtonsBox.getToggleState());
    // Each click sends one increment-mode message, whichever of the two controls was used.
    EXPECT_EQ (recorder.settle(), juce::StringArray ({ "action:changeSettings_sliderIncrementMode",
                                                       "action:changeSettings_sliderIncrementMode" }));

    settings->refreshSettings (0, 100, 1, false, 1.0f, 0, 44100.0, false);
    EXPECT_FALSE (settings->mouseButtonSwitch.getToggleState());
    EXPECT_TRUE (settings->invertButtonsBox.getToggleState());
}

TEST_F (SettingsTest, RefreshSettingsAndQueries)
{
    auto settings = make();
    Recorder recorder;
    recorder.listenTo (*settings);

    // The arguments, as the checks below show, are: slider mode, sensitivity, increment mode,
    // highest-quality rendering, scale, latency in samples, sample rate and the daily update
    // check.
    settings->refreshSettings (1, 150, 0, true, 1.25f, 0, 48000.0, true);
    EXPECT_TRUE (settings->isLinearMode());
    EXPECT_EQ (settings->getMouseSensitivity(), 150);
    EXPECT_FLOAT_EQ (settings->getSelectedScale(), 1.25f);
    EXPECT_TRUE (settings->isHighestQualityRendering());
    EXPECT_TRUE (settings->isDailyUpdateCheckOn());

    settings->refreshSettings (0, 20, 0, false, 1.5f, 0, 48000.0, false);
    EXPECT_FALSE (settings->isLinearMode());
    EXPECT_TRUE (settings->velocityButton.getToggleState());
    EXPECT_FLOAT_EQ (settings->getSelectedScale(), 1.5f);

    // Mode 7 matches neither mode button and scale 2.0 matches no scale button, so all three scale
    // buttons are off and getSelectedScale falls back to 1.0.
    settings->refreshSettings (7, 20, 0, false, 2.0f, 0, 48000.0, false);
    EXPECT_FALSE (settings->isLinearMode()) << "an unknown mode changes neither button";
    EXPECT_TRUE (settings->velocityButton.getToggleState());
    for (auto* b : { &settings->scale100Button, &settings->scale125Button, &settings->scale150Button })
        EXPECT_FALSE (b->getToggleState());
    EXPECT_FLOAT_EQ (settings->getSelectedScale(), 1.0f);

    // refreshSettings only sets controls; listeners hear nothing from it.
    EXPECT_TRUE (recorder.settle().isEmpty()) << "refreshing sends nothing";

    // The drag-sensitivity slider reports every change; the frame-rate slider nothing.
    settings->sensitivitySlider.setValue (30.0, juce::sendNotificationSync);
    settings->sensitivitySlider.setValue (31.0, juce::sendNotificationSync);
    settings->framerateSlider.setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (recorder.settle(), juce::StringArray ({ "action:changeSettings_mouseSensitivity",
                                                       "action:changeSettings_mouseSensitivity" }));
    // The frame-rate slider is disabled, and its text shows the value with an FPS suffix.
    EXPECT_FALSE (settings->framerateSlider.isEnabled());
    EXPECT_EQ (settings->framerateSlider.getTextFromValue (100.0), "100 FPS");
}

TEST_F (SettingsTest, ButtonsSendTheirMessages)
{
    auto settings = make();
    settings->refreshSettings (0, 100, 0, false, 1.0f, 0, 44100.0, false);
    Recorder recorder;
    recorder.listenTo (*settings);

    settings->linearButton.triggerClick();
    settings->scale150Button.triggerClick();
    settings->highestQualityBox.triggerClick();
    settings->dailyCheckBox.triggerClick();
    settings->checkNowButton.triggerClick();
    testsupport::pumpMessages (30);
    // The order follows the clicks. The daily check box reports as changeSettings_checkForUpdate,
    // while Check now sends infoOverlay_checkForUpdate and shows Searching... at once.
    EXPECT_EQ (recorder.settle(),
               juce::StringArray ({ "action:changeSettings_sliderMode", "action:changeSettings_scale",
                                    "action:changeSettings_useHighestQualityRendering",
                                    "action:changeSettings_checkForUpdate", "action:infoOverlay_checkForUpdate" }));
    EXPECT_EQ (settings->updateStatusText.getText(), "Searching...");
    EXPECT_TRUE (settings->isLinearMode());
    EXPECT_FLOAT_EQ (settings->getSelectedScale(), 1.5f);

    settings->supportButton.triggerClick();
    settings->videoButton.triggerClick();
    testsupport::pumpMessages (30);
    // Support opens a mailto link whose subject has spaces encoded as %20. The video button has no
    // address, so only one link is recorded.
    ASSERT_EQ (opened.size(), 1) << "no video tutorial address: nothing opens";
    EXPECT_TRUE (opened[0].startsWith ("mailto:"));
    EXPECT_TRUE (opened[0].endsWith ("?subject=Technical%20support%20for%20ZEF%20Murkhollow"));
}

TEST_F (SettingsTest, AboutAndProcessingTexts)
{
    struct Row { int wrapper; const char* format; };
    for (const auto& row : { Row { juce::AudioProcessor::wrapperType_VST, "Format:  VST2 64bit\n" },
                             Row { juce::AudioProcessor::wrapperType_VST3, "Format:  VST3 64bit\n" },
                             Row { juce::AudioProcessor::wrapperType_AAX, "Format:  AAX 64bit\n" },
                             Row { juce::AudioProcessor::wrapperType_Standalone, "Format:  64bit\n" } })
    {
        auto settings = make (row.wrapper);
        settings->refreshSettings (0, 100, 0, false, 1.0f, 512, 44100.0, false);
        const auto about = settings->aboutText.getText();
        const auto lines = juce::StringArray::fromLines (about);
        // The version line comes first. The build-date value is an 11-character date, a comma and
        // a space, then an 8-character time: 11 + 2 + 8 = 21 characters, with the comma and space
        // at positions 11 and 12.
        EXPECT_EQ (lines[0], "Version: 1.0.9");
        // "Build date: Jul  5 2024, 18:59:44"
        const auto date = lines[1].fromFirstOccurrenceOf ("Build date: ", false, false);
        EXPECT_TRUE (lines[1].startsWith ("Build date: ")) << about;
        EXPECT_EQ (date.length(), 21) << date;
        EXPECT_EQ (date.substring (11, 13), ", ") << date;
        EXPECT_TRUE (date.substring (13).containsOnly ("0123456789:")) << date;
        // The format line names the plugin wrapper; for standalone it gives only the bitness.
        EXPECT_TRUE (about.contains (row.format)) << about;
        EXPECT_TRUE (about.endsWith ("\n"));
    }

    auto settings = make();
    settings->refreshSettings (0, 100, 0, false, 1.0f, 512, 44100.0, false);
    // The latency in ms is samples over rate: 512 / 44100 = 0.011610 s, shown as 11.610 ms with
    // three decimals.
    EXPECT_EQ (settings->processingInfo.getText(), "Plugin Latency: 512 samples (11.610 ms)\n\nI/O Sample-Rate: 44100 Hz");
    settings->refreshSettings (0, 100, 0, false, 1.0f, 0, 48000.0, false);
    EXPECT_EQ (settings->processingInfo.getText(), "Plugin Latency: 0 samples (0.000 ms)\n\nI/O Sample-Rate: 48000 Hz");
}

TEST_F (SettingsTest, AaxPageOnlyLaidOutForAax)
{
    auto vst3 = make (juce::AudioProcessor::wrapperType_VST3);
    vst3->setScale (1.0f);
    // The AAX page is laid out only for the AAX wrapper; the VST3 overlay leaves its heading with
    // empty bounds even after a scale change.
    EXPECT_TRUE (vst3->aaxHeading.getBounds().isEmpty());
    auto aax = make (juce::AudioProcessor::wrapperType_AAX);
    aax->resized();
    EXPECT_FALSE (aax->aaxHeading.getBounds().isEmpty());
    EXPECT_TRUE (aax->forceOldStepBox.getBounds().isEmpty());
}

TEST_F (SettingsTest, AaxFlagsAreWrittenAndTheCacheFileRemoved)
{
    auto settings = make();
    // The cache file lives under the application data folder that services() sets, which is the
    // data folder's parent.
    const auto cache = getDataFolder().getParentDirectory().getChildFile ("Avid/Pro Tools/InstalledAAXPlugIns");
    cache.getParentDirectory().createDirectory();
    cache.replaceWithText ("cache");

    // Turning the legacy ID on stores "1", deletes the cache file and shows one confirmation box.
    settings->legacyPluginIdBox.triggerClick();
    testsupport::pumpMessages (20);
    juce::String value;
    ASSERT_TRUE (productConfig.getValue (configkeys::aaxUseLegacyPluginId, value));
    EXPECT_EQ (value, "1");
    EXPECT_FALSE (cache.exists());
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Flag updated");
    EXPECT_EQ (boxes[0].text, "Legacy Plugin ID support is now active. Please restart Pro Tools and reload the affected session.");

    // A folder of that name is left alone.
    cache.createDirectory();
    // With a directory in the cache's place, only a file would be removed, so the directory
    // survives. Old step mode is then switched on and the legacy ID off, each with its own box.
    settings->forceOldStepBox.triggerClick();
    settings->legacyPluginIdBox.triggerClick();
    testsupport::pumpMessages (20);
    EXPECT_TRUE (cache.isDirectory());
    ASSERT_TRUE (productConfig.getValue (configkeys::aaxForceOldStepMode, value));
    EXPECT_EQ (value, "1");
    ASSERT_EQ (boxes.size(), 3u);
    EXPECT_EQ (boxes[1].text, "Old step mode is now active. Please reload the affected session.");
    EXPECT_EQ (boxes[2].text, "Legacy Plugin ID support is now inactive. Please restart Pro Tools and reload the affected session.");

    // A new overlay reads both flags back from the stored configuration, not from the first
    // overlay.
    auto reopened = make();
    reopened->refreshSettings (0, 100, 0, false, 1.0f, 0, 44100.0, false);
    EXPECT_TRUE (reopened->forceOldStepBox.getToggleState());
    EXPECT_FALSE (reopened->legacyPluginIdBox.getToggleState());
}

TEST_F (SettingsTest, UpdateStatusTexts)
{
    auto settings = make();
    const auto status = [&] { return settings->updateStatusText.getText(); };

    settings->setUpdateStatus ({});
    EXPECT_EQ (status(), "");

    // When the recorded version equals the running one and no check time has been stored yet, the
    // overlay says no search has happened.
    productConfig.setValue (configkeys::lastUpdateCheckVersion, "1.0.9");
    settings->setUpdateStatus ({});
    EXPECT_EQ (status(), "Haven't searched for updates yet");
    EXPECT_FALSE (settings->downloadButton.isEnabled());

    struct Row { juce::int64 ago; const char* text; };
    // The age is shown in one whole unit, rounded down: 400 ms counts as just a moment, 90 000 ms
    // is 1 minute, and 2 hours plus 5 ms is 2 hours.
    const Row rows[] = {
        { 400, "Product is up to date.\nSearched for updates just a moment ago." },
        { 59'000, "Product is up to date.\nSearched for updates 59 second(s) ago." },
        { 90'000, "Product is up to date.\nSearched for updates 1 minute(s) ago." },
        { 2 * 3'600'000 + 5, "Product is up to date.\nSearched for updates 2 hour(s) ago." },
        { 3 * 86'400'000LL, "Product is up to date.\nSearched for updates 3 day(s) ago." },
    };
    for (const auto& row : rows)
    {
        productConfig.setValue (configkeys::lastUpdateCheckTime, juce::String (now - row.ago));
        settings->setUpdateStatus ({});
        EXPECT_EQ (status(), row.text);
        EXPECT_TRUE (settings->checkNowButton.isEnabled());
        EXPECT_FALSE (settings->downloadButton.isEnabled());
    }

    // A newer recorded version together with the editor's flag gives the download prompt and
    // enables its button.
    productConfig.setValue (configkeys::lastUpdateCheckVersion, "1.1.0");
    updateAvailable = true;
    settings->setUpdateStatus ({});
    EXPECT_EQ (status(), "A product update is available!\nPlease download version 1.1.0");
    EXPECT_TRUE (settings->downloadButton.isEnabled());

    refreshed = 0;
    // refreshSettings asks the editor to compare versions once and sets the marker from the flag.
    settings->refreshSettings (0, 100, 0, false, 1.0f, 0, 44100.0, false);
    EXPECT_EQ (refreshed, 1) << "the editor compares the versions again";
    EXPECT_TRUE (settings->updateMarker.isVisible());
    updateAvailable = false;
    settings->refreshSettings (0, 100, 0, false, 1.0f, 0, 44100.0, false);
    EXPECT_FALSE (settings->updateMarker.isVisible());

    // A non-empty error replaces the status with the error text followed by a newline.
    settings->setUpdateStatus ("http error status: 404");
    EXPECT_EQ (status(), "Can't check update, http error status: 404\n");
}

// Every link button opens its address or says why not: the video tutorial has no address, and
// a browser or mail program that cannot be started is named in a warning.
TEST_F (SettingsTest, EveryLinkOpensOrSaysWhyNot)
{
    auto settings = make();
    boxes.clear();

    // Download and website share the product page address.
    const std::pair<juce::Button*, juce::String> links[] = {
        { &settings->manualButton, SettingsOverlay::manualUrl },
        { &settings->bugReportButton, SettingsOverlay::bugReportUrl },
        { &settings->supportButton, SettingsOverlay::supportMailLink() },
        { &settings->downloadButton, SettingsOverlay::productPageUrl },
        { &settings->websiteButton, SettingsOverlay::productPageUrl },
        { &settings->facebookButton, SettingsOverlay::facebookUrl },
        { &settings->twitterButton, SettingsOverlay::twitterUrl },
    };
    for (const auto& [button, address] : links)
    {
        opened.clear();
        // Calls buttonClicked directly. With browserStarts true the opener returns without
        // failing, so no box appears.
        settings->buttonClicked (button);
        EXPECT_EQ (opened, juce::StringArray (address)) << button->getButtonText();
    }
    EXPECT_TRUE (boxes.empty());

    settings->buttonClicked (&settings->videoButton);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Official video tutorial");
    EXPECT_TRUE (boxes[0].text.contains ("no video tutorial")) << boxes[0].text;

    // From here on every opener fails at once, so each link must produce exactly one warning. The
    // warning names the address, or the support address for the mailto link.
    browserStarts = false;
    for (const auto& [button, address] : links)
    {
        boxes.clear();
        settings->buttonClicked (button);
        ASSERT_EQ (boxes.size(), 1u) << address;
        EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (boxes[0].title, "Can't open link");
        const bool mail = address.startsWith ("mailto:");
        EXPECT_TRUE (boxes[0].text.startsWith (mail ? "No mail program" : "No web browser")) << boxes[0].text;
        EXPECT_TRUE (boxes[0].text.contains (mail ? juce::String (SettingsOverlay::supportAddress) : address)) << boxes[0].text;
    }
}

namespace
{
// The settings window with the real link launcher, whose launcher program is a stand-in that
// ends with `status` once the test releases it.
class SettingsLinksThreaded : public SettingsTest
{
protected:
    std::unique_ptr<SettingsOverlay> makeWithLauncher()
    {
        auto s = services();
        // openUrl goes to the real launcher, which runs the program function below on its own
        // thread.
        s.openUrl = [this] (const juce::URL& url, std::function<void()> failed) { launcher.open (url, std::move (failed)); };
        return std::make_unique<SettingsOverlay> ("SETTINGS", juce::AudioProcessor::wrapperType_VST3, productConfig, nullptr, s);
    }

    bool settle() { return overlaytest::settleLauncher (launcher); }

    juce::StringArray launched()
    {
        // The list is copied under the lock because the launcher thread appends to launchedUrls.
        const juce::ScopedLock sl (launchedLock);
        return launchedUrls;
    }

    std::atomic<int> status { 0 };
    std::atomic<bool> started { false };
    // A manual-reset event: once signalled it stays signalled, so every later launch returns its
    // status without waiting.
    juce::WaitableEvent release { true };
    juce::CriticalSection launchedLock;
    juce::StringArray launchedUrls;
    // Records the address and marks the launch as started. It then polls the release event every
    // 20 ms while the launcher still wants an answer. It returns the current status once released,
    // or no status when told to stop waiting.
    LinkLauncher launcher { [this] (const juce::URL& url, const std::function<bool()>& keepWaiting) -> std::optional<int>
                            {
                                {
                                    const juce::ScopedLock sl (launchedLock);
                                    launchedUrls.add (url.toString (true));
                                }
                                started = true;
                                while (keepWaiting())
                                    if (release.wait (20))
                                        return status.load();
                                return std::nullopt;
                            } };
};
} // namespace

// A launcher that starts but ends with an error is a link that did not open: each help link
// says so, and one that ends well says nothing.
TEST_F (SettingsLinksThreaded, EachHelpLinkWhoseLauncherFailsSaysSo)
{
    auto settings = makeWithLauncher();
    // Released before any click, so each launch ends as soon as it starts.
    release.signal();
    const std::pair<juce::Button*, juce::String> links[] = {
        { &settings->manualButton, SettingsOverlay::manualUrl },
        { &settings->bugReportButton, SettingsOverlay::bugReportUrl },
        { &settings->supportButton, SettingsOverlay::supportMailLink() },
    };
    for (const int exitStatus : { 0, 4, 127 })
    {
        for (const auto& [button, address] : links)
        {
            SCOPED_TRACE (button->getButtonText() + " exits with " + juce::String (exitStatus));
            boxes.clear();
            // The status is read when the launch ends, so setting it before the click decides this
            // launch's result: 0 counts as opened, while 4 and 127 count as failures.
            status = exitStatus;
            settings->buttonClicked (button);
            // Waits for the verdict and for every message the launcher queued, so any warning box
            // has arrived before boxes is read.
            ASSERT_TRUE (settle());
            EXPECT_EQ (launched().strings.getLast(), address);
            if (exitStatus == 0)
            {
                EXPECT_TRUE (boxes.empty());
                continue;
            }
            ASSERT_EQ (boxes.size(), 1u);
            EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ (boxes[0].title, "Can't open link");
            const bool mail = address.startsWith ("mailto:");
            EXPECT_TRUE (boxes[0].text.startsWith (mail ? "No mail program" : "No web browser")) << boxes[0].text;
            EXPECT_TRUE (boxes[0].text.contains (mail ? juce::String (SettingsOverlay::supportAddress) : address)) << boxes[0].text;
        }
    }
}

// The verdict may come after the window has closed; it then goes nowhere.
TEST_F (SettingsLinksThreaded, AVerdictAfterTheWindowClosedShowsNothing)
{
    auto settings = makeWithLauncher();
    status = 4;
    settings->buttonClicked (&settings->manualButton);
    // Waits until the launch is under way, so the overlay is destroyed while its verdict is still
    // pending.
    ASSERT_TRUE (testsupport::pumpUntil ([this] { return started.load(); }, 30000));
    settings.reset();
    // The failure verdict arrives only after the overlay is gone, and it must reach no box.
    release.signal();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (boxes.empty());
}

// While the window stays open its update marker follows the editor's flag and the age of the
// last lookup counts on with the clock; a lookup under way and a failed one keep their text.
TEST_F (SettingsTest, UpdateDisplayFollowsTheClockWhileOpen)
{
    productConfig.setValue (configkeys::lastUpdateCheckVersion, "1.0.9");
    productConfig.setValue (configkeys::lastUpdateCheckTime, juce::String (now - 5'000));
    auto settings = make();
    settings->refreshSettings (0, 100, 0, false, 1.0f, 0, 44100.0, false);
    const auto status = [&] { return settings->updateStatusText.getText(); };
    // An age of 5 000 ms is shown in seconds.
    EXPECT_EQ (status(), "Product is up to date.\nSearched for updates 5 second(s) ago.");
    EXPECT_FALSE (settings->updateMarker.isVisible());

    now += 55'000;
    // The clock moved on by 55 000 ms, making the age 60 000 ms: one whole minute.
    settings->refreshUpdateDisplay();
    EXPECT_EQ (status(), "Product is up to date.\nSearched for updates 1 minute(s) ago.");

    // The editor learns of a newer version while the window is open.
    productConfig.setValue (configkeys::lastUpdateCheckVersion, "1.1.0");
    updateAvailable = true;
    settings->refreshUpdateDisplay();
    EXPECT_TRUE (settings->updateMarker.isVisible());
    EXPECT_EQ (status(), "A product update is available!\nPlease download version 1.1.0");

    // "Searching..." stays until the editor reports, and so does a failure.
    updateAvailable = false;
    productConfig.setValue (configkeys::lastUpdateCheckVersion, "1.0.9");
    settings->checkNowButton.triggerClick();
    testsupport::pumpMessages (20);
    now += 3'600'000;
    // Another hour passes, but the Searching... text set by Check now is not replaced by an age.
    settings->refreshUpdateDisplay();
    EXPECT_EQ (status(), "Searching...");
    EXPECT_FALSE (settings->updateMarker.isVisible());
    // A failure text also survives a display refresh. Only setUpdateStatus with no error returns
    // to the age, now 3 660 000 ms, which is shown as 1 hour.
    settings->setUpdateStatus ("http error status: 500");
    settings->refreshUpdateDisplay();
    EXPECT_EQ (status(), "Can't check update, http error status: 500\n");
    settings->setUpdateStatus ({});
    EXPECT_EQ (status(), "Product is up to date.\nSearched for updates 1 hour(s) ago.");
}

namespace
{
// Has no members of its own; it only gives these tests a separate suite name.
class SettingsOverlayThreaded : public SettingsTest
{
};
} // namespace

// Nobody has to drive the refresh: the open overlay's own timer does, about once a second.
TEST_F (SettingsOverlayThreaded, RefreshesItselfWhileOpen)
{
    productConfig.setValue (configkeys::lastUpdateCheckVersion, "1.0.9");
    productConfig.setValue (configkeys::lastUpdateCheckTime, juce::String (now - 5'000));
    auto settings = make();
    settings->refreshSettings (0, 100, 0, false, 1.0f, 0, 44100.0, false);
    // Nothing here calls refreshUpdateDisplay: the overlay's timer must pick up the flag and the
    // new age of 125 000 ms, which is 2 minutes.
    now += 120'000;
    updateAvailable = true;
    // Allows up to 10 seconds of message handling for the timer to run.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return settings->updateMarker.isVisible(); }, 10'000));
    // With the flag cleared the status must go back to an age text, so the wait below shows that
    // the timer keeps updating it.
    productConfig.setValue (configkeys::lastUpdateCheckVersion, "1.1.0");
    updateAvailable = false;
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return settings->updateStatusText.getText().contains ("2 minute(s) ago"); }, 10'000))
        << settings->updateStatusText.getText();
}

// The write test of the data folder: silent when the folder can be written (at once or after
// clearing its read-only flag), a warning naming the folder and the folder shown otherwise.
TEST_F (SettingsTest, WriteAccessTest)
{
    // Each case gives the scripted probe results, the number of attempts expected and whether a
    // warning appears. A second attempt follows only a failed first one.
    struct Case { std::vector<bool> results; int attempts; bool warned; };
    for (const auto& c : { Case { { true }, 1, false }, Case { { false, true }, 2, false }, Case { { false, false }, 2, true } })
    {
        createResults = c.results;
        createAttempts = 0;
        boxes.clear();
        revealed.clear();
        // The write test runs while the overlay is being constructed, and it probes .tmp inside
        // the data folder.
        auto settings = make();
        EXPECT_EQ (createAttempts, c.attempts);
        EXPECT_EQ (probed, getDataFolder().getChildFile (".tmp"));
        EXPECT_EQ (boxes.size(), c.warned ? 1u : 0u);
        // On failure the folder is revealed once, alongside the warning.
        EXPECT_EQ (revealed.size(), c.warned ? 1 : 0);
        if (c.warned)
        {
            EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ (boxes[0].title, "ZEF Murkhollow");
            EXPECT_EQ (boxes[0].text, "Can't get write access to config directory: " + getDataFolder().getFullPathName()
                                          + "\nPlease verify the access rights for your computer user.");
        }
    }
}

// The real file check: the default service creates and removes ".tmp".
TEST_F (SettingsTest, DefaultWriteProbeLeavesNothingBehind)
{
    const auto probe = getDataFolder().getChildFile (".tmp");
    // systemServices with no parent supplies the real file hooks; the probe file must not remain
    // afterwards.
    EXPECT_TRUE (SettingsOverlay::systemServices (nullptr).tryCreateFile (probe));
    EXPECT_FALSE (probe.exists());
    // A plain file where the folder should be: nothing can be created below it, even as root.
    const auto blocker = getDataFolder().getSiblingFile ("blocker");
    blocker.replaceWithText ("x");
    // A plain file where a folder would be leaves no directory to create the probe in, so creation
    // fails.
    EXPECT_FALSE (SettingsOverlay::systemServices (nullptr).tryCreateFile (blocker.getChildFile (".tmp")));
    blocker.deleteFile();
}

TEST_F (SettingsTest, ShownInADialogAtEachScale)
{
    for (const auto s : overlaytest::scales)
    {
        // Ownership passes to the dialog, which is destroyed at the end of each pass.
        auto* settings = make().release();
        settings->refreshSettings (1, 100, 0, true, s, 512, 44100.0, true);
        ZEFDialog dialog ("SETTINGS", settings, s);
        // Tabs 0, 4 and 5 are each selected, drawn into the dialog and written out as a snapshot
        // for each scale.
        for (int tab : { 0, 4, 5 })
        {
            settings->selectTab (tab);
            testsupport::pumpMessages (40);
            const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds());
            testsupport::writeSnapshot (image, "settings-tab" + juce::String (tab) + "-" + overlaytest::scaleName (s));
        }
        const auto image = overlaytest::snapshotOf (*settings);
        // The pixel 3 in from the bottom-left corner must match the colour the test expects for
        // the overlay's background.
        EXPECT_EQ (testsupport::pixelAt (image, 3, settings->getHeight() - 3), 0xffeeeeeeu);
    }
}

namespace
{
// The settings window on its sliders tab with the drag sensitivity at 150, and mouse events sent
// straight to the slider's centre through the dialog's window.
class SensitivitySliderTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        // Builds the overlay with sensitivity 150, so a reset to 100 can be seen, and hands it to
        // a dialog. It then selects tab 0 and lets the dialog lay out. The slider's centre is
        // converted into dialog coordinates, which is what the peer expects.
        SettingsTest::SetUp();
        settings = make().release();
        settings->refreshSettings (1, 150, 0, true, 1.0f, 0, 44100.0, true);
        dialog = std::make_unique<ZEFDialog> ("SETTINGS", settings, 1.0f);
        settings->selectTab (0);
        testsupport::pumpMessages (40);
        ASSERT_TRUE (slider().isShowing());
        ASSERT_EQ (slider().getValue(), 150.0);
        peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr);
        at = dialog->getLocalPoint (&slider(), slider().getLocalBounds().getCentre()).toFloat();
    }

    juce::Slider& slider() { return settings->sensitivitySlider; }

    void send (juce::ModifierKeys mods, juce::int64 when)
    {
        // Sends one mouse event through the dialog's peer at the slider's centre. Modifiers with a
        // button held act as a press; empty modifiers act as a release.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, when);
    }

    // Finds the deepest component under the point, so a text editor open over the slider is found
    // before the slider itself.
    juce::Component* componentAtSlider() { return peer->getComponent().getComponentAt (at.roundToInt()); }
    bool textEditorOpen() { return dynamic_cast<juce::TextEditor*> (componentAtSlider()) != nullptr; }

    static juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

    SettingsOverlay* settings = nullptr; // owned by the dialog
    std::unique_ptr<ZEFDialog> dialog;
    juce::ComponentPeer* peer = nullptr;
    juce::Point<float> at;
    // A base time ahead of the clock; the events below are offsets from it, so the gaps between
    // them decide what counts as a double-click.
    const juce::int64 t = juce::Time::currentTimeMillis() + 10000;
};
} // namespace

// The drag-sensitivity slider's text field opens on a single click; a double-click still returns
// the slider to 100 (and leaves no field open), as Alt+click does.
TEST_F (SensitivitySliderTest, DoubleClickReturnsItTo100)
{
    // A double-click: the first click opens the field, the second lands in it.
    send (leftButton(), t);
    // Press and release 40 ms apart; the next press, 40 ms later, falls within the double-click
    // window.
    send ({}, t + 40);
    ASSERT_TRUE (textEditorOpen()) << "the first click opens the text field";
    send (leftButton(), t + 80);
    send ({}, t + 120);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return slider().getValue() == 100.0; }, 30000)) << slider().getValue();
    EXPECT_FALSE (textEditorOpen());

    // A single click still opens the field for typing. Looked at before any message is handled:
    // the tests share one X display, and another test's window taking the keyboard closes it.
    send (leftButton(), t + 3000);
    // 3 000 ms after the double-click is well past any double-click window, so this is a fresh
    // single click.
    send ({}, t + 3040);
    EXPECT_TRUE (textEditorOpen());
    EXPECT_EQ (slider().getValue(), 100.0);
}

// Alt+click returns the drag-sensitivity slider to 100 and leaves its text field closed: the
// field covers the slider and opens on a plain click's release, not on this one's.
TEST_F (SensitivitySliderTest, AltClickReturnsItTo100WithTheFieldClosed)
{
    const auto field = [&] { return dynamic_cast<juce::Label*> (componentAtSlider()); };
    ASSERT_NE (field(), nullptr) << "the slider's text box covers it";
    const auto editing = [&] { return textEditorOpen() || (field() != nullptr && field()->isBeingEdited()); };

    // JUCE reads the keys held from the window system's last report, the buttons from the event.
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
    // Set before the events and cleared after them, because the Alt key is read from this static
    // value and not from the event's flags alone.
    juce::ModifierKeys::currentModifiers = alt;
    send (alt.withFlags (juce::ModifierKeys::leftButtonModifier), t);
    send (alt, t + 40);
    juce::ModifierKeys::currentModifiers = {};
    // Looked at before any message is handled (where a lost keyboard would close an open field
    // and hide the fault), and again after (nothing opens it later).
    EXPECT_FALSE (editing()) << "no caret in the field after Alt+click";
    testsupport::pumpMessages (40);
    EXPECT_EQ (slider().getValue(), 100.0);
    EXPECT_FALSE (editing()) << "no caret in the field after Alt+click";

    // A plain click, later, still opens the field for typing. Looked at at once: the tests share
    // one X display, and another test's window taking the keyboard closes the field.
    send (leftButton(), t + 3000);
    send ({}, t + 3040);
    EXPECT_TRUE (editing());
    EXPECT_EQ (slider().getValue(), 100.0);
}

// Everywhere the file lock comes before the configuration (document) lock: the store loads the
// document under its file lock. The settings window must not already hold the configuration
// lock when it reads the AAX switches, or it waits on the file lock in the opposite order to a
// writer that holds the file lock and waits on the configuration lock.
namespace
{
class SettingsThreaded : public SettingsTest
{
};
} // namespace

TEST_F (SettingsThreaded, ReadsTheAaxSwitchesWithoutHoldingTheConfigurationLock)
{
    // The store's own file and document locks. The lock under test is the global configLock, which
    // the overlay takes.
    juce::CriticalSection fileLock, documentLock;
    bool reading = false;
    int loads = 0, loadsUnderConfigurationLock = 0;
    const auto folder = getDataFolder();
    // The store asks for its folder when it loads the file for the first time, with its file
    // lock held: look from another thread whether the configuration lock is taken then.
    ConfigStore store ("SettingsLockOrder.conf", [&] {
        if (reading)
        {
            ++loads;
            bool free = false;
            // The check runs on another thread because a CriticalSection is re-entrant: tryEnter
            // from the thread that holds it would succeed even while it is held.
            std::thread other ([&free] {
                free = configLock.tryEnter();
                if (free)
                    configLock.exit();
            });
            // Joined before free is read, so the other thread's result is complete.
            other.join();
            if (! free)
                ++loadsUnderConfigurationLock;
        }
        return folder;
    }, fileLock, documentLock);

    // Built for AAX so that refreshSettings reads the AAX switches. reading is on only around that
    // call, so loads during construction are not counted.
    SettingsOverlay settings ("SETTINGS", juce::AudioProcessor::wrapperType_AAX, store, nullptr, services());
    reading = true;
    settings.refreshSettings (0, 100, 0, false, 1.0f, 0, 44100.0, false);
    reading = false;

    // The switches reach the file exactly once, on the store's first load, which is when the
    // folder callback runs.
    ASSERT_EQ (loads, 1) << "the switches are read with the first load of the file";
    EXPECT_EQ (loadsUnderConfigurationLock, 0);
    EXPECT_FALSE (settings.forceOldStepBox.getToggleState());
    // Removes the store's file from the data folder.
    folder.getChildFile ("SettingsLockOrder.conf").deleteFile();
}
