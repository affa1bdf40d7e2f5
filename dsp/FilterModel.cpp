/*
 * Converts the filter model to and from a juce::var array and evaluates its display curve. toVar
 * writes the seven elements in exactly the index order that fromVar reads back. The magnitude is a
 * floored fractional-order high-pass, multiplied, while the dynamic mode is on, by a bump taken
 * from the band-pass response on the unit circle.
 */
#include "dsp/FilterModel.h"

#include <cmath>
#include <complex>

juce::var packBiquad (const Biquad<double>& biquad)
{
    juce::Array<juce::var> a;
    a.add (biquad.b0, biquad.b1, biquad.b2, biquad.c1, biquad.c2);
    return juce::var (std::move (a));
}

void unpackBiquad (const juce::var& v, Biquad<double>& biquad)
{
    const auto* a = v.getArray();
    if (a == nullptr)
        return;

    double* const targets[] = { &biquad.b0, &biquad.b1, &biquad.b2, &biquad.c1, &biquad.c2 };
    for (int i = 0; i < 5 && i < a->size(); ++i)
        *targets[i] = static_cast<double> (a->getReference (i));
    biquad.a0 = 1.0;
}

juce::var FilterModel::toVar() const
{
    juce::Array<juce::var> a;
    // The element order here must match the indices fromVar reads: 0 to 3 numbers, 4 the switch, 5
    // the gain, 6 the coefficients.
    a.add (freq, order, floor, sampleRate, dynamicOn, dynamicGain, packBiquad (bandPass));
    return juce::var (std::move (a));
}

void FilterModel::fromVar (const juce::var& v)
{
    const auto* a = v.getArray();
    if (a == nullptr)
        return;

    double* const numbers[] = { &freq, &order, &floor, &sampleRate };
    for (int i = 0; i < 4 && i < a->size(); ++i)
        *numbers[i] = static_cast<double> (a->getReference (i));
    if (a->size() > 4)
        dynamicOn = static_cast<bool> (a->getReference (4));
    if (a->size() > 5)
        dynamicGain = static_cast<double> (a->getReference (5));
    if (a->size() > 6)
        unpackBiquad (a->getReference (6), bandPass);
}

double FilterModel::filterMagnitudeModel (double f) const
{
    // At f = freq, a = 1, so m = sqrt (0.5) ≈ 0.707 (-3 dB); the exponent 2 * order sets the
    // steepness.
    const double a = std::pow (f / freq, 2.0 * order);
    // a / (a + 1) written so that a huge a (far above the cutoff) gives 1 and not inf / inf.
    double m = std::sqrt (1.0 / (1.0 + 1.0 / a));
    // Maps m from 0..1 onto floor..1: with floor 0.5, the cutoff's 0.707 becomes 0.854.
    m = m * (1.0 - floor) + floor;
    if (! dynamicOn)
        return m;

    using Complex = std::complex<double>;
    // Radians per sample, so f = sampleRate / 2 gives pi.
    const double w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
    const Complex z (std::cos (w), -std::sin (w)); // z^-1 on the unit circle
    const auto& bp = bandPass;
    const Complex numerator = bp.b0 + bp.b1 * z + bp.b2 * z * z;
    const Complex denominator = 1.0 - bp.c1 * z - bp.c2 * z * z;

    Complex h;
    if (std::abs (denominator) > 1e-9)
        h = numerator / denominator;
    else // at a pole: the ratio of the derivatives with respect to z
        h = (bp.b1 + 2.0 * bp.b2 * z) / (-bp.c1 - 2.0 * bp.c2 * z);

    // With dynamicGain 0.5 and |h| = 1 at the cutoff, the curve there is m * 1.5.
    return m * (1.0 + dynamicGain * std::abs (h));
}
