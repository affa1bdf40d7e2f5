#pragma once

#include <functional>
#include <thread>

#include <juce_core/juce_core.h>

namespace testsupport
{
// Runs `call` on this thread while another thread holds `lock`, and answers whether it returned
// while the lock was still held. The holder gives the lock up after deadlineMs at the latest, so
// a call that waits for the lock returns then and the answer is false instead of a hang.
inline bool returnsWhileLockIsHeld (const juce::CriticalSection& lock, const std::function<void()>& call, int deadlineMs = 5000)
{
    juce::WaitableEvent held, returned;
    bool returnedInTime = false;
    std::thread holder ([&] {
        const juce::ScopedLock sl (lock);
        held.signal();
        returnedInTime = returned.wait (deadlineMs);
    });
    const bool holding = held.wait (deadlineMs);
    if (holding)
        call();
    returned.signal();
    holder.join();
    return holding && returnedInTime;
}
} // namespace testsupport
