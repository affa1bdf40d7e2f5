#include "editor/VeskoRiltLabsEditor.h"
#include "editor/WindowVisibility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "editor/HostRunLoopRejoin.h"
#include "editor/VersionCheck.h"
#include "editor/Vst2HostLoopHold.h"
#include "lookandfeel/DefaultLookAndFeelHandover.h"
#include "lookandfeel/FrontAlertWindow.h"
#include "lookandfeel/JuceXErrorGuard.h"
#include "overlays/OverlayActions.h"
#include "overlays/SettingsOverlay.h"
#include "overlays/WindowStacking.h"
#include "processor/ParamStateController.h"
#include "processor/Parameter.h"
#include "processor/ProductConfig.h"
#include "processor/ThreadChecks.h"
#include "processor/VeskoRiltLabsAudioProcessor.h"

std::atomic<juce::uint32> VeskoRiltLabsEditor::lastTickPostTime { 0 };

namespace
{
const juce::String builtInVersion { versioncheck::runningVersion };
constexpr juce::int64 oneDayMs = 86400000;

// A scale text from the configuration ("1,25" as well as "1.25"), clamped to 1..maximum; text
// that is no finite number gives 1.
float parseScale (const juce::String& text, float maximum)
{
    const double value = text.replace (",", ".").trim().getDoubleValue();
    if (! std::isfinite (value))
        return 1.0f;
    return juce::jlimit (1.0f, maximum, (float) value);
}

// A time stamp from the configuration (milliseconds since 1970 as decimal text). Text that is
// missing, no plain integer or out of the 64-bit range counts as 0, "never": JUCE's own parse
// would wrap such digits around, or negate the smallest value.
juce::int64 parseStoredMillis (const juce::String& stored)
{
    const auto text = stored.trim();
    const bool negative = text.startsWithChar ('-');
    const auto digits = negative ? text.substring (1) : text;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return 0;

    juce::uint64 magnitude = 0;
    const juce::uint64 limit = (juce::uint64) std::numeric_limits<juce::int64>::max();
    for (auto p = digits.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = (juce::uint64) (*p - '0');
        if (magnitude > (limit - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? -(juce::int64) magnitude : (juce::int64) magnitude;
}

// The user's slider settings as JUCE's drag parameters.
int dragDistanceFor (int sensitivity)
{
    return 150 + (int) ((1.0f - (float) sensitivity / 200.0f) * 800.0f);
}

double velocitySensitivityFor (int sensitivity)
{
    return (double) ((1.0f - (1.0f - (float) sensitivity / 200.0f)) * 1.5f + 0.6f);
}
} // namespace

std::set<VeskoRiltLabsEditor*> editorRegistry;
juce::CriticalSection editorRegistryLock;

//==============================================================================================
// Tooltip window and curtain

juce::String VeskoRiltLabsEditor::EditorTooltipWindow::getTipFor (juce::Component& c)
{
    return suppressed ? juce::String() : juce::TooltipWindow::getTipFor (c);
}

void VeskoRiltLabsEditor::EditorTooltipWindow::setSuppressed (bool shouldSuppress)
{
    suppressed = shouldSuppress;
    setEnabled (! shouldSuppress);
    if (shouldSuppress)
        hideTip();
}

VeskoRiltLabsEditor::DialogShield::DialogShield()
{
    setInterceptsMouseClicks (true, false);
    setAlwaysOnTop (true);
}

void VeskoRiltLabsEditor::DialogShield::mouseDown (const juce::MouseEvent&)
{
    if (auto* d = dialog.getComponent())
        d->toFront (false);
}

VeskoRiltLabsEditor::Curtain::Curtain()
{
    setPaintingIsUnclipped (true);
    setInterceptsMouseClicks (true, false);
}

void VeskoRiltLabsEditor::Curtain::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

//==============================================================================================
// Construction and destruction

VeskoRiltLabsEditor::VeskoRiltLabsEditor (VeskoRiltLabsAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorBase (p),
      timerThread (std::make_unique<TimerThread>())
{
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    // Before this editor's first window: JUCE's requests about windows that go under it must not
    // reach the host's X error handler. For each editor, as JUCE opens a new connection after the
    // last instance went.
    xerrorguard::guardJuceConnection();
    controller = &p.getController();
    framesPerSecond = 25;

    // Version bookkeeping: the version of the last update check, refreshed when this build is new.
    latestVersion = builtInVersion;
    updateAvailable = false;
    juce::String lastCheckVersion, currentVersion;
    controller->getConfigValue (configkeys::lastUpdateCheckVersion, lastCheckVersion);
    controller->getConfigValue (configkeys::currentVersion, currentVersion);
    if (currentVersion != builtInVersion)
    {
        controller->setConfigValue (configkeys::currentVersion, builtInVersion);
        controller->setConfigValue (configkeys::lastUpdateCheckVersion, builtInVersion);
        lastCheckVersion = builtInVersion;
    }
    if (lastCheckVersion != latestVersion)
        latestVersion = lastCheckVersion;

    // Only well-formed version texts (or the service's "Unknown ...") count as an answer.
    versionRequest.setReplyFilter (AsyncUrl::versionReply);
    versionRequest.addListener (this);

    sliderSettingsPending = true;
    setOpaque (true);
    baseWidth = 400;
    baseHeight = 300;
    toolbarHeight = (int) std::floor (scale * 28.0f + 0.5f);

    juce::String scaleText;
    if (controller->getConfigValue (configkeys::uiScale, scaleText) && scaleText.isNotEmpty())
        scale = parseScale (scaleText, 1.5f);
    else
        controller->setConfigValue (configkeys::uiScale, "1.0");

    // The newest editor provides the process default; when it closes, the default passes to the
    // editor opened before it instead of falling back to JUCE's own.
    DefaultLookAndFeelHandover::editorOpened (this, overlayLookAndFeel);

    tooltipWindow.setLookAndFeel (&toolbarLookAndFeel);
    tooltipWindow.setOpaque (false);

    // Only help keeps a state; the other buttons act on each click and stay up.
    for (auto* b : { &undoButton, &redoButton, &copyAToBButton, &copyBToAButton, &settingsButton,
                     &stateAButton, &stateBButton, &previousPresetButton, &nextPresetButton })
        b->setClickingTogglesState (false);

    const auto addSymbolButton = [this] (juce::ToggleButton& b, juce::juce_wchar codePoint)
    {
        b.setLookAndFeel (&symbolLookAndFeel);
        b.setButtonText (juce::String::charToString (codePoint));
        b.addListener (this);
        b.setBufferedToImage (false);
        addAndMakeVisible (b);
    };
    addSymbolButton (undoButton, 0xF060);
    addSymbolButton (redoButton, 0xF061);
    addSymbolButton (helpButton, 0xF128);
    helpButton.setRepaintsOnMouseActivity (true);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFA500));
    addSymbolButton (settingsButton, 0xF013);

    stateAButton.setTooltip ("State A");
    stateAButton.setLookAndFeel (&stateALookAndFeel);
    stateBButton.setTooltip ("State B");
    stateBButton.setLookAndFeel (&stateBLookAndFeel);
    for (auto* b : { &stateAButton, &stateBButton })
    {
        b->addListener (this);
        b->setBufferedToImage (false);
        addAndMakeVisible (*b);
    }

    copyAToBButton.setTooltip ("Copy A to B");
    copyAToBButton.setButtonText ("A > B");
    copyBToAButton.setTooltip ("Copy B to A");
    copyBToAButton.setButtonText ("A < B");
    for (auto* b : { &copyAToBButton, &copyBToAButton })
    {
        b->setLookAndFeel (&toolbarLookAndFeel);
        b->addListener (this);
        b->setBufferedToImage (false);
        addAndMakeVisible (*b);
    }

    presetBox.setLookAndFeel (&toolbarLookAndFeel);
    presetBox.setEditableText (false);
    presetBox.setJustificationType (juce::Justification::centredLeft);
    {
        const juce::ScopedLock sl (controller->getLock());
        auto& manager = controller->getManager();
        for (int i = 0; i < manager.factoryPresetCount && i < manager.getBankSize(); ++i)
            presetBox.addItem (controller->getPresetName (i), i + 1);
        if (controller->getUserPresetCount() > 0)
        {
            presetBox.addSeparator();
            for (int i = manager.factoryPresetCount; i < manager.getBankSize(); ++i)
            {
                presetBox.addItem (controller->getPresetName (i), i + 1);
                presetBox.setItemEnabled (i + 1, manager.bank[(size_t) i].stored);
            }
        }
        presetBox.addListener (this);
        presetBox.setSelectedId (manager.currentIndex + 1, juce::dontSendNotification);
    }
    addAndMakeVisible (presetBox);

    addSymbolButton (previousPresetButton, 0xF0D8);
    addSymbolButton (nextPresetButton, 0xF0D7);

    curtain.setAlwaysOnTop (true);
    addAndMakeVisible (curtain);
    menuAnchor.setInterceptsMouseClicks (false, false);
    addChildComponent (menuAnchor);

    addKeyListener (this);
    controller->getManager().flagAllParameters (Parameter::refreshEditor);
    tickCount = 0;

    {
        const juce::ScopedLock sl (editorRegistryLock);
        editorRegistry.insert (this);
    }
    processorBase.editorOpened();
#if JUCE_LINUX || JUCE_BSD
    if (processorBase.wrapperType == juce::AudioProcessor::wrapperType_VST3)
        HostRunLoopRejoin::shared().editorCreated();
#endif

    setOpaque (true);
    juce::Component::unfocusAllComponents();

    juce::String fpsText;
    int fps = 25;
    if (controller->getConfigValue (configkeys::frameRate, fpsText))
        fps = fpsText.getIntValue();
    else
        controller->setConfigValue (configkeys::frameRate, "25");
    VeskoRiltLabsEditor::setFrameRate (fps);
}

VeskoRiltLabsEditor::~VeskoRiltLabsEditor()
{
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    // Leave the registry first: a tick still queued, or the tick this destructor may be running
    // inside (a host call or a nested loop closed the editor), then touches nothing of ours. So
    // nothing here waits for a running tick.
    Steinberg::FUnknown* survivorHost = nullptr;
    {
        const juce::ScopedLock sl (editorRegistryLock);
        editorRegistry.erase (this);
        for (auto* other : editorRegistry)
            if (auto* host = other->processorBase.getHostComponentHandler())
                survivorHost = host;
    }
#if JUCE_LINUX || JUCE_BSD
    // JUCE's VST3 wrapper stops serving every view's events through a run loop shared with this
    // view once the host has removed it: the editors that stay open get them served again.
    if (processorBase.wrapperType == juce::AudioProcessor::wrapperType_VST3)
        HostRunLoopRejoin::shared().editorClosing (survivorHost);
#else
    juce::ignoreUnused (survivorHost);
#endif
    processorBase.editorClosed();
    if (processorBase.wrapperType == juce::AudioProcessor::wrapperType_VST && isInsideVst2EditorWrapper (*this))
        if (auto hold = holdVst2HostLoopPastTheEditor())
            processorBase.keepUntilDestroyed (std::move (hold));
    timerThread->stopThread (5000);

    // A version check still running is aborted at once and calls nothing of ours.
    versionRequest.removeListener (this);
    versionRequest.stopThread (2000);

    // Host gestures that a slider opened and never closed (the editor went mid-drag).
    for (auto& [slider, gesture] : openGestures)
        endGesture (gesture.index);
    openGestures.clear();

    juce::PopupMenu::dismissAllActiveMenus();

    // A message box hidden with the editor outlives it: it shows again (the dialog goes).
    for (auto& hidden : std::exchange (windowsHiddenWithEditor, {}))
        if (auto* window = hidden.getComponent(); window != nullptr && window != dialog)
            windowstacking::setMapped (*window, true);

    closeDialog();
    closeHelpOverlay();
    closeInfoBanner();
    sweeper.cancelPendingUpdate();
    graveyard.clear();

    removeKeyListener (this);
    tooltipWindow.setLookAndFeel (nullptr);
    for (auto* b : { &undoButton, &redoButton, &copyAToBButton, &copyBToAButton, &helpButton, &settingsButton,
                     &stateAButton, &stateBButton, &previousPresetButton, &nextPresetButton })
        b->setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);

    DefaultLookAndFeelHandover::editorClosing (this);
}

int VeskoRiltLabsEditor::scaled (int k) const noexcept
{
    return (int) std::floor ((float) k * scale + 0.5f);
}

//==============================================================================================
// Tick thread

VeskoRiltLabsEditor::TimerThread::~TimerThread()
{
    stopThread (5000);
}

void VeskoRiltLabsEditor::TimerThread::run()
{
    juce::ReferenceCountedObjectPtr<TimerThreadMessage> message;

    while (! threadShouldExit())
    {
        wait (periodMs);
        if (threadShouldExit())
            break;

        // A blocked message thread must not come back to a backlog of ticks: while the last
        // one has not run, wait for it instead of posting another.
        if (message == nullptr || message->finished.load())
        {
            const auto now = juce::Time::getMillisecondCounter();
            const auto last = lastTickPostTime.load();
            if (now == last || now == last + 1)
                wait (2);

            message = new TimerThreadMessage (editor);
            if (! message->post())
            {
                message = nullptr;
                continue;
            }
        }

        for (int step = 0; step < 50 && ! threadShouldExit(); ++step)
            if (message->done.wait (10))
                break;

        if (threadShouldExit())
            break;
        lastTickPostTime = juce::Time::getMillisecondCounter();
    }
}

void VeskoRiltLabsEditor::TimerThreadMessage::messageCallback()
{
    // No count of running ticks is kept for the destructor to wait on: ticks and destruction
    // both run on the message thread, so a tick still running while the editor is destroyed is
    // one the destruction was called from, and waiting for it could never end. The tick leaves
    // as soon as it finds itself gone (the safe pointer in periodicUpdate) instead.
    bool registered = false;
    {
        const juce::ScopedLock sl (editorRegistryLock);
        registered = editorRegistry.count (editor) != 0;
    }

    // An editor nobody can see does no work and draws nothing; the first tick after it shows
    // again brings everything up to date.
    if (registered)
    {
        const bool viewable = isComponentViewable (*editor);
        editor->keepWindowsWithEditor (viewable);
        if (viewable)
            editor->periodicUpdate();

        // Last: it may run anything, this editor's deletion included. Hidden too, since the
        // connection is every window's of the process, dialogs and other instances' editors.
        dispatchWindowEventsXlibHolds();
    }

    finished = true;
    done.signal();
}

void VeskoRiltLabsEditor::setFrameRate (int fps)
{
    // The tick thread only posts ticks and waits for them; the ticks run here.
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    framesPerSecond = juce::jlimit (5, 100, fps);
    timerThread->stopThread (5000);
    timerThread->editor = this;
    timerThread->periodMs = 1000 / framesPerSecond;
    timerThread->startThread();
}

//==============================================================================================
// Periodic update

void VeskoRiltLabsEditor::periodicUpdate()
{
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    // A host call made from here may close the editor; after each one we look whether we are
    // still there and leave at once when not.
    const juce::Component::SafePointer<VeskoRiltLabsEditor> self (this);
    auto& manager = controller->getManager();

    if (tickCount < 50)
    {
        ++tickCount;
        if (tickCount == 3)
            curtain.setAlpha (0.5f);
        else if (tickCount == 4)
            removeChildComponent (&curtain);
    }

    if (tickCount == 30 && processorBase.getGlobalSettings().getParameterValueAsInt (GlobalParamList::checkForUpdate) == 1)
        startVersionCheck();

    if (controller->configChanged())
    {
        juce::String text;
        if (! controller->getConfigValue (configkeys::uiScale, text))
            text = "1.0";
        setUiScale (parseScale (text, 2.0f));
        if (self == nullptr)
            return;
    }

    for (int i = 0; i < manager.size(); ++i)
    {
        if (manager.getParameter (i).testChangeFlags (Parameter::applyToEngine))
        {
            if (processorBase.tryApplyNow() && self == nullptr)
                return;
            break;
        }
    }

    processorBase.getGlobalSettings().reloadIfModified();

    auto& settings = processorBase.getGlobalSettings();
    bool settingsChanged = settings.consumeParameterFlags (GlobalParamList::sliderMode, Parameter::refreshEditor);
    if (! settingsChanged)
        settingsChanged = settings.consumeParameterFlags (GlobalParamList::mouseSensitivity, Parameter::refreshEditor);
    if (settingsChanged || sliderSettingsPending)
    {
        juce::String incrementText;
        controller->getConfigValue (configkeys::sliderIncrementMode, incrementText);
        applySliderSettings (settings.getParameterValueAsInt (GlobalParamList::sliderMode),
                             settings.getParameterValueAsInt (GlobalParamList::mouseSensitivity),
                             incrementText.getIntValue());
        sliderSettingsPending = false;
    }

    refreshToolbar();

    periodicUpdateHook();
    if (self == nullptr)
        return;

    if (processorBase.consumeLatencyChanged (true))
        showInfoBanner (0xffcdff80,
                        "Plugin latency changed to " + juce::String (processorBase.getWantedLatency()) + " samples.",
                        {}, 1000);

    bannerTickCount = (bannerTickCount + 1) % 200;
    if (updateAvailable && infoBanner == nullptr && helpOverlay == nullptr && bannerTickCount == 100
        && settings.getParameterValueAsInt (GlobalParamList::showUpdateNotifications) == 1)
    {
        juce::String text;
        controller->getConfigValue (configkeys::lastUpdatePopupTime, text);
        const juce::int64 lastPopup = parseStoredMillis (text);
        const juce::int64 now = juce::Time::currentTimeMillis();
        // A time in the future (a clock set back, or a damaged file) counts as long ago. Past
        // times are compared by their distance, taken without sign so that it cannot overflow.
        if (lastPopup > now || (juce::uint64) now - (juce::uint64) lastPopup > (juce::uint64) oneDayMs)
        {
            controller->setConfigValue (configkeys::lastUpdatePopupTime, juce::String (now));
            showInfoBanner (0xff9acd32,
                            "Version " + latestVersion + " now available! Click here to open the product page.",
                            overlayactions::downloadUpdate, 0);
            updateAvailable = false;
        }
    }

    if (helpOverlay != nullptr)
        registerHelpAreas (*helpOverlay);

    for (auto* slider : registeredSliders)
    {
        if (slider->parameter != nullptr && slider->parameter->consumeChangeFlags (Parameter::defaultChanged))
        {
            slider->setParameter (slider->parameter, slider->index);
            slider->updateText();
            slider->repaint();
        }
    }

    processorBase.clearReadyFlags();
}

void VeskoRiltLabsEditor::refreshToolbar()
{
    auto& manager = controller->getManager();
    bool undoPossible, redoPossible, abEqual, linked, slotB, deletable, modified, revertable;
    int previousIndex, nextIndex, currentIndex;
    bool historyChanged, bankChanged, indexChanged;
    {
        // The bank's plain fields and the history change under the controller's lock on any
        // thread that sets a program or a state.
        const juce::ScopedLock sl (controller->getLock());
        undoPossible = controller->canUndo();
        redoPossible = controller->canRedo();
        abEqual = controller->getAbStatesEqual();
        linked = manager.slotsLinked;
        slotB = manager.activeSlot != 0;
        currentIndex = manager.currentIndex;
        deletable = currentIndex >= manager.factoryPresetCount && manager.isBankIndex (currentIndex)
                    && manager.bank[(size_t) currentIndex].stored;
        modified = controller->getPresetModified();
        revertable = manager.getBankSize() > 0 && manager.bank[0].stored;
        previousIndex = manager.previousAvailableIndex();
        nextIndex = manager.nextAvailableIndex();
        historyChanged = controller->takeHistoryChanged();
        bankChanged = manager.takeBankChanged();
        indexChanged = manager.takeCurrentIndexChanged();
    }

    undoButton.setEnabled (undoPossible);
    redoButton.setEnabled (redoPossible);
    const bool copyEnabled = ! abEqual || linked;
    copyAToBButton.setEnabled (copyEnabled);
    copyBToAButton.setEnabled (copyEnabled);
    stateAButton.setEnabled (! linked);
    stateBButton.setEnabled (! linked);
    stateAButton.setVisible (! slotB);
    copyAToBButton.setVisible (! slotB);
    stateBButton.setVisible (slotB);
    copyBToAButton.setVisible (slotB);

    presetBox.canDeleteUserPreset = deletable;
    presetBox.canResetPreset = modified;
    {
        const juce::ScopedLock sl (presetFileLock);
        presetBox.hasUserSlots = controller->getUserPresetCount() > 0;
    }
    presetBox.canRevertDefaultPreset = revertable;

    previousPresetButton.setEnabled (previousIndex != -1);
    nextPresetButton.setEnabled (nextIndex != -1);

    if (historyChanged)
    {
        undoButton.setTooltip (undoPossible ? controller->describeUndoStep() : juce::String());
        redoButton.setTooltip (redoPossible ? controller->describeRedoStep() : juce::String());
    }

    if (bankChanged)
    {
        for (int k = 0; k < manager.getBankSize(); ++k)
        {
            const juce::ScopedLock sl (controller->getLock());
            const bool enabled = k < manager.factoryPresetCount || manager.bank[(size_t) k].stored;
            presetBox.changeItemText (k + 1, controller->getPresetName (k));
            presetBox.setItemEnabled (k + 1, enabled);
        }
        indexChanged = true;
    }

    // By id, not by name: a user preset may carry a factory preset's name.
    if (indexChanged)
        presetBox.setSelectedId (currentIndex + 1, juce::dontSendNotification);
}

void VeskoRiltLabsEditor::applySliderSettings (int sliderMode, int mouseSensitivity, int incrementMode)
{
    for (auto* slider : registeredSliders)
    {
        slider->setVelocityBasedMode (sliderMode == 0 && incrementMode != 1);
        slider->setMouseDragSensitivity (dragDistanceFor (mouseSensitivity));
        slider->setVelocityModeParameters (velocitySensitivityFor (mouseSensitivity), 1, 0.02, false,
                                           juce::ModifierKeys::ctrlAltCommandModifiers);
        slider->stepMode = (incrementMode == 1);
    }
}

//==============================================================================================
// Overlays, banner, dialog

void VeskoRiltLabsEditor::deleteLater (juce::Component* component)
{
    if (component == nullptr)
        return;
    component->setVisible (false);
    graveyard.emplace_back (component);
    sweeper.triggerAsyncUpdate();
}

void VeskoRiltLabsEditor::Sweeper::handleAsyncUpdate()
{
    editor.graveyard.clear();
}

void VeskoRiltLabsEditor::showInfoBanner (juce::uint32 colour, const juce::String& message,
                                          const juce::String& action, int timeoutMs)
{
    auto* banner = new InfoBanner (juce::Colour (colour), message, action, 0, timeoutMs);
    banner->setBounds (0, 0, getWidth(), toolbarHeight);
    closeInfoBanner();
    infoBanner = banner;
    banner->addChangeListener (this);
    banner->addActionListener (this);
    banner->setScale (scale);
    banner->resized();
    addAndMakeVisible (banner);
}

void VeskoRiltLabsEditor::closeInfoBanner()
{
    if (infoBanner == nullptr)
        return;
    auto* banner = infoBanner;
    infoBanner = nullptr;
    removeChildComponent (banner);
    banner->setLookAndFeel (nullptr);
    banner->removeChangeListener (this);
    banner->removeActionListener (this);
    deleteLater (banner);
}

void VeskoRiltLabsEditor::showHelpOverlay (DynamicHelpOverlay* overlay)
{
    closeHelpOverlay();
    helpOverlay = overlay;
    overlay->addChangeListener (this);
    overlay->addActionListener (this);
    overlay->setScale (scale);
    overlay->setBounds (0, 0, getWidth(), getHeight());
    addAndMakeVisible (overlay);
    overlay->toFront (false);
    tooltipWindow.setSuppressed (true);
}

void VeskoRiltLabsEditor::closeHelpOverlay()
{
    if (helpOverlay == nullptr)
        return;
    auto* overlay = helpOverlay;
    helpOverlay = nullptr;
    removeChildComponent (overlay);
    overlay->removeChangeListener (this);
    overlay->removeActionListener (this);
    deleteLater (overlay);
    tooltipWindow.setSuppressed (false);
    // The overlay may have closed itself: the button follows without clicking.
    helpButton.setToggleState (false, juce::dontSendNotification);
}

void VeskoRiltLabsEditor::showOverlayInDialog (WindowOverlay* overlay)
{
    closeDialog();
    windowOverlay = overlay;
    // JUCE's VST2 wrapper does not delete the editor when the host closes it while anything of
    // ours is in JUCE's modal state: it ends that state and leaves the editor, with this dialog
    // on the screen, to a later tick, and on Linux nothing runs that tick until the host calls
    // again (unloading the plug-in then deletes the editor while the plug-in's own message thread
    // is already drawing). So there the dialog stays out of the modal state and the editor keeps
    // its own input away while it is open.
    const bool modal = processorBase.wrapperType != juce::AudioProcessor::wrapperType_VST;
    dialog = new ZEFDialog (overlay->title, overlay, scale, juce::Component::getApproximateScaleFactorForComponent (this), modal, this);
    if (! modal)
    {
        dialogShield.dialog = dialog;
        dialogShield.setBounds (getLocalBounds());
        addAndMakeVisible (dialogShield);
        dialogShield.toFront (false);
    }
    dialog->centreAroundComponent (this, dialog->getWidth(), dialog->getHeight());
    overlay->addChangeListener (this);
    overlay->addActionListener (this);
    dialog->addListener (this);
}

void VeskoRiltLabsEditor::setScaleFactor (float newScale)
{
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    if (dialog != nullptr)
        dialog->setHostScale (juce::Component::getApproximateScaleFactorForComponent (this), this);
}

void VeskoRiltLabsEditor::closeDialog()
{
    if (dialog == nullptr)
        return;
    auto* d = dialog;
    removeChildComponent (&dialogShield);
    dialogShield.dialog = nullptr;
    if (windowOverlay != nullptr)
    {
        windowOverlay->removeChangeListener (this);
        windowOverlay->removeActionListener (this);
    }
    dialog = nullptr;
    windowOverlay = nullptr;
    deleteLater (d);
}

juce::Array<juce::Component*> VeskoRiltLabsEditor::ownWindows() const
{
    juce::Array<juce::Component*> windows;
    if (dialog != nullptr)
        windows.add (dialog);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<FrontAlertWindow*> (desktop.getComponent (i)))
            if (auto* over = box->getAssociatedComponent())
                if (over == this || isParentOf (over) || (dialog != nullptr && dialog->isParentOf (over)))
                    windows.add (box);
    return windows;
}

