#include <gtest/gtest.h>

#include "processor/DataInterface.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// A product with three flag items and a "changed only" item, recording which thread captured.
class FakeProduct : public DataInterface
{
public:
    FakeProduct() : DataInterface (lock) {}

    bool captureData (int item) override
    {
        captureThread = std::this_thread::get_id();
        switch (item)
        {
            case 0: capturedFlag = flag; return true;
            case 4:
                if (! modelChanged)
                    return false;
                modelChanged = false;
                capturedModel = model;
                return true;
            default: return false;
        }
    }

    juce::var buildData (int item) override
    {
        if (item == 0)
            return capturedFlag;
        if (item == 4)
            return capturedModel;
        return {};
    }

    void handleControl (int code, const juce::var&) override
    {
        if (code == 0)
            modelChanged = true;
    }

    juce::CriticalSection lock;
    bool flag = true, capturedFlag = false;
    bool modelChanged = true;
    double model = 42.0, capturedModel = 0.0;
    std::thread::id captureThread;
};
} // namespace

TEST (DataInterface, ServesAtOnceWhenTheCallbackLockIsFree)
{
    FakeProduct p;
    p.requestItem (0);
    p.requestItem (4);
    p.collectRequestedData();
    EXPECT_EQ (p.captureThread, std::this_thread::get_id());
    ASSERT_TRUE (p.isReady (0));
    ASSERT_TRUE (p.isReady (4));
    EXPECT_TRUE ((bool) p.getValue (0));
    EXPECT_DOUBLE_EQ ((double) p.getValue (4), 42.0);

    p.clearReadyFlags();
    EXPECT_FALSE (p.isReady (0));
}

TEST (DataInterface, TheModelIsDeliveredOncePerChangeAndAgainAfterAControl)
{
    FakeProduct p;
    p.requestItem (4);
    p.collectRequestedData();
    EXPECT_TRUE (p.isReady (4));

    p.model = 7.0; // not marked changed: nothing new is delivered, the old value stays
    p.requestItem (4);
    p.collectRequestedData();
    EXPECT_FALSE (p.isReady (4));
    EXPECT_DOUBLE_EQ ((double) p.getValue (4), 42.0);

    p.sendControl ({});
    p.requestItem (4);
    p.collectRequestedData();
    EXPECT_TRUE (p.isReady (4));
    EXPECT_DOUBLE_EQ ((double) p.getValue (4), 7.0);
}

TEST (DataInterface, UnknownItemsYieldNothing)
{
    FakeProduct p;
    for (int item : { -1, 1, 5, 17 })
    {
        p.requestItem (item);
        p.collectRequestedData();
        EXPECT_FALSE (p.isReady (item)) << item;
        EXPECT_TRUE (p.getValue (item).isVoid()) << item;
    }
}

// The audio thread holds the callback lock for a long block of 32-sample chunks and serves
// waiting requests at each chunk boundary: the editor's data comes from the audio thread.
TEST (DataInterfaceThreaded, AudioThreadServesAtAChunkBoundaryWhileItHoldsTheLock)
{
    FakeProduct p;
    std::atomic<bool> stop { false }, inBlock { false };
    std::thread::id audioId;
    std::thread audio ([&] {
        audioId = std::this_thread::get_id();
        const juce::ScopedLock sl (p.lock);
        inBlock = true;
        while (! stop)
            if (p.isGuiWaiting())
                p.serviceAtChunkBoundary();
    });
    while (! inBlock)
        std::this_thread::yield();

    p.setWaits ({ 10000, 10000 }); // generous: the audio thread must answer long before
    p.requestItem (0);
    p.collectRequestedData();
    stop = true;
    audio.join();

    EXPECT_EQ (p.captureThread, audioId);
    EXPECT_TRUE (p.isReady (0));
}

// When the audio thread never reaches a chunk boundary, the editor waits its bounded time and
// then serves the request itself under the blocking lock once the block ends.
TEST (DataInterfaceThreaded, FallsBackToTheBlockingLockWhenNoChunkBoundaryComes)
{
    FakeProduct p;
    std::atomic<bool> inBlock { false }, collected { false };
    std::thread audio ([&] {
        const juce::ScopedLock sl (p.lock);
        inBlock = true;
        // A long block that never serves. The editor's flag may rise and fall between two looks
        // of a busy machine's audio thread, so the block simply lasts well beyond the editor's
        // chunk-boundary wait; the editor cannot have collected anything while it lasts.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_FALSE (collected.load());
    });
    while (! inBlock)
        std::this_thread::yield();

    p.setWaits ({ 10, 1000 });
    p.requestItem (0);
    const auto start = std::chrono::steady_clock::now();
    p.collectRequestedData();
    collected = true;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    audio.join();

    // It waited for a boundary first, then took the lock itself once the block ended.
    EXPECT_GE (elapsed, std::chrono::milliseconds (10));
    EXPECT_FALSE (p.isGuiWaiting());
    EXPECT_EQ (p.captureThread, std::this_thread::get_id());
    EXPECT_TRUE (p.isReady (0));
}

// The editor sends a control from its constructor, which JUCE runs holding its editor lock: with
// a block in progress the message must not wait for the callback lock, and the audio thread
// takes it at its next chunk boundary instead.
TEST (DataInterfaceThreaded, AControlNeverWaitsForABlockAndIsHandledAtTheNextChunk)
{
    FakeProduct p;
    p.requestItem (4);
    p.collectRequestedData();
    p.model = 7.0;

    std::atomic<bool> inBlock { false }, sent { false };
    std::thread::id audioId;
    std::thread audio ([&] {
        audioId = std::this_thread::get_id();
        const juce::ScopedLock sl (p.lock);
        inBlock = true;
        // The block lasts until the control was sent: a sendControl that waited for the lock
        // would never return and the test would hang here.
        while (! sent)
            std::this_thread::yield();
        EXPECT_FALSE (p.modelChanged);
        p.serviceControl(); // the next chunk boundary
        EXPECT_TRUE (p.modelChanged);
        p.modelChanged = false;
        p.serviceControl(); // handed over once only
        EXPECT_FALSE (p.modelChanged);
        p.modelChanged = true;
    });
    while (! inBlock)
        std::this_thread::yield();

    p.sendControl (juce::var());
    sent = true;
    audio.join();

    p.requestItem (4);
    p.collectRequestedData();
    ASSERT_TRUE (p.isReady (4));
    EXPECT_DOUBLE_EQ ((double) p.getValue (4), 7.0);
}

TEST (DataInterface, ToVarArrayKeepsTheValuesInOrder)
{
    const auto v = DataInterface::toVarArray ({ 1.5, -2.0, 0.0 });
    ASSERT_TRUE (v.isArray());
    ASSERT_EQ (v.size(), 3);
    EXPECT_DOUBLE_EQ ((double) v[0], 1.5);
    EXPECT_DOUBLE_EQ ((double) v[1], -2.0);
    EXPECT_DOUBLE_EQ ((double) v[2], 0.0);
}
