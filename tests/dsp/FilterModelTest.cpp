/*
 * Checks FilterModel's conversion to and from a seven-element juce::var array: freq, order and
 * floor first, sample rate at 3, the dynamic switch at 4, and the band-pass coefficients b0, b1,
 * b2, c1, c2 as an array at 6. It covers how fromVar treats non-array, short or malformed input.
 * It also checks the magnitude model: a high-pass curve lifted to the floor, multiplied by one
 * plus the dynamic gain times the band-pass magnitude.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FilterModel.h"

namespace
{
FilterModel sampleModel()
{
    // Gives every field a distinct non-default value, so a lost or swapped field shows up.
    FilterModel m;
    m.freq = 23.5;
    m.order = 2.75;
    m.floor = 0.125;
    m.sampleRate = 48000.0;
    m.dynamicOn = true;
    m.dynamicGain = 0.375;
    m.bandPass.b0 = 0.01;
    m.bandPass.b1 = 0.0;
    m.bandPass.b2 = -0.01;
    m.bandPass.c1 = 1.97;
    m.bandPass.c2 = -0.98;
    m.bandPass.a0 = 7.0; // not carried: comes back as 1
    return m;
}

// a0 is left out because it is not carried through the var.
void expectSameFields (const FilterModel& a, const FilterModel& b)
{
    EXPECT_EQ (a.freq, b.freq);
    EXPECT_EQ (a.order, b.order);
    EXPECT_EQ (a.floor, b.floor);
    EXPECT_EQ (a.sampleRate, b.sampleRate);
    EXPECT_EQ (a.dynamicOn, b.dynamicOn);
    EXPECT_EQ (a.dynamicGain, b.dynamicGain);
    EXPECT_EQ (a.bandPass.b0, b.bandPass.b0);
    EXPECT_EQ (a.bandPass.b1, b.bandPass.b1);
    EXPECT_EQ (a.bandPass.b2, b.bandPass.b2);
    EXPECT_EQ (a.bandPass.c1, b.bandPass.c1);
    EXPECT_EQ (a.bandPass.c2, b.bandPass.c2);
}
} // namespace

TEST (FilterModel, VarHasTheSevenElementLayout)
{
    const auto v = sampleModel().toVar();
    ASSERT_TRUE (v.isArray());
    ASSERT_EQ (v.size(), 7);
    EXPECT_TRUE (v[0].isDouble());
    EXPECT_EQ ((double) v[0], 23.5);
    EXPECT_EQ ((double) v[3], 48000.0);
    EXPECT_TRUE (v[4].isBool());
    EXPECT_TRUE ((bool) v[4]);
    ASSERT_TRUE (v[6].isArray());
    ASSERT_EQ (v[6].size(), 5);
    EXPECT_EQ ((double) v[6][3], 1.97); // c1
    EXPECT_EQ ((double) v[6][4], -0.98); // c2
}

TEST (FilterModel, RoundTripThroughVarReproducesEveryField)
{
    const auto original = sampleModel();
    FilterModel copy;
    copy.fromVar (original.toVar());
    expectSameFields (copy, original);
    EXPECT_EQ (copy.bandPass.a0, 1.0);
}

TEST (FilterModel, NonArrayVarLeavesTheModelUnchanged)
{
    const auto original = sampleModel();
    // An empty var, a number and a string are all ignored.
    for (const juce::var& v : { juce::var(), juce::var (3.0), juce::var ("23.5") })
    {
        auto m = original;
        m.fromVar (v);
        expectSameFields (m, original);
    }
}

TEST (FilterModel, ShortArrayKeepsWhatItDoesNotCarry)
{
    const auto original = sampleModel();
    auto m = original;
    juce::Array<juce::var> three;
    three.add (30.0, 4.0, 0.5);
    m.fromVar (juce::var (three));
    EXPECT_EQ (m.freq, 30.0);
    EXPECT_EQ (m.order, 4.0);
    EXPECT_EQ (m.floor, 0.5);
    EXPECT_EQ (m.sampleRate, original.sampleRate);
    EXPECT_EQ (m.dynamicOn, original.dynamicOn);
    EXPECT_EQ (m.dynamicGain, original.dynamicGain);
    EXPECT_EQ (m.bandPass.b0, original.bandPass.b0);
    EXPECT_EQ (m.bandPass.c2, original.bandPass.c2);

    // A coefficient element that is not an array, or a short one, keeps the other coefficients.
    auto n = original;
    auto v = original.toVar();
    v.getArray()->set (6, juce::var (1.0));
    n.fromVar (v);
    EXPECT_EQ (n.bandPass.c1, original.bandPass.c1);
    juce::Array<juce::var> two;
    two.add (0.5, 0.25);
    v.getArray()->set (6, juce::var (two));
    n.fromVar (v);
    // A two-element coefficient array sets b0 and b1 only.
    EXPECT_EQ (n.bandPass.b0, 0.5);
    EXPECT_EQ (n.bandPass.b1, 0.25);
    EXPECT_EQ (n.bandPass.b2, original.bandPass.b2);
    EXPECT_EQ (n.bandPass.c1, original.bandPass.c1);
    EXPECT_EQ (n.bandPass.a0, 1.0);
}

TEST (FilterModel, MagnitudeAtZeroAtCutoffAndFarAbove)
{
    struct Case
    {
        double order, floor;
    };
    // Orders from 0.5 to 8 and floors from 0 up to 0.25.
    for (const auto c : { Case { 0.5, 0.0 }, Case { 2.0, 0.0 }, Case { 8.0, 0.0 }, Case { 2.0, 0.25 }, Case { 6.0, 1e-4 } })
    {
        FilterModel m;
        m.freq = 20.0;
        m.order = c.order;
        m.floor = c.floor;
        m.sampleRate = 44100.0;
        EXPECT_DOUBLE_EQ (m.filterMagnitudeModel (0.0), c.floor) << c.order;
        // At the cutoff the curve is -3 dB above the floor. For floor 0.25 that is sqrt(0.5) *
        // 0.75 + 0.25, about 0.780.
        EXPECT_NEAR (m.filterMagnitudeModel (20.0), std::sqrt (0.5) * (1.0 - c.floor) + c.floor, 1e-12) << c.order;
        EXPECT_NEAR (m.filterMagnitudeModel (20000.0), 1.0, 1e-3) << c.order;
        // Far enough above the cutoff that the power overflows: still 1, never NaN.
        EXPECT_EQ (m.filterMagnitudeModel (1e300), 1.0) << c.order;
        // Monotonic between.
        EXPECT_LT (m.filterMagnitudeModel (10.0), m.filterMagnitudeModel (20.0));
        EXPECT_LT (m.filterMagnitudeModel (20.0), m.filterMagnitudeModel (40.0));
    }
}

TEST (FilterModel, DynamicBumpIsTheBandPassMagnitudeScaledByTheGain)
{
    auto m = sampleModel();
    m.dynamicGain = 0.0;
    FilterModel plain = m;
    plain.dynamicOn = false;
    // With a gain of 0 the bump vanishes, so the dynamic switch makes no difference.
    EXPECT_DOUBLE_EQ (m.filterMagnitudeModel (30.0), plain.filterMagnitudeModel (30.0));

    // A band-pass that passes DC with gain 1 (H(1) = 1): at f = 0 the model is floor * (1 + g).
    m.bandPass.b0 = 0.5;
    m.bandPass.b1 = 0.0;
    m.bandPass.b2 = 0.0;
    m.bandPass.c1 = 0.5;
    m.bandPass.c2 = 0.0;
    m.dynamicGain = 2.0;
    // The high-pass part equals the floor at f = 0, so the result is floor * (1 + 2 * 1).
    EXPECT_NEAR (m.filterMagnitudeModel (0.0), m.floor * 3.0, 1e-12);
    // At Nyquist z = -1: H = 0.5 / 1.5.
    EXPECT_NEAR (m.filterMagnitudeModel (24000.0), plain.filterMagnitudeModel (24000.0) * (1.0 + 2.0 / 3.0), 1e-9);
}

TEST (FilterModel, AtAPoleTheDerivativesGiveTheValue)
{
    FilterModel m;
    m.freq = 20.0;
    m.order = 1.0;
    m.sampleRate = 48000.0;
    m.dynamicOn = true;
    m.dynamicGain = 1.0;
    // D(z) = 1 - z: zero at f = 0. N(z) = 1 - z^2 = (1 - z)(1 + z), so the limit is |1 + z| = 2.
    m.bandPass.b0 = 1.0;
    m.bandPass.b1 = 0.0;
    m.bandPass.b2 = -1.0;
    m.bandPass.c1 = 1.0;
    m.bandPass.c2 = 0.0;
    m.floor = 0.5;
    // Both N and D vanish at f = 0. The expected 0.5 * 3 holds only if the model takes the ratio
    // of their derivatives there instead of computing 0/0.
    EXPECT_NEAR (m.filterMagnitudeModel (0.0), 0.5 * (1.0 + 2.0), 1e-12);
}

TEST (FilterModel, BiquadPackingKeepsMissingCoefficients)
{
    Biquad<double> b;
    b.b0 = 0.1; b.b1 = 0.2; b.b2 = 0.3; b.c1 = 0.4; b.c2 = 0.5; b.a0 = 3.0;
    // Packing gives five elements, the b and c coefficients.
    const auto packed = packBiquad (b);
    ASSERT_EQ (packed.size(), 5);

    Biquad<double> target;
    unpackBiquad (packed, target);
    // The reference is built by hand with only the five coefficients set and a0 left at its
    // default.
    EXPECT_TRUE (target.hasSameCoefficients ([] { Biquad<double> x; x.b0 = 0.1; x.b1 = 0.2; x.b2 = 0.3; x.c1 = 0.4; x.c2 = 0.5; return x; }()));

    Biquad<double> untouched = target;
    // A var that is not an array leaves the target unchanged.
    unpackBiquad (juce::var ("text"), untouched);
    EXPECT_TRUE (untouched.hasSameCoefficients (target));
}