void VeskoRiltLabsEditor::keepWindowsWithEditor (bool editorViewable)
{
    if (helpOverlay != nullptr)
        helpOverlay->setEditorHidden (! editorViewable);

    if (! editorViewable)
    {
        // Every tick: JUCE maps a modal window again when it brings it to the front, and a box
        // may open while the editor is hidden.
        for (auto* window : ownWindows())
        {
            if (! window->isVisible())
                continue;
            windowstacking::setMapped (*window, false);
            const auto known = std::find_if (windowsHiddenWithEditor.begin(), windowsHiddenWithEditor.end(),
                                             [window] (const auto& hidden) { return hidden.getComponent() == window; });
            if (known == windowsHiddenWithEditor.end())
                windowsHiddenWithEditor.emplace_back (window);
        }
        return;
    }

    if (! windowsHiddenWithEditor.empty())
    {
        // Each raised as it is mapped: the message boxes end up over the dialog.
        for (auto& hidden : std::exchange (windowsHiddenWithEditor, {}))
            if (auto* window = hidden.getComponent(); window != nullptr && window->isVisible())
                windowstacking::setMapped (*window, true);
        return;
    }

    // A host may raise its window over the dialog, and without a window manager nothing else
    // puts the dialog back above it.
    if (dialog != nullptr)
        windowstacking::keepAbove (*dialog, *this);
}

