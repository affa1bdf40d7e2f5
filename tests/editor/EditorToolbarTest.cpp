// The toolbar strip and what the tick keeps in step with it: layout at three scales, real clicks
// through the window, enabling, visibility and tooltips, help, the dialog slot, banners, the
// preset box, the slider road from widget to host. Editors run their tick thread: threaded suites.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "editor/EditorTestSupport.h"
#include "lookandfeel/DefaultLookAndFeelHandover.h"
#include "overlays/SettingsOverlay.h"
#include "processor/ProductParameters.h"

using namespace editortest;
using namespace ProductParams;

namespace
{
// A processor whose latency report the test can raise.
class TestProcessor : public ZefBrightfellAudioProcessor
{
public:
    // Stores the wanted latency and raises the changed flag, both inherited; the editor's next
    // tick then reports the figure in a banner, as the latency test checks with 1024 samples.
    void announceLatency (int samples)
    {
        wantedLatency = samples;
        latencyChanged = true;
    }
};

// Gives each test a processor, a recorder of what reaches the host, and an editor shown on the
// desktop, plus helpers that click through the editor's own window and wait for ticks.
class ToolbarFixture
{
public:
    ToolbarFixture()
    {
        // The recorder is attached before the editor exists, so everything the editor tells the
        // host from its first tick on is recorded.
        processor.addListener (&host);
        editor = std::make_unique<TestEditor> (processor);
        showOnDesktop (*editor);
        // Waits up to five seconds for four ticks so the tick-driven state has settled before a
        // test looks; the result is not checked, so a slow start shows only in later expectations.
        testsupport::pumpUntil ([this] { return editor->tickCount >= 4; }, 5000);
    }

    ~ToolbarFixture()
    {
        // The editor goes first while the recorder is still attached, so gesture ends it reports
        // as it dies still land in host.ends; AnEditorClosedMidDragEndsTheHostGesture relies on
        // this.
        editor.reset();
        processor.removeListener (&host);
    }

    // Presses and releases at the centre of c through the editor's peer, as a real mouse would, so
    // hit-testing, enabling and listeners all take part; the left button is the default.
    void click (juce::Component& c, juce::ModifierKeys button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        // Peer events use the editor's coordinates, so c's centre is converted from c's own space;
        // c must be the editor or lie inside it.
        const auto at = editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
        auto* peer = editor->getPeer();
        // Each call stamps its events a second after the previous fixture event (clock grows by
        // 1000), so two clicks in a row are never read as a double click.
        const auto time = juce::Time::currentTimeMillis() + (clock += 1000);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, button,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        // The release follows 50 ms later at the same point with no buttons held.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 50);
        // Lets the callbacks the click posted run before the test checks their effects.
        testsupport::pumpMessages (20);
    }

    // Fails if the editor does not tick n more times within 30 s; the ASSERT only leaves this
    // helper, so the calling test carries on.
    void tick (int n = 1) { ASSERT_TRUE (tickTimes (*editor, n)); }

    // The product's parameter index differs from the index the host sees; the adapter gives the
    // latter, which is what HostRecorder stores.
    int hostIndexOf (int parameterIndex) { return processor.getAdapter (parameterIndex)->getParameterIndex(); }

    // True when any recorded change carries the host index of parameterIndex, whatever its value;
    // with nothing recorded it is false, so tests clear host.changes before the action they check.
    bool hostHeard (int parameterIndex)
    {
        for (const auto& [index, value] : host.changes)
            if (index == hostIndexOf (parameterIndex))
                return true;
        return false;
    }

    TestProcessor processor;
    HostRecorder host;
    std::unique_ptr<TestEditor> editor;
    // Milliseconds added to event times, shared by click and the wheel test so the times of
    // fixture events only move forward.
    juce::int64 clock = 0;
};

// Expected bounds written as x, y, width and height.
struct Box
{
    int x, y, w, h;
};

void expectBounds (const juce::Component& c, Box b)
{
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (b.x, b.y, b.w, b.h));
}
} // namespace

