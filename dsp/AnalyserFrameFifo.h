#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/SampleTypes.h"

// Single-producer, single-consumer queue of analyser frames: the audio thread pushes, the
// analyser thread reads in place and releases. One slot always stays empty, so it holds at most
// capacity - 1 frames; a push into a full queue drops the new frame. The storage is allocated once
// (at construction, or by allocate() for a queue that may never be used) and never again; a queue
// without storage drops every frame.
template <typename T>
class AnalyserFrameFifo
{
public:
    static constexpr int32_t capacity = 4096;

    explicit AnalyserFrameFifo (bool allocateNow = true)
    {
        if (allocateNow)
            allocate();
    }

    // Not while frames are pushed or read: before the producer starts.
    void allocate()
    {
        if (storage == nullptr)
            storage.reset (new SampleChunk<T>[capacity]());
    }
    bool isAllocated() const noexcept { return storage != nullptr; }

    AnalyserFrameFifo (const AnalyserFrameFifo&) = delete;
    AnalyserFrameFifo& operator= (const AnalyserFrameFifo&) = delete;

    // Producer only. Never blocks, never allocates. Returns false when the frame was dropped.
    bool push (const SampleChunk<T>& frame) noexcept
    {
        const int32_t w = writeIndex.load (std::memory_order_relaxed);
        const int32_t next = (w + 1) % capacity;
        if (storage == nullptr || next == readIndex.load (std::memory_order_acquire))
        {
            droppedFrames.store (droppedFrames.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return false;
        }

        SampleChunk<T>& slot = storage[w];
        const int32_t count = std::clamp (frame.count, int32_t { 0 }, int32_t { SampleChunk<T>::capacity });
        std::copy (frame.samples, frame.samples + count, slot.samples);
        slot.count = count;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // Consumer only: the frames that can be read without wrapping (up to the end of the storage).
    int32_t readableContiguous() const noexcept
    {
        const int32_t r = readIndex.load (std::memory_order_relaxed);
        const int32_t w = writeIndex.load (std::memory_order_acquire);
        return w >= r ? w - r : capacity - r;
    }

    // Consumer only: the frame `offset` places after the oldest unread one
    // (offset < readableContiguous()).
    const SampleChunk<T>& peek (int32_t offset) const noexcept
    {
        return storage[readIndex.load (std::memory_order_relaxed) + offset];
    }

    // Consumer only: hands `count` read frames back to the producer.
    void release (int32_t count) noexcept
    {
        const int32_t r = readIndex.load (std::memory_order_relaxed);
        readIndex.store ((r + count) % capacity, std::memory_order_release);
    }

    // Any thread; exact only when the queue is idle.
    int32_t size() const noexcept
    {
        const int32_t w = writeIndex.load (std::memory_order_acquire);
        const int32_t r = readIndex.load (std::memory_order_acquire);
        return (w - r + capacity) % capacity;
    }

    // Frames dropped because the queue was full, since construction.
    uint64_t getDroppedFrames() const noexcept { return droppedFrames.load (std::memory_order_relaxed); }

private:
    std::unique_ptr<SampleChunk<T>[]> storage;
    // Each index on its own cache line: the two threads write one each.
    alignas (64) std::atomic<int32_t> writeIndex { 0 };
    std::atomic<uint64_t> droppedFrames { 0 };
    alignas (64) std::atomic<int32_t> readIndex { 0 };
};
