/*
 * Tests how EditorFullScreen moves an editor out of its host window onto the whole primary display
 * and back, on a real X display. A minimal processor and editor count editor deletions and
 * full-screen change callbacks. Two host windows copy the two ways wrappers tear an editor down:
 * one owns it through a pointer, the other deletes its children. The checks cover the placeholder
 * left in the host window, kiosk mode, desktop window counts, a host scale transform, AAX, the
 * maintain() upkeep driven by a foreground probe, keyboard focus, and how the probe reads the
 * active window's process id.
 */
#include <gtest/gtest.h>

#include "editor/FullScreen.h"
#include "support/GuiTest.h"
#include "support/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace
{
// A processor with no audio work whose only state is a count of its editors destroyed, so a test
// can tell whether teardown really deleted the editor.
class StandInProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "stand-in"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Raised by StandInEditor's destructor; the teardown tests expect exactly 1 after the host
    // window goes.
    int editorsDeleted = 0;
};

class StandInEditor : public juce::AudioProcessorEditor
{
public:
    // The callback counts each full-screen change the helper reports, so tests can tell a real
    // change from a repeated enter() or exit() that did nothing.
    explicit StandInEditor (StandInProcessor& p)
        : juce::AudioProcessorEditor (p), owner (p), fullScreen (*this, [this] (bool) { ++changes; })
    {
        setSize (734, 539);
    }
    ~StandInEditor() override
    {
        // Leaves full screen before the count below is raised, so a passing teardown test has also
        // run this exit while the editor was still whole.
        fullScreen.leaveForTeardown();
        ++owner.editorsDeleted;
    }

    StandInProcessor& owner;
    EditorFullScreen fullScreen;
    int changes = 0;
};

juce::AudioProcessorEditor* StandInProcessor::createEditor() { return new StandInEditor (*this); }