TEST (ToolbarThreaded, LayoutAtThreeScales)
{
    ToolbarFixture f;
    auto& e = *f.editor;

    // A narrow editor shrinks the preset box to 129 px; at 734 and at 2000 px it stays 214 px
    // wide.
    e.setSize (400, 328);
    EXPECT_EQ (e.presetBox.getWidth(), 129);

    e.setSize (734, 328);
    expectBounds (e.helpButton, { 656, 3, 24, 22 });
    expectBounds (e.settingsButton, { 681, 3, 24, 22 });
    expectBounds (e.undoButton, { 3, 3, 24, 22 });
    expectBounds (e.redoButton, { 28, 3, 24, 22 });
    expectBounds (e.presetBox, { 66, 3, 214, 22 });
    expectBounds (e.previousPresetButton, { 281, 3, 24, 11 });
    expectBounds (e.nextPresetButton, { 281, 14, 24, 11 });
    // The A and B switches share one place, as do the two copy buttons; only one of each pair is
    // visible at a time, as ABSwitchAndCopyButtons checks.
    expectBounds (e.stateAButton, { 319, 3, 36, 22 });
    expectBounds (e.stateBButton, { 319, 3, 36, 22 });
    expectBounds (e.copyAToBButton, { 356, 3, 36, 22 });
    expectBounds (e.copyBToAButton, { 356, 3, 36, 22 });
    // The settings button ends at 681 + 24 = 705, leaving 29 px to the right edge of the 734 px
    // editor.
    EXPECT_EQ (e.getWidth() - e.settingsButton.getRight(), 29);
    e.setSize (2000, 328);
    EXPECT_EQ (e.presetBox.getWidth(), 214);

    // 1101 is 734 × 1.5, so the figures are close to the 1.0 ones scaled: 24 becomes 36, 22
    // becomes 33, 214 becomes 321, with positions off by a pixel or two from an exact product
    // (help at 656 × 1.5 = 984 lands at 982).
    e.setUiScale (1.5f);
    e.setSize (1101, e.getHeight());
    expectBounds (e.helpButton, { 982, 5, 36, 33 });
    expectBounds (e.settingsButton, { 1020, 5, 36, 33 });
    EXPECT_EQ (e.redoButton.getX(), 43);
    expectBounds (e.presetBox, { 100, 5, 321, 33 });
    expectBounds (e.previousPresetButton, { 423, 5, 36, 17 });
    expectBounds (e.nextPresetButton, { 423, 22, 36, 17 });
    EXPECT_EQ (e.stateAButton.getX(), 480);
    EXPECT_EQ (e.copyAToBButton.getX(), 536);
    // The editor passes its scale on to the preset box.
    EXPECT_EQ (e.presetBox.scale, 1.5f);

    // Each scale is drawn to a snapshot named by its percentage, so 1.25 gives
    // "EditorBase_toolbar_125"; pumping first lets the new layout take effect.
    for (const float s : { 1.0f, 1.25f, 1.5f })
    {
        e.setUiScale (s);
        testsupport::pumpMessages (30);
        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        testsupport::writeSnapshot (image, "EditorBase_toolbar_" + juce::String (juce::roundToInt (s * 100)));
        // Nothing of the strip overlaps, and it fits the editor.
        EXPECT_LT (e.redoButton.getRight(), e.presetBox.getX());
        EXPECT_LT (e.presetBox.getRight(), e.previousPresetButton.getX());
        EXPECT_LT (e.previousPresetButton.getRight(), e.stateAButton.getX());
        EXPECT_LT (e.copyAToBButton.getRight(), e.helpButton.getX());
        EXPECT_LE (e.settingsButton.getRight(), e.getWidth());
        EXPECT_LE (e.settingsButton.getBottom(), e.toolbarHeight);
    }
}

TEST (ToolbarThreaded, ABSwitchAndCopyButtons)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto& c = f.processor.getController();
    auto& m = c.getManager();

    // Linked at the start: the switches wait, both copies may be used.
    EXPECT_FALSE (e.stateAButton.isEnabled());
    EXPECT_TRUE (e.copyAToBButton.isEnabled());
    EXPECT_TRUE (e.stateAButton.isVisible());
    EXPECT_TRUE (e.copyAToBButton.isVisible());
    EXPECT_FALSE (e.stateBButton.isVisible());
    EXPECT_FALSE (e.copyBToAButton.isVisible());

    // Copying A to B unlinks the slots and makes them equal at once, before any tick.
    f.click (e.copyAToBButton);
    EXPECT_FALSE (m.slotsLinked);
    EXPECT_TRUE (c.getAbStatesEqual());
    // A copy button acts and stays up: it never looks latched.
    EXPECT_FALSE (e.copyAToBButton.getToggleState());
    // Enabling follows only on a tick: with A and B equal neither copy has anything to do, and the
    // switch is usable now the slots are unlinked.
    f.tick();
    EXPECT_FALSE (e.copyAToBButton.isEnabled());
    EXPECT_FALSE (e.copyBToAButton.isEnabled());
    EXPECT_TRUE (e.stateAButton.isEnabled());

    // An edit makes A and B differ: copying is possible again.
    f.processor.setParameterFromEditor (mix, 0.3f);
    f.tick();
    EXPECT_TRUE (e.copyAToBButton.isEnabled());

    // Switch to B: B's values come back and the host hears of them.
    f.host.changes.clear();
    // Clicking the A switch selects slot 1; the 0.3 edit was made in A, so the value B brings back
    // differs from it.
    f.click (e.stateAButton);
    EXPECT_EQ (m.activeSlot, 1);
    EXPECT_FALSE (e.stateAButton.getToggleState());
    EXPECT_NE (f.processor.getParam (mix).getNormalisedValue(), 0.3f);
    EXPECT_TRUE (f.hostHeard (mix));
    // After a tick the B pair takes the A pair's place, with the same bounds.
    f.tick();
    EXPECT_FALSE (e.stateAButton.isVisible());
    EXPECT_FALSE (e.copyAToBButton.isVisible());
    EXPECT_TRUE (e.stateBButton.isVisible());
    EXPECT_TRUE (e.copyBToAButton.isVisible());
    EXPECT_EQ (e.stateBButton.getBounds(), e.stateAButton.getBounds());

    // Copying B to A makes the slots equal again, and the B switch returns to slot 0.
    f.click (e.copyBToAButton);
    EXPECT_TRUE (c.getAbStatesEqual());
    f.click (e.stateBButton);
    EXPECT_EQ (m.activeSlot, 0);
}

