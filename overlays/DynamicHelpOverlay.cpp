/*
 * Watches the pointer on a 100 ms timer and shows the help tip of the registered area under it
 * after a delay. Every system input comes through the Environment callbacks, so tick() reads
 * window focus, pointer position, buttons and click and wheel counters only through them. tick()
 * tracks two indices into `areas`: currentArea is under the pointer and shownArea has its tip up.
 * refreshTip() looks the area's key up in the HelpLibrary, fills the tip, and positions it through
 * placeTip(). The tip is a separate desktop window created in the constructor, while the overlay
 * itself takes no clicks.
 */
#include "overlays/DynamicHelpOverlay.h"

DynamicHelpOverlay::Environment DynamicHelpOverlay::systemEnvironment (juce::Component* boxesOver)
{
    Environment e;
    // Uses the overlay's own peer, else its parent's; with neither the window counts as inactive.
    e.windowIsActive = [] (DynamicHelpOverlay& overlay)
    {
        auto* peer = overlay.getPeer();
        if (peer == nullptr && overlay.getParentComponent() != nullptr)
            peer = overlay.getParentComponent()->getPeer();
        if (peer == nullptr)
            return false;
        if (peer->isFocused())
            return true;

        // A plug-in window embedded in a host on X11 gets the keyboard focus only once it was
        // clicked, if at all: count it as active while the pointer is over it.
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        // Active only when the component under the pointer lives in this same peer, so a pointer
        // over another window does not count.
        auto* under = juce::Desktop::getInstance().findComponentAt (mouse.roundToInt());
        return under != nullptr && under->getPeer() == peer;
    };
    e.mouseScreenPosition = []
    { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt(); };
    e.mouseButtonDown = []
    {
        const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
        return mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown();
    };
    e.clickCounter = [] { return juce::Desktop::getInstance().getMouseButtonClickCounter(); };
    e.wheelCounter = [] { return juce::Desktop::getInstance().getMouseWheelMoveCounter(); };
    // The SafePointer gives a null component once the editor is deleted, so a late box opens
    // without an associated component.
    e.showUserFileError = [over = juce::Component::SafePointer<juce::Component> (boxesOver)] (const juce::String& reason)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::NoIcon)
                                          .withTitle ("Help.json Error")
                                          .withMessage (reason)
                                          .withButton ("Ok")
                                          .withAssociatedComponent (over.getComponent()),
                                      nullptr);
    };
    return e;
}

DynamicHelpOverlay::DynamicHelpOverlay (juce::Component* boxesOver)
    : DynamicHelpOverlay (systemEnvironment (boxesOver), HelpLibrary::getDefaultUserFile())
{
}

DynamicHelpOverlay::DynamicHelpOverlay (Environment environment, const juce::File& userHelpFile)
    : env (std::move (environment)), library (userHelpFile)
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (false);

    // A refused user file is reported once, here at construction; later lookups simply go without
    // it.
    if (library.getUserFileError().isNotEmpty() && env.showUserFileError)
        env.showUserFileError (library.getUserFileError());

    tip.owner = this;
    tip.setScale (scale);
    // Chooses once between the see-through bubble and the opaque box; the environment may override
    // JUCE's answer.
    tip.setTranslucentWindow (env.semiTransparentWindows ? env.semiTransparentWindows()
                                                         : juce::Desktop::canUseSemiTransparentWindows());
    tip.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                      | juce::ComponentPeer::windowIgnoresKeyPresses);
    tip.setAlwaysOnTop (true);
    tip.setVisible (false);

    startTimer (100);
}

DynamicHelpOverlay::~DynamicHelpOverlay()
{
    stopTimer();
}

void DynamicHelpOverlay::resized()
{
    // Tip width is the editor width divided by 2.4, capped at 360: a 600 px editor gives 250, a
    // 1000 px one 416, which is capped to 360. Both indices are reset so that any tip is chosen
    // again against the new layout.
    tip.maxWidth = juce::jmin ((int) ((float) getWidth() / 2.4f), 360);
    repaint();
    currentArea = shownArea = -1;
}

void DynamicHelpOverlay::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    overlayLookAndFeel.scale = newScale;
    tip.setScale (newScale);
}

void DynamicHelpOverlay::addHelpArea (juce::Rectangle<int> bounds, const juce::String& key, int side)
{
    areas.add ({ bounds, key, side });
}

void DynamicHelpOverlay::clearHelpAreas()
{
    areas.clearQuick();
}

// The first registered area containing the point wins, so among overlapping areas the earlier
// added one is used; -1 when none contains it.
int DynamicHelpOverlay::findAreaAt (juce::Point<int> p) const
{
    for (int i = 0; i < areas.size(); ++i)
        if (areas.getReference (i).bounds.contains (p))
            return i;
    return -1;
}

void DynamicHelpOverlay::hideTip()
{
    tip.setVisible (false);
}

