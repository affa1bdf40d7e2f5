// The FFT kernels built for AVX2 and FMA (four doubles per lane vector). This file alone is
// compiled with those instructions; Fft.cpp calls into it only after asking the processor.
#include "FftPlan.h"

#if defined(__AVX2__) && defined(__FMA__)

namespace
{
#include "FftKernels.h"

typedef double FftVector4 __attribute__ ((vector_size (32)));
using Avx2Kernels = FftKernels<FftVector4, 4>;
} // namespace

bool fftSelectAvx2Kernels (FftPlan& plan) noexcept
{
    plan.realForward = &Avx2Kernels::realForward;
    plan.realBackward = &Avx2Kernels::realBackward;
    return true;
}

#else

bool fftSelectAvx2Kernels (FftPlan&) noexcept { return false; }

#endif