TEST (ToolbarThreaded, UndoRedoAndPresetArrows)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto& c = f.processor.getController();

    // At the start there is no history and the first preset is selected, so only the next-preset
    // arrow can act.
    EXPECT_FALSE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.redoButton.isEnabled());
    EXPECT_FALSE (e.previousPresetButton.isEnabled());
    EXPECT_TRUE (e.nextPresetButton.isEnabled());

    const float before = f.processor.getParam (mix).getNormalisedValue();
    // One gesture around one edit makes one undo step; after a tick the undo tooltip matches the
    // controller's description of that step.
    c.beginParameterGesture (mix);
    f.processor.setParameterFromEditor (mix, 0.25f);
    c.endParameterGesture (mix);
    f.tick();
    EXPECT_TRUE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.undoButton.getTooltip().isEmpty());
    EXPECT_EQ (e.undoButton.getTooltip(), c.describeUndoStep());

    f.host.changes.clear();
    // Undo restores the value from before the gesture and tells the host; the button does not
    // latch.
    f.click (e.undoButton);
    EXPECT_FLOAT_EQ (f.processor.getParam (mix).getNormalisedValue(), before);
    EXPECT_TRUE (f.hostHeard (mix));
    EXPECT_FALSE (e.undoButton.getToggleState());
    f.tick();
    EXPECT_TRUE (e.redoButton.isEnabled());
    EXPECT_EQ (e.redoButton.getTooltip(), c.describeRedoStep());
    EXPECT_FALSE (e.redoButton.getTooltip().isEmpty());

    f.click (e.redoButton);
    EXPECT_FLOAT_EQ (f.processor.getParam (mix).getNormalisedValue(), 0.25f);

    // Preset indices count from 0 and box ids from 1: index 1 shows as id 2, and choosing id 4
    // selects index 3.
    f.click (e.nextPresetButton);
    EXPECT_EQ (c.getManager().currentIndex, 1);
    f.tick();
    EXPECT_EQ (e.presetBox.getSelectedId(), 2);
    EXPECT_TRUE (e.previousPresetButton.isEnabled());
    f.click (e.previousPresetButton);
    EXPECT_EQ (c.getManager().currentIndex, 0);

    // Choosing in the box selects the preset and tells the host.
    f.host.changes.clear();
    e.presetBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (c.getManager().currentIndex, 3);
}

TEST (ToolbarThreaded, PresetBoxSelectsByIdNotByName)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto& c = f.processor.getController();
    // A user preset saved under the name of factory preset 2 must be shown by its own id, slot +
    // 1, not by the first item of that name, which would be id 3.
    const auto factoryName = c.getPresetName (2);
    const int slot = c.findFreeUserPresetSlot();
    ASSERT_GE (slot, 9);
    ASSERT_TRUE (c.saveAsUserPreset (slot, factoryName));
    ASSERT_EQ (c.getManager().currentIndex, slot);
    f.tick (2);
    EXPECT_EQ (e.presetBox.getSelectedId(), slot + 1);
    EXPECT_EQ (e.presetBox.getText(), factoryName);
    EXPECT_TRUE (e.presetBox.isItemEnabled (slot + 1));
}

