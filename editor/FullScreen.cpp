#include "editor/FullScreen.h"
#include "editor/WindowVisibility.h"
#include "lookandfeel/XServerQueries.h"
#include "overlays/WindowStacking.h"
#include "overlays/ZEFDialog.h"

#if JUCE_LINUX || JUCE_BSD
 #include <unistd.h>
#endif

namespace
{
// While full screen waits for the keyboard, the window that has it is another program's and may be
// destroyed at any moment. JUCE's peer asks about it, and walks up from it, on JUCE's connection,
// where a BadWindow reaches the host's error handler; so both the question and the request go over
// our own connection. Without one (the server refused it), JUCE's calls are all there is.
bool hasKeyboard (const juce::Component& window, juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    if (xserver::available())
        return xserver::isInside (windowstacking::nativeWindowOf (window), xserver::inputFocus());
#endif
    return peer.isFocused();
}

void askForKeyboard (const juce::Component& window, juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    if (xserver::available())
    {
        // As JUCE asks: as of the window's last user activity, where a window manager keeps it.
        const auto w = windowstacking::nativeWindowOf (window);
        const auto userTime = xserver::property32 (w, xserver::atomIfExists ("_NET_WM_USER_TIME"), xserver::cardinalType);
        xserver::setInputFocus (w, userTime.value_or (0));
        return;
    }
#endif
    peer.grabFocus();
}
} // namespace

EditorFullScreen::Placeholder::~Placeholder()
{
    // Deleted by someone else than the editor: its window is being torn down.
    if (fullScreen != nullptr)
        fullScreen->handBackFromPlaceholder();
}

EditorFullScreen::EditorFullScreen (juce::AudioProcessorEditor& e, std::function<void (bool)> onChange)
    : editor (e), changed (std::move (onChange))
{
}

EditorFullScreen::~EditorFullScreen()
{
    leaveForTeardown();
}

void EditorFullScreen::Frame::fitEditor()
{
    editor.setBounds (getLocalBounds().transformedBy (editor.getTransform().inverted()));
}

juce::Component& EditorFullScreen::window() noexcept
{
    return frame != nullptr ? static_cast<juce::Component&> (*frame) : editor;
}

void EditorFullScreen::cover (juce::Rectangle<int> area)
{
    window().setBounds (area);
    if (frame != nullptr)
        frame->fitEditor();
}

const juce::Displays::Display* EditorFullScreen::findDisplay() const
{
    const auto* top = editor.getTopLevelComponent();
    return juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds());
}

void EditorFullScreen::enter()
{
    if (fullScreen)
        return;

    const auto* display = findDisplay();
    if (display == nullptr)
        return;
    const auto area = display->totalArea;

    fullScreenOldParent = editor.getParentComponent();
    hadOldParent = fullScreenOldParent != nullptr;
    fullScreenOldBounds = editor.getBounds();

    // Hidden while it changes windows (see moveWindows), shown once it covers the display.
    // A host's scale is a transform on the editor (JUCE's VST3 and VST2 wrappers on Linux). As a
    // window of its own the transform would size the window, and the OpenGL display, which JUCE
    // places without the transform of its top-level component, would come out unscaled in a
    // corner: a scaled editor goes into a window of ours instead, as it sits in the host's.
    moveWindows ([this]
    {
        if (editor.isTransformed())
        {
            frame = std::make_unique<Frame> (editor);
            frame->addChildComponent (editor);
            frame->addToDesktop (0);
        }
        else
        {
            editor.addToDesktop (0);
        }
    });

    // Every wrapper we ship owns the editor through its window; AAX hands the editor back itself.
    if (fullScreenOldParent != nullptr && editor.processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
    {
        fullScreenHelper = new Placeholder (*this);
        fullScreenOldParent->addChildComponent (fullScreenHelper);
    }

    fullScreen = true;
    focusRequestsLeft = 100;
    cover (area);
    editor.setVisible (true);
    window().setVisible (true);

    if (window().getPeer() != nullptr)
        juce::Desktop::getInstance().setKioskModeComponent (&window(), false);
    // Kiosk mode on Linux only sets the bounds: cover the whole display, position included.
    cover (area);

    if (changed)
        changed (true);
}

void EditorFullScreen::exit()
{
    if (! fullScreen)
        return;

    window().setAlwaysOnTop (false);
    leaveKioskMode();
    deletePlaceholder();
    returnToOldParent();

    editor.setBounds (editor.getX(), editor.getY(), fullScreenOldBounds.getWidth(), fullScreenOldBounds.getHeight());
    editor.setBounds (fullScreenOldBounds);

    fullScreen = false;
    if (changed)
        changed (false);
}

void EditorFullScreen::maintain()
{
    if (! fullScreen && ! fullScreenSuspended)
        return;

    // A host that changes its scale while the editor is full screen: into the other kind of
    // window.
    if (fullScreen && (frame != nullptr) != editor.isTransformed())
    {
        exit();
        enter();
    }

    if (fullScreen)
        if (const auto* display = findDisplay())
            if (window().getBounds() != display->totalArea || frame != nullptr)
                cover (display->totalArea);

    const auto front = foreground ? foreground() : Foreground::none;

    // Coming back to the front makes the full-screen window anew, over every other window: never
    // while a menu or dialog of ours is up, which would end up behind it (and a menu window can
    // itself make the process look like it lost the front).
    // (A dialog window outside JUCE's modal state, as in a VST2 host, counts too.)
    bool popupOpen = juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents() && ! popupOpen; ++i)
        if (auto* c = dynamic_cast<ZEFDialog*> (desktop.getComponent (i)))
            popupOpen = c->isVisible();

    if (fullScreenSuspended && front != Foreground::otherProcess && ! popupOpen)
    {
        fullScreenSuspended = false;
        exit();
        enter();
    }

    if (fullScreen && front == Foreground::otherProcess)
        fullScreenSuspended = true;

    // A window manager maps the new window a moment after we ask (on a busy machine, seconds)
    // and ignores a focus request before that: ask again until the window has the keyboard
    // (Escape leaves full screen), a limited number of times once it shows, so as never to fight
    // the user over it.
    if (fullScreen && focusRequestsLeft > 0 && ! popupOpen)
    {
        if (auto* peer = editor.getPeer())
        {
            if (hasKeyboard (editor, *peer))
            {
                focusRequestsLeft = 0;
            }
            else if (isComponentViewable (editor))
            {
                --focusRequestsLeft;
                askForKeyboard (editor, *peer);
            }
        }
    }
}

