#pragma once

#include "SampleTypes.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

// Small recursive filters run beside the convolvers: second-order sections designed by the
// bilinear transform, one-pole smoothers, and analog prototype sections that can be multiplied
// and evaluated on the frequency axis.

//==============================================================================
// One second-order section. The state has the sample type (two lanes in the stereo engine, which
// share the coefficients); the feedback coefficients are stored negated, so the section computes
//     y = b0*x + b1*x1 + b2*x2 + c1*y1 + c2*y2
// with c1 = -a1, c2 = -a2. a0 is always 1 and not used by the running filter. A default section
// is the identity.
template <typename T>
struct Biquad
{
    T x1 {}, x2 {}; // last and second last input
    T y1 {}, y2 {}; // last and second last output
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a0 = 1.0;
    double c1 = 0.0, c2 = 0.0;

    // Takes over another section's coefficients and keeps this section's running state, so a
    // redesign does not interrupt the signal.
    template <typename U>
    void copyCoefficientsFrom (const Biquad<U>& o) noexcept
    {
        b0 = o.b0; b1 = o.b1; b2 = o.b2; a0 = o.a0; c1 = o.c1; c2 = o.c2;
    }

    template <typename U>
    bool hasSameCoefficients (const Biquad<U>& o) const noexcept
    {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a0 == o.a0 && c1 == o.c1 && c2 == o.c2;
    }

    void clearState() noexcept { x1 = x2 = y1 = y2 = T {}; }

    T processSample (T x) noexcept
    {
        const T y = b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }

    // The frequency response at w = 2*pi*f/fs (radians per sample).
    std::complex<double> response (double w) const noexcept
    {
        const std::complex<double> z1 = std::polar (1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 - c1 * z1 - c2 * z2);
    }
};

// Runs n samples; in and out may be the same array. The state stays in locals over the block and
// is written back at the end. n = 0 leaves the section untouched.
template <typename T>
inline void processBiquadBlock (Biquad<T>& f, const T* in, T* out, unsigned n) noexcept
{
    if (n == 0)
        return;

    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, c1 = f.c1, c2 = f.c2;
    T x1 = f.x1, x2 = f.x2, y1 = f.y1, y2 = f.y2;

    for (unsigned i = 0; i < n; ++i)
    {
        const T x = in[i];
        const T y = b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        out[i] = y;
    }

    f.x1 = x1; f.x2 = x2; f.y1 = y1; f.y2 = y2;
}

//==============================================================================
// Designs. Each returns a section with zero state. fc is given as a fraction of the sample rate.
// The bilinear transform is prewarped so that the analog frequency 1 rad/s lands exactly on fc.

namespace IirDetail
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Cut-offs at or above Nyquist, and the degenerate ones at or below 0 (whose prewarp factor
    // is infinite), give the pass-through section rather than non-finite coefficients.
    inline bool isDesignableFraction (double fcOverFs) noexcept
    {
        return fcOverFs > 0.0 && fcOverFs < 0.5;
    }

    inline double prewarp (double fcOverFs) noexcept
    {
        return 1.0 / std::tan (pi * fcOverFs);
    }
} // namespace IirDetail

inline Biquad<double> designLowPass (double fcOverFs, double q) noexcept
{
    Biquad<double> r;

    if (! IirDetail::isDesignableFraction (fcOverFs))
        return r;

    const double k = IirDetail::prewarp (fcOverFs);
    const double k2 = k * k;
    const double l = k2 + k / q + 1.0;
    r.b0 = r.b2 = 1.0 / l;
    r.b1 = 2.0 / l;
    r.c1 = -2.0 * (1.0 - k2) / l;
    r.c2 = -(k2 - k / q + 1.0) / l;
    return r;
}

inline Biquad<double> designAllPass (double fcOverFs, double q) noexcept
{
    Biquad<double> r;

    if (! IirDetail::isDesignableFraction (fcOverFs))
        return r;

    const double w = 2.0 * IirDetail::pi * fcOverFs;
    const double alpha = std::sin (w) / (2.0 * q);
    r.b0 = (1.0 - alpha) / (1.0 + alpha);
    r.b1 = -2.0 * std::cos (w) / (1.0 + alpha);
    r.b2 = 1.0;
    r.c1 = -r.b1;
    r.c2 = -r.b0;
    return r;
}

//==============================================================================
// H(s) = (num2 s^2 + num1 s + num0) / (den2 s^2 + den1 s + den0)
struct AnalogSection
{
    double num2 = 0.0, num1 = 0.0, num0 = 1.0;
    double den2 = 0.0, den1 = 0.0, den0 = 1.0;