TEST (ToolbarThreaded, HelpTogglesAndFollowsTheOverlayClosingItself)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    // A tooltip is set so its suppression can be seen: while help is up the tooltip window gives
    // no tip even for a control that has one.
    e.undoButton.setTooltip ("Undo something");

    f.click (e.helpButton);
    ASSERT_NE (e.helpOverlay, nullptr);
    EXPECT_TRUE (e.helpButton.getToggleState());
    // The overlay covers the whole editor as its child.
    EXPECT_EQ (e.helpOverlay->getBounds(), e.getLocalBounds());
    EXPECT_EQ (e.helpOverlay->getParentComponent(), static_cast<juce::Component*> (&e));
    EXPECT_TRUE (e.tooltipWindow.isSuppressed());
    EXPECT_TRUE (e.tooltipWindow.getTipFor (e.undoButton).isEmpty());

    // A second click deletes the overlay and turns tooltips back on.
    f.click (e.helpButton);
    EXPECT_EQ (e.helpOverlay, nullptr);
    EXPECT_FALSE (e.helpButton.getToggleState());
    EXPECT_FALSE (e.tooltipWindow.isSuppressed());

    // On again builds a fresh overlay; when it closes itself the button goes off with it.
    f.click (e.helpButton);
    ASSERT_NE (e.helpOverlay, nullptr);
    const juce::Component::SafePointer<juce::Component> overlay (e.helpOverlay);
    // The overlay's change message is its own request to close; the deletion happens on a later
    // message pass, hence the pump before the checks.
    e.helpOverlay->sendChangeMessage();
    testsupport::pumpMessages (50);
    EXPECT_EQ (e.helpOverlay, nullptr);
    EXPECT_EQ (overlay, nullptr);
    EXPECT_FALSE (e.helpButton.getToggleState());
    EXPECT_FALSE (e.tooltipWindow.isSuppressed());
}

TEST (ToolbarThreaded, SettingsDialogAndItsReplacement)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto& settings = f.processor.getGlobalSettings();
    // Set before opening so the overlay shows them: slider mode 1 reads as linear, sensitivity
    // 150, increment mode "1" as a left button that is not continuous, the update check on, and
    // scale 1.25.
    settings.getParameter (GlobalParamList::sliderMode).setValue (1.0, true);
    settings.getParameter (GlobalParamList::mouseSensitivity).setValue (150.0, true);
    settings.getParameter (GlobalParamList::checkForUpdate).setValue (1.0, true);
    f.processor.getController().setConfigValue (configkeys::sliderIncrementMode, "1");
    e.setUiScale (1.25f);

    f.click (e.settingsButton);
    ASSERT_NE (e.dialog, nullptr);
    auto* overlay = dynamic_cast<SettingsOverlay*> (e.windowOverlay);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->title, "SETTINGS");
    EXPECT_TRUE (overlay->isLinearMode());
    EXPECT_EQ (overlay->getMouseSensitivity(), 150);
    EXPECT_FALSE (overlay->isLeftButtonContinuous());
    EXPECT_TRUE (overlay->isDailyUpdateCheckOn());
    EXPECT_EQ (overlay->getSelectedScale(), 1.25f);
    // Opening the dialog does not latch the settings button.
    EXPECT_FALSE (e.settingsButton.getToggleState());

    // The dialog is modal to the editor; a second settings request (as a menu command would
    // make) replaces it.
    const juce::Component::SafePointer<juce::Component> first (e.dialog);
    // The replaced dialog is deleted on a later message pass, so the pump comes before checking
    // that it is gone.
    e.buttonClicked (&e.settingsButton);
    testsupport::pumpMessages (30);
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (e.dialog, nullptr);

    // The dialog's close button ends it.
    const juce::Component::SafePointer<juce::Component> second (e.dialog);
    // The close button's handler ends the dialog and clears the editor's pointer once messages
    // have run.
    e.dialog->closeButtonPressed();
    testsupport::pumpMessages (30);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_EQ (second, nullptr);
}

