/*
 * Builds the sub-sonic high-pass: design() stores the parameters, fills a fractional-order
 * Butterworth magnitude on an N-point real FFT grid, turns it into a minimum-phase spectrum
 * through the real cepstrum, and inverse-transforms, tapers and cuts that into an FIR kernel. It
 * then optionally derives an M-point all-pass FIR from the same spectrum's phase and refreshes the
 * IIR sections. prepare() must run first, since it sizes every buffer and takes the transform
 * setups. magnitudeBuffer is reused for the raw impulse response, so after a design it no longer
 * holds the magnitude.
 */
#include "KernelDesign.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
} // namespace

uint32_t kernelFftSize (uint32_t r) noexcept
{
    // The grid doubles from 64 and stops at 2^30. For example, r = 48000 gives 65536, because
    // 32768 is still below r.
    uint32_t size = 64;
    while (size < r && size < (1u << 30))
        size *= 2;
    return size;
}

double fractionalButterworthOrder (double s) noexcept
{
    // This is 0.5 * 16^s: s = 0 gives order 0.5 and s = 1 gives order 8.
    return std::exp ((std::log (8.0) - std::log (0.5)) * s + std::log (0.5));
}

double fractionalButterworthMagnitude (double f, double fc, double g, double floor) noexcept
{
    const double x = std::pow (f / fc, 2.0 * g);
    // At f = fc, x = 1, so an unlifted magnitude is sqrt(0.5), which is -3 dB.
    return std::sqrt (x / (x + 1.0)) * (1.0 - floor) + floor;
}

void minimumPhaseFromMagnitude (const double* magnitude, double* out, uint32_t n, const FftSetup& setup)
{
    const double epsilon = std::pow (10.0, -144.0 / 20.0);
    AlignedBuffer c (n), cep (n), work (n);

    // log magnitude, imaginary parts 0
    c[0] = std::log (std::max (std::abs (magnitude[0]), epsilon));
    // Slots 0 and 1 are the real DC and Nyquist bins of the packed layout. Every other bin is a
    // complex pair whose log magnitude goes into the real slot.
    c[1] = std::log (std::max (std::abs (magnitude[1]), epsilon));
    for (uint32_t k = 1; k < n / 2; ++k)
    {
        c[2 * k] = std::log (std::max (std::hypot (magnitude[2 * k], magnitude[2 * k + 1]), epsilon));
        c[2 * k + 1] = 0.0;
    }

    // real cepstrum
    fftTransform (setup, c.data(), cep.data(), work.data(), fftBackward, 1);
    const double scale = 1.0 / n;
    for (uint32_t i = 0; i < n; ++i)
        cep[i] *= scale;

    // fold onto the causal half
    for (uint32_t i = 1; i < n / 2; ++i)
        cep[i] *= 2.0;
    // Doubling quefrencies 1..n/2-1 and zeroing everything above n/2 keeps only the causal
    // cepstrum. Its transform has the log magnitude as real part and the minimum phase as
    // imaginary part.
    for (uint32_t i = n / 2 + 1; i < n; ++i)
        cep[i] = 0.0;

    fftTransform (setup, cep.data(), c.data(), work.data(), fftForward, 1);

    // Exponentiating the complex log spectrum turns the real part back into magnitude and uses the
    // imaginary part as phase.
    out[0] = std::exp (c[0]);
    out[1] = std::exp (c[1]);
    for (uint32_t k = 1; k < n / 2; ++k)
    {
        const double r = std::exp (c[2 * k]);
        out[2 * k] = r * std::cos (c[2 * k + 1]);
        out[2 * k + 1] = r * std::sin (c[2 * k + 1]);
    }
}

uint32_t taperAndCutKernel (const double* h, double* k, uint32_t n) noexcept
{
    const uint32_t half = n / 2;
    // The taper falls from 1 at i = 0 to about 0.5 at i = n/2; at i = n/4 it is about 0.854.
    for (uint32_t i = 0; i < half; ++i)
        k[i] = h[i] * (1.0 + std::cos (pi * i / n)) * 0.5;

    // A zero last tap counts as negative. Example: the taps [1, -0.2, 0.1, 0.05] have their last
    // sign change at i = 1, so length becomes 2.
    const double sigma = k[half - 1] > 0.0 ? 1.0 : -1.0;
    uint32_t length = half;
    for (uint32_t i = half - 1; i >= 1; --i)
    {
        if (sigma * k[i] < 0.0)
        {
            length = i + 1;
            break;
        }
    }
    for (uint32_t i = length; i < n; ++i)
        k[i] = 0.0;
    return length;
}

