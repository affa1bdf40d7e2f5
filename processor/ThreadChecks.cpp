#include "processor/ThreadChecks.h"

#include <cstdio>
#include <cstdlib>

#include <juce_events/juce_events.h>

#if JUCE_LINUX && defined(__GLIBC__)
    #include <pthread.h>
    #include <unistd.h>
#endif

namespace threadchecks
{
namespace
{
// The callback lock of the processor whose block this thread runs, if any.
thread_local const juce::CriticalSection* blockLock = nullptr;

juce::SpinLock handlerLock;
FailureHandler& failureHandler()
{
    static FailureHandler handler;
    return handler;
}
} // namespace

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}

bool holds (const juce::CriticalSection& lock)
{
    if (blockLock == &lock)
        return true;
#if JUCE_LINUX && defined(__GLIBC__)
    // On Linux a CriticalSection is a recursive pthread mutex and nothing else, and glibc keeps
    // the kernel id of the owning thread in it (0 while free).
    static_assert (sizeof (juce::CriticalSection) == sizeof (pthread_mutex_t));
    const auto& mutex = reinterpret_cast<const pthread_mutex_t&> (lock);
    thread_local const pid_t self = gettid();
    return __atomic_load_n (&mutex.__data.__owner, __ATOMIC_RELAXED) == self;
#else
    return true; // no way to ask: the check passes
#endif
}

BlockScope::BlockScope (const juce::CriticalSection& callbackLock) noexcept : previous (blockLock)
{
    blockLock = &callbackLock;
}

BlockScope::~BlockScope()
{
    blockLock = previous;
}

void setFailureHandler (FailureHandler handler)
{
    const juce::SpinLock::ScopedLockType sl (handlerLock);
    failureHandler() = std::move (handler);
}

void fail (const char* rule, const char* file, int line)
{
    FailureHandler handler;
    {
        const juce::SpinLock::ScopedLockType sl (handlerLock);
        handler = failureHandler();
    }
    if (handler)
    {
        handler (rule, file, line);
        return;
    }
    std::fprintf (stderr, "Thread rule broken: expected %s at %s:%d (thread \"%s\")\n", rule, file, line,
                  juce::Thread::getCurrentThread() != nullptr ? juce::Thread::getCurrentThread()->getThreadName().toRawUTF8() : "");
    std::abort();
}
} // namespace threadchecks
