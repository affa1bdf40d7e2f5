#pragma once

#include "SampleTypes.h"

#include <cstdint>

// A click-free switch between an "off" signal and an "on" signal. The position travels one step
// per sample towards its target; for the first `hold` steps from the off end the on signal still
// has weight 0, which lets a delayed path fill its delay line before it becomes audible.
struct CrossfadeSwitch
{
    uint32_t length = 1600;  // total travel in samples
    uint32_t hold = 0;       // steps at the off end during which the on signal has weight 0
    uint32_t position = 0;   // 0 = fully off, length = fully on
    bool off = true;         // the target: true travels towards 0

    // Off at position 0: the stage behind the switch contributes nothing and need not run.
    bool isSilent() const noexcept { return off && position == 0; }
    bool isFullyOn() const noexcept { return ! off && position == length; }

    uint32_t target() const noexcept { return off ? 0u : length; }
    void jumpToTarget() noexcept { position = target(); }

    // New travel; the position jumps to the target so no fade runs over a changed length.
    void setLength (uint32_t newLength, uint32_t newHold) noexcept
    {
        length = newLength;
        hold = newHold;
        jumpToTarget();
    }

    // The weight of the on signal at the current position.
    double onWeight() const noexcept
    {
        return position > hold ? (double) (position - hold) / (double) (length - hold) : 0.0;
    }

    // Crossfades offSignal into onSignal, which receives the result; the count is that of the off
    // signal. Both may hold up to `count` samples; the same weight applies to every lane.
    template <typename T>
    void process (const T* offSignal, T* onSignal, int count) noexcept
    {
        if (position > length) // only after the fields were written directly
            position = length;

        if (position == 0 && off)
        {
            for (int j = 0; j < count; ++j)
                onSignal[j] = offSignal[j];
            return;
        }

        if ((position == length && ! off) || count < 1)
            return;

        for (int j = 0; j < count; ++j)
        {
            const double x = onWeight();
            onSignal[j] = (1.0 - x) * offSignal[j] + x * onSignal[j];

            if (off)
            {
                if (position > 0)
                    --position;
            }
            else if (position < length)
            {
                ++position;
            }
        }
    }

    template <typename T>
    void process (const SampleChunk<T>& offSignal, SampleChunk<T>& onSignal) noexcept
    {
        const int n = offSignal.count < 0 ? 0 : (offSignal.count > SampleChunk<T>::capacity ? SampleChunk<T>::capacity : offSignal.count);

        if (position == 0 && off)
        {
            process (offSignal.samples, onSignal.samples, n);
            onSignal.count = offSignal.count;
            return;
        }

        process (offSignal.samples, onSignal.samples, n);
    }
};