// Each control of the settings window reaches the editor, which stores the setting where it
// lives: the maker-wide settings, the product configuration, the processor, the editor's scale.
TEST (ToolbarThreaded, SettingsWindowControlsReachTheirSettings)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto& global = f.processor.getGlobalSettings();
    f.click (e.settingsButton);
    auto* overlay = dynamic_cast<SettingsOverlay*> (e.windowOverlay);
    ASSERT_NE (overlay, nullptr);

    // Reads a configuration value that starts as "<missing>", a text no step expects, so a check
    // passes only once the controller writes a value.
    const auto stored = [&f] (ConfigKey key)
    {
        juce::String value ("<missing>");
        f.processor.getController().getConfigValue (key, value);
        return value;
    };
    const auto setting = [&global] (GlobalParamList::Index index) { return global.getParameterValueAsInt (index); };

    // Each step pairs an action on a control with a test of where its setting lives; order matters
    // because each test must be false before its action, so paired controls alternate: Linear then
    // Velocity, inverting then the mouse-button switch, 150% then 100%.
    const struct
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
    } steps[] = {
        { "Linear", [&] { overlay->linearButton.triggerClick(); },
          [&] { return setting (GlobalParamList::sliderMode) == 1; } },
        { "Velocity", [&] { overlay->velocityButton.triggerClick(); },
          [&] { return setting (GlobalParamList::sliderMode) == 0; } },
        { "sensitivity", [&] { overlay->sensitivitySlider.setValue (42.0, juce::sendNotificationSync); },
          [&] { return setting (GlobalParamList::mouseSensitivity) == 42; } },
        { "Invert Left/Right Buttons", [&] { overlay->invertButtonsBox.triggerClick(); },
          [&] { return stored (configkeys::sliderIncrementMode) == "1"; } },
        { "mouse-button switch", [&] { overlay->mouseButtonSwitch.triggerClick(); },
          [&] { return stored (configkeys::sliderIncrementMode) == "0"; } },
        { "150%", [&] { overlay->scale150Button.triggerClick(); }, [&] { return e.scale == 1.5f; } },
        { "100%", [&] { overlay->scale100Button.triggerClick(); }, [&] { return e.scale == 1.0f; } },
        { "highest quality", [&] { overlay->highestQualityBox.triggerClick(); },
          [&] { return f.processor.getAlwaysHighestQuality() && stored (configkeys::alwaysHighestQuality) == "yes"; } },
        { "daily update check", [&] { overlay->dailyCheckBox.triggerClick(); },
          [&] {
              return setting (GlobalParamList::checkForUpdate) == 1
                  && setting (GlobalParamList::showUpdateNotifications) == 1;
          } },
    };
    for (const auto& step : steps)
    {
        // A check already true before its action would prove nothing, so it stops the test.
        ASSERT_FALSE (step.done()) << step.what;
        step.act();
        // Each result is awaited for up to 30 s, since a setting may be stored from a later
        // message or tick.
        EXPECT_TRUE (testsupport::pumpUntil (step.done, 30000)) << step.what;
    }
}

TEST (ToolbarThreaded, LatencyBannerComesAndGoesAndADialogSurvivesIt)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    f.click (e.settingsButton);
    ASSERT_NE (e.dialog, nullptr);

    // A new latency and one tick bring a banner across the top strip, the editor's full width and
    // toolbarHeight tall, while the settings dialog stays open.
    f.processor.announceLatency (1024);
    f.tick();
    ASSERT_NE (e.infoBanner, nullptr);
    EXPECT_EQ (e.infoBanner->message, "Plugin latency changed to 1024 samples.");
    EXPECT_EQ (e.infoBanner->colour.getARGB(), 0xffcdff80u);
    EXPECT_EQ (e.infoBanner->getBounds(), juce::Rectangle<int> (0, 0, e.getWidth(), e.toolbarHeight));

    // The banner times out after a second; the dialog the user works in stays.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return e.infoBanner == nullptr; }, 10000));
    // A few more passes after the banner is gone, so a dialog closed along with it would show up
    // here.
    testsupport::pumpMessages (50);
    EXPECT_NE (e.dialog, nullptr);

    // Only the dialog's own overlay closes it.
    e.windowOverlay->sendChangeMessage();
    // The dialog closes on a message pass, hence the pump.
    testsupport::pumpMessages (50);
    EXPECT_EQ (e.dialog, nullptr);
}

