#pragma once

#include <cstdint>

#include "dsp/AlignedBuffer.h"

namespace convolver_detail
{
// Work space of the transforms, shared by every piece of one convolver (they run one after
// another, and nothing stays in it from one call to the next). Sized for the largest transform.
struct Scratch
{
    AlignedBuffer inputSpectrum, work, accumulator, blend;
    void reserve (uint32_t fftLength);
    void release() noexcept;
};

// Work space of a kernel preparation: time signal and transform work of the largest transform.
struct PreparationScratch
{
    AlignedBuffer time, work;
};

// Grows a preparation's buffers to at least one transform of fftLength (allocates).
void reserve (PreparationScratch& scratch, uint32_t fftLength);
} // namespace convolver_detail
