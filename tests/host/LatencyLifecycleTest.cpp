// The plug-in's latency as hosts see it over an instance's life: told while the host plays, told
// by prepareToPlay when it changed while the host was not playing, and never told to a host that
// has released the instance and may be deleting it. A latency report from the plug-in's own
// message thread that reaches a JUCE host while it deletes the instance crashes that host.

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <thread>

#include "DawSession.h"
#include "PluginHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

using testhost::Format;

namespace
{
constexpr int phaseIndex = 11;
constexpr double rate = 44100.0;
constexpr int mixedPhaseLatency = 8192; // N / 8 at 44.1 kHz

// Counts the latency changes the host learns of, on whatever thread they arrive.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
        {
            ++changes;
            last = processor->getLatencySamples();
        }
    }
    std::atomic<int> changes { 0 };
    std::atomic<int> last { -1 };
};

// What the host has right after asking for the latency: for VST3 the component's answer to
// IAudioProcessor::getLatencySamples (a VST3 host asks once it has activated the plug-in; JUCE's
// own host asks before, and learns of a change through the restart request that follows), for
// VST2 the effect's initial delay, which JUCE's host reads as it switches the plug-in on.
int askedLatency (juce::AudioPluginInstance& plugin, Format format)
{
    if (format == Format::vst2)
        return plugin.getLatencySamples();

    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            if (component != nullptr
                && component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) == Steinberg::kResultOk
                && processor != nullptr)
            {
                latency = (int) processor->getLatencySamples();
                processor->release();
            }
        }
        int latency = -1;
    } visitor;
    plugin.getExtensions (visitor);
    return visitor.latency;
}

// glibc fills freed memory while one lives, as a busy host's heap soon reuses it: a call that
// reaches a deleted instance then crashes at once instead of reading what the instance left.
struct ScrubbedHeap
{
    ScrubbedHeap() { mallopt (M_PERTURB, 0xa5); }
    ~ScrubbedHeap() { mallopt (M_PERTURB, 0); }
};

class HostLatency : public ::testing::TestWithParam<Format>
{
};

std::string formatCaseName (const ::testing::TestParamInfo<Format>& info)
{
    return testhost::formatName (info.param);
}
} // namespace

// A validator's last steps, again and again: prepare, switch the phase mode (which changes the
// latency), play until the host has the new latency, release, write the phase mode once more
// and delete the instance while the host's message thread is busy for as long as the plug-in
// takes to act on the write, then let the message loop run, so that whatever the plug-in made
// the host post runs after the instance is gone. The writes come from the host's message thread
// or from a thread of the host's own (a validator's test thread); the instance is deleted on the
// message thread or, as a validator does, on another thread while the message loop runs.
TEST_P (HostLatency, InstancesDeletedRightAfterALatencyChangeLeaveTheHostRunning)
{
    const Format format = GetParam();
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        const testhost::Watchdog watchdog ("a create, play, release and delete cycle");
        auto plugin = testhost::loadPlugin (format, rate, 512);
        ASSERT_NE (plugin, nullptr);
        // As a DAW (and a validator) asks, to remember what it loaded. JUCE's VST3 hosting then
        // gives the plug-in's factory this instance's host context, which the factory keeps
        // after the instance is gone: a request the plug-in made it post still runs then.
        EXPECT_TRUE (plugin->getPluginDescription().name.isNotEmpty());
        auto* phase = plugin->getParameters()[phaseIndex];
        {
            testhost::AudioEngine engine (*plugin, rate, 512, false);
            if (cycle % 2 == 0)
                phase->setValueNotifyingHost (1.0f);
            else
                std::thread ([phase] { phase->setValue (1.0f); }).join();
            engine.start();
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return plugin->getLatencySamples() == mixedPhaseLatency; }, 10000))
                << "the host never learnt the latency of mixed phase (cycle " << cycle << ")";
            ASSERT_TRUE (engine.advances (1 + cycle % 4));
        }

        phase->setValueNotifyingHost (0.0f);
        // The plug-in's timer runs every 30 ms: an answer that changed would show that it told
        // the released plug-in's host (a JUCE host posts that to its message thread, here to run
        // after the deletion). It must not; the next prepareToPlay would tell it.
        for (int ms = 0; ms < 200 && askedLatency (*plugin, format) == mixedPhaseLatency; ++ms)
            juce::Thread::sleep (1);
        const int answerAfterRelease = askedLatency (*plugin, format);

        const ScrubbedHeap scrubbed;
        if (cycle % 2 == 0)
        {
            plugin.reset();
        }
        else
        {
            std::atomic<bool> deleted { false };
            std::thread validator ([&] {
                plugin.reset();
                deleted = true;
            });
            const bool done = testsupport::pumpUntil ([&] { return deleted.load(); }, 30000);
            validator.join();
            ASSERT_TRUE (done);
        }
        testhost::pumpMessages (10 + cycle % 4 * 10);
        ASSERT_EQ (answerAfterRelease, mixedPhaseLatency) << "latency reported after the release (cycle " << cycle << ")";
    }
}

