#include "overlays/ZEFDialog.h"

#include "overlays/WindowStacking.h"

ZEFDialog::ZEFDialog (const juce::String& title, WindowOverlay* content, float newScale, float newHostScale, bool modal,
                      juce::Component* ownerComponent)
    : juce::DocumentWindow (title, juce::Colour (0xffeeeeeeu), juce::DocumentWindow::closeButton, true),
      owner (ownerComponent)
{
    // Before any size is set: the window's bounds are kept in units of its desktop scale.
    hostScale = newHostScale > 0.0f ? newHostScale : 1.0f;
    // Our own look draws the title bar and close button (the window's buttons are made again
    // for the new look), so the dialog shows its own editor's scale.
    setLookAndFeel (&lookAndFeel);
    setResizable (false, false);
    setScale (newScale);

    content->setScale (newScale);
    content->setBufferedToImage (true);

    setTitleBarTextCentred (false);
    setUsingNativeTitleBar (false);
    setContentOwned (content, true);

    setResizable (false, false);
    setDropShadowEnabled (true);
    setOpaque (true);

    addMouseListener (&clickedControl, true);

    setAlwaysOnTop (true);
    centreWithSize (getWidth(), getHeight());
    if (owner != nullptr)
        windowstacking::makeTransientFor (*this, *owner);
    setVisible (true);
    if (modal)
        enterModalState (false, nullptr, false);
    setAlwaysOnTop (false);
}

ZEFDialog::~ZEFDialog()
{
    removeMouseListener (&clickedControl);
    juce::PopupMenu::dismissAllActiveMenus();
    // The overlay goes before the look it may still be drawn with.
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void ZEFDialog::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    lookAndFeel.scale = newScale;
    setTitleBarHeight (scaledLength (30.5f, newScale));
    resized();
    repaint (getTitleBarArea());
    resized();
}

void ZEFDialog::setHostScale (float newHostScale, juce::Component* editor)
{
    if (newHostScale <= 0.0f || newHostScale == hostScale)
        return;

    hostScale = newHostScale;
    // Placed anew in the new units: the move hands the window its new size in pixels too.
    centreAroundComponent (editor, getWidth(), getHeight());
    repaint();
}

float ZEFDialog::getDesktopScaleFactor() const
{
    return hostScale * juce::Desktop::getInstance().getGlobalScaleFactor();
}

void ZEFDialog::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void ZEFDialog::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void ZEFDialog::addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo)
{
    juce::DocumentWindow::addToDesktop (windowStyleFlags, nativeWindowToAttachTo);
    if (auto* o = owner.getComponent())
        windowstacking::makeTransientFor (*this, *o);
}

int ZEFDialog::getDesktopWindowStyleFlags() const
{
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & ~juce::ComponentPeer::windowAppearsOnTaskbar;
}

void ZEFDialog::closeButtonPressed()
{
    const juce::Component::SafePointer<ZEFDialog> self (this);
    for (int i = listeners.size(); --i >= 0;)
    {
        if (i >= listeners.size())
            continue;
        listeners.getUnchecked (i)->dialogClosed (this);
        if (self == nullptr)
            return;
    }
}

void ZEFDialog::ClickedControl::mouseDown (const juce::MouseEvent&)
{
    // JUCE has given the keyboard to what was clicked before telling its listeners.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    control = focused != nullptr && dialog.isParentOf (focused) ? focused : nullptr;
}

void ZEFDialog::focusGained (FocusChangeType cause)
{
    juce::DocumentWindow::focusGained (cause);

    // Given the keyboard by the window system rather than by a click on the window itself:
    // the control last clicked keeps it.
    auto* control = clickedControl.control.getComponent();
    if (cause != focusChangedDirectly || control == nullptr)
    {
        clickedControl.control = nullptr;
        return;
    }
    if (control->isShowing() && control->getWantsKeyboardFocus())
        control->grabKeyboardFocus();
}
