#pragma once

#include "AlignedBuffer.h"

#include <cstdint>
#include <memory>

// Real and complex FFT in double precision (FFTPACK's mixed radices 4, 2, 3 and 5, organised
// the way PFFFT does: the passes run on SIMD vectors of doubles, each lane transforming an
// interleaved sub-sequence, and one final pass merges the lanes).
//
// Real spectra of n points come in two layouts (X_k the DFT bins; X_0 and X_{n/2} are real):
//   ordered:  [X_0, X_{n/2}, Re X_1, Im X_1, ..., Re X_{n/2-1}, Im X_{n/2-1}]
//   internal: [X_0, Re X_1, Im X_1, ..., Re X_{n/2-1}, Im X_{n/2-1}, X_{n/2}]
// Complex data is interleaved re/im in natural order.
//
// Forward: X_k = sum_m x_m e^{-2 pi i k m / n}, not normalised. Backward gives n times the
// inverse DFT, so forward then backward multiplies a signal by n.
//
// Every array a transform reads or writes should lie on a 64-byte boundary (AlignedBuffer).

enum FftKind : int32_t
{
    fftReal = 0,
    fftComplex = 1
};

enum FftDirection : int32_t
{
    fftForward = 0,
    fftBackward = 1
};

struct FftPlan; // the compiled pass plan of a setup (private to the implementation)

// One transform size: factors and twiddles.
struct FftSetupRecord
{
    int32_t n = 0;
    int32_t complexCount = 0;      // n/2 for the real kind, n for the complex kind
    int32_t factors[15] = {};      // [n, factor count, radices in the order the passes run]
    int32_t transformKind = fftReal;
    double* twiddles = nullptr;    // 64-byte aligned
    FftPlan* plan = nullptr;
};

// The handle the users keep. It owns its record: destroying or re-creating it frees the old one.
struct FftSetup
{
    FftSetupRecord* setup = nullptr;
    int32_t size = 0;
    int32_t kind = fftReal;

    FftSetup() noexcept = default;
    ~FftSetup();
    FftSetup (const FftSetup&) = delete;
    FftSetup& operator= (const FftSetup&) = delete;
    FftSetup (FftSetup&& other) noexcept;
    FftSetup& operator= (FftSetup&& other) noexcept;

    explicit operator bool() const noexcept { return setup != nullptr; }
};

// Builds the setup of an n-point transform of the given kind into the handle (freeing what the
// handle held). The setup is null when n < 1, when n has a prime factor other than 2, 3 and 5,
// or when memory runs out.
void createFftSetup (FftSetup& handle, int32_t n, int32_t kind);
// Frees the record; the handle becomes {null, 0}.
void destroyFftSetup (FftSetup& handle) noexcept;

// The process-wide set-up of an n-point transform of the given kind at the vector width set-ups
// get now: created by the first caller, shared by every later one (set-ups are immutable), and
// freed when the last user lets go. Never call it on the audio thread (it may allocate and
// takes a lock). Null when the size cannot be transformed or memory runs out.
std::shared_ptr<const FftSetup> acquireSharedFftSetup (int32_t n, int32_t kind);

// One transform of n points. direction: fftForward or fftBackward; ordered: 1 for the ordered
// real layout, 0 for the internal one (ignored for the complex kind). work holds n doubles for
// the real kind and 2n for the complex kind; with null the transform takes a temporary from the
// heap (the engine always passes one, so transforms on the audio path never allocate). Input and
// output may be the same array. Odd real lengths also take a temporary.
void fftTransform (const FftSetupRecord* setup, const double* input, double* output, double* work,
                   int32_t direction, int32_t ordered);

// Converts a real spectrum between the layouts: fftForward goes internal -> ordered, fftBackward
// ordered -> internal. For the complex kind it copies 2n values. input may equal output.
void fftZReorder (const FftSetupRecord* setup, const double* input, double* output, int32_t direction);

// ab += a * b * scale, bin by bin, on spectra in the internal layout. ab may alias a or b.
void fftZConvolveAccumulate (const FftSetupRecord* setup, const double* a, const double* b,
                             double* ab, double scale);

// ab = a * b * scale, bin by bin, on spectra in the internal layout: the first product of a sum,
// with no clearing beforehand. ab may alias a or b.
void fftZConvolve (const FftSetupRecord* setup, const double* a, const double* b, double* ab, double scale);

// Three products of two cut spectra in one pass, each array read once:
// cross (+)= (a1 * b0 + a0 * b1) * scale and last (+)= a1 * b1 * scale, bin by bin, on spectra
// in the internal layout (real transforms only); `accumulate` false sets the outputs instead.
// The outputs must not alias the inputs.
void fftZConvolveHalves (const FftSetupRecord* setup, const double* a0, const double* a1, const double* b0,
                         const double* b1, double* cross, double* last, double scale, bool accumulate);

// Handle forms of the same calls.
inline void fftTransform (const FftSetup& s, const double* input, double* output, double* work,
                          int32_t direction, int32_t ordered)
{
    fftTransform (s.setup, input, output, work, direction, ordered);
}
inline void fftZReorder (const FftSetup& s, const double* input, double* output, int32_t direction)
{
    fftZReorder (s.setup, input, output, direction);
}
inline void fftZConvolveAccumulate (const FftSetup& s, const double* a, const double* b, double* ab,
                                    double scale)
{
    fftZConvolveAccumulate (s.setup, a, b, ab, scale);
}
inline void fftZConvolve (const FftSetup& s, const double* a, const double* b, double* ab, double scale)
{
    fftZConvolve (s.setup, a, b, ab, scale);
}
inline void fftZConvolveHalves (const FftSetup& s, const double* a0, const double* a1, const double* b0,
                                const double* b1, double* cross, double* last, double scale, bool accumulate)
{
    fftZConvolveHalves (s.setup, a0, a1, b0, b1, cross, last, scale, accumulate);
}

// The vector width the transforms of this build use (1 when scalar), for the benchmarks' report.
int fftSimdLanes() noexcept;
// Caps the vector width of the setups created from now on (1, 2 or 4), so that the tests and
// benchmarks can run every kernel on a machine that has the widest.
void fftLimitLanes (int maxLanes) noexcept;