// A validator's teardown right after the plug-in told a playing host of a new latency: the audio
// stops and the instance is deleted before the host's message loop runs again, so the request
// the report made a JUCE host post is still waiting when the instance is gone. The host context
// it waits on is kept alive by the plug-in's factory (the host gave it the context when it asked
// for the instance's description), so the request must go with the instance.
TEST_P (HostLatency, AReportToAPlayingHostDiesWithTheInstance)
{
    const Format format = GetParam();
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        const testhost::Watchdog watchdog ("a play, report, stop and delete cycle");
        auto plugin = testhost::loadPlugin (format, rate, 512);
        ASSERT_NE (plugin, nullptr);
        EXPECT_TRUE (plugin->getPluginDescription().name.isNotEmpty());
        auto* phase = plugin->getParameters()[phaseIndex];
        const float target = cycle % 2 == 0 ? 1.0f : 0.0f;
        const int targetLatency = cycle % 2 == 0 ? mixedPhaseLatency : 0;
        if (target == 0.0f)
        {
            // Starts in mixed phase, so that the report goes the other way.
            phase->setValueNotifyingHost (1.0f);
            testhost::AudioEngine engine (*plugin, rate, 512);
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return plugin->getLatencySamples() == mixedPhaseLatency; }, 10000));
        }
        {
            testhost::AudioEngine engine (*plugin, rate, 512);
            ASSERT_TRUE (engine.advances (2));
            // From the validator's thread; from here on the host's message loop does not run.
            std::thread ([phase, target] { phase->setValue (target); }).join();
            // The plug-in's answer changes on its own thread just before it tells the host.
            const auto deadline = juce::Time::getMillisecondCounter() + 30000;
            bool told = false;
            while (! (told = askedLatency (*plugin, format) == targetLatency) && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
            ASSERT_TRUE (told) << "the plug-in never took the new latency (cycle " << cycle << ")";
            // Time for the telling itself, on the plug-in's thread. Nothing waits for a result
            // here: a cycle whose request is not queued yet when the instance goes only misses
            // the fault, it cannot fail.
            juce::Thread::sleep (20);
        }
        const ScrubbedHeap scrubbed;
        plugin.reset();
        testhost::pumpMessages (20);
    }
}

// While the host does not play the plug-in, a latency change is not reported; prepareToPlay sets
// it, so a host that asks right after preparing has it without waiting for its message loop.
TEST_P (HostLatency, AChangeWhileReleasedIsToldByTheNextPrepare)
{
    const Format format = GetParam();
    auto plugin = testhost::loadPlugin (format, rate, 512);
    ASSERT_NE (plugin, nullptr);
    LatencyListener listener;
    plugin->addListener (&listener);
    testhost::setMainBusChannels (*plugin, 2);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    auto* phase = plugin->getParameters()[phaseIndex];

    // Played and released; then the writes, first from the host's message thread, then from a
    // thread that is neither the host's message thread nor the plug-in's (as a validator
    // writes). The plug-in's timer (every 30 ms) takes each write meanwhile.
    struct Step
    {
        float phase;
        int latencyBefore, latencyAfter;
        bool fromOtherThread;
    };
    for (const auto step : { Step { 1.0f, 0, mixedPhaseLatency, false }, Step { 0.0f, mixedPhaseLatency, 0, true } })
    {
        plugin->prepareToPlay (rate, 512);
        plugin->processBlock (block, midi);
        plugin->releaseResources();
        testhost::pumpMessages (100); // what preparing posted has arrived
        ASSERT_EQ (askedLatency (*plugin, format), step.latencyBefore);
        const int changesBefore = listener.changes.load();

        if (step.fromOtherThread)
            std::thread ([phase, &step] { phase->setValue (step.phase); }).join();
        else
            phase->setValueNotifyingHost (step.phase);
        testhost::pumpMessages (300);
        EXPECT_EQ (listener.changes.load(), changesBefore) << "latency reported to a host that had released the plug-in";
        EXPECT_EQ (askedLatency (*plugin, format), step.latencyBefore);

        plugin->prepareToPlay (rate, 512);
        EXPECT_EQ (askedLatency (*plugin, format), step.latencyAfter);
        plugin->processBlock (block, midi);
        plugin->releaseResources();
    }
    plugin->removeListener (&listener);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostLatency, ::testing::Values (Format::vst3, Format::vst2), formatCaseName);
