#pragma once

#include <atomic>

// Hands the newest value from one writer thread to one reader thread without locks: a triple
// buffer. The writer never waits for the reader, and the reader sees whole values only.
template <typename Value>
class LatestValueMailbox
{
public:
    // Writer side. Calls must not overlap each other.
    void publish (const Value& v) noexcept
    {
        slots[back] = v;
        back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    // Reader side: copies the newest value into out when one arrived since the last fetch.
    bool fetch (Value& out) noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
            return false;

        front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        out = slots[front];
        return true;
    }

    // Any thread: whether a value waits that the reader has not fetched yet.
    bool hasFresh() const noexcept { return (middle.load (std::memory_order_acquire) & freshBit) != 0; }

private:
    static constexpr int indexMask = 3, freshBit = 4;
    Value slots[3] {};
    std::atomic<int> middle { 1 };
    int back = 0;  // writer's slot
    int front = 2; // reader's slot
};