void VeskoRiltLabsEditor::dialogClosed (ZEFDialog* d)
{
    if (d != nullptr && d == dialog)
        closeDialog();
}

void VeskoRiltLabsEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (infoBanner != nullptr && source == static_cast<juce::ChangeBroadcaster*> (infoBanner))
        closeInfoBanner();
    else if (helpOverlay != nullptr && source == static_cast<juce::ChangeBroadcaster*> (helpOverlay))
        closeHelpOverlay();
    else if (dialog != nullptr && windowOverlay != nullptr && source == static_cast<juce::ChangeBroadcaster*> (windowOverlay))
        closeDialog();
}

//==============================================================================================
// Toolbar

void VeskoRiltLabsEditor::buttonClicked (juce::Button* b)
{
    auto& owner = processorBase;
    const auto notifyAndApply = [&owner]
    {
        owner.notifyHostOfChangedParameters();
        owner.tryApplyChangedParameters();
    };

    if (b == &undoButton)
    {
        if (controller->undo())
            notifyAndApply();
    }
    else if (b == &redoButton)
    {
        if (controller->redo())
            notifyAndApply();
    }
    else if (b == &previousPresetButton)
    {
        if (controller->selectPrevious())
            notifyAndApply();
    }
    else if (b == &nextPresetButton)
    {
        if (controller->selectNext())
            notifyAndApply();
    }
    else if (b == &stateAButton)
    {
        controller->selectB();
        owner.notifyHostOfChangedParameters();
    }
    else if (b == &stateBButton)
    {
        controller->selectA();
        owner.notifyHostOfChangedParameters();
    }
    else if (b == &copyAToBButton)
    {
        controller->copyAToB();
        owner.notifyHostOfChangedParameters();
    }
    else if (b == &copyBToAButton)
    {
        controller->copyBToA();
        owner.notifyHostOfChangedParameters();
    }
    else if (b == &helpButton)
    {
        if (helpButton.getToggleState())
        {
            auto* overlay = new DynamicHelpOverlay (this);
            registerHelpAreas (*overlay);
            overlay->setScale (scale);
            showHelpOverlay (overlay);
        }
        else
        {
            closeHelpOverlay();
        }
    }
    else if (b == &settingsButton)
    {
        juce::String incrementText;
        controller->getConfigValue (configkeys::sliderIncrementMode, incrementText);
        auto& settings = owner.getGlobalSettings();
        const int latency = owner.consumeLatencyChanged (false) ? owner.getWantedLatency()
                                                                    : owner.getLatencySamples();
        auto* overlay = new SettingsOverlay ("SETTINGS", owner.wrapperType, controller, this);
        overlay->refreshSettings (settings.getParameterValueAsInt (GlobalParamList::sliderMode),
                                  settings.getParameterValueAsInt (GlobalParamList::mouseSensitivity),
                                  incrementText.getIntValue(),
                                  settings.getParameter (GlobalParamList::checkForUpdate).getBoolValue(),
                                  scale, latency, owner.getSampleRateValue(),
                                  owner.getAlwaysHighestQuality());
        showOverlayInDialog (overlay);
    }
}

void VeskoRiltLabsEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetBox || presetBox.getSelectedId() == 0)
        return;
    controller->selectPreset (presetBox.getSelectedId() - 1);
    processorBase.notifyHostOfChangedParameters();
    processorBase.tryApplyChangedParameters();
}

void VeskoRiltLabsEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void VeskoRiltLabsEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int pad = scaled (3);
    const int buttonHeight = scaled (22);
    const int halfHeight = scaled (11);
    const int iconWidth = scaled (24);
    const int abWidth = scaled (36);
    const int gap = scaled (1);
    const int groupGap = scaled (14);

    curtain.setBounds (0, 0, W, H);
    dialogShield.setBounds (0, 0, W, H);
    settingsButton.setBounds (W - pad - 2 * (iconWidth + gap), pad, iconWidth, buttonHeight);
    helpButton.setBounds (settingsButton.getX() - gap - iconWidth, pad, iconWidth, buttonHeight);
    undoButton.setBounds (pad, pad, iconWidth, buttonHeight);
    redoButton.setBounds (undoButton.getRight() + gap, pad, iconWidth, buttonHeight);

    if (presetBox.scale != scale)
        presetBox.setScale (scale);
    const int room = helpButton.getRight() + gap - redoButton.getRight() - iconWidth - 2 * abWidth - 5 * groupGap;
    presetBox.setBounds (redoButton.getRight() + groupGap, pad, juce::jmin (scaled (214), room), buttonHeight);

    previousPresetButton.setBounds (presetBox.getRight() + gap, pad, iconWidth, halfHeight);
    nextPresetButton.setBounds (previousPresetButton.getX(), previousPresetButton.getBottom(), iconWidth, halfHeight);

    stateAButton.setBounds (previousPresetButton.getRight() + groupGap, pad, abWidth, buttonHeight);
    stateBButton.setBounds (stateAButton.getBounds());
    copyAToBButton.setBounds (stateAButton.getRight() + gap, pad, abWidth, buttonHeight);
    copyBToAButton.setBounds (copyAToBButton.getBounds());

    if (helpOverlay != nullptr)
    {
        helpOverlay->setBounds (0, 0, W, H);
        helpOverlay->repaint();
    }
    if (infoBanner != nullptr)
        infoBanner->setBounds (0, 0, W, toolbarHeight);
}