void DynamicHelpOverlay::placeTip()
{
    // The bounds are grown by the window margin so the window also holds the bubble's pointer and
    // shadow.
    const auto bounds = tip.computeBounds().expanded (tip.getWindowMargin());
    // The tip keeps the overlay's units and is drawn at the scale the overlay is shown at (a
    // host's): its size stays, its place is the screen position divided by that scale.
    const auto hostScale = juce::jmax (0.01f, juce::Component::getApproximateScaleFactorForComponent (this));
    tip.hostScale = hostScale;
    // For example, with a host scale of 2 a global top-left of (400, 300) puts the window at (200,
    // 150).
    const auto topLeft = localPointToGlobal (bounds.getTopLeft().toFloat()) / hostScale;
    tip.setBounds (juce::roundToInt (topLeft.x), juce::roundToInt (topLeft.y), juce::jmax (0, bounds.getWidth()),
                   juce::jmax (0, bounds.getHeight()));
}

void DynamicHelpOverlay::refreshTip()
{
    // An index left over after clearHelpAreas() or a stale shownArea does nothing.
    if (! juce::isPositiveAndBelow (shownArea, areas.size()))
        return;

    const auto& shown = areas.getReference (shownArea);
    juce::String title, description;
    // An unknown key leaves the tip as it was.
    if (! library.lookUp (shown.key, title, description))
        return;

    tip.side = shown.side;
    tip.area = shown.bounds;
    tip.title = title;
    tip.descriptionEditor.setText (description, true);
    // Width (maxWidth − 18 + 0.5) × scale, e.g. 282 for maxWidth 300 at scale 1. The height is
    // provisional and is cut to the text height + 2 below, so computeBounds() sizes the bubble to
    // the text.
    tip.descriptionEditor.setBounds (0, 0, (int) (((float) tip.maxWidth - 18.0f + 0.5f) * scale),
                                     scaledLength (200.5f, scale));
    tip.descriptionEditor.setSize (tip.descriptionEditor.getWidth(), tip.descriptionEditor.getTextHeight() + 2);
    tip.descriptionEditor.setScrollbarsShown (false);
    placeTip();
    // The title "*BLIND*" keeps the tip shown but fully transparent.
    tip.setAlpha (title == "*BLIND*" ? 0.0f : 1.0f);
    tip.setVisible (true);
    tip.descriptionEditor.setVisible (true);
    tip.repaint();
}

void DynamicHelpOverlay::forgetTip()
{
    hideTip();
    currentArea = shownArea = -1;
    delayTicks = 0;
}

void DynamicHelpOverlay::setEditorHidden (bool hidden)
{
    // Only the change to hidden drops the tip; showing the editor again keeps the current state.
    if (hidden && ! editorHidden)
        forgetTip();
    editorHidden = hidden;
}

void DynamicHelpOverlay::tick()
{
    // While hidden, nothing is read, so the click and wheel counters catch up on the first tick
    // after.
    if (editorHidden)
        return;
    // An inactive window drops the tip, but the rest of the tick still runs.
    if (! env.windowIsActive (*this))
        forgetTip();

    const auto clicks = env.clickCounter();
    const auto wheels = env.wheelCounter();
    // Any click or wheel move since the last tick hides the tip.
    const auto clicked = clicks > lastClickCount || wheels > lastWheelCount;
    lastClickCount = clicks;
    lastWheelCount = wheels;

    const auto m = getLocalPoint (nullptr, env.mouseScreenPosition());

    // Placed on every tick so the tip window follows the editor when its window moves.
    placeTip();

    if (clicked)
        hideTip();

    // Areas are re-evaluated only when the pointer has moved; a resting pointer keeps the current
    // state.
    if (m != lastMousePos)
    {
        lastMousePos = m;
        const auto i = findAreaAt (m);
        if (i != currentArea)
        {
            if (i < 0 || env.mouseButtonDown())
            {
                hideTip();
                currentArea = shownArea = -1;
                tip.shift = {};
            }
            else
            {
                currentArea = i;
                // With no tip shown, entering an area restarts the delay; with one shown, the tip
                // switches to the new area at once.
                if (shownArea == -1)
                {
                    delayTicks = 0;
                }
                else
                {
                    shownArea = i;
                    refreshTip();
                }
            }
        }
    }

    // A waiting area is shown once delayTicks passes 5, about 600 ms after entry: the count is 0
    // on entry and 1 to 6 on the next ticks, and the 7th tick shows it. It shows at once when the
    // tip has been gone for fewer than 3 idle ticks.
    if (currentArea != shownArea && currentArea != -1)
    {
        if (tip.isVisible())
            return;
        if (delayTicks > 5 || hiddenTicks < 3)
        {
            delayTicks = hiddenTicks = 0;
            shownArea = currentArea;
            refreshTip();
        }
        else
        {
            ++delayTicks;
        }
    }
    else if (! tip.isVisible())
    {
        ++hiddenTicks;
    }
}
