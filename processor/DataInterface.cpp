/*
 * Passes data between the editor and the audio thread through per-item request flags and two
 * bitmasks. requestItem raises a request, serviceRequests turns claimed requests into captured
 * bits under the callback lock, and publishCaptured builds those items' values on the message
 * thread and marks them ready. Control messages go in at once by try-lock, or wait for
 * serviceControl.
 */
#include "processor/DataInterface.h"

#include "processor/ThreadChecks.h"

DataInterface::DataInterface (juce::CriticalSection& processorCallbackLock) : AudioProcessorRemoteDSP (processorCallbackLock)
{
    for (auto& r : requests)
        r.store (0);
}

DataInterface::~DataInterface() = default;

// Nothing to deliver here, so a requested item is consumed but never made ready.
bool DataInterface::captureData (int)
{
    return false;
}

juce::var DataInterface::buildData (int)
{
    return {};
}

void DataInterface::handleControl (int, const juce::var&)
{
}

void DataInterface::requestItem (int item)
{
    if (item < 0 || item >= numItems)
        return;
    // The ready bit goes first, so isReady stays false until a capture made after this request is
    // published; item 2, for example, clears mask 4.
    ready.fetch_and (~(1u << item), std::memory_order_acq_rel);
    requests[(size_t) item].exchange (1, std::memory_order_acq_rel);
}

bool DataInterface::anyRequested() const noexcept
{
    for (const auto& r : requests)
        if (r.load (std::memory_order_acquire) != 0)
            return true;
    return false;
}

void DataInterface::serviceRequests()
{
    MURKHOLLOW_ASSERT_CALLBACK_LOCK_HELD (callbackLock);
    for (int i = 0; i < numItems; ++i)
    {
        int32_t expected = 1;
        // Swapping 1 for 0 claims the request, so two threads serving at once capture it only
        // once; a request that arrives later waits for the next round.
        if (requests[(size_t) i].compare_exchange_strong (expected, 0, std::memory_order_acq_rel))
            if (captureData (i))
                captured.fetch_or (1u << i, std::memory_order_acq_rel);
    }
}

void DataInterface::serviceAtChunkBoundary()
{
    chunkBoundaryEvent.signal();
    serviceRequests();
    requestsServicedEvent.signal();
}

void DataInterface::publishCaptured()
{
    // Takes and clears every captured bit in one step, so each capture is built once.
    const auto bits = captured.exchange (0, std::memory_order_acq_rel);
    for (int i = 0; i < numItems; ++i)
    {
        if ((bits & (1u << i)) == 0)
            continue;
        auto v = buildData (i);
        // A void value is skipped: the old value stays and the ready bit stays clear.
        if (v.isVoid())
            continue;
        values[(size_t) i] = std::move (v);
        ready.fetch_or (1u << i, std::memory_order_acq_rel);
    }
}

void DataInterface::collectRequestedData()
{
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    if (! anyRequested())
        return;

    if (callbackLock.tryEnter())
    {
        serviceRequests();
        // Released before publishing, so the audio thread does not wait while buildData runs.
        callbackLock.exit();
        publishCaptured();
        return;
    }

    // The audio thread is inside a block: ask it to serve at its next chunk boundary. Stale
    // signals from an earlier round that timed out must not count as this round's answer.
    chunkBoundaryEvent.reset();
    requestsServicedEvent.reset();
    guiWaitingFlag.store (true, std::memory_order_release);
    const bool reachedBoundary = chunkBoundaryEvent.wait (waits.chunkBoundaryMs);
    guiWaitingFlag.store (false, std::memory_order_release);

    // Served only when both waits succeed in time. With the default waits, a block that reaches no
    // boundary within 10 ms, or serves nothing within 1000 ms more, leaves the work to the
    // blocking path below.
    const bool served = reachedBoundary && requestsServicedEvent.wait (waits.servicedMs);
    // Requests still raised, whether new ones or ones the audio thread missed, are served here,
    // waiting for the lock.
    if (! served || anyRequested())
    {
        const juce::ScopedLock sl (callbackLock);
        serviceRequests();
    }
    publishCaptured();
}

void DataInterface::clearReadyFlags()
{
    ready.store (0, std::memory_order_release);
}

void DataInterface::sendControl (const juce::var& value)
{
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    // Never waits for the audio thread: the editor sends from its constructor, which JUCE runs
    // holding its editor lock, and a block in progress would stall the editor's opening.
    if (callbackLock.tryEnter())
    {
        handleControl (0, value);
        callbackLock.exit();
        return;
    }

    {
        const juce::SpinLock::ScopedLockType sl (controlLock);
        pendingControlValue = value;
    }
    controlPending.store (true, std::memory_order_release);
}

void DataInterface::serviceControl()
{
    MURKHOLLOW_ASSERT_CALLBACK_LOCK_HELD (callbackLock);
    if (! controlPending.load (std::memory_order_acquire))
        return;
    // The message thread is writing the next message: it is taken at the next chunk instead.
    const juce::SpinLock::ScopedTryLockType sl (controlLock);
    if (! sl.isLocked())
        return;
    // Cleared while the spin lock is held, so a sendControl arriving now waits, then sets the flag
    // again for its own message.
    controlPending.store (false, std::memory_order_release);
    handleControl (0, pendingControlValue);
}

bool DataInterface::isReady (int item) const noexcept
{
    return item >= 0 && item < numItems && (ready.load (std::memory_order_acquire) & (1u << item)) != 0;
}

const juce::var& DataInterface::getValue (int item) const
{
    static const juce::var none;
    return item >= 0 && item < numItems ? values[(size_t) item] : none;
}

juce::var DataInterface::toVarArray (const std::vector<double>& source)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) source.size());
    for (double d : source)
        array.add (d);
    return juce::var (std::move (array));
}
