#include "dsp/WakeSignal.h"

#include <cerrno>
#include <ctime>

WakeSignal::WakeSignal() noexcept
{
    sem_init (&semaphore, 0, 0);
}

WakeSignal::~WakeSignal()
{
    sem_destroy (&semaphore);
}

void WakeSignal::signal() noexcept
{
    if (! pending.exchange (true, std::memory_order_acq_rel))
        sem_post (&semaphore);
}

bool WakeSignal::wait (int timeoutMilliseconds) noexcept
{
    timespec deadline {};
    clock_gettime (CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMilliseconds / 1000;
    deadline.tv_nsec += static_cast<long> (timeoutMilliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }

    int result;
    do
        result = sem_clockwait (&semaphore, CLOCK_MONOTONIC, &deadline);
    while (result != 0 && errno == EINTR);

    // Re-arm before the caller looks for work: a signal raised after this point posts again, and
    // the acquire half makes everything the signaller wrote before signalling visible here.
    pending.exchange (false, std::memory_order_acq_rel);
    return result == 0;
}