TEST (ToolbarThreaded, UpdateBannerOncePerDayAndAFutureOrDamagedTimeCountsAsExpired)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto& c = f.processor.getController();
    f.processor.getGlobalSettings().getParameter (GlobalParamList::showUpdateNotifications).setValue (1.0, true);

    struct Case
    {
        juce::String stored;
        bool shown;
    };
    // now − 1000 ms is under a day old and holds the banner back; now − 90,000,000 ms is 25 hours
    // old (a day is 86,400,000 ms) and lets it show.
    const auto now = juce::Time::currentTimeMillis();
    // A damaged time stamp never blocks the banner: values at the edge of the 64-bit range,
    // digits beyond it and text that is no plain integer all count as long ago; a recent time,
    // even with blanks around it, still holds the banner back.
    for (const auto& k : { Case { juce::String (now - 1000), false }, Case { juce::String (now - 90000000), true },
                           Case { "9223372036854775807", true }, Case { "", true },
                           Case { "-9223372036854775807", true }, Case { "-9223372036854775808", true },
                           Case { "-9000000000000000000", true }, Case { "99999999999999999999999", true },
                           Case { "18446744073709551617", true }, Case { juce::String (now - 5000) + "x", true },
                           Case { "--5", true }, Case { "  " + juce::String (now - 5000) + "  ", false } })
    {
        SCOPED_TRACE (k.stored);
        // Each case starts with no banner, the stored time under test and an update to version
        // 1.2.0 waiting for the tick.
        e.closeInfoBanner();
        c.setConfigValue (configkeys::lastUpdatePopupTime, k.stored);
        e.updateAvailable = true;
        e.latestVersion = "1.2.0";
        e.bannerTickCount = 99;
        f.tick();
        EXPECT_EQ (e.infoBanner != nullptr, k.shown);
        // A shown banner uses up the waiting update; a held-back one leaves it waiting.
        EXPECT_EQ (e.updateAvailable, ! k.shown);
        if (k.shown)
        {
            EXPECT_EQ (e.infoBanner->message, "Version 1.2.0 now available! Click here to open the product page.");
            EXPECT_EQ (e.infoBanner->actionText, "updateNotificationBanner_download");
            // A shown banner writes the current time back, so the stored value lies between the
            // test's start and the moment it is read.
            juce::String written;
            c.getConfigValue (configkeys::lastUpdatePopupTime, written);
            EXPECT_GE (written.getLargeIntValue(), now);
            EXPECT_LE (written.getLargeIntValue(), juce::Time::currentTimeMillis());
        }
    }
}

TEST (ToolbarThreaded, SliderSettingsMapping)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    // The editor keeps the slider by pointer, so it is removed from registeredSliders before the
    // slider goes out of scope.
    BetterSlider slider;
    e.registeredSliders.add (&slider);

    struct Case
    {
        int mode, sensitivity, increment;
        bool velocity;
        int distance;
        double velocitySensitivity;
        bool stepped;
    };
    // The cases fit straight lines in the sensitivity s: drag distance 550 − 4 × (s − 100), so 1
    // gives 946 and 200 gives 150, and velocity sensitivity 1.35 + 0.0075 × (s − 100), so 1 gives
    // 0.6075 and 200 gives 2.1.
    for (const auto& k : { Case { 0, 100, 0, true, 550, 1.35, false }, Case { 0, 100, 1, false, 550, 1.35, true },
                           Case { 1, 100, 0, false, 550, 1.35, false }, Case { 0, 1, 0, true, 946, 0.6075, false },
                           Case { 0, 200, 0, true, 150, 2.1, false } })
    {
        // Mode 0 with increment 0 gives velocity dragging; increment 1 turns it into stepped,
        // non-velocity sliders; mode 1 is linear without steps; threshold, offset and the fixed
        // velocity mode hold in every case.
        e.applySliderSettings (k.mode, k.sensitivity, k.increment);
        EXPECT_EQ (slider.getVelocityBasedMode(), k.velocity);
        EXPECT_EQ (slider.getMouseDragSensitivity(), k.distance);
        EXPECT_NEAR (slider.getVelocitySensitivity(), k.velocitySensitivity, 1e-5);
        EXPECT_EQ (slider.getVelocityThreshold(), 1);
        EXPECT_NEAR (slider.getVelocityOffset(), 0.02, 1e-9);
        EXPECT_FALSE (slider.getVelocityModeIsSwappable());
        EXPECT_EQ (slider.stepMode, k.stepped);
    }

    // The tick applies them from the settings and the configuration.
    f.processor.getController().setConfigValue (configkeys::sliderIncrementMode, "1");
    // With settings pending, the tick reads mode and sensitivity from the global settings and the
    // increment mode from the configuration, where "1" gives stepped, non-velocity sliders.
    e.sliderSettingsPending = true;
    f.tick();
    EXPECT_TRUE (slider.stepMode);
    EXPECT_FALSE (slider.getVelocityBasedMode());
    e.registeredSliders.removeFirstMatchingValue (&slider);
}

