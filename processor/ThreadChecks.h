#pragma once

#include <functional>

#include <juce_core/juce_core.h>

// Checks of the thread rules the code states: where a comment says a function runs on the
// message thread, or only with the processor's callback lock held, the function asserts it with
// one of these macros.
//
// All our builds are Release builds, where JUCE's jassert does nothing, so the checks have their
// own switch: builds with tests define MURKHOLLOW_THREAD_CHECKS (the top CMakeLists.txt), and a
// JUCE debug build has them too. The plug-ins built for users have neither, and there the macros
// expand to nothing: not even the audio thread's checks cost anything.
//
// "Message thread" means what JUCE's components require: the message thread, or a thread that
// holds the message-manager lock. JUCE's plug-in wrappers call the host's requests that way
// (the VST2 wrapper on Linux from the host's thread under the lock), and the version check's
// reply arrives on its own thread under that lock on purpose.
//
// "Callback lock held" asks the lock itself who owns it. JUCE's CriticalSection cannot say (and
// a try-lock succeeds for the owner and for anybody while it is free, so it cannot tell either).
// Inside one of the processor's blocks the lock counts as held: JUCE's wrappers take it around
// every block, while tests drive a processor's blocks directly.
#if MURKHOLLOW_THREAD_CHECKS || JUCE_DEBUG
    #define MURKHOLLOW_CHECK_THREADS 1
#else
    #define MURKHOLLOW_CHECK_THREADS 0
#endif

namespace threadchecks
{
inline constexpr bool enabled = MURKHOLLOW_CHECK_THREADS != 0;

// Whether this thread may act as the message thread (see above).
bool onMessageThread();
// Whether this thread owns `lock` (entered it, and has not left it as often), or runs a block of
// the processor whose callback lock it is.
bool holds (const juce::CriticalSection& lock);

// Marks the calling thread as running a block of the processor with this callback lock, for as
// long as it lives.
class BlockScope
{
public:
    explicit BlockScope (const juce::CriticalSection& callbackLock) noexcept;
    ~BlockScope();
    BlockScope (const BlockScope&) = delete;
    BlockScope& operator= (const BlockScope&) = delete;

private:
    const juce::CriticalSection* const previous;
};

// A broken rule: the handler gets what was expected and where. By default it prints that and
// aborts, so that a test breaking a rule fails however it runs; tests of the checks set their own.
using FailureHandler = std::function<void (const char* rule, const char* file, int line)>;
void setFailureHandler (FailureHandler handler);
void fail (const char* rule, const char* file, int line);
} // namespace threadchecks

#if MURKHOLLOW_CHECK_THREADS
    #define MURKHOLLOW_ASSERT_MESSAGE_THREAD \
        do { if (! threadchecks::onMessageThread()) threadchecks::fail ("the message thread", __FILE__, __LINE__); } while (false)
    #define MURKHOLLOW_ASSERT_CALLBACK_LOCK_HELD(lock) \
        do { if (! threadchecks::holds (lock)) threadchecks::fail ("the callback lock held", __FILE__, __LINE__); } while (false)
    #define MURKHOLLOW_BLOCK_SCOPE(lock) const threadchecks::BlockScope murkhollowBlockScope (lock)
#else
    #define MURKHOLLOW_ASSERT_MESSAGE_THREAD ((void) 0)
    #define MURKHOLLOW_ASSERT_CALLBACK_LOCK_HELD(lock) ((void) 0)
    #define MURKHOLLOW_BLOCK_SCOPE(lock) ((void) 0)
#endif
