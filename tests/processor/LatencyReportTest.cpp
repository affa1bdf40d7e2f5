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
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return i.host.reports.load() == 1; }, 5000));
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
