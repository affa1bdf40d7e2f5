// The thread rules that hold between the processor's audio thread, the analyser threads and the
// message thread: the audio thread never waits for an analyser, and the stated rules are checked.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "processor/ProductParameters.h"
#include "processor/ThreadChecks.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/HeldLock.h"

using namespace ProductParams;

namespace
{
constexpr double rate = 48000.0;

void processSine (ZefBrightfellAudioProcessor& p, int channels, double frequency, int samples)
{
    juce::AudioBuffer<double> buffer (channels, 256);
    juce::MidiBuffer midi;
    for (int start = 0; start < samples; start += 256)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (start + i) / rate));
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (buffer, midi);
    }
}

// Bounded wait until every analyser of the active engine has taken its queued frames.
bool waitUntilAnalysed (ZefBrightfellAudioProcessor& p)
{
    auto& engines = p.getEngines();
    const auto pending = [&] {
        if (engines.isStereoActive())
            return engines.getStereoEngine().getAnalyser().pendingFrames();
        return engines.getMonoEngine().getAnalyser().pendingFrames() + engines.getMonoEngine().getSecondAnalyser()->pendingFrames();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (pending() > 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The records as the audio thread captures them at a chunk boundary (callback lock held).
std::vector<double> captureOnAudioThread (ZefBrightfellAudioProcessor& p)
{
    {
        const juce::ScopedLock sl (p.getCallbackLock());
        p.requestItem (ZefBrightfellAudioProcessor::analyserItem);
        p.serviceRequests();
    }
    std::vector<double> records;
    const auto value = p.buildData (ZefBrightfellAudioProcessor::analyserItem);
    if (const auto* array = value.getArray())
        for (const auto& v : *array)
            records.push_back ((double) v);
    return records;
}

std::vector<double> currentRecords (ZefBrightfellAudioProcessor& p)
{
    std::vector<double> records;
    p.getEngines().getAnalyserData (records);
    return records;
}

// Whether any record's lane B differs from its lane A (the mono engine's generators feed lane B).
bool lanesDiffer (const std::vector<double>& records)
{
    for (size_t r = 0; r + 7 <= records.size(); r += 7)
        if (records[r] != records[r + 1] || records[r + 2] != records[r + 3])
            return true;
    return false;
}

// Bounded wait until the active engine has its first design (till then it passes the input
// through, and the generators do not run).
bool waitForDesign (ZefBrightfellAudioProcessor& p)
{
    auto& engines = p.getEngines();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while ((engines.isStereoActive() ? engines.getStereoEngine().getDesignCount() : engines.getMonoEngine().getDesignCount()) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool setLayout (ZefBrightfellAudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return p.setBusesLayout (layout);
}
} // namespace

// The analyser thread holds its lock while it analyses a batch of frames. A capture for the
// display on the audio thread in the meantime returns at once, and the display gets the last
// frame again: whole, never lane A of a new read with lane B of an old one (the mono engine
// with the generators on reads two analysers).
TEST (AnalyserCaptureThreaded, ACaptureNeverWaitsForAnAnalyserAndNeverTears)
{
    struct Case
    {
        int channels;
        bool generators;
        bool holdSecond; // the mono engine's second analyser instead of the first
    };
    for (const auto c : { Case { 2, false, false }, Case { 1, false, false }, Case { 1, true, false }, Case { 1, true, true } })
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, generators " << c.generators << ", second " << c.holdSecond);
        ZefBrightfellAudioProcessor p;
        ASSERT_TRUE (setLayout (p, c.channels));
        p.prepareToPlay (rate, 256);
        p.editorOpened(); // the analysers are fed only while an editor is open
        p.setParameterFromEditor (analyserIn, 1.0f);
        p.setParameterFromEditor (even, c.generators ? 1.0f : 0.0f);
        ASSERT_TRUE (waitForDesign (p));

        processSine (p, c.channels, 40.0, 9600);
        ASSERT_TRUE (waitUntilAnalysed (p));
        const auto before = captureOnAudioThread (p);
        ASSERT_FALSE (before.empty());
        EXPECT_EQ (before, currentRecords (p)) << "with nothing in the way the capture reads what the analyser holds";

        processSine (p, c.channels, 90.0, 4800);
        ASSERT_TRUE (waitUntilAnalysed (p));
        const auto now = currentRecords (p);
        ASSERT_NE (now, before);
        if (c.channels == 1)
        {
            ASSERT_EQ (lanesDiffer (now), c.generators) << "the second analyser feeds lane B exactly while the generators run";
        }

        auto& engines = p.getEngines();
        const auto& busy = c.channels == 2 ? engines.getStereoEngine().getAnalyser().getLockForTests()
                         : c.holdSecond    ? engines.getMonoEngine().getSecondAnalyser()->getLockForTests()
                                           : engines.getMonoEngine().getAnalyser().getLockForTests();
        std::vector<double> whileBusy;
        EXPECT_TRUE (testsupport::returnsWhileLockIsHeld (busy, [&] { whileBusy = captureOnAudioThread (p); }))
            << "the capture waited for the analyser thread";
        EXPECT_EQ (whileBusy, before) << "the display gets the last frame again, whole";

        EXPECT_EQ (captureOnAudioThread (p), now) << "the next capture brings the display up to date";
        p.editorClosed();
    }
}

//==============================================================================================
// The checks of the stated rules

TEST (ThreadChecksThreaded, TheOwnerOfTheCallbackLockIsToldFromOthersAndFromAFreeLock)
{
    ASSERT_TRUE (threadchecks::enabled) << "builds with tests check the thread rules";

    juce::CriticalSection lock, otherLock;
    EXPECT_FALSE (threadchecks::holds (lock)) << "free (a try-lock would succeed here)";
    {
        const juce::ScopedLock outer (lock);
        EXPECT_TRUE (threadchecks::holds (lock));
        {
            const juce::ScopedLock inner (lock);
            EXPECT_TRUE (threadchecks::holds (lock));
        }
        EXPECT_TRUE (threadchecks::holds (lock)) << "left once of twice: still the owner";
        EXPECT_FALSE (threadchecks::holds (otherLock));
    }
    EXPECT_FALSE (threadchecks::holds (lock));

    bool ownerHolds = false;
    EXPECT_TRUE (testsupport::returnsWhileLockIsHeld (lock, [&] { ownerHolds = threadchecks::holds (lock); }));
    EXPECT_FALSE (ownerHolds) << "held by another thread";

    {
        const threadchecks::BlockScope block (lock);
        EXPECT_TRUE (threadchecks::holds (lock)) << "a block counts as holding its processor's lock";
        EXPECT_FALSE (threadchecks::holds (otherLock));
    }
    EXPECT_FALSE (threadchecks::holds (lock));
}

TEST (ThreadChecksThreaded, BrokenRulesAreReported)
{
    std::mutex mutex;
    std::vector<std::string> reports;
    threadchecks::setFailureHandler ([&] (const char* rule, const char*, int) {
        const std::lock_guard<std::mutex> lg (mutex);
        reports.push_back (rule);
    });
    const auto take = [&] {
        const std::lock_guard<std::mutex> lg (mutex);
        return std::exchange (reports, {});
    };
    using Reports = std::vector<std::string>;

    ZefBrightfellAudioProcessor p;
    p.prepareToPlay (rate, 256);
    take();

    // The engines' setters without the callback lock, and with it.
    p.parameterChanged (mix);
    EXPECT_EQ (take(), Reports { "the callback lock held" });
    {
        const juce::ScopedLock sl (p.getCallbackLock());
        p.parameterChanged (mix);
        p.applyChangedParameters();
    }
    EXPECT_EQ (take(), Reports {});
    p.applyChangedParameters();
    EXPECT_EQ (take(), Reports { "the callback lock held" });

    // The editor's side of the data channel off the message thread, and on it.
    std::thread other ([&] {
        p.requestItem (ZefBrightfellAudioProcessor::monoLayoutItem);
        p.collectRequestedData();
        p.sendControl ({});
    });
    other.join();
    EXPECT_EQ (take(), (Reports { "the message thread", "the message thread" }));
    p.requestItem (ZefBrightfellAudioProcessor::monoLayoutItem);
    p.collectRequestedData();
    p.sendControl ({});
    EXPECT_EQ (take(), Reports {});

    threadchecks::setFailureHandler (nullptr);
}
