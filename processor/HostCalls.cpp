#include "processor/HostCalls.h"

#include <chrono>

#include <juce_core/juce_core.h>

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
    count->closed = true;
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

HostCallScope::HostCallScope (HostCalls& calls)
    : count (calls.count), open (HostCalls::enter (*count)), outer (innermostScope)
{
    innermostScope = this;
}

HostCallScope::~HostCallScope()
{
    innermostScope = outer;
    if (open)
        HostCalls::leave (*count);
}
