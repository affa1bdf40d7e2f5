#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "lookandfeel/LookAndFeelContextMenu.h"
#include "lookandfeel/LookAndFeelOverlay.h"
#include "lookandfeel/LookAndFeelToolbar.h"
#include "overlays/AbstractOverlay.h"
#include "overlays/AsyncUrl.h"
#include "overlays/DynamicHelpOverlay.h"
#include "overlays/InfoBanner.h"
#include "overlays/LinkLauncher.h"
#include "overlays/SettingsOverlayOwner.h"
#include "overlays/ZEFDialog.h"
#include "widgets/BetterSlider.h"
#include "widgets/MenuResultReceiver.h"
#include "widgets/ParamManagerComponent.h"
#include "widgets/PresetComboBox.h"

class VeskoRiltLabsAudioProcessor;
class ParamStateController;

// The maker's editor base: the toolbar strip (undo/redo, preset box with its arrows, A/B switch
// and copy, help, settings), its look-and-feels, one dialog slot, a help overlay, an info banner,
// a black start-up curtain and a tick thread of its own that drives the polling update.
//
// Nothing in the processor calls the editor: the editor learns every change on its tick, and every
// user action goes through the processor's state controller. Everything but the tick thread's
// waiting runs on the message thread.
class VeskoRiltLabsEditor : public juce::AudioProcessorEditor,
                            public juce::Slider::Listener,
                            public juce::Button::Listener,
                            public juce::TextEditor::Listener,
                            public juce::ComboBox::Listener,
                            public juce::ChangeListener,
                            public juce::KeyListener,
                            public juce::ActionListener,
                            public AsyncUrl::Listener,
                            public ZEFDialog::Listener,
                            public MenuResultReceiver,
                            public SettingsOverlayOwner
{
public:
    explicit VeskoRiltLabsEditor (VeskoRiltLabsAudioProcessor& processor);
    ~VeskoRiltLabsEditor() override;

    // ---- own virtual operations -------------------------------------------------------------
    virtual void periodicUpdate();
    virtual void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu menu);
    virtual void setUiScale (float newScale);
    virtual void applyUiScale();
    virtual void copyStateToClipboard();
    virtual void pasteStateText (const juce::String& text);
    virtual void pasteStateFromClipboard();
    virtual void periodicUpdateHook() {}
    virtual void applySliderSettings (int sliderMode, int mouseSensitivity, int incrementMode);
    void handleMenuResult (int result, juce::Component* source) override;
    virtual void registerHelpAreas (DynamicHelpOverlay& overlay);
    virtual void setFrameRate (int fps);

    // ---- JUCE ---------------------------------------------------------------------------------
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    int getControlParameterIndex (juce::Component& c) override;
    // A host's scale (a transform JUCE's wrappers put on the editor); an open dialog follows it.
    void setScaleFactor (float newScale) override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* b) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // The keys come as the editor's own key listener; the component's one-argument versions stay.
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool, juce::Component*) override { return false; }
    void actionListenerCallback (const juce::String& message) override;
    void dialogClosed (ZEFDialog* d) override;

    // ---- helpers ------------------------------------------------------------------------------
    // Menus shown for this editor send their result here; a result for an editor that is gone
    // is dropped.
    static void menuCallback (int result, juce::Component* source);

    void showHelpOverlay (DynamicHelpOverlay* overlay);
    void closeHelpOverlay();
    void showOverlayInDialog (WindowOverlay* overlay);
    void showInfoBanner (juce::uint32 colour, const juce::String& message, const juce::String& action, int timeoutMs);
    void closeInfoBanner();

    // ---- version check ------------------------------------------------------------------------
    // Asks the maker's service for the newest version unless a request is running; the answer
    // arrives in urlLoaded or urlFailed, on the request's thread under the message-manager lock.
    void startVersionCheck();
    // Compares the stored answer with the running version: sets latestVersion and updateAvailable.
    void refreshUpdateAvailable() override;
    bool isUpdateAvailable() const override { return updateAvailable; }
    void urlLoaded (AsyncUrl* source, const juce::String& text) override;
    void urlFailed (AsyncUrl* source, const juce::String& error) override;

    // The base's items appended to a context menu (scale, instance name, copy, paste, share).
    juce::PopupMenu buildContextMenu (juce::PopupMenu menu);
    // Share State: the state text in the share dialog.
    void shareState();
    // A preset or default state could not be written.
    void reportSaveFailure();
    // Saves the current state as a new user preset in the first free slot, as the create dialog
    // does once its name is accepted. Nothing happens when no slot is free.
    void createUserPreset (const juce::String& name);
    // A pasted share code named a preset: creates it when the name is usable and a slot is free,
    // otherwise tells the user why not.
    void createPresetFromPaste (const juce::String& name);

    // The system clipboard; tests replace both ends.
    struct Clipboard
    {
        std::function<void (const juce::String&)> write;
        std::function<juce::String()> read;
    };
    Clipboard clipboard { [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); },
                          [] { return juce::SystemClipboard::getTextFromClipboard(); } };

    // Tells the user something failed: an alert with one "Ok", over the editor; tests replace it.
    std::function<void (const juce::String& title, const juce::String& message)> alert {
        [this] (const juce::String& title, const juce::String& message)
        { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "Ok", this); }
    };
    // Opens a web page in the user's browser and calls `failed` on the message thread when none
    // opened it, which may be a moment later (see LinkLauncher); tests replace it. Its launcher
    // goes with the editor, and with it every report still to come.
    LinkLauncher::Opener openUrl { LinkLauncher::makeOpener() };

    // The bank index the open overwrite or delete dialog was opened for.
    int presetDialogIndex = -1;

    // ⌊k·scale + 0.5⌋ in single precision.
    int scaled (int k) const noexcept;

    // ---- members ------------------------------------------------------------------------------
    class TimerThread;
    class TimerThreadMessage;

    // Tooltips that stay away while the help overlay is shown.
    class EditorTooltipWindow : public juce::TooltipWindow
    {
    public:
        EditorTooltipWindow() : juce::TooltipWindow (nullptr, 700) {}
        juce::String getTipFor (juce::Component& c) override;
        void setSuppressed (bool shouldSuppress);
        bool isSuppressed() const noexcept { return suppressed; }

    private:
        bool suppressed = false;
    };

    // Black cover over the whole editor for the first ticks.
    class Curtain : public juce::Component
    {
    public:
        Curtain();
        void paint (juce::Graphics& g) override;
    };

    // A transparent cover over the whole editor that takes its mouse input while a dialog
    // window that is not in JUCE's modal state is open (see showOverlayInDialog); a click on it
    // brings the dialog to the front.
    class DialogShield : public juce::Component
    {
    public:
        DialogShield();
        void mouseDown (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
        void mouseMagnify (const juce::MouseEvent&, float) override {}

        juce::Component::SafePointer<juce::Component> dialog;
    };

    // True while a dialog keeps the editor's own input away without JUCE's modal state.
    bool isShieldedByDialog() const noexcept { return dialogShield.getParentComponent() != nullptr; }

    VeskoRiltLabsAudioProcessor& processorBase;

    LookAndFeelToolbar toolbarLookAndFeel;
    LookAndFeelToolbarAB stateALookAndFeel;
    LookAndFeelToolbarBA stateBLookAndFeel;
    LookAndFeelToolbarSymbol symbolLookAndFeel;
    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelContextMenu contextMenuLookAndFeel;

    juce::String latestVersion;
    bool updateAvailable = false;

    std::unique_ptr<TimerThread> timerThread;
    AsyncUrl versionRequest;

    int baseWidth = 400;
    int baseHeight = 300;
    int toolbarHeight = 28;
    float scale = 1.0f;
    juce::Array<BetterSlider*> registeredSliders;
    bool sliderSettingsPending = true;
    bool showScaleItems = true;

    EditorTooltipWindow tooltipWindow;
    Curtain curtain;
    DialogShield dialogShield;
    // An empty, hidden child that context menus name as their target: JUCE then draws the menu
    // window at the scale the editor is shown at (a host's). The editor itself as the target
    // would make JUCE close a menu only after the click that closes it, and swallow that click.
    juce::Component menuAnchor;

    juce::ToggleButton undoButton, redoButton, copyAToBButton, copyBToAButton, helpButton, settingsButton,
        stateAButton, stateBButton, previousPresetButton, nextPresetButton;
    PresetComboBox presetBox;

    DynamicHelpOverlay* helpOverlay = nullptr;
    ZEFDialog* dialog = nullptr;
    WindowOverlay* windowOverlay = nullptr;
    InfoBanner* infoBanner = nullptr;

    ParamStateController* controller = nullptr;
    int tickCount = 0;
    int bannerTickCount = 0;
    int framesPerSecond = 25;

    // The time the last tick of any editor was posted (millisecond counter).
    static std::atomic<juce::uint32> lastTickPostTime;

protected:
    // A right press on the background opens the context menu only once the button is released.
    // A menu opened on the press comes up with its first item under the pointer, and JUCE's menu
    // selects the item under the pointer when the button that opened it goes up more than 250 ms
    // after the menu was created (a slow click, or a menu slow to appear): the click changed a
    // setting with no menu left on screen. Opened on the release, the opening click is over.
    void armContextMenu (const juce::MouseEvent& e);
    void openArmedContextMenu (const juce::MouseEvent& e);
    bool contextMenuArmed = false;

    // After a scale change: writes it to the configuration (every open editor follows) and hands
    // it to the help overlay, the banner and the open dialog.
    void publishScale();

    // Components closed in their own callback: deleted once that callback has returned.
    void deleteLater (juce::Component* component);

private:
    struct OpenGesture
    {
        int index = -1;
        int depth = 0;
    };

    class Sweeper : public juce::AsyncUpdater
    {
    public:
        explicit Sweeper (VeskoRiltLabsEditor& e) : editor (e) {}
        void handleAsyncUpdate() override;

    private:
        VeskoRiltLabsEditor& editor;
    };

    void endGesture (int index);
    void closeDialog();

    // Our own windows over this editor: the dialog, then the message boxes opened over the
    // editor or its dialog.
    juce::Array<juce::Component*> ownWindows() const;
    // On every tick: while a host hides the editor (unmaps its window) our windows are hidden
    // with it; when it shows the editor again they come back above it, in their order. While it
    // is shown the dialog is kept above the editor's window when no window manager does that.
    void keepWindowsWithEditor (bool editorViewable);
    void refreshToolbar();

    // Host gestures opened by a slider, by slider, so that a drag end still finds its parameter
    // and an editor closed mid-drag ends what it opened.
    std::map<juce::Slider*, OpenGesture> openGestures;
    std::vector<std::unique_ptr<juce::Component>> graveyard;
    Sweeper sweeper { *this };
    // The windows hidden with the editor, in the order they come back.
    std::vector<juce::Component::SafePointer<juce::Component>> windowsHiddenWithEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskoRiltLabsEditor)
};

// The tick thread: posts one tick message per period to the message thread and waits for it.
class VeskoRiltLabsEditor::TimerThread : public juce::Thread
{
public:
    TimerThread() : juce::Thread (juce::String()) {}
    ~TimerThread() override;
    void run() override;

    VeskoRiltLabsEditor* editor = nullptr;
    int periodMs = 0;
};

// One tick: runs the editor's periodic update on the message thread when the editor is still
// open.
class VeskoRiltLabsEditor::TimerThreadMessage : public juce::MessageManager::MessageBase
{
public:
    explicit TimerThreadMessage (VeskoRiltLabsEditor* e) : editor (e) {}
    void messageCallback() override;

    VeskoRiltLabsEditor* const editor;
    juce::WaitableEvent done;
    // Set once the tick has run (or found the editor gone).
    std::atomic<bool> finished { false };
};

// Every open editor, ordered by address; touched only under editorRegistryLock.
extern std::set<VeskoRiltLabsEditor*> editorRegistry;
extern juce::CriticalSection editorRegistryLock;