TEST (ToolbarThreaded, SliderRoadOneGestureAndUndoStepPerWheelEvent)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto& c = f.processor.getController();

    struct Case
    {
        int index;
        bool inHistory;
    };
    // A mix change adds one undo step per wheel event; a phase change reaches the host but leaves
    // the history as it was.
    for (const auto& k : { Case { mix, true }, Case { phase, false } })
    {
        SCOPED_TRACE (k.index);
        BetterSlider slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Bound, listened to by the editor and registered, so the editor maps the slider to its
        // parameter index and reports its gestures.
        bindParameter (c.getManager(), slider, k.index);
        slider.addListener (&e);
        e.registeredSliders.add (&slider);
        // Placed so the wheel point (120, 120) falls inside it, x 20 to 220 and y 100 to 140.
        slider.setBounds (20, 100, 200, 40);
        e.addAndMakeVisible (slider);
        EXPECT_EQ (e.getControlParameterIndex (slider), k.index);

        f.host.begins.clear();
        f.host.ends.clear();
        const int undoBefore = c.getHistory().undoCount();
        const float before = f.processor.getParam (k.index).getNormalisedValue();
        juce::MouseWheelDetails w {};
        w.deltaY = (k.index == mix ? -1.0f : 1.0f) * 50.0f / 256.0f;
        e.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 120.0f, 120.0f },
                                       juce::Time::currentTimeMillis() + (f.clock += 1000), w);
        EXPECT_NE (f.processor.getParam (k.index).getNormalisedValue(), before);
        // One wheel event must open and close exactly one host gesture for that parameter.
        EXPECT_EQ (f.host.begins, std::vector<int> { f.hostIndexOf (k.index) });
        EXPECT_EQ (f.host.ends, std::vector<int> { f.hostIndexOf (k.index) });
        EXPECT_EQ (c.getHistory().undoCount(), undoBefore + (k.inHistory ? 1 : 0));

        // Unhooked before the slider dies at the end of the loop body.
        e.registeredSliders.removeFirstMatchingValue (&slider);
        e.removeChildComponent (&slider);
    }
    // A control bound to no parameter maps to -1.
    EXPECT_EQ (e.getControlParameterIndex (e.undoButton), -1);
}

TEST (ToolbarThreaded, AnEditorClosedMidDragEndsTheHostGesture)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto slider = std::make_unique<BetterSlider>();
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    bindParameter (f.processor.getController().getManager(), *slider, mix);
    slider->addListener (&e);
    e.registeredSliders.add (slider.get());
    slider->setBounds (20, 100, 200, 40);
    e.addAndMakeVisible (*slider);

    auto* peer = e.getPeer();
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto t = juce::Time::currentTimeMillis() + 5000;
    // A press at x 60 and a move to x 90 with the button held drag the slider: one gesture begins
    // and none ends.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 60.0f, 120.0f }, down,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 90.0f, 120.0f }, down,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 50);
    ASSERT_EQ (f.host.begins, std::vector<int> { f.hostIndexOf (mix) });
    ASSERT_TRUE (f.host.ends.empty());

    // The product editor's members go first: the slider dies while the button is still down. JUCE
    // reports the drag end from the slider's destructor, when it is no longer a BetterSlider.
    e.registeredSliders.removeFirstMatchingValue (slider.get());
    slider.reset();
    EXPECT_EQ (f.host.ends, std::vector<int> { f.hostIndexOf (mix) });
    // Destroying the editor afterwards must not end the gesture a second time.
    f.editor.reset();
    EXPECT_EQ (f.host.ends, std::vector<int> { f.hostIndexOf (mix) });
    // The release never came, so JUCE's global modifier state still holds the left button;
    // clearing it keeps later tests from seeing a held button.
    juce::ModifierKeys::currentModifiers = {};
}

TEST (ToolbarThreaded, PresetMenuOnRightClickOnlyWhenEnabled)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    e.presetBox.setEnabled (false);
    f.click (e.presetBox, right);
    // dismissAllActiveMenus returns whether a menu was open, so it tells whether the right click
    // opened the preset menu.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    e.presetBox.setEnabled (true);
    f.click (e.presetBox, right);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The dismissed menu reports result 0 to handleMenuResult on a later message pass.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! e.menuResults.empty(); }, 30000));
    EXPECT_EQ (e.menuResults, std::vector<int> { 0 });
}

TEST (ToolbarThreaded, ClosingTheNewerOfTwoEditorsHandsTheDefaultLookToTheOlder)
{
    ZefBrightfellAudioProcessor first, second;
    // The editors are never shown; constructing each one makes its overlay look the desktop
    // default, the newest one winning.
    auto older = std::make_unique<TestEditor> (first);
    auto newer = std::make_unique<TestEditor> (second);
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &newer->overlayLookAndFeel);
    newer.reset();
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &older->overlayLookAndFeel);
    older.reset();
    // With both editors gone the handover counts no open editors.
    EXPECT_EQ (DefaultLookAndFeelHandover::getNumOpenEditors(), 0);
}