void VeskoRiltLabsEditor::setUiScale (float newScale)
{
    if (newScale == 1.25f)
    {
        scale = 1.25f;
        toolbarHeight = 35;
    }
    else if (newScale == 1.5f)
    {
        scale = 1.5f;
        toolbarHeight = 42;
    }
    else
    {
        scale = 1.0f;
        toolbarHeight = 28;
    }

    applyUiScale();

    // Resizing reaches the host, which may close the editor from inside the call.
    const juce::Component::SafePointer<VeskoRiltLabsEditor> self (this);
    setBounds (getX(), getY(), scaled (baseWidth), scaled (baseHeight) + toolbarHeight);
    if (self == nullptr)
        return;

    publishScale();
}

void VeskoRiltLabsEditor::publishScale()
{
    controller->setConfigValue (configkeys::uiScale, juce::String (scale, 2));

    if (helpOverlay != nullptr)
        helpOverlay->setScale (scale);
    if (infoBanner != nullptr)
        infoBanner->setScale (scale);
    if (dialog != nullptr)
    {
        dialog->setScale (scale);
        if (windowOverlay != nullptr)
            windowOverlay->setScale (scale);
    }
    repaint();
}

void VeskoRiltLabsEditor::applyUiScale()
{
    for (juce::ScalableLookAndFeel* laf : std::initializer_list<juce::ScalableLookAndFeel*> {
             &toolbarLookAndFeel, &stateALookAndFeel, &stateBLookAndFeel, &symbolLookAndFeel,
             &overlayLookAndFeel, &contextMenuLookAndFeel })
        laf->scale = scale;

    for (auto* slider : registeredSliders)
    {
        if (slider->scale != scale)
        {
            slider->scale = scale;
            slider->resized();
        }
    }
}