// A host window that owns the editor, as JUCE's VST3 wrapper does: the editor dies while the
// window's destructor runs.
struct OwningWindow : juce::Component
{
    // createEditorIfNeeded also makes this editor the processor's active one, which the tests
    // later expect to be cleared.
    explicit OwningWindow (juce::AudioProcessor& p) : editor (p.createEditorIfNeeded())
    {
        addAndMakeVisible (*editor);
        setBounds (100, 100, editor->getWidth(), editor->getHeight());
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }
    // Runs before the unique_ptr member is destroyed, so the editor is deleted after this body but
    // before the Component base removes the remaining children, a placeholder among them.
    ~OwningWindow() override
    {
        if (editor != nullptr)
            editor->processor.editorBeingDeleted (editor.get());
    }
    StandInEditor& getEditor() { return static_cast<StandInEditor&> (*editor); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// A host window that deletes its children, as JUCE's VST2 wrapper does; it tells the processor
// about the editor only when the editor is still its child.
struct DeletingWindow : juce::Component
{
    // Holds the editor only as a raw pointer; its lifetime rests on deleteAllChildren in the
    // destructor, or on whatever the full-screen helper does when its placeholder is deleted.
    explicit DeletingWindow (juce::AudioProcessor& p) : editor (static_cast<StandInEditor*> (p.createEditorIfNeeded()))
    {
        addAndMakeVisible (editor);
        setBounds (100, 100, editor->getWidth(), editor->getHeight());
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }
    ~DeletingWindow() override
    {
        // In full screen, child 0 is the placeholder rather than the editor, so the cast fails and
        // the processor is not told here.
        if (auto* e = dynamic_cast<juce::AudioProcessorEditor*> (getChildComponent (0)))
            e->processor.editorBeingDeleted (e);
        // Deletes the placeholder when full screen is on; the VST2 test expects that alone to
        // delete the editor.
        deleteAllChildren();
    }
    StandInEditor* editor;
};

// Scoped setter for the wrapper type that juce::AudioProcessor reads when it is constructed, so it
// must be created before the processor; the destructor resets it so later processors get the
// undefined type.
struct WrapperType
{
    explicit WrapperType (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
    ~WrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

// Full screen is expected to cover the primary display's total area, not just its user area.
juce::Rectangle<int> mainDisplayArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
}

TEST (EditorFullScreen, EnterAndExitTwiceCoverTheDisplayAndComeBack)
{
    StandInProcessor processor;
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    {
        OwningWindow window (processor);
        auto& editor = window.getEditor();
        testsupport::pumpMessages (50);
        const auto oldBounds = editor.getBounds();

        editor.fullScreen.enter();
        ASSERT_TRUE (editor.fullScreen.isFullScreen());
        EXPECT_TRUE (editor.isOnDesktop());
        EXPECT_EQ (editor.getParentComponent(), nullptr);
        EXPECT_EQ (editor.getBounds(), mainDisplayArea());
        EXPECT_EQ (desktop.getKioskModeComponent(), &editor);
        const auto* placeholder = editor.fullScreen.getPlaceholder();
        ASSERT_NE (placeholder, nullptr);
        EXPECT_EQ (placeholder->getParentComponent(), &window);
        // The placeholder sits invisibly in the editor's old spot in the host window.
        EXPECT_FALSE (placeholder->isVisible());

        // A second enter() is a no-op: same placeholder, and the change callback still counted
        // once.
        editor.fullScreen.enter();
        EXPECT_EQ (editor.fullScreen.getPlaceholder(), placeholder);
        EXPECT_EQ (editor.changes, 1);
        // Two desktop windows: the host window, plus the editor, which now has a peer of its own.
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 2);

        editor.fullScreen.exit();
        EXPECT_FALSE (editor.fullScreen.isFullScreen());
        EXPECT_EQ (editor.getParentComponent(), &window);
        EXPECT_FALSE (editor.isOnDesktop());
        EXPECT_EQ (editor.getBounds(), oldBounds);
        EXPECT_EQ (desktop.getKioskModeComponent(), nullptr);
        EXPECT_EQ (editor.fullScreen.getPlaceholder(), nullptr);
        // The placeholder is gone and the editor is the window's only child again.
        EXPECT_EQ (window.getNumChildComponents(), 1);

        // A second exit() likewise changes nothing; the count is 2 from the first enter and exit
        // only.
        editor.fullScreen.exit();
        EXPECT_EQ (editor.changes, 2);
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 1);

        // And once more, to see nothing was left behind by the first round.
        editor.fullScreen.enter();
        EXPECT_EQ (editor.getBounds(), mainDisplayArea());
        editor.fullScreen.exit();
        EXPECT_EQ (editor.getBounds(), oldBounds);
    }
    // Leaving the scope destroys the host window, so the desktop count and the active editor go
    // back to where they started.
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (EditorFullScreen, OwningWindowDestroyedWhileFullScreen)
{
    StandInProcessor processor;
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    {
        // Constructed before vst3Processor so that this processor reports the VST3 wrapper type.
        WrapperType vst3 (juce::AudioProcessor::wrapperType_VST3);
        StandInProcessor vst3Processor;
        {
            auto window = std::make_unique<OwningWindow> (vst3Processor);
            window->getEditor().fullScreen.enter();
            ASSERT_TRUE (window->getEditor().fullScreen.isFullScreen());
            ASSERT_NE (window->getEditor().fullScreen.getPlaceholder(), nullptr);
            testsupport::pumpMessages (30);
            // The host window goes while the editor is still in full screen on the desktop; the
            // checks below expect the editor deleted once, kiosk mode ended and its desktop window
            // gone.
            window.reset();
        }
        EXPECT_EQ (vst3Processor.editorsDeleted, 1);
        EXPECT_EQ (vst3Processor.getActiveEditor(), nullptr);
        EXPECT_EQ (desktop.getKioskModeComponent(), nullptr);
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
        testsupport::pumpMessages (30);
    }
    // The outer processor never made an editor, so its count stays 0.
    EXPECT_EQ (processor.editorsDeleted, 0);
}

TEST (EditorFullScreen, DeletingWindowDestroyedWhileFullScreenDeletesTheEditorToo)
{
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();

    WrapperType vst2 (juce::AudioProcessor::wrapperType_VST);
    StandInProcessor processor;
    // Confirms the scoped type reached the processor, since what the teardown expects depends on
    // it.
    ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_VST);
    {
        auto window = std::make_unique<DeletingWindow> (processor);
        window->editor->fullScreen.enter();
        ASSERT_TRUE (window->editor->fullScreen.isFullScreen());
        // The placeholder is the window's only child now; without it the editor would outlive
        // the window on the desktop.
        ASSERT_NE (window->editor->fullScreen.getPlaceholder(), nullptr);
        // The editor has left the window, leaving the placeholder as its only child, so
        // deleteAllChildren reaches nothing but the placeholder.
        EXPECT_EQ (window->getNumChildComponents(), 1);
        testsupport::pumpMessages (30);
        window.reset();
    }
    EXPECT_EQ (processor.editorsDeleted, 1);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (desktop.getKioskModeComponent(), nullptr);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    testsupport::pumpMessages (30);
}

// A host's scale (JUCE's wrappers put a transform on the editor): full screen holds the editor in
// a window of ours that covers the display, the editor in it at the display's size over the scale.
// It ends as an unscaled one does: left, or torn down with either kind of host window.
TEST (EditorFullScreen, ScaledEditorCoversTheDisplayInAWindowOfOurs)
{
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    const auto display = mainDisplayArea();
    // Example: a 1920 by 1080 display at this scale should hold the editor at 1280 by 720 in its
    // own coordinates.
    constexpr float hostScale = 1.5f;
    enum class Ending
    {
        exit,
        owningWindowGone,
        deletingWindowGone
    };
    for (const auto ending : { Ending::exit, Ending::owningWindowGone, Ending::deletingWindowGone })
    {
        SCOPED_TRACE (static_cast<int> (ending));
        // The deleting-window ending copies the VST2 wrapper, the other two copy VST3.
        WrapperType type (ending == Ending::deletingWindowGone ? juce::AudioProcessor::wrapperType_VST : juce::AudioProcessor::wrapperType_VST3);
        StandInProcessor processor;
        std::unique_ptr<juce::Component> window;
        StandInEditor* editor = nullptr;
        if (ending == Ending::deletingWindowGone)
        {
            auto deleting = std::make_unique<DeletingWindow> (processor);
            editor = deleting->editor;
            window = std::move (deleting);
        }
        else
        {
            auto owning = std::make_unique<OwningWindow> (processor);
            editor = &owning->getEditor();
            window = std::move (owning);
        }
        // Applies a transform to the editor, the way the wrappers do for a host scale.
        editor->setScaleFactor (hostScale);
        // Fixed so that maintain() always sees this process in front, whatever the X server
        // reports.
        editor->fullScreen.setForegroundProbe ([] { return EditorFullScreen::Foreground::thisProcess; });
        testsupport::pumpMessages (30);
        const auto oldBounds = editor->getBounds();

        editor->fullScreen.enter();
        ASSERT_TRUE (editor->fullScreen.isFullScreen());
        // The second pass runs after maintain(), to check that the upkeep leaves the window, the
        // bounds and the kiosk component as enter() set them.
        for (int tick = 0; tick < 2; ++tick)
        {
            auto* fullScreenWindow = editor->fullScreen.getWindow();
            ASSERT_NE (fullScreenWindow, nullptr);
            EXPECT_NE (fullScreenWindow, editor);
            EXPECT_TRUE (fullScreenWindow->isOnDesktop());
            EXPECT_EQ (editor->getParentComponent(), fullScreenWindow);
            EXPECT_EQ (fullScreenWindow->getBounds(), display);
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, juce::roundToInt ((float) display.getWidth() / hostScale),
                                                                  juce::roundToInt ((float) display.getHeight() / hostScale)));
            // In screen pixels the scaled editor fills exactly the display area.
            EXPECT_EQ (editor->getScreenBounds(), display);
            // Kiosk mode goes to the window that holds the editor, not to the editor.
            EXPECT_EQ (desktop.getKioskModeComponent(), fullScreenWindow);
            ASSERT_NE (editor->fullScreen.getPlaceholder(), nullptr);
            EXPECT_EQ (editor->fullScreen.getPlaceholder()->getParentComponent(), window.get());
            // The upkeep keeps it so.
            editor->fullScreen.maintain();
        }
        testsupport::pumpMessages (30);

