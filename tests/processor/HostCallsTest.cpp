// The count of an instance's calls into its host that its deletion waits for.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <juce_core/juce_core.h>

#include "processor/HostCalls.h"

namespace
{
// Keeps what is written to JUCE's log while it exists.
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }
    juce::StringArray get() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }
    juce::CriticalSection lock;
    juce::StringArray lines;
};

// A call into the host on a thread of its own, which returns when it is told to.
struct CallOnAnotherThread
{
    explicit CallOnAnotherThread (HostCalls& calls)
        : thread ([this, &calls] {
              const HostCallScope call (calls);
              inside.signal();
              release.wait (-1);
              ended = true;
          })
    {
        inside.wait (-1);
    }
    ~CallOnAnotherThread() { end(); }
    void end()
    {
        release.signal();
        if (thread.joinable())
            thread.join();
    }

    juce::WaitableEvent inside, release;
    std::atomic<bool> ended { false };
    std::thread thread;
};
} // namespace

// The deletion waits for a call under way on another thread until it returns, but not for one the
// deleting thread is inside itself (a host deleting the instance from within our call), and once
// it has begun no call opens.
TEST (HostCallsThreaded, ADeletionWaitsForTheCallsUnderWayOnOtherThreads)
{
    HostCalls calls;
    CallOnAnotherThread other (calls);
    std::atomic<bool> waited { false }, otherEndedFirst { false }, laterCallOpened { true };

    std::thread deleting ([&] {
        const HostCallScope ownCall (calls);
        waited = calls.closeAndWait (30000);
        otherEndedFirst = other.ended.load();
        const HostCallScope laterCall (calls);
        laterCallOpened = static_cast<bool> (laterCall);
    });
    // The deletion has closed the count once a new call cannot open; then the other returns.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (HostCallScope (calls) && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();
    other.end();
    deleting.join();

    EXPECT_TRUE (waited);
    EXPECT_TRUE (otherEndedFirst);
    EXPECT_FALSE (laterCallOpened);
}

// A host that makes our call wait for the deleting thread: the deletion gives up after its limit
// and says so in the log, and the call, returning after the instance has gone, leaves the count
// without touching what went with the instance.
TEST (HostCallsThreaded, AWaitThatGivesUpSaysSoAndTheLateCallTouchesNothingGone)
{
    const LogCapture log;
    auto calls = std::make_unique<HostCalls>();
    CallOnAnotherThread stuck (*calls);

    EXPECT_FALSE (calls->closeAndWait (50));
    EXPECT_FALSE (stuck.ended.load());
    calls.reset();
    stuck.end();

    const auto lines = log.get();
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("had not returned")) << lines[0];
}

// A host deletes the instance from within our call: the scope that made the call tells so once
// the host returns, from what it shares with the count, and leaves without touching what went
// with the instance. A scope opened once the deletion began is closed and tells so at once.
TEST (HostCalls, AScopeTellsWhetherTheDeletionBeganDuringItsCall)
{
    auto calls = std::make_unique<HostCalls>();
    const HostCallScope call (*calls);
    ASSERT_TRUE (call);
    EXPECT_FALSE (call.deletionBegan());
    {
        const HostCallScope nested (*calls);
        EXPECT_TRUE (nested);
        EXPECT_FALSE (nested.deletionBegan());
    }

    // The host's deletion, from within the call: nothing to wait for on other threads.
    EXPECT_TRUE (calls->closeAndWait (30000));
    const HostCallScope later (*calls);
    EXPECT_FALSE (later);
    EXPECT_TRUE (later.deletionBegan());
    calls.reset();

    EXPECT_TRUE (call.deletionBegan());
}
