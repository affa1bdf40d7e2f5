#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/AbstractOverlay.h"

// A small desktop window that owns and shows one WindowOverlay under a title bar with a close
// button. It comes up in front once, then behaves as a normal window; while it is open it is
// modal (without taking the keyboard focus), so the editor behind it gets no mouse input, unless
// its owner asks for a window outside JUCE's modal state and keeps its own input away itself. It
// is never on the task bar and cannot be resized. Its title bar and close button are drawn by its
// own overlay look, scaled with the dialog, whatever editor was opened last.
class ZEFDialog : public juce::DocumentWindow
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The user pressed the close button. The listener may delete the dialog.
        virtual void dialogClosed (ZEFDialog* dialog) = 0;
    };

    // `hostScale`: the scale the editor is shown at on top of its own interface scale (a host
    // that scales the editor, Component::getApproximateScaleFactorForComponent of the editor).
    // `modal`: whether the window enters JUCE's modal state. `owner`: the component (the editor)
    // whose top-level window the dialog belongs to: a window manager keeps the dialog above it.
    ZEFDialog (const juce::String& title, WindowOverlay* content, float scale, float hostScale = 1.0f, bool modal = true,
               juce::Component* owner = nullptr);
    ~ZEFDialog() override;

    // Title-bar height int(30.5 * scale); the content overlay is scaled by its owner.
    void setScale (float newScale);

    // The whole window is drawn at the host's scale, as JUCE draws its own dialogs and menus for
    // a scaled editor; the dialog keeps its place over `editor`.
    void setHostScale (float newHostScale, juce::Component* editor);
    float getHostScale() const noexcept { return hostScale; }
    float getDesktopScaleFactor() const override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    int getDesktopWindowStyleFlags() const override;
    // Each new native window (JUCE makes one again, to change whether the window stays on top)
    // is marked as the owner's dialog.
    void addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo = nullptr) override;
    using juce::TopLevelWindow::addToDesktop;
    void closeButtonPressed() override;
    void focusGained (FocusChangeType cause) override;

    juce::Array<Listener*> listeners;
    LookAndFeelOverlay lookAndFeel;
    float scale = 0.0f;

private:
    // The control inside the window that a click gave the keyboard. Without a window manager the
    // window itself gets the X keyboard focus only from the user's first click in it, and JUCE,
    // told of that a moment later, hands the keyboard to the window: the control clicked (the
    // name field of the share dialog, for one) takes it back.
    struct ClickedControl : juce::MouseListener
    {
        explicit ClickedControl (ZEFDialog& d) : dialog (d) {}
        void mouseDown (const juce::MouseEvent&) override;

        ZEFDialog& dialog;
        juce::Component::SafePointer<juce::Component> control;
    };
    ClickedControl clickedControl { *this };
    float hostScale = 1.0f;
    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZEFDialog)
};