        if (ending == Ending::exit)
        {
            editor->fullScreen.exit();
            EXPECT_EQ (editor->fullScreen.getWindow(), nullptr);
            EXPECT_EQ (editor->getParentComponent(), window.get());
            EXPECT_EQ (editor->getBounds(), oldBounds);
            EXPECT_EQ (desktop.getKioskModeComponent(), nullptr);
            // Back to the host window alone on the desktop.
            EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 1);
        }
        // Each ending must still delete the editor once and leave no desktop window or kiosk
        // component behind.
        window.reset();
        EXPECT_EQ (processor.editorsDeleted, 1);
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_EQ (desktop.getKioskModeComponent(), nullptr);
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
        testsupport::pumpMessages (30);
    }
}

TEST (EditorFullScreen, PlaceholderRemovedByTheHostHandsTheEditorBack)
{
    StandInProcessor processor;
    OwningWindow window (processor);
    auto& editor = window.getEditor();
    editor.fullScreen.enter();
    ASSERT_TRUE (editor.fullScreen.isFullScreen());

    // Someone else deletes the placeholder while the window stays.
    delete window.getChildComponent (0);
    // Deleting the placeholder alone is expected to end full screen and put the editor back in its
    // host window.
    EXPECT_FALSE (editor.fullScreen.isFullScreen());
    EXPECT_EQ (editor.getParentComponent(), &window);
    EXPECT_FALSE (editor.isOnDesktop());
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    EXPECT_EQ (editor.fullScreen.getPlaceholder(), nullptr);
}

