// When the processor tells the host its latency: while the host plays it, at once (message
// thread) or by the timer (a change made on the audio thread); otherwise prepareToPlay tells it.
// Every telling reaches the host through JUCE's setLatencySamples, which the wrappers listen to,
// so a listener on the processor counts what a host would receive.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"

using namespace ProductParams;

namespace
{
constexpr double rate = 44100.0;
constexpr int mixedPhaseLatency = 8192; // N / 8 at 44.1 kHz

// Stands in for a plug-in wrapper: counts the latency changes it would hand to the host.
struct HostSide : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++reports;
    }
    std::atomic<int> reports { 0 };
};

struct Instance
{
    Instance()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        p.setBusesLayout (layout);
        p.addListener (&host);
    }
    ~Instance() { p.removeListener (&host); }

    // A host's write of the phase mode on the calling thread.
    void setMixedPhase (bool on) { p.getAdapter (phase)->setValue (on ? 1.0f : 0.0f); }

    // One block on a thread of its own (the audio thread), after the host's write there.
    void playOneBlockWithMixedPhase (bool on)
    {
        std::thread audio ([this, on] {
            setMixedPhase (on);
            juce::AudioBuffer<float> block (2, 64);
            block.clear();
            juce::MidiBuffer midi;
            const juce::ScopedLock sl (p.getCallbackLock());
            p.processBlock (block, midi);
        });
        audio.join();
    }

    ZefBrightfellAudioProcessor p;
    HostSide host;
};

// Long enough for many periods of the processor's 30 ms timer: a report that is due comes.
void runTimerForAWhile()
{
    testsupport::pumpMessages (300);
}
} // namespace

TEST (LatencyReport, IsToldWhilePreparedAndOtherwiseByTheNextPrepare)
{
    Instance i;

    // Before the host prepares: recorded (the editor's banner shows it), not told.
    i.setMixedPhase (true);
    runTimerForAWhile();
    EXPECT_EQ (i.host.reports.load(), 0);
    EXPECT_EQ (i.p.getLatencySamples(), 0);
    EXPECT_EQ (i.p.getWantedLatency(), mixedPhaseLatency);

    // prepareToPlay tells it: known when it returns, and the timer adds nothing.
    i.p.prepareToPlay (rate, 64);
    EXPECT_EQ (i.host.reports.load(), 1);
    EXPECT_EQ (i.p.getLatencySamples(), mixedPhaseLatency);
    runTimerForAWhile();
    EXPECT_EQ (i.host.reports.load(), 1);

    // While prepared a change made on the message thread is told at once, once.
    i.setMixedPhase (false);
    EXPECT_EQ (i.host.reports.load(), 2);
    EXPECT_EQ (i.p.getLatencySamples(), 0);
    runTimerForAWhile();
    EXPECT_EQ (i.host.reports.load(), 2);

    // Released: held again until the next prepareToPlay.
    i.p.releaseResources();
    i.setMixedPhase (true);
    runTimerForAWhile();
    EXPECT_EQ (i.host.reports.load(), 2);
    EXPECT_EQ (i.p.getLatencySamples(), 0);
    i.p.prepareToPlay (rate, 64);
    EXPECT_EQ (i.host.reports.load(), 3);
    EXPECT_EQ (i.p.getLatencySamples(), mixedPhaseLatency);

    // Prepared again at the same settings: nothing changed, nothing told.
    i.p.releaseResources();
    i.p.prepareToPlay (rate, 64);
    runTimerForAWhile();
    EXPECT_EQ (i.host.reports.load(), 3);
}

TEST (LatencyReportThreaded, AChangeOnTheAudioThreadIsToldByTheTimerOnlyWhileTheHostPlays)
{
    Instance i;
    i.p.prepareToPlay (rate, 64);
    ASSERT_EQ (i.host.reports.load(), 0);

    // Playing: the timer tells the host, once.
    i.playOneBlockWithMixedPhase (true);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return i.host.reports.load() == 1; }, 30000));
    EXPECT_EQ (i.p.getLatencySamples(), mixedPhaseLatency);
    runTimerForAWhile();
    EXPECT_EQ (i.host.reports.load(), 1);

    // A change whose report is still waiting for the timer when the host releases the plug-in
    // (a host releases before it deletes): not told then, but by the next prepareToPlay.
    i.playOneBlockWithMixedPhase (false);
    i.p.releaseResources();
    runTimerForAWhile();
    EXPECT_EQ (i.host.reports.load(), 1);
    EXPECT_EQ (i.p.getLatencySamples(), mixedPhaseLatency);
    i.p.prepareToPlay (rate, 64);
    EXPECT_EQ (i.host.reports.load(), 2);
    EXPECT_EQ (i.p.getLatencySamples(), 0);
    runTimerForAWhile();
    EXPECT_EQ (i.host.reports.load(), 2);
}