void forceZeroDcGain (double* k, uint32_t length) noexcept
{
    double sum = 0.0;
    for (uint32_t i = 0; i < length; ++i)
        sum += k[i];
    const double d = sum - 1.0;
    if (d == 0.0)
        return;
    // The new sum is (sum - 1) * r + 1 = 0. For example, sum = 0.2 gives d = -0.8 and r = 1.25.
    const double r = -1.0 / d;
    k[0] = (k[0] - 1.0) * r + 1.0;
    for (uint32_t i = 1; i < length; ++i)
        k[i] *= r;
}

// ---------------------------------------------------------------------------------------------

void KernelDesigner::prepare (double sampleRate)
{
    // The first call always proceeds, because rate starts at 0. A throw below leaves rate
    // unchanged, so the next call retries.
    if (sampleRate == rate)
        return;
    const auto rounded = (uint32_t) std::floor (sampleRate + 0.5);
    const uint32_t size = kernelFftSize (rounded);
    fftSetup = acquireSharedFftSetup ((int32_t) size, fftReal);
    allpassFftSetup = acquireSharedFftSetup ((int32_t) (size / allpassDivisor), fftReal);
    if (fftSetup == nullptr || allpassFftSetup == nullptr)
        throw std::bad_alloc();
    magnitudeBuffer.resize (size);
    spectrumBuffer.resize (size);
    kernelBuffer.resize (size);
    // The all-pass works on the M-point grid only.
    allpassSpectrum.resize (size / allpassDivisor);
    allpassOutput.resize (size / allpassDivisor);
    allpassWork.resize (size / allpassDivisor);
    rate = sampleRate;
    n = size;
    m = size / allpassDivisor;
    // The earlier results no longer match the new grid.
    length = 0;
    allpassDesigned = false;
}

void KernelDesigner::release() noexcept
{
    fftSetup.reset();
    allpassFftSetup.reset();
    for (auto* b : { &magnitudeBuffer, &spectrumBuffer, &kernelBuffer, &allpassSpectrum, &allpassOutput, &allpassWork })
        *b = AlignedBuffer();
    rate = 0.0;
    n = m = 0;
    length = 0;
    allpassDesigned = false;
}

void KernelDesigner::design (double cutoffHz, double slopeFraction, double floorGain, bool mixedPhase)
{
    freq = cutoffHz;
    slope = slopeFraction;
    order = fractionalButterworthOrder (slopeFraction);
    floor = floorGain;
    computeMagnitude();
    computeMinimumPhaseSpectrum();
    computeMinimumPhaseKernel();
    if (mixedPhase)
        computeMixedPhaseAllpass();
    computeSections();
}

void KernelDesigner::computeMagnitude()
{
    double* mag = magnitudeBuffer.data();
    const double twoG = 2.0 * order;
    for (uint32_t i = 0; i <= n / 2; ++i)
    {
        // Bin i lies at i * rate / n Hz; bin 0 gives x = 0 and so the value floor.
        const double x = std::pow ((double) i / n * rate / freq, twoG);
        const double v = std::sqrt (x / (x + 1.0)) * (1.0 - floor) + floor;
        if (i == 0)
            mag[0] = v;
        else if (i == n / 2)
            mag[1] = v;
        else
        {
            mag[2 * i] = v;
            mag[2 * i + 1] = 0.0;
        }
    }
}

void KernelDesigner::computeMinimumPhaseSpectrum()
{
    minimumPhaseFromMagnitude (magnitudeBuffer.data(), spectrumBuffer.data(), n, *fftSetup);
}