void VeskoRiltLabsEditor::registerHelpAreas (DynamicHelpOverlay& overlay)
{
    overlay.clearHelpAreas();
    overlay.addHelpArea (redoButton.getBounds().getUnion (undoButton.getBounds()), "undoRedo", 0);
    overlay.addHelpArea (previousPresetButton.getBounds().getUnion (nextPresetButton.getBounds()).getUnion (presetBox.getBounds()),
                         "presetManagement", 0);
    overlay.addHelpArea (stateAButton.getBounds().getUnion (copyAToBButton.getBounds()), "abStates", 0);
    overlay.addHelpArea (settingsButton.getBounds(), "settings", 0);
    overlay.addHelpArea (helpButton.getBounds(), "help", 0);
}

//==============================================================================================
// Mouse, menus, sliders

void VeskoRiltLabsEditor::mouseDown (const juce::MouseEvent& e)
{
    armContextMenu (e);
}

void VeskoRiltLabsEditor::mouseUp (const juce::MouseEvent& e)
{
    openArmedContextMenu (e);
}

void VeskoRiltLabsEditor::armContextMenu (const juce::MouseEvent& e)
{
    contextMenuArmed = isEnabled() && e.mods.isRightButtonDown();
}

void VeskoRiltLabsEditor::openArmedContextMenu (const juce::MouseEvent& e)
{
    // The release's event still carries the press position, where the menu goes.
    if (std::exchange (contextMenuArmed, false) && isEnabled())
        showContextMenu (e, juce::PopupMenu());
}

