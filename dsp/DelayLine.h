#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/SampleTypes.h"

// A ring-buffer delay of `size` samples. `index` is the next slot to read and to write, so the
// oldest stored sample sits at `index` and the newest just before it. Resizing allocates and is
// done only while preparing, never on the audio thread.
template <typename T>
class DelayLine
{
public:
    uint32_t getSize() const noexcept { return size; }
    uint32_t getIndex() const noexcept { return index; }

    // Keeps the history current without producing output (the chunk is stored as if it had run
    // through the line).
    void write (const T* input, int count) noexcept
    {
        if (size == 0)
            return;
        for (int i = 0; i < count; ++i)
        {
            data[index] = input[i];
            if (++index == size)
                index = 0;
        }
    }

    // output[i] = the sample stored `size` samples earlier; input and output may be the same array.
    void process (const T* input, T* output, int count) noexcept
    {
        if (size == 0)
        {
            if (output != input)
                std::copy (input, input + count, output);
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            const T in = input[i];
            output[i] = data[index];
            data[index] = in;
            if (++index == size)
                index = 0;
        }
    }

    // The newest old samples stay the newest; older positions take `fill`. The index restarts at 0,
    // where the oldest sample now lies.
    void resize (uint32_t newSize, T fill)
    {
        if (newSize == size)
            return;

        std::vector<T> fresh (roundedCapacity (newSize), T {});
        const uint32_t kept = std::min (size, newSize);
        for (uint32_t j = 0; j < newSize - kept; ++j)
            fresh[j] = fill;
        // Walk the old ring from its newest sample backwards.
        for (uint32_t j = 0; j < kept; ++j)
        {
            const uint32_t from = (index + size - 1 - j) % size;
            fresh[newSize - 1 - j] = data[from];
        }
        data.swap (fresh);
        size = newSize;
        index = 0;
    }

    void clear() noexcept
    {
        std::fill (data.begin(), data.end(), T {});
        index = 0;
    }

private:
    static size_t roundedCapacity (uint32_t n) noexcept { return (static_cast<size_t> (n) + 7u) & ~static_cast<size_t> (7u); }

    std::vector<T> data; // S_Sample is 16-byte aligned by its type, double by the allocator
    uint32_t size = 0;
    uint32_t index = 0;
};
