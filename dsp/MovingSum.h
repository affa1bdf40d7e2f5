#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/SampleTypes.h"

// Running mean over a window that does not drift: `sumB` carries the window sum as it stood at the
// last reseed minus the samples that have left since, `sumA` accumulates the samples that entered
// since. Once a whole window has entered, `sumA` becomes the new `sumB`, so the rounding error of
// the running subtraction never outlives two windows (a non-finite value heals the same way).
template <typename T>
class MovingSum
{
public:
    uint32_t getLength() const noexcept { return static_cast<uint32_t> (values.size()); }

    // A new length keeps the existing values; a zero fill also keeps the sums and the counter,
    // any other fill starts a window full of that value.
    void setLength (uint32_t length, T fill)
    {
        if (length == values.size())
            return;

        values.resize (length, T {});
        invLength = length > 0 ? 1.0 / static_cast<double> (length) : 0.0;
        if (index >= length)
            index = 0;

        if (isZero (fill))
            return;

        std::fill (values.begin(), values.end(), fill);
        index = 0;
        sumA = T {};
        counter = 0;
        sumB = fill * static_cast<double> (length);
    }

    void update (T v) noexcept
    {
        if (values.empty())
            return;

        sumA += v;
        sumB -= values[index];
        values[index] = v;
        if (++index == values.size())
            index = 0;
        // ">=" rather than "==": a window shortened with a zero fill may leave the counter past
        // the new length, and the reseed must still happen.
        if (++counter >= values.size())
        {
            sumB = sumA;
            sumA = T {};
            counter = 0;
        }
    }

    T getMean() const noexcept { return (sumA + sumB) * invLength; }

    void reset() noexcept
    {
        std::fill (values.begin(), values.end(), T {});
        index = 0;
        sumA = T {};
        sumB = T {};
        counter = 0;
    }

private:
    static bool isZero (const T& x) noexcept
    {
        for (int i = 0; i < laneCount (x); ++i)
            if (lane (x, i) != 0.0)
                return false;
        return true;
    }

    std::vector<T> values;
    uint32_t index = 0;
    double invLength = 0.0;
    T sumA {};
    T sumB {};
    uint32_t counter = 0;
};