void VeskoRiltLabsEditor::menuCallback (int result, juce::Component* source)
{
    if (auto* editor = dynamic_cast<VeskoRiltLabsEditor*> (source))
        editor->handleMenuResult (result, source);
}

int VeskoRiltLabsEditor::getControlParameterIndex (juce::Component& c)
{
    if (auto* bound = dynamic_cast<ParamManagerComponent*> (&c))
        return bound->index;
    return -1;
}

void VeskoRiltLabsEditor::sliderDragStarted (juce::Slider* slider)
{
    auto found = openGestures.find (slider);
    if (found != openGestures.end())
    {
        // A wheel event inside a drag: the gesture is already open.
        ++found->second.depth;
        return;
    }

    auto* bound = dynamic_cast<BetterSlider*> (slider);
    if (bound == nullptr || bound->index < 0)
        return;

    openGestures[slider] = { bound->index, 1 };
    // A host may delete the instance, and this editor with it, from within the call.
    if (! processorBase.beginHostGesture (bound->index))
        return;
    controller->beginParameterGesture (bound->index);
}

void VeskoRiltLabsEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* bound = dynamic_cast<BetterSlider*> (slider);
    if (bound == nullptr || bound->index < 0)
        return;
    processorBase.setParameterFromEditor (bound->index, (float) slider->getValue());
}