// A host that, told of a new latency, waits for its audio thread to finish a block (to stop it
// before it restarts the plug-in): the block needs the callback lock, so the plug-in must not
// hold it while it tells the host, and the host is still told at once.
TEST (LatencyReportThreaded, TheHostIsToldWithoutTheCallbackLockHeld)
{
    struct WaitingHost : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.latencyChanged)
                return;
            ++reports;
            std::atomic<bool> blockRan { false };
            std::thread audio ([&] {
                // Bounded, so that a deadlock fails the test instead of hanging it.
                const auto deadline = juce::Time::getMillisecondCounter() + 10000;
                while (juce::Time::getMillisecondCounter() < deadline)
                {
                    if (processor->getCallbackLock().tryEnter())
                    {
                        processor->getCallbackLock().exit();
                        blockRan = true;
                        return;
                    }
                    std::this_thread::yield();
                }
            });
            audio.join();
            if (! blockRan)
                ++reportsThatHeldTheAudioThread;
        }
        juce::AudioProcessor* processor = nullptr;
        std::atomic<int> reports { 0 }, reportsThatHeldTheAudioThread { 0 };
    } host;

    Instance i;
    host.processor = &i.p;
    i.p.addListener (&host);
    i.p.prepareToPlay (rate, 64);
    ASSERT_EQ (host.reports.load(), 0);

    i.setMixedPhase (true); // the host's write on the message thread
    EXPECT_EQ (host.reports.load(), 1) << "told at once";
    i.p.setParameterFromEditor (phase, 0.0f); // the editor's
    EXPECT_EQ (host.reports.load(), 2) << "told at once";
    EXPECT_EQ (host.reportsThatHeldTheAudioThread.load(), 0);
    i.p.removeListener (&host);
}

// A host deletes the instance on a thread of its own while the plug-in's message thread is inside
// a latency report to it. The host lets go of what the report reaches once the instance is gone,
// so the deletion must not be over before the report is.
TEST (LatencyReportThreaded, DeletionWaitsForAReportInProgress)
{
    struct SlowHost : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.latencyChanged || deleter.joinable())
                return;
            // The host's other thread deletes the instance now; this report takes its time.
            deleter = std::thread ([this] {
                delete instance;
                deleted = true;
            });
            for (int ms = 0; ms < 300 && ! deleted; ++ms)
                juce::Thread::sleep (1);
            deletedDuringTheReport = deleted.load();
        }
        ZefBrightfellAudioProcessor* instance = nullptr;
        std::thread deleter;
        std::atomic<bool> deleted { false };
        bool deletedDuringTheReport = false;
    } host;

    auto* p = new ZefBrightfellAudioProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (layout);
    host.instance = p;
    p->prepareToPlay (rate, 64);
    p->addListener (&host);

    // A write on the audio thread: the timer tells the host.
    std::thread audio ([p] {
        p->getAdapter (phase)->setValue (1.0f);
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;
        const juce::ScopedLock sl (p->getCallbackLock());
        p->processBlock (block, midi);
    });
    audio.join();

    const bool done = testsupport::pumpUntil ([&] { return host.deleted.load(); }, 30000);
    if (host.deleter.joinable())
        host.deleter.join();
    ASSERT_TRUE (done) << "the report never came, or the deletion never ended";
    EXPECT_FALSE (host.deletedDuringTheReport);
}

// The message thread is inside one instance's latency report, and the host, before it returns,
// deletes another instance on a thread of its own and waits for that (a host's lock, say). The
// deletion has no call of its own instance to wait for, so it must not wait for the message
// thread: the host would stall until the deletion gave up.
TEST (LatencyReportThreaded, DeletionDoesNotWaitForAnotherInstancesReport)
{
    struct WaitingHost : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.latencyChanged || deleter.joinable())
                return;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            deleter = std::thread ([this, start] {
                delete other;
                deletionMs = juce::Time::getMillisecondCounterHiRes() - start;
                deleted.signal();
            });
            deletedDuringTheReport = deleted.wait (30000);
        }
        ZefBrightfellAudioProcessor* other = nullptr;
        std::thread deleter;
        juce::WaitableEvent deleted;
        std::atomic<double> deletionMs { -1.0 };
        bool deletedDuringTheReport = false;
    } host;

    Instance reporting;
    reporting.p.removeListener (&reporting.host);
    reporting.p.addListener (&host);
    host.other = new ZefBrightfellAudioProcessor();
    reporting.p.prepareToPlay (rate, 64);

    reporting.playOneBlockWithMixedPhase (true);
    const bool reported = testsupport::pumpUntil ([&] { return host.deleter.joinable(); }, 30000);
    if (host.deleter.joinable())
        host.deleter.join();
    reporting.p.removeListener (&host);
    reporting.p.addListener (&reporting.host);
    ASSERT_TRUE (reported) << "the report never came";
    ASSERT_TRUE (host.deletedDuringTheReport) << "the deletion waited for the report";
    // A deletion that waited gives up only after this: far longer than deleting an instance takes.
    EXPECT_LT (host.deletionMs.load(), (double) HostCalls::waitLimitMs);
}
