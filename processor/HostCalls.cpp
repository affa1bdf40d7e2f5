#include "processor/HostCalls.h"

#include <chrono>

#include <juce_events/juce_events.h>

namespace
{
thread_local HostCallScope* innermostScope = nullptr;
} // namespace

bool HostCalls::closeAndWait (int limitMs)
{
    int ownCalls = 0;
    for (auto* scope = innermostScope; scope != nullptr; scope = scope->outer)
        if (scope->count == count && scope->open)
            ++ownCalls;

    std::unique_lock<std::mutex> lock (count->mutex);
    count->closed.store (true, std::memory_order_release);
    if (count->ended.wait_for (lock, std::chrono::milliseconds (limitMs), [&] { return count->inProgress <= ownCalls; }))
        return true;

    const int stillRunning = count->inProgress - ownCalls;
    lock.unlock();
    // Not a debug message: a host that gets here is one that users report.
    juce::Logger::writeToLog ("ZEF Murkhollow: the host deleted an instance while "
                              + juce::String (stillRunning) + " call(s) of it into the host had not returned after "
                              + juce::String (limitMs) + " ms; the instance goes with them still running");
    return false;
}

bool HostCalls::enter (Count& c)
{
    const std::lock_guard<std::mutex> lock (c.mutex);
    if (c.closed)
        return false;
    ++c.inProgress;
    return true;
}

void HostCalls::leave (Count& c)
{
    const std::lock_guard<std::mutex> lock (c.mutex);
    --c.inProgress;
    // A deletion from within a call of ours waits for fewer than all: wake it at each.
    if (c.closed)
        c.ended.notify_all();
}

HostCallScope::HostCallScope (HostCalls& calls) : HostCallScope (calls.count)
{
}

HostCallScope::HostCallScope (std::shared_ptr<HostCalls::Count> sharedCount)
    : count (std::move (sharedCount)), open (HostCalls::enter (*count)), outer (innermostScope)
{
    innermostScope = this;
}

HostCallScope::~HostCallScope()
{
    innermostScope = outer;
    if (open)
        HostCalls::leave (*count);
}

struct HostCalls::Timer::Driver : juce::Timer
{
    Driver (std::shared_ptr<Count> sharedCount, std::function<void (const HostCallScope&)> ownerCallback)
        : count (std::move (sharedCount)), callback (std::move (ownerCallback))
    {
    }

    void timerCallback() override
    {
        const HostCallScope call (count);
        if (call)
            callback (call);
        else
            stopTimer();
    }

    const std::shared_ptr<Count> count;
    const std::function<void (const HostCallScope&)> callback;
};

HostCalls::Timer::Timer (HostCalls& calls, std::function<void (const HostCallScope&)> callback)
    : driver (new Driver (calls.count, std::move (callback)))
{
}

HostCalls::Timer::~Timer()
{
    driver->stopTimer();
    // The message thread may be about to call it (picked before it stopped), or be inside its
    // callback right now (a host that deletes us from within it): it goes once that thread is
    // done with what it runs now. Its callback reaches nothing of the owner from here on.
    std::shared_ptr<Driver> last (driver);
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([last] {});
    // Without a message thread (or a message) nothing can be inside it: it goes here.
}

void HostCalls::Timer::start (int intervalMs)
{
    driver->startTimer (intervalMs);
}

void HostCalls::Timer::stop()
{
    driver->stopTimer();
}
