#pragma once

#include <atomic>
#include <semaphore.h>

// Wakes a worker thread from a real-time thread. `signal` never blocks, never allocates and takes
// no lock: at most one semaphore post is outstanding (a flag folds repeated signals into one),
// and posting is a lock-free increment plus, only when the worker sleeps, one futex wake.
// juce::Thread::notify is not used for this because its event guards its state with a mutex.
class WakeSignal
{
public:
    WakeSignal() noexcept;
    ~WakeSignal();

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;

    // Any thread, including the audio thread.
    void signal() noexcept;

    // The worker only. Returns true when woken by `signal`, false after the time-out. Either way
    // the caller should look for work: a signal that arrives while the worker is busy is kept for
    // its next wait.
    bool wait (int timeoutMilliseconds) noexcept;

private:
    sem_t semaphore;
    std::atomic<bool> pending { false };
};
