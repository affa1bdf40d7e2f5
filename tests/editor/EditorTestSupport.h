#pragma once

#include <functional>
#include <memory>

#include "editor/VeskoRiltLabsEditor.h"
#include "processor/ProductConfig.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"

namespace editortest
{
// The base editor as a product editor would use it: it applies the configured scale and counts
// its ticks. onTick runs after each tick's update (it may destroy the editor).
class TestEditor : public VeskoRiltLabsEditor
{
public:
    explicit TestEditor (VeskoRiltLabsAudioProcessor& p) : VeskoRiltLabsEditor (p) { setUiScale (scale); }

    void periodicUpdate() override
    {
        ++ticks;
        VeskoRiltLabsEditor::periodicUpdate();
    }

    void handleMenuResult (int result, juce::Component* source) override
    {
        menuResults.push_back (result);
        VeskoRiltLabsEditor::handleMenuResult (result, source);
    }

    int ticks = 0;
    std::vector<int> menuResults;
};

// Puts a component on the desktop as a host window would and pumps until it is shown.
inline void showOnDesktop (juce::Component& c)
{
    c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    c.setVisible (true);
    testsupport::pumpMessages (50);
}

// Runs the editor until it has ticked `count` more times.
inline bool tickTimes (TestEditor& e, int count, int timeoutMs = 30000)
{
    const int target = e.ticks + count;
    return testsupport::pumpUntil ([&] { return e.ticks >= target; }, timeoutMs);
}

// A host listener that records what the editor tells the host.
struct HostRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> begins, ends;
};
} // namespace editortest
