#pragma once

#include "AlignedBuffer.h"
#include "Fft.h"
#include "Iir.h"

#include <cstdint>
#include <memory>

// Design of the sub-sonic high-pass: a Butterworth magnitude of fractional order on the grid of
// an N-point real FFT, lifted by a floor, made minimum phase through the real cepstrum, tapered
// and cut into an FIR kernel of at most N/2 taps; optionally an all-pass FIR of N/4 taps that
// takes the high-pass's phase rotation away above 50 Hz (latency N/8); and the IIR sections that
// follow the cut-off or the sample rate.
//
// Everything here may allocate and takes time (several transforms of N points): it runs on the
// engine's design thread (or on the caller's thread when rendering offline), never on the audio
// thread. The engine turns the finished kernels into convolver kernels (also off the audio
// thread) and only swaps them in under its processing lock.

// The design grid for a sample rate rounded to whole Hz: the smallest 64 * 2^k >= r.
uint32_t kernelFftSize (uint32_t r) noexcept;

// Butterworth order g for a slope fraction s (0..1): 0.5 * 16^s, from 3 to 48 dB per octave.
double fractionalButterworthOrder (double slopeFraction) noexcept;

// The magnitude m(f) = sqrt(x / (x + 1)) * (1 - floor) + floor with x = (f / fc)^(2g).
double fractionalButterworthMagnitude (double frequency, double cutoff, double order, double floor) noexcept;

// Writes the minimum-phase spectrum (ordered layout) of an n-point ordered magnitude spectrum,
// by the real cepstrum. Magnitudes below -144 dB count as -144 dB. Allocates its temporaries.
void minimumPhaseFromMagnitude (const double* magnitude, double* out, uint32_t n, const FftSetup& setup);

// Tapers the first n/2 samples of the raw impulse response h (already divided by n) with
// (1 + cos(pi i / n)) / 2 into k, then cuts after the last sign change (a tap of exactly 0
// never counts as a change; a kernel without one keeps n/2 taps) and zeroes k from the cut up
// to n. Returns the kernel length. k holds n doubles.
uint32_t taperAndCutKernel (const double* h, double* k, uint32_t n) noexcept;

// Rescales a kernel so that its DC gain is exactly 0: it is written as a unit impulse minus a
// low-pass part, and that part is scaled to a DC gain of exactly 1.
void forceZeroDcGain (double* k, uint32_t length) noexcept;

// The IIR sections a design refreshes (coefficients only; the engine keeps their state).
struct KernelDesignSections
{
    Biquad<double> bandPass;    // peak gain 1 at the cut-off
    Biquad<double> preLowPass;  // 50 Hz, Q = 1/sqrt(2)
    Biquad<double> postLowPass; // 50 Hz, Q = 1/sqrt(2)
    Biquad<double> mainAllPass; // 50 Hz, Q = 1/sqrt(2)
};

// The design state of one engine: grid, transform setups, work buffers, and the results of the
// last design. Not thread-safe: the engine holds its design lock around prepare and design.
class KernelDesigner
{
public:
    static constexpr uint32_t allpassDivisor = 4;
    static constexpr double bandPassQ = 0.7071067811865476;

    // Sizes the grid for a sample rate (N = kernelFftSize of the rounded rate, M = N/4).
    // Nothing happens when the rate is unchanged.
    void prepare (double sampleRate);
    // Gives the work buffers and set-ups back (the results of the last design go with them);
    // prepare() takes them again.
    void release() noexcept;

    // The whole design: magnitude, minimum-phase spectrum, minimum-phase kernel; the mixed-phase
    // all-pass only when mixedPhase is set (otherwise the last one stays); the IIR sections.
    void design (double cutoffHz, double slopeFraction, double floor, bool mixedPhase);

    // The steps of design, for the engine and the tests.
    void computeMagnitude();                // magnitudeBuffer from freq, order, floor
    void computeMinimumPhaseSpectrum();     // spectrumBuffer from magnitudeBuffer
    void computeMinimumPhaseKernel();       // kernelBuffer, kernelLength from spectrumBuffer
    void computeMixedPhaseAllpass();        // allpassKernel from spectrumBuffer
    void computeSections();

    double sampleRate() const noexcept { return rate; }
    uint32_t fftSize() const noexcept { return n; }
    uint32_t allpassLength() const noexcept { return m; }

    double freq = 10.0;
    double slope = 0.0;
    double order = 6.0;
    double floor = 0.0;

    // Results of the last design. The kernel has kernelLength taps (at most N/2); kernelBuffer
    // holds N doubles, zero from kernelLength on. The all-pass has allpassLength() taps.
    const double* kernel() const noexcept { return kernelBuffer.data(); }
    uint32_t kernelLength() const noexcept { return length; }
    const double* allpassKernel() const noexcept { return allpassOutput.data(); }
    bool hasAllpass() const noexcept { return allpassDesigned; }
    const KernelDesignSections& sections() const noexcept { return iir; }

    // The minimum-phase spectrum of the last design (ordered layout, N doubles).
    const double* minimumPhaseSpectrum() const noexcept { return spectrumBuffer.data(); }
    const double* magnitude() const noexcept { return magnitudeBuffer.data(); }

private:
    double rate = 0.0;
    uint32_t n = 0, m = 0;
    std::shared_ptr<const FftSetup> fftSetup, allpassFftSetup; // the process-wide ones
    AlignedBuffer magnitudeBuffer, spectrumBuffer, kernelBuffer;  // N doubles each
    AlignedBuffer allpassSpectrum, allpassOutput, allpassWork;    // M doubles each
    uint32_t length = 0;
    bool allpassDesigned = false;
    KernelDesignSections iir;
};
