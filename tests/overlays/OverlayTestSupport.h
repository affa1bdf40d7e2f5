#pragma once

#include <atomic>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/LinkLauncher.h"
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

// Waits for a link launcher's verdict and every message it queued.
inline bool settleLauncher (LinkLauncher& launcher)
{
    if (! testsupport::pumpUntil ([&launcher] { return ! launcher.isWaiting(); }, 5000))
        return false;
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return testsupport::pumpUntil ([delivered] { return delivered->load(); }, 5000);
}

// The real link launcher whose launcher program is a stand-in that ends at once with `status`;
// opener() is what a dialog's openUrl gets. Starts a thread per link: for "Threaded" suites.
struct ScriptedLauncher
{
    LinkLauncher::Opener opener()
    {
        return [this] (const juce::URL& url, std::function<void()> failed)
        {
            opened.add (url.toString (true));
            launcher.open (url, std::move (failed));
        };
    }

    bool settle() { return settleLauncher (launcher); }

    std::atomic<int> status { 0 };
    juce::StringArray opened;
    LinkLauncher launcher { [this] (const juce::URL&, const std::function<bool()>&) -> std::optional<int> { return status.load(); } };
};
} // namespace overlaytest
