#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dsp/Fft.h"

// The calls the convolver's pieces make into the FFT, and the small buffer moves around them.

namespace convolver_detail
{
// The only places that talk to the FFT.
inline void forward (const FftSetup& setup, const double* in, double* out, double* work) noexcept
{
    fftTransform (setup.setup, in, out, work, 0, 0);
}

inline void inverse (const FftSetup& setup, const double* in, double* out, double* work) noexcept
{
    fftTransform (setup.setup, in, out, work, 1, 0);
}

inline void multiplyAccumulate (const FftSetup& setup, const double* a, const double* b, double* ab,
                                double scale) noexcept
{
    fftZConvolveAccumulate (setup.setup, a, b, ab, scale);
}

// The first product of a sum: sets ab, so it needs no clearing before.
inline void multiply (const FftSetup& setup, const double* a, const double* b, double* ab, double scale) noexcept
{
    fftZConvolve (setup, a, b, ab, scale);
}

inline void swapBuffers (AlignedBuffer& a, AlignedBuffer& b) noexcept { std::swap (a, b); }

// An empty buffer has no storage at all: memset must not see its null pointer.
inline void clear (double* p, size_t count) noexcept
{
    if (count > 0)
        std::memset (p, 0, count * sizeof (double));
}

template <typename T>
inline T* asSamples (AlignedBuffer& b) noexcept { return reinterpret_cast<T*> (b.data()); }

template <typename T>
inline const T* asSamples (const AlignedBuffer& b) noexcept { return reinterpret_cast<const T*> (b.data()); }

// Forward transform (internal layout) of `count` taps zero-padded to the transform length.
void transformPartition (const FftSetup& setup, uint32_t fftLength, const double* taps, uint32_t count,
                         double* spectrum, double* time, double* work);
} // namespace convolver_detail
