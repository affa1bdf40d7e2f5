#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/AbstractOverlay.h"

// Stand-in until the overlay library lands: a desktop window with a close button that owns and
// shows one overlay.
class ZEFDialog : public juce::DocumentWindow
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dialogClosed (ZEFDialog* dialog) = 0;
    };

    ZEFDialog (const juce::String& title, WindowOverlay* content, float newScale)
        : juce::DocumentWindow (title, juce::Colour (0xffeeeeee), juce::DocumentWindow::closeButton, true)
    {
        setResizable (false, false);
        setScale (newScale);
        content->setScale (newScale);
        setContentOwned (content, true);
        setUsingNativeTitleBar (false);
        setVisible (true);
    }

    ~ZEFDialog() override { clearContentComponent(); }

    void setScale (float newScale)
    {
        if (newScale == scale)
            return;
        scale = newScale;
        setTitleBarHeight ((int) (30.5f * newScale));
        resized();
    }

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }

    void closeButtonPressed() override
    {
        const juce::Component::SafePointer<ZEFDialog> self (this);
        for (int i = listeners.size(); --i >= 0 && self != nullptr;)
            listeners.getUnchecked (i)->dialogClosed (this);
    }

    juce::Array<Listener*> listeners;
    float scale = 0.0f;
};
