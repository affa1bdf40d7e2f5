/*
 * Checks the analyser's frame queue, a bounded ring of SampleChunk frames. It refuses a frame and
 * counts it as dropped when the queue is full or has no storage. The consumer reads frames in
 * place through readableContiguous and peek, then frees their slots with release. Every frame is
 * built from its number, so any frame read back can be rebuilt and compared exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "dsp/AnalyserFrameFifo.h"

namespace
{
SampleChunk<double> numberedFrame (int n)
{
    SampleChunk<double> frame;
    // The count runs through 1 to capacity and the whole part of each sample is n, so a frame that
    // is cut short, mixed with another or out of order fails the comparison; frame 0 holds one
    // sample, 0.0.
    frame.count = 1 + n % SampleChunk<double>::capacity;
    for (int i = 0; i < frame.count; ++i)
        frame.samples[i] = n + i * 1.0e-3;
    return frame;
}

bool holdsFrame (const SampleChunk<double>& frame, int n)
{
    // The expected frame comes from the same arithmetic as the pushed one, which is why exact
    // equality holds.
    const SampleChunk<double> expected = numberedFrame (n);
    if (frame.count != expected.count)
        return false;
    for (int i = 0; i < frame.count; ++i)
        if (frame.samples[i] != expected.samples[i])
            return false;
    return true;
}
} // namespace

TEST (AnalyserFrameFifo, FullQueueKeeps4095AndDropsTheRest)
{
    AnalyserFrameFifo<double> fifo;
    int accepted = 0;
    for (int n = 0; n < 4096; ++n)
        accepted += fifo.push (numberedFrame (n)) ? 1 : 0;
    // The queue holds at most 4095 frames, so the 4096th push is refused and counted as dropped.
    EXPECT_EQ (accepted, 4095);
    EXPECT_EQ (fifo.size(), 4095);
    EXPECT_EQ (fifo.getDroppedFrames(), 1u);

    // The kept frames are the oldest ones, in order.
    ASSERT_EQ (fifo.readableContiguous(), 4095);
    for (int n = 0; n < 4095; ++n)
        ASSERT_TRUE (holdsFrame (fifo.peek (n), n)) << n;

    // Room again after the consumer releases; reading stops at the end of the storage and goes on
    // from its start.
    fifo.release (4000);
    for (int n = 4095; n < 4195; ++n)
        ASSERT_TRUE (fifo.push (numberedFrame (n))) << n;
    EXPECT_EQ (fifo.size(), 195);
    // The read position is now 4000 and the storage ends 96 slots further on, so the first stretch
    // is frames 4000 to 4095, with 4095 at peek(95); the remaining 99 frames wrapped to the start.
    ASSERT_EQ (fifo.readableContiguous(), 96);
    EXPECT_TRUE (holdsFrame (fifo.peek (95), 4095));
    fifo.release (96);
    ASSERT_EQ (fifo.readableContiguous(), 99);
    EXPECT_TRUE (holdsFrame (fifo.peek (0), 4096));
    EXPECT_TRUE (holdsFrame (fifo.peek (98), 4194));
}

// A queue that may never be used holds no storage: it drops every frame until it is allocated.
TEST (AnalyserFrameFifo, WithoutStorageDropsUntilAllocated)
{
    // Built without storage, every push fails and is counted as dropped until allocate() is
    // called.
    AnalyserFrameFifo<double> fifo (false);
    SampleChunk<double> frame;
    frame.count = 3;
    frame.samples[0] = 1.0;
    EXPECT_FALSE (fifo.isAllocated());
    EXPECT_FALSE (fifo.push (frame));
    EXPECT_EQ (fifo.size(), 0);
    EXPECT_EQ (fifo.readableContiguous(), 0);
    EXPECT_EQ (fifo.getDroppedFrames(), 1u);

    fifo.allocate();
    EXPECT_TRUE (fifo.push (frame));
    ASSERT_EQ (fifo.readableContiguous(), 1);
    EXPECT_EQ (fifo.peek (0).count, 3);
    EXPECT_EQ (fifo.peek (0).samples[0], 1.0);
}

TEST (AnalyserFrameFifo, OversizedCountIsClamped)
{
    AnalyserFrameFifo<S_Sample> fifo;
    SampleChunk<S_Sample> frame;
    // A count above capacity is stored as capacity, and the negative count below is stored as 0.
    frame.count = 1000;
    ASSERT_TRUE (fifo.push (frame));
    frame.count = -5;
    ASSERT_TRUE (fifo.push (frame));
    EXPECT_EQ (fifo.peek (0).count, SampleChunk<S_Sample>::capacity);
    EXPECT_EQ (fifo.peek (1).count, 0);
}

// One producer and one consumer on their own threads: every frame arrives once, whole and in order.
TEST (AnalyserFrameFifoThreaded, ProducerAndConsumerSeeWholeFramesInOrder)
{
    constexpr int total = 50000;
    AnalyserFrameFifo<double> fifo;
    std::atomic<bool> failed { false };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    std::thread consumer ([&] {
        int expected = 0;
        // The deadline and the shared failed flag end both loops, so a lost frame or a stuck queue
        // fails the test instead of hanging it.
        while (expected < total && ! failed && std::chrono::steady_clock::now() < deadline)
        {
            // Checks every frame visible now against the next expected number, then releases them
            // all at once; the producer gets those slots back only after the release.
            const int32_t n = fifo.readableContiguous();
            for (int32_t i = 0; i < n; ++i)
                if (! holdsFrame (fifo.peek (i), expected++))
                    failed = true;
            fifo.release (n);
            if (n == 0)
                std::this_thread::yield();
        }
        if (expected != total)
            failed = true;
    });

    int pushed = 0;
    // A refused push is retried with the same number, so a full queue delays a frame but never
    // skips it.
    while (pushed < total && ! failed && std::chrono::steady_clock::now() < deadline)
    {
        if (fifo.push (numberedFrame (pushed)))
            ++pushed;
        else
            std::this_thread::yield();
    }
    consumer.join();

    EXPECT_EQ (pushed, total);
    EXPECT_FALSE (failed);
    // Every pushed frame was released, so the queue ends empty.
    EXPECT_EQ (fifo.size(), 0);
}