void EditorFullScreen::leaveForTeardown()
{
    fullScreenSuspended = false;
    if (! fullScreen)
        return;

    // The old parent may be in the middle of its own destruction (JUCE's VST3 wrapper deletes
    // the editor from its window's destructor): leave it alone.
    leaveKioskMode();
    deletePlaceholder();
    moveWindows ([this]
    {
        if (frame != nullptr)
            frame->removeChildComponent (&editor);
        else
            editor.removeFromDesktop();
    });
    frame.reset();
    fullScreen = false;
}

void EditorFullScreen::handBackFromPlaceholder()
{
    fullScreenHelper = nullptr;
    fullScreenSuspended = false;

    // Kiosk mode first: JUCE must not lose its kiosk component to a reparenting.
    leaveKioskMode();

    if (editor.processor.getActiveEditor() == &editor)
        editor.processor.editorBeingDeleted (&editor);

    // Back into the window, which deletes it with its other children.
    returnToOldParent();
    fullScreen = false;
}

void EditorFullScreen::returnToOldParent()
{
    moveWindows ([this]
    {
        if (fullScreenOldParent != nullptr)
            fullScreenOldParent->addChildComponent (editor);
        else if (frame != nullptr)
            frame->removeChildComponent (&editor);
        else
            editor.removeFromDesktop();
    });
    frame.reset();

    // An editor whose host window has gone stays hidden rather than becoming a window of its
    // own: its host still owns it and deletes it.
    if (fullScreenOldParent != nullptr || ! hadOldParent)
        editor.setVisible (true);
}

void EditorFullScreen::moveWindows (const std::function<void()>& move)
{
    // Changing the editor's window while it shows would delete the old window first and tear an
    // OpenGL context inside down afterwards, against X windows already destroyed (an X error, or
    // Expose events for a deleted peer). Hidden, every context lets go of its windows while they
    // still exist, and attaches anew once the editor shows in its new window.
    editor.setVisible (false);
    move();
}

void EditorFullScreen::deletePlaceholder()
{
    if (auto* placeholder = fullScreenHelper)
    {
        fullScreenHelper = nullptr;
        placeholder->fullScreen = nullptr;
        delete placeholder;
    }
}

void EditorFullScreen::leaveKioskMode()
{
    auto& desktop = juce::Desktop::getInstance();
    if (auto* kiosk = desktop.getKioskModeComponent(); kiosk == &editor || (kiosk != nullptr && kiosk == frame.get()))
        desktop.setKioskModeComponent (nullptr);
}

EditorFullScreen::Foreground EditorFullScreen::probeForeground()
{
    const auto byJuce = [] { return juce::Process::isForegroundProcess() ? Foreground::thisProcess : Foreground::otherProcess; };

#if JUCE_LINUX || JUCE_BSD
    // On our own connection: the active window may be destroyed at any moment by its client.
    const auto activeAtom = xserver::atomIfExists ("_NET_ACTIVE_WINDOW");
    const auto pidAtom = xserver::atomIfExists ("_NET_WM_PID");
    if (activeAtom == 0 || pidAtom == 0)
        return byJuce();

    const auto active = xserver::property32 (xserver::rootWindow(), activeAtom, xserver::windowType);
    if (! active)
        return byJuce();
    if (*active == 0)
        return Foreground::none;

    const auto pid = xserver::property32 (*active, pidAtom, xserver::cardinalType);
    if (! pid)
        return byJuce();
    return (long) *pid == (long) ::getpid() ? Foreground::thisProcess : Foreground::otherProcess;
#else
    return byJuce();
#endif
}
