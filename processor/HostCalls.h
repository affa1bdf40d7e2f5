#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class HostCallScope;

// The calls of one instance into its host that are under way, so that the instance's deletion
// waits for exactly those and for nothing else.
//
// A host lets go of what our calls reach (its handler, its parameter objects) once it has deleted
// the instance, so none of them may outlive the deletion. The deletion cannot wait for the
// message thread as a whole: that thread may be busy with anything, another instance's call
// into a host that waits for the deleting thread included. Every call into the host (and the
// timer callback that makes such calls) runs inside a HostCallScope; the deletion closes the
// count and waits until the calls under way on other threads are over.
//
// Two deletions cannot wait for our call: one from within it, on the thread that made it, and
// one that gives up its wait (a host that makes our call wait for the deleting thread). The
// instance is then gone when the host returns. The processor's code after such a call asks its
// scope whether the deletion began meanwhile and, when it did, returns without touching the
// instance. The editor's commands that report changed parameters and then apply them (undo, redo,
// the preset steps and box, the menu's preset commands, a pasted state) do not ask: they apply
// them on the instance all the same. Nor can JUCE's own code around the call: it still touches the
// deleted instance (the parameter's listener lock it holds across a parameter report, the
// processor's listener list). The host will likely crash then.
class HostCalls
{
public:
    HostCalls() = default;
    HostCalls (const HostCalls&) = delete;
    HostCalls& operator= (const HostCalls&) = delete;

    // No call opens from here on. Waits until the calls under way on other threads are over, at
    // most limitMs; a call the calling thread itself is inside (a host that deletes us from within
    // one of our calls) is not waited for. Answers whether they ended; when they did not, says so
    // in the log: only a host that makes our call wait for the deleting thread gets there, and
    // the instance then goes with that call still running.
    bool closeAndWait (int limitMs);

    // How long a deletion waits for calls under way: far longer than any host takes to answer a
    // call, so reached only when a host makes our call wait for the thread that deletes us.
    static constexpr int waitLimitMs = 5000;

    // A message-thread timer whose every callback is one run of calls into the host: a deletion
    // waits for a callback under way, and no callback reaches the owner once the deletion has
    // begun. The callback gets the run's scope, to ask after each call into the host whether the
    // deletion began meanwhile. A juce::Timer member cannot promise that: in JUCE 7 the timer
    // thread only posts a message, and the message thread runs callTimers (juce_Timer.cpp), which
    // picks a timer under the timers' lock and lets go of that lock before it calls the timer's
    // callback. stopTimer on the deleting thread may return in between, and the callback then
    // begins on a timer about to be freed. This one's juce::Timer lives on until the message
    // thread has finished whatever it was running.
    class Timer
    {
    public:
        Timer (HostCalls& calls, std::function<void (const HostCallScope& run)> callback);
        ~Timer();
        Timer (const Timer&) = delete;
        Timer& operator= (const Timer&) = delete;

        void start (int intervalMs);
        void stop();

        struct Driver;

    private:
        Driver* driver;
    };

private:
    friend class HostCallScope;
    friend struct Timer::Driver;
    // Shared with the scopes: a call that outlived a deletion which gave up leaves the count
    // without touching the deleted instance.
    struct Count
    {
        std::mutex mutex;
        std::condition_variable ended;
        int inProgress = 0;
        // Set under the mutex; read without it by the scopes that ask after a call.
        std::atomic<bool> closed { false };
    };
    const std::shared_ptr<Count> count = std::make_shared<Count>();

    static bool enter (Count& count);
    static void leave (Count& count);
};

// One call (or a run of calls) into the host, made by our code: open the scope, and call only
// when it is open.
//
//     const HostCallScope call (hostCalls);
//     if (call)
//         sendParamChangeMessageToListeners (...);
//
// Nothing is locked while the scope is open: scopes nest, on any thread but the audio thread. A
// scope opened once the instance's deletion has begun is closed, and nothing may then be called.
class HostCallScope
{
public:
    explicit HostCallScope (HostCalls& calls);
    ~HostCallScope();
    HostCallScope (const HostCallScope&) = delete;
    HostCallScope& operator= (const HostCallScope&) = delete;

    explicit operator bool() const noexcept { return open; }

    // Whether the instance's deletion has begun, by now: always for a scope that was closed when
    // it opened. Asked after a call into the host made inside this scope, true means the instance
    // may be gone: the host may have deleted it from within the call, or on a thread of its own
    // whose wait gave up. Touch nothing of it then (its members, its locks, its scopes) and
    // return at once. Answered from what the scope shares with the count, never from the
    // instance.
    bool deletionBegan() const noexcept { return count->closed.load (std::memory_order_acquire); }

private:
    friend struct HostCalls::Timer::Driver;
    explicit HostCallScope (std::shared_ptr<HostCalls::Count> sharedCount);

    const std::shared_ptr<HostCalls::Count> count;
    const bool open;
    // The scopes open on this thread, innermost first.
    HostCallScope* const outer;
    friend class HostCalls;
};