void KernelDesigner::computeMinimumPhaseKernel()
{
    // With no floor the DC bin goes to 0 (the all-pass reads only bins above DC).
    if (floor == 0.0)
        spectrumBuffer[0] = 0.0;
    // kernelBuffer serves as the transform's work buffer here, before taperAndCutKernel overwrites
    // it.
    AlignedBuffer& h = magnitudeBuffer; // the magnitude is no longer needed: raw impulse response
    fftTransform (*fftSetup, spectrumBuffer.data(), h.data(), kernelBuffer.data(), fftBackward, 1);

    const double scale = 1.0 / n;
    // Only the first n/2 samples are scaled, because taperAndCutKernel reads no others.
    for (uint32_t i = 0; i < n / 2; ++i)
        h[i] *= scale;
    length = taperAndCutKernel (h.data(), kernelBuffer.data(), n);
    // With no floor the target DC gain is 0, and tapering and cutting move the sum away from it.
    if (floor == 0.0)
        forceZeroDcGain (kernelBuffer.data(), length);
}

void KernelDesigner::computeMixedPhaseAllpass()
{
    const uint32_t half = m / 2;
    const double* s = spectrumBuffer.data();
    double* phi = allpassWork.data();    // phase samples, then the unwrapped and blended phase
    double* spec = allpassSpectrum.data();

    // Negated phase of the minimum-phase response at every fourth bin.
    phi[0] = -0.0;
    phi[half] = -0.0;
    for (uint32_t i = 1; i < half; ++i)
    {
        // Bin i * 4 of the N grid is the same frequency as bin i of the M grid.
        const uint32_t bin = i * allpassDivisor;
        phi[i] = -std::atan2 (s[2 * bin + 1], s[2 * bin]);
    }

    // Unwrap from the top down, in place: phi[j - 1] becomes psi[j - 1] once phi[j] is psi[j].
    double previous = phi[half]; // phi of the element above, before unwrapping
    // Each difference is wrapped into (-pi, pi] and accumulated downward from the Nyquist phase of
    // 0.
    for (uint32_t j = half; j >= 1; --j)
    {
        double d = previous - phi[j - 1];
        previous = phi[j - 1];
        if (d <= -pi)
            d += 2.0 * pi;
        if (d > pi)
            d -= 2.0 * pi;
        phi[j - 1] = phi[j] - d;
    }

    // Blend between 10 and 50 Hz on a logarithmic axis.
    const auto k10 = (uint32_t) std::floor (10.0 * m / rate + 0.5);
    // At 48 kHz, m = 16384, so k10 = round(3.41) = 3 and k50 = round(17.07) = 17.
    const auto k50 = (uint32_t) std::floor (50.0 * m / rate + 0.5);
    // Below 10 Hz the all-pass adds no phase.
    for (uint32_t i = 0; i <= std::min (k10, half); ++i)
        phi[i] = 0.0;
    if (k10 > 0 && k50 > k10)
    {
        const double lk10 = std::log ((double) k10), span = std::log ((double) k50) - lk10;
        for (uint32_t i = k10; i < std::min (k50, half + 1); ++i)
        {
            const double t = (std::log ((double) i) - lk10) / span;
            // This polynomial rises from 0 at t = 0 to 1 at t = 1 with flat ends; at t = 0.5 it
            // gives 0.5.
            phi[i] *= t * t * t * t * (35.0 - 84.0 * t + 70.0 * t * t - 20.0 * t * t * t);
        }
    }

    // DC and Nyquist stay at gain 1 with zero phase.
    spec[0] = 1.0;
    spec[1] = 1.0;
    for (uint32_t i = 1; i < half; ++i)
    {
        spec[2 * i] = std::cos (phi[i]);
        spec[2 * i + 1] = std::sin (phi[i]);
    }

    // The phase is no longer needed, so allpassWork serves as the transform's work buffer.
    fftTransform (*allpassFftSetup, spec, spec, allpassWork.data(), fftBackward, 1);
    const double scale = 1.0 / m;
    double* b = allpassOutput.data();
    for (uint32_t w = 0; w < m; ++w)
        b[(w + half) % m] = spec[w] * scale;
    allpassDesigned = true;
}

void KernelDesigner::computeSections()
{
    const double q = 0.7071067811865476;
    // The prototype (s/Q) / (s^2 + s/Q + 1) has gain 1 at 1 rad/s, which the design maps to freq.
    iir.bandPass = designFromAnalogPrototype (AnalogSection (0.0, 1.0 / bandPassQ, 0.0, 1.0, 1.0 / bandPassQ, 1.0),
                                              freq / rate);
    iir.preLowPass = designLowPass (50.0 / rate, q);
    // Both low-passes share one coefficient set.
    iir.postLowPass = iir.preLowPass;
    iir.mainAllPass = designAllPass (50.0 / rate, q);
}
