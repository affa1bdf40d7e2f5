#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// Full screen for a plug-in editor. The editor leaves its host window for a desktop window of
// its own that covers one display, and goes back on request. Hosts own the editor through its
// parent window, so while it is away a placeholder stays in that window: whoever tears the
// window down while the editor is full screen deletes the placeholder (JUCE's VST2 wrapper
// deletes all children of its window), which hands the editor back so that it is torn down with
// the window rather than left alive on the desktop.
class EditorFullScreen
{
public:
    // Which process owns the window in front.
    enum class Foreground
    {
        none,
        thisProcess,
        otherProcess
    };
    using ForegroundProbe = std::function<Foreground()>;

    // The placeholder left in the host window while the editor is full screen.
    class Placeholder : public juce::Component
    {
    public:
        explicit Placeholder (EditorFullScreen& owner) : fullScreen (&owner) {}
        ~Placeholder() override;

    private:
        friend class EditorFullScreen;
        EditorFullScreen* fullScreen; // cleared when the editor itself ends full screen
    };

    // changed is told after full screen was entered (true) or left (false).
    EditorFullScreen (juce::AudioProcessorEditor& editor, std::function<void (bool)> changed);
    // Leaves full screen without handing the editor back: its window may be half torn down.
    ~EditorFullScreen();

    void enter();
    void exit();
    // Once per tick: keeps the editor covering its display, and enters full screen anew when
    // this process comes back to the front after another one's window covered it.
    void maintain();
    // The editor is going away: leave full screen without touching its old parent.
    void leaveForTeardown();

    bool isFullScreen() const noexcept { return fullScreen; }
    // The window that covers the display while full screen (null when windowed): the editor's
    // own, or one of ours around it when a host scales the editor.
    juce::Component* getWindow() noexcept { return fullScreen ? &window() : nullptr; }
    bool isSuspended() const noexcept { return fullScreenSuspended; }
    const Placeholder* getPlaceholder() const noexcept { return fullScreenHelper; }

    // The display whose total area the editor covers: the one holding most of its top-level
    // window (null only when the system reports no display).
    const juce::Displays::Display* findDisplay() const;

    void setForegroundProbe (ForegroundProbe probe) { foreground = std::move (probe); }
    // X11: the process of the active window (_NET_ACTIVE_WINDOW, _NET_WM_PID); without those,
    // whether JUCE thinks this process is in front.
    static Foreground probeForeground();

private:
    void handBackFromPlaceholder();
    void returnToOldParent();
    void moveWindows (const std::function<void()>& move);
    void deletePlaceholder();
    void leaveKioskMode();

    // The window that holds an editor a host scales (see enter).
    class Frame : public juce::Component
    {
    public:
        explicit Frame (juce::Component& content) : editor (content) { setOpaque (true); }
        void resized() override { fitEditor(); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        // Keys that no component of the editor took land on the window's own component: the
        // editor's, as when it is the window itself (Escape leaves full screen).
        bool keyPressed (const juce::KeyPress& key) override { return editor.keyPressed (key); }
        // The editor's bounds, in its own coordinates, that cover the frame at the editor's scale.
        void fitEditor();

    private:
        juce::Component& editor;
    };

    // The component on the desktop while full screen: the editor itself or the frame holding it.
    juce::Component& window() noexcept;
    void cover (juce::Rectangle<int> area);

    juce::AudioProcessorEditor& editor;
    std::function<void (bool)> changed;
    ForegroundProbe foreground { &EditorFullScreen::probeForeground };

    bool fullScreen = false;
    bool fullScreenSuspended = false;
    juce::Component::SafePointer<juce::Component> fullScreenOldParent;
    bool hadOldParent = false;
    int focusRequestsLeft = 0;
    juce::Rectangle<int> fullScreenOldBounds;
    Placeholder* fullScreenHelper = nullptr; // owned, unless its parent deletes it first
    std::unique_ptr<Frame> frame;

    JUCE_DECLARE_NON_COPYABLE (EditorFullScreen)
};