void VeskoRiltLabsEditor::sliderDragEnded (juce::Slider* slider)
{
    // The index comes from the drag start: the slider may be half destroyed by now.
    auto found = openGestures.find (slider);
    if (found == openGestures.end())
        return;
    if (--found->second.depth > 0)
        return;
    const int index = found->second.index;
    openGestures.erase (found);
    endGesture (index);
}

void VeskoRiltLabsEditor::endGesture (int index)
{
    controller->endParameterGesture (index);
    processorBase.endHostGesture (index);
}

//==============================================================================================
// Version check

void VeskoRiltLabsEditor::startVersionCheck()
{
    if (versionRequest.isThreadRunning())
        return;
    versionRequest.startRequest (versioncheck::requestUrl (versioncheck::baseAddress (*controller)));
}

void VeskoRiltLabsEditor::refreshUpdateAvailable()
{
    juce::String stored;
    controller->getConfigValue (configkeys::lastUpdateCheckVersion, stored);
    const auto state = versioncheck::evaluateStoredVersion (stored, builtInVersion);
    updateAvailable = state.updateAvailable;
    latestVersion = state.latestVersion;
}

void VeskoRiltLabsEditor::urlLoaded (AsyncUrl*, const juce::String& text)
{
    // The version check's answer: on the request's own thread, holding the message-manager lock.
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    auto* settings = dynamic_cast<SettingsOverlay*> (windowOverlay);
    if (text.isEmpty() || text.startsWith ("Unknown"))
    {
        updateAvailable = false;
        // Replaces the "Searching..." that the button left there with what is stored.
        if (settings != nullptr)
            settings->setUpdateStatus ({});
        return;
    }

    controller->setConfigValue (configkeys::lastUpdateCheckVersion, text);
    controller->setConfigValue (configkeys::lastUpdateCheckTime, juce::String (juce::Time::currentTimeMillis()));
    refreshUpdateAvailable();
    if (settings != nullptr)
        settings->setUpdateStatus ({});
}

void VeskoRiltLabsEditor::urlFailed (AsyncUrl* source, const juce::String&)
{
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    if (auto* settings = dynamic_cast<SettingsOverlay*> (windowOverlay))
        settings->setUpdateStatus ("http error status: " + juce::String (source->getStatus()));
}
