#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/GuiTest.h"

namespace overlaytest
{
// Records what an overlay sends, in arrival order: "action:<message>" or "change".
struct Recorder : juce::ChangeListener, juce::ActionListener
{
    template <typename Overlay>
    void listenTo (Overlay& overlay)
    {
        overlay.addChangeListener (this);
        overlay.addActionListener (this);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { received.add ("change"); }
    void actionListenerCallback (const juce::String& m) override { received.add ("action:" + m); }

    // Lets the queued messages arrive.
    juce::StringArray settle (int ms = 60)
    {
        testsupport::pumpMessages (ms);
        return received;
    }

    juce::StringArray received;
};

// The overlay drawn as the user sees it, at its own size.
inline juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

constexpr float scales[] = { 1.0f, 1.25f, 1.5f };

inline juce::String scaleName (float s)
{
    return juce::String (juce::roundToInt (s * 100.0f));
}
} // namespace overlaytest
