// A host that deletes the instance while one of our calls into it is under way: from within that
// call, on the thread that made it, or on a thread of its own whose deletion gives up waiting for
// the call. Once the host returns, nothing of ours may touch the instance: the AddressSanitizer
// build fails the run at the first touch of the freed instance. (JUCE's own frames around the
// call are not instrumented there; they touch it too, which nothing of ours can prevent.)

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"

using namespace ProductParams;

namespace
{
constexpr double rate = 44100.0;

ZefBrightfellAudioProcessor* makePreparedInstance()
{
    auto* p = new ZefBrightfellAudioProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (layout);
    p->prepareToPlay (rate, 64);
    return p;
}

// The call of ours during which the host deletes the instance.
enum class HostCall
{
    parameterReport,
    latencyReport,
    gestureBegin,
};

// Stands in for a host (its wrapper listens to the processor): deletes the instance from within
// the call it waits for, on the calling thread, with `deleteInstance`.
struct DeletingHost : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (call == HostCall::parameterReport)
            deleteNow();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (call == HostCall::latencyReport && details.latencyChanged)
            deleteNow();
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        if (call == HostCall::gestureBegin)
            deleteNow();
    }

    void deleteNow()
    {
        if (auto* p = std::exchange (instance, nullptr))
        {
            deleteInstance (p);
            deleted = true;
        }
    }

    HostCall call = HostCall::parameterReport;
    ZefBrightfellAudioProcessor* instance = nullptr;
    std::function<void (ZefBrightfellAudioProcessor*)> deleteInstance = [] (ZefBrightfellAudioProcessor* p) { delete p; };
    std::atomic<bool> deleted { false };
};

struct DeletionCase
{
    const char* name;
    HostCall call;
    // Makes the instance call into the host, on the message thread.
    std::function<void (ZefBrightfellAudioProcessor&)> trigger;
    // Whether only the timer makes the call (pump until the host has deleted the instance).
    bool byTheTimer = false;
};

void PrintTo (const DeletionCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostDeletesInstance : public ::testing::TestWithParam<DeletionCase>
{
};
} // namespace

TEST_P (HostDeletesInstance, FromWithinOurCallAndNothingOfOursTouchesItAfterwards)
{
    const auto& c = GetParam();
    DeletingHost host;
    host.call = c.call;
    host.instance = makePreparedInstance();
    host.instance->addListener (&host);

    c.trigger (*host.instance);
    if (c.byTheTimer)
        testsupport::pumpUntil ([&] { return host.deleted.load(); }, 30000);

    ASSERT_TRUE (host.deleted.load()) << "the call never reached the host";
    // What the deletion left for the message thread (the timer's last reference) goes too.
    testsupport::settleMessages();
}

INSTANTIATE_TEST_SUITE_P (
    Calls,
    HostDeletesInstance,
    ::testing::Values (
        // The report of an edit, and its re-tell after a restore made meanwhile.
        DeletionCase { "EditorEdit", HostCall::parameterReport,
                       [] (ZefBrightfellAudioProcessor& p) { p.setParameterFromEditor (mix, 0.3f); } },
        // The first of the program's values reported: none of the others may follow.
        DeletionCase { "ProgramChange", HostCall::parameterReport,
                       [] (ZefBrightfellAudioProcessor& p) { p.setCurrentProgram (2); } },
        DeletionCase { "EditorEditOfTheLatency", HostCall::latencyReport,
                       [] (ZefBrightfellAudioProcessor& p) { p.setParameterFromEditor (phase, 1.0f); } },
        DeletionCase { "HostWriteOfTheLatency", HostCall::latencyReport,
                       [] (ZefBrightfellAudioProcessor& p) { p.getAdapter (phase)->setValue (1.0f); } },
        DeletionCase { "ApplyAfterAnEditorCommand", HostCall::latencyReport,
                       [] (ZefBrightfellAudioProcessor& p) {
                           p.getController().setParameter (phase, 1.0f);
                           p.tryApplyChangedParameters();
                       } },
        // The timer's run: the rest of that tick must not follow.
        DeletionCase { "TimerLatencyReport", HostCall::latencyReport,
                       [] (ZefBrightfellAudioProcessor& p) { p.reportLatencyFromAnyThread (4096); }, true },
        DeletionCase { "GestureBegin", HostCall::gestureBegin,
                       [] (ZefBrightfellAudioProcessor& p) { EXPECT_FALSE (p.beginHostGesture (mix)); } }),
    [] (const ::testing::TestParamInfo<DeletionCase>& info) { return std::string (info.param.name); });

// The host's own thread deletes the instance while the message thread is inside the timer's
// latency report, and the host makes that report wait for its thread: the deletion gives up its
// wait and the instance goes with the report still under way. When the report returns, the rest
// of the timer's run must not follow.
TEST (HostDeletesInstanceThreaded, WhileOurCallWaitsForTheDeletionWhichGivesUp)
{
    struct LogCapture : juce::Logger
    {
        LogCapture() { juce::Logger::setCurrentLogger (this); }
        ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String& message) override
        {
            const juce::ScopedLock sl (lock);
            lines.add (message);
        }
        juce::CriticalSection lock;
        juce::StringArray lines;
    } log;

    DeletingHost host;
    host.call = HostCall::latencyReport;
    host.deleteInstance = [] (ZefBrightfellAudioProcessor* p) {
        std::thread deleter ([p] { delete p; });
        deleter.join();
    };
    host.instance = makePreparedInstance();
    // The wait gives up soon: only how it ends matters here.
    host.instance->setDeletionWaitLimit (50);
    host.instance->addListener (&host);

    host.instance->reportLatencyFromAnyThread (4096);
    testsupport::pumpUntil ([&] { return host.deleted.load(); }, 30000);
    ASSERT_TRUE (host.deleted.load()) << "the report never reached the host";
    testsupport::settleMessages();

    const juce::ScopedLock sl (log.lock);
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].contains ("had not returned")) << "the deletion did not give up: " << log.lines[0];
}