TEST (EditorFullScreen, NoPlaceholderUnderAax)
{
    WrapperType aax (juce::AudioProcessor::wrapperType_AAX);
    StandInProcessor processor;
    OwningWindow window (processor);
    auto& editor = window.getEditor();
    editor.fullScreen.enter();
    EXPECT_TRUE (editor.fullScreen.isFullScreen());
    // Under AAX no placeholder is made, yet exit() still returns the editor to the window it came
    // from.
    EXPECT_EQ (editor.fullScreen.getPlaceholder(), nullptr);
    editor.fullScreen.exit();
    EXPECT_EQ (editor.getParentComponent(), &window);
}

TEST (EditorFullScreen, UpkeepKeepsTheDisplayCoveredAndReentersWhenBackInFront)
{
    StandInProcessor processor;
    OwningWindow window (processor);
    auto& editor = window.getEditor();

    auto front = EditorFullScreen::Foreground::thisProcess;
    editor.fullScreen.setForegroundProbe ([&front] { return front; });

    // With full screen off, maintain() must not enter it.
    editor.fullScreen.maintain(); // windowed: nothing to keep
    EXPECT_FALSE (editor.fullScreen.isFullScreen());

    editor.fullScreen.enter();
    // Moves the editor off the display area so that the next maintain() can be seen putting it
    // back.
    editor.setBounds (10, 10, 800, 600);
    editor.fullScreen.maintain();
    EXPECT_EQ (editor.getBounds(), mainDisplayArea());
    EXPECT_FALSE (editor.fullScreen.isSuspended());

    // Another process in front suspends full screen without leaving it; further ticks keep it
    // suspended.
    front = EditorFullScreen::Foreground::otherProcess;
    editor.fullScreen.maintain();
    EXPECT_TRUE (editor.fullScreen.isSuspended());
    EXPECT_TRUE (editor.fullScreen.isFullScreen());
    editor.fullScreen.maintain();
    EXPECT_TRUE (editor.fullScreen.isSuspended());
    const int changesWhileAway = editor.changes;

    // With no window in front the suspension ends, as when this process is in front again.
    front = EditorFullScreen::Foreground::none;
    editor.fullScreen.maintain();
    EXPECT_FALSE (editor.fullScreen.isSuspended());
    EXPECT_TRUE (editor.fullScreen.isFullScreen());
    // Resuming counts as one leave and one enter, each reported through the change callback.
    EXPECT_EQ (editor.changes, changesWhileAway + 2); // left and entered again
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), &editor);
    EXPECT_EQ (editor.getBounds(), mainDisplayArea());
    // Re-entering reuses the single placeholder rather than adding another.
    EXPECT_EQ (window.getNumChildComponents(), 1); // one placeholder, not two

    editor.fullScreen.exit();
}

