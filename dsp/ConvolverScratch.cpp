/*
 * Sizes the convolver's shared and preparation work buffers, which only grow until release frees
 * them.
 */
#include "dsp/ConvolverScratch.h"

#include <initializer_list>

namespace convolver_detail
{
void Scratch::reserve (uint32_t fftLength)
{
    for (auto* b : { &inputSpectrum, &work, &accumulator, &blend })
        if (b->size() < fftLength)
            b->resize (fftLength);
}

void Scratch::release() noexcept
{
    for (auto* b : { &inputSpectrum, &work, &accumulator, &blend })
        *b = AlignedBuffer();
}

void reserve (PreparationScratch& scratch, uint32_t fftLength)
{
    if (scratch.time.size() < fftLength)
        scratch.time.resize (fftLength);
    if (scratch.work.size() < fftLength)
        scratch.work.resize (fftLength);
}
} // namespace convolver_detail