TEST (ToolbarThreaded, TickPushesPendingChangesAndRebindsSlidersWhoseDefaultMoved)
{
    ToolbarFixture f;
    auto& e = *f.editor;
    auto& mixParam = f.processor.getParam (mix);

    // A change the audio thread has not taken yet goes to the engine from the tick.
    mixParam.setChangeFlags (Parameter::applyToEngine);
    f.tick();
    EXPECT_FALSE (mixParam.testChangeFlags (Parameter::applyToEngine));

    BetterSlider slider;
    bindParameter (f.processor.getController().getManager(), slider, mix);
    e.registeredSliders.add (&slider);
    // A moved default, once flagged, makes the tick rebind registered sliders: their double-click
    // value becomes the normalised 25, and the flag is cleared.
    mixParam.setDefaultValue (25.0);
    mixParam.setChangeFlags (Parameter::defaultChanged);
    f.tick();
    EXPECT_NEAR (slider.getDoubleClickReturnValue(), mixParam.valueToNormalised (25.0), 1e-6);
    EXPECT_FALSE (mixParam.testChangeFlags (Parameter::defaultChanged));
    e.registeredSliders.removeFirstMatchingValue (&slider);
}

TEST (ToolbarThreaded, RightClickAsksForTheContextMenuOnlyWhenEnabled)
{
    // Counts the editor's context-menu requests instead of opening a menu.
    struct MenuEditor : TestEditor
    {
        using TestEditor::TestEditor;
        void showContextMenu (const juce::MouseEvent&, juce::PopupMenu) override { ++menus; }
        int menus = 0;
    };
    ZefBrightfellAudioProcessor processor;
    MenuEditor editor (processor);
    showOnDesktop (editor);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return editor.tickCount >= 4; }, 30000));

    const auto rightClick = [&editor]
    {
        auto* peer = editor.getPeer();
        const auto t = juce::Time::currentTimeMillis() + 10000;
        const juce::Point<float> at { 200.0f, 200.0f };
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 50);
    };
    rightClick();
    EXPECT_EQ (editor.menus, 1);
    // A disabled editor gets the same click and asks for no menu.
    editor.setEnabled (false);
    rightClick();
    EXPECT_EQ (editor.menus, 1);
}

TEST (EditorSettings, HighestQualitySwitchIsStoredAndWritten)
{
    ZefBrightfellAudioProcessor processor;
    for (const bool on : { true, false })
    {
        // Without any editor the setter both changes the processor's flag and writes "yes" or "no"
        // to the configuration.
        processor.setAlwaysHighestQuality (on);
        EXPECT_EQ (processor.getAlwaysHighestQuality(), on);
        juce::String value;
        processor.getController().getConfigValue (configkeys::alwaysHighestQuality, value);
        EXPECT_EQ (value, on ? "yes" : "no");
    }
}

TEST (ToolbarThreaded, OverlaysClosedFromTheirOwnCallbacksOutliveTheCallback)
{
    ToolbarFixture f;
    auto& e = *f.editor;

    // Each close request arrives from inside the component's own code (a button of its own, its
    // timer): the component must still exist when that code goes on after the call.
    f.click (e.helpButton);
    ASSERT_NE (e.helpOverlay, nullptr);
    const juce::Component::SafePointer<juce::Component> help (e.helpOverlay);
    // The callback clears the editor's pointer at once but leaves deletion for a later message
    // pass, so the overlay still exists when the callback returns.
    e.changeListenerCallback (e.helpOverlay);
    EXPECT_EQ (e.helpOverlay, nullptr);
    EXPECT_NE (help, nullptr);

    e.showInfoBanner (0xffcdff80, "text", {}, 0);
    const juce::Component::SafePointer<juce::Component> banner (e.infoBanner);
    e.changeListenerCallback (e.infoBanner);
    EXPECT_EQ (e.infoBanner, nullptr);
    EXPECT_NE (banner, nullptr);

    e.buttonClicked (&e.settingsButton);
    ASSERT_NE (e.dialog, nullptr);
    const juce::Component::SafePointer<juce::Component> dialog (e.dialog);
    // Closing the dialog works the same way: the pointer goes now, the component later.
    e.dialogClosed (e.dialog);
    EXPECT_EQ (e.dialog, nullptr);
    EXPECT_NE (dialog, nullptr);

    // One round of message pumping deletes all three.
    testsupport::pumpMessages (50);
    EXPECT_EQ (help, nullptr);
    EXPECT_EQ (banner, nullptr);
    EXPECT_EQ (dialog, nullptr);
}
