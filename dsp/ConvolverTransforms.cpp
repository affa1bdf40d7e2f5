/*
 * Zero-pads one partition of taps and forward-transforms it into a spectrum.
 */
#include "dsp/ConvolverTransforms.h"

namespace convolver_detail
{
void transformPartition (const FftSetup& setup, uint32_t fftLength, const double* taps, uint32_t count,
                         double* spectrum, double* time, double* work)
{
    if (count > 0)
        std::memcpy (time, taps, count * sizeof (double));
    // Zeroes positions count to fftLength - 1; count must not exceed fftLength.
    clear (time + count, fftLength - count);
    forward (setup, time, spectrum, work);
}
} // namespace convolver_detail