    AnalogSection() = default; // the identity
    constexpr AnalogSection (double n2, double n1, double n0, double d2, double d1, double d0) noexcept
        : num2 (n2), num1 (n1), num0 (n0), den2 (d2), den1 (d1), den0 (d0) {}

    static constexpr AnalogSection identity() noexcept { return { 0.0, 0.0, 1.0, 0.0, 0.0, 1.0 }; }

    // H(jw), by complex division.
    std::complex<double> response (double omega) const noexcept
    {
        const double w2 = omega * omega;
        return std::complex<double> (num0 - num2 * w2, num1 * omega)
             / std::complex<double> (den0 - den2 * w2, den1 * omega);
    }
};

// (p1 s + p0) / (q1 s + q0)
struct FirstOrderAnalogSection
{
    double p1 = 0.0, p0 = 1.0, q1 = 0.0, q0 = 1.0;
};

inline AnalogSection operator* (const FirstOrderAnalogSection& a, const FirstOrderAnalogSection& b) noexcept
{
    return { a.p1 * b.p1, a.p1 * b.p0 + a.p0 * b.p1, a.p0 * b.p0,
             a.q1 * b.q1, a.q1 * b.q0 + a.q0 * b.q1, a.q0 * b.q0 };
}

// The product of the sections' responses at s = j*omega, in list order, starting from 1.
inline std::complex<double> evaluateAnalogSections (const AnalogSection* sections, std::size_t count, double omega) noexcept
{
    std::complex<double> h (1.0, 0.0);
    for (std::size_t i = 0; i < count; ++i)
        h *= sections[i].response (omega);
    return h;
}

inline std::complex<double> evaluateAnalogSections (const std::vector<AnalogSection>& sections, double omega) noexcept
{
    return evaluateAnalogSections (sections.data(), sections.size(), omega);
}

// Bilinear transform of the prototype with its 1 rad/s mapped to fc. Only cut-offs strictly
// between 0 and Nyquist can be mapped; anything else gives the pass-through section.
inline Biquad<double> designFromAnalogPrototype (const AnalogSection& s, double fcOverFs) noexcept
{
    Biquad<double> r;

    if (! IirDetail::isDesignableFraction (fcOverFs))
        return r;

    const double k = IirDetail::prewarp (fcOverFs);
    const double k2 = k * k;
    const double l = k2 * s.den2 + k * s.den1 + s.den0;
    r.b0 = (k2 * s.num2 + k * s.num1 + s.num0) / l;
    r.b1 = 2.0 * (s.num0 - k2 * s.num2) / l;
    r.b2 = (k2 * s.num2 - k * s.num1 + s.num0) / l;
    r.c1 = -2.0 * (s.den0 - k2 * s.den2) / l;
    r.c2 = -(k2 * s.den2 - k * s.den1 + s.den0) / l;
    return r;
}

//==============================================================================
// First-order section y = b0*x + b1*x1 + c1*y1 on doubles, used as a smoother. A default record
// passes the signal unchanged.
struct OnePole
{
    double b0 = 1.0, b1 = 0.0, c1 = 0.0; // coefficients
    double x1 = 0.0, y1 = 0.0;           // state

    void copyCoefficientsFrom (const OnePole& o) noexcept { b0 = o.b0; b1 = o.b1; c1 = o.c1; }
    void clearState() noexcept { x1 = y1 = 0.0; }
};

inline OnePole designOnePoleLowPass (double fcOverFs) noexcept
{
    OnePole r;

    if (! IirDetail::isDesignableFraction (fcOverFs))
        return r;

    const double k = IirDetail::prewarp (fcOverFs);
    r.b0 = r.b1 = 1.0 / (k + 1.0);
    r.c1 = (k - 1.0) / (k + 1.0);
    return r;
}

// The low-pass whose -3 dB point is that of a moving average over length samples. A length of 1
// or less has no such point and gives the pass-through section.
inline OnePole designOnePoleAveraging (double length) noexcept
{
    if (! (length > 1.0))
        return {};

    return designOnePoleLowPass (0.442947 / std::sqrt (length * length - 1.0));
}

inline double processOnePole (OnePole& f, double x) noexcept
{
    const double y = f.b0 * x + f.b1 * f.x1 + f.c1 * f.y1;
    f.x1 = x;
    f.y1 = y;
    return y;
}

// Runs the state of one record with the coefficients of another: a smoother that switches between
// attack and release coefficient sets on one state.
inline double processOnePole (OnePole& state, const OnePole& coefficients, double x) noexcept
{
    const double y = coefficients.b0 * x + coefficients.b1 * state.x1 + coefficients.c1 * state.y1;
    state.x1 = x;
    state.y1 = y;
    return y;
}