// Escape leaves full screen, so its window asks for the keyboard once it shows; once it has had
// it, it leaves the keyboard where the user puts it.
TEST (EditorFullScreen, TakesTheKeyboardOnceItShowsAndThenLetsItGo)
{
    StandInProcessor processor;
    OwningWindow window (processor);
    auto& editor = window.getEditor();
    editor.fullScreen.setForegroundProbe ([] { return EditorFullScreen::Foreground::thisProcess; });
    testsupport::pumpMessages (50);
    // Starts with no window holding the keyboard, so any focus found later came from full screen.
    testsupport::giveKeyboardToNoWindow();

    editor.fullScreen.enter();
    // Compares the X focus window with the X window that holds the editor.
    const auto hasKeyboard = [&editor] { return testsupport::focusWindow() == testsupport::windowOf (editor); };
    EXPECT_TRUE (testsupport::pumpUntil ([&]
    {
        editor.fullScreen.maintain();
        return hasKeyboard();
    }, 20000));
    // One more tick after focus arrived, so that maintain() can see it has been given.
    editor.fullScreen.maintain(); // the tick that finds it there

    testsupport::giveKeyboardToNoWindow();
    // Twenty ticks with the keyboard elsewhere; taking it again on any of them would fail the
    // check below.
    for (int tick = 0; tick < 20; ++tick)
    {
        editor.fullScreen.maintain();
        testsupport::pumpMessages (5);
    }
    EXPECT_EQ (testsupport::focusWindow(), (::Window) None) << "full screen took the keyboard back";
    editor.fullScreen.exit();
}

TEST (EditorFullScreen, ForegroundProbeReadsTheActiveWindowsProcess)
{
    // Xvfb runs no window manager: publish an active window as one would, on our own connection.
    // A server busy with many test processes starting at once can turn a connection away: ask
    // again for a while.
    ::Display* display = nullptr;
    // Up to 100 attempts 100 ms apart, about ten seconds, before giving up on a connection.
    for (int attempt = 0; attempt < 100 && (display = XOpenDisplay (nullptr)) == nullptr; ++attempt)
        juce::Thread::sleep (100);
    ASSERT_NE (display, nullptr);
    const auto root = DefaultRootWindow (display);
    const auto activeAtom = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    // A window of this connection's own, to carry a process id as if a window manager had
    // published it.
    const auto window = XCreateSimpleWindow (display, root, 0, 0, 10, 10, 0, 0, 0);

    // Format-32 properties are passed to Xlib as arrays of long, hence the unsigned long pid and
    // the ::Window value; XSync makes sure the server holds them before the probe reads.
    const auto publish = [&] (::Window active, unsigned long pid)
    {
        XChangeProperty (display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*) &pid, 1);
        XChangeProperty (display, root, activeAtom, XA_WINDOW, 32, PropModeReplace, (const unsigned char*) &active, 1);
        XSync (display, False);
    };

    publish (window, (unsigned long) ::getpid());
    EXPECT_EQ (EditorFullScreen::probeForeground(), EditorFullScreen::Foreground::thisProcess);
    // Any pid other than this process's own reads as another process.
    publish (window, (unsigned long) ::getpid() + 1);
    EXPECT_EQ (EditorFullScreen::probeForeground(), EditorFullScreen::Foreground::otherProcess);
    // An active window of 0 reads as no window in front.
    publish (0, 0);
    EXPECT_EQ (EditorFullScreen::probeForeground(), EditorFullScreen::Foreground::none);

    // The root window's property would outlast this connection on the shared server, so it is
    // deleted before the window is destroyed.
    XDeleteProperty (display, root, activeAtom);
    XDestroyWindow (display, window);
    XCloseDisplay (display);
}
} // namespace
