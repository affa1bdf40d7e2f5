/*
 * Checks the HarmonicsAndDynamics stage with mono double samples and two-lane S_Sample samples.
 * The harmonics path passes the signal through an all-pass and adds even, odd and octave-down sub
 * generators, fading over 50 ms when switched on. The dynamics path compares smoothed removed and
 * band energies and lifts the chunk by a bounded gain, rising quickly and falling slowly. The
 * tests also cover the energy factor, non-finite input, and reset. They check that coefficient
 * sets published from another thread while audio runs arrive whole.
 */
#include <gtest/gtest.h>

#include "dsp/HarmonicsAndDynamics.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
// -6 dB as a linear amplitude: the level of the sub generator.
constexpr double subLevel = 0.5011872336272722;
// +6 dB as a linear amplitude: the dynamic gain never exceeds bumpLimit - 1.
constexpr double bumpLimit = 1.99526231496888;

template <typename T>
using Stage = HarmonicsAndDynamics<T>;

// A stage prepared for the rate, with its switches at their targets and zero state.
template <typename T>
std::unique_ptr<Stage<T>> makeStage (double fs, bool dynamic, bool sub, bool even, bool odd, double energyFactor = 1.0)
{
    auto s = std::make_unique<Stage<T>>();
    s->prepare (fs);
    s->setDynamics (dynamic, sub, even, odd, energyFactor);
    // reset runs after setDynamics, so the switches jump to the targets just set instead of fading
    // in from off.
    s->reset();
    return s;
}

template <typename T>
SampleChunk<T> chunkOf (const std::vector<T>& signal, size_t pos, int count)
{
    // Copies count samples starting at pos; the caller keeps pos + count within the signal.
    SampleChunk<T> c;
    c.count = count;
    for (int i = 0; i < count; ++i)
        c.samples[i] = signal[pos + (size_t) i];
    return c;
}

// Runs the whole signal through the harmonics stage in chunks of 32.
template <typename T>
std::vector<T> runHarmonics (Stage<T>& s, const std::vector<T>& in)
{
    std::vector<T> out (in.size());
    for (size_t pos = 0; pos < in.size(); pos += 32)
    {
        // The last chunk is shorter when the length is not a multiple of 32.
        const int n = (int) std::min<size_t> (32, in.size() - pos);
        auto c = chunkOf (in, pos, n);
        s.processHarmonics (c);
        for (int i = 0; i < n; ++i)
            out[pos + (size_t) i] = c.samples[i];
    }
    return out;
}

// For mono doubles both lane accessors return the sample itself, so the per-lane loops work for
// both types.
double laneA (double x) { return x; }
double laneA (const S_Sample& x) { return x.a; }
double laneB (double x) { return x; }
double laneB (const S_Sample& x) { return x.b; }

template <typename T>
T make (double a, double b);
// The mono version ignores the second lane's value.
template <>
double make<double> (double a, double) { return a; }
template <>
S_Sample make<S_Sample> (double a, double b) { return { a, b }; }

template <typename T>
class HarmonicsTyped : public ::testing::Test {};
using SampleKinds = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (HarmonicsTyped, SampleKinds);
} // namespace

//==============================================================================
TYPED_TEST (HarmonicsTyped, AllOffLeavesTheChunkUntouched)
{
    using T = TypeParam;
    auto s = makeStage<T> (44100.0, false, false, false, false);
    s->publishCutoffFilters (20.0, 44100.0); // real sections, which would change the signal

    std::mt19937 rng (1);
    std::normal_distribution<double> noise;
    for (int k = 0; k < 50; ++k)
    {
        SampleChunk<T> c;
        c.count = 32;
        for (int i = 0; i < 32; ++i)
            c.samples[i] = make<T> (noise (rng), noise (rng));
        const auto before = c;
        SampleChunk<T> dry = c, filtered = c;
        for (auto& v : filtered.samples)
            v *= 0.25;

        bool fed = false;
        // With everything off, both calls return false and the feed callback is never called.
        EXPECT_FALSE (s->processHarmonics (c, [&] (const SampleChunk<T>&, const SampleChunk<T>&) { fed = true; }));
        EXPECT_FALSE (s->processDynamics (dry, filtered, c));
        EXPECT_FALSE (fed);
        EXPECT_EQ (c.count, before.count);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (c.samples[i], before.samples[i]) << k << ":" << i;
    }
    // Skipped stages keep their state frozen.
    EXPECT_EQ (s->mainAllPass.y1, T {});
    EXPECT_EQ (s->bandPass.y1, T {});
}

TYPED_TEST (HarmonicsTyped, EvenAndOddShapes)
{
    using T = TypeParam;
    // Before the first design the sections are the identity, so the generator signal is exactly
    // the shaping function of the input.
    const std::vector<double> xs { 1e-5, -3e-5, 1e-3, -0.002, 0.004, 0.01, -0.05, 0.3, -0.77, 1.0 };
    std::vector<T> in;
    for (double x : xs)
        in.push_back (make<T> (x, -0.5 * x)); // lane B differs: the shapes act lane by lane

    // The even shape stays in [0, 2/256] and is about 128 x^2 for small x. The odd shape stays
    // within 1/256 and is about x for small x.
    const auto even = [] (double x) { return (1.0 - std::cos (256.0 * x)) / 256.0; };
    const auto odd = [] (double x) { return std::sin (256.0 * x) / 256.0; };

    struct Case { bool even, odd; };
    for (const Case c : { Case { true, false }, Case { false, true }, Case { true, true } })
    {
        auto s = makeStage<T> (44100.0, false, false, c.even, c.odd);
        const auto out = runHarmonics (*s, in);

        for (size_t i = 0; i < xs.size(); ++i)
        {
            for (int lane = 0; lane < laneCount (T {}); ++lane)
            {
                const double x = lane == 0 ? laneA (in[i]) : laneB (in[i]);
                const double g = (c.even ? even (x) : 0.0) + (c.odd ? odd (x) : 0.0);
                const double y = lane == 0 ? laneA (out[i]) : laneB (out[i]);
                // Output is input plus generated signal, exactly, on each lane.
                EXPECT_DOUBLE_EQ (y, x + g) << "x=" << x << " lane " << lane << " even " << c.even << " odd " << c.odd;
            }
        }
    }
}

TEST (Harmonics, SmallSignalBehaviourAndBounds)
{
    auto evenStage = makeStage<double> (44100.0, false, false, true, false);
    auto oddStage = makeStage<double> (44100.0, false, false, false, true);

    // Small inputs: even adds about 128 x^2, odd about x (the low band nearly doubled).
    std::vector<double> small { 1e-4, -2e-4, 5e-5, -1e-5 };
    const auto e = runHarmonics (*evenStage, small);
    const auto o = runHarmonics (*oddStage, small);
    for (size_t i = 0; i < small.size(); ++i)
    {
        const double x = small[i];
        EXPECT_NEAR ((e[i] - x) / (128.0 * x * x), 1.0, 1e-3) << x;
        EXPECT_NEAR ((o[i] - x) / x, 1.0, 2e-3) << x;
    }

    // Over a sweep of large inputs even stays within [0, 2/256] and odd within 1/256, folding.
    std::vector<double> sweep;
    for (int i = -2000; i <= 2000; ++i)
        sweep.push_back (i / 1000.0);
    const auto es = runHarmonics (*makeStage<double> (44100.0, false, false, true, false), sweep);
    const auto os = runHarmonics (*makeStage<double> (44100.0, false, false, false, true), sweep);
    double maxOdd = 0.0, maxEven = 0.0, minEven = 1.0;
    int oddSignChangesOnPositiveSide = 0;
    for (size_t i = 0; i < sweep.size(); ++i)
    {
        const double ge = es[i] - sweep[i], go = os[i] - sweep[i];
        maxEven = std::max (maxEven, ge);
        minEven = std::min (minEven, ge);
        maxOdd = std::max (maxOdd, std::abs (go));
        // Counts sign changes of the odd generator for x > 0. sin(256 x) crosses zero every
        // pi/256, about 0.0123, so there are about 163 crossings up to x = 2.
        if (i > 0 && sweep[i] > 0.0 && (go > 0) != (os[i - 1] - sweep[i - 1] > 0))
            ++oddSignChangesOnPositiveSide;
    }
    EXPECT_LE (maxEven, 2.0 / 256.0 + 1e-15);
    EXPECT_GT (maxEven, 1.99 / 256.0);
    EXPECT_GE (minEven, -1e-15);
    EXPECT_LE (maxOdd, 1.0 / 256.0 + 1e-15);
    EXPECT_GT (oddSignChangesOnPositiveSide, 100); // folds back many times for |x| up to 2
}

TYPED_TEST (HarmonicsTyped, SubGeneratorIsAnOctaveDownAtMinus6dBOnBothLanes)
{
    using T = TypeParam;
    const double fs = 44100.0, f = 20.0;
    // 44100 / 20 = 2205 samples, exactly.
    const size_t period = 2205; // fs / f
    const double ampA = 0.5, ampB = 0.2;

    std::vector<T> in (period * 12);
    std::vector<double> mid (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double v = std::sin (2.0 * pi * f * (double) i / fs + 0.1);
        in[i] = make<T> (ampA * v, ampB * v);
        // The sub follows the mid signal: the average of the two lanes for S_Sample, lane A for
        // mono.
        mid[i] = laneCount (T {}) == 2 ? 0.5 * (ampA + ampB) * v : ampA * v;
    }

    auto s = makeStage<T> (fs, false, true, false, false);
    const auto out = runHarmonics (*s, in);

    std::vector<double> g (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        g[i] = laneA (out[i]) - laneA (in[i]);
        // The sub adds the same value to both lanes.
        ASSERT_NEAR (laneB (out[i]) - laneB (in[i]), g[i], 1e-15) << i; // the same on both lanes
        // Sample by sample, its size is subLevel times the mid; only the sign flips.
        ASSERT_NEAR (std::abs (g[i]), subLevel * std::abs (mid[i]), 1e-15) << i;
    }

    // After a reset the first sample counts as a sign change, which flips the polarity.
    EXPECT_LT (g[0] * mid[0], 0.0);

    // Polarity changes once per input period: the signal repeats after two periods and is
    // negated after one, so its fundamental is f/2 and nothing is left at f.
    for (size_t i = period; i + 2 * period < g.size(); ++i)
    {
        ASSERT_NEAR (g[i + period], -g[i], 1e-12) << i;
        ASSERT_NEAR (g[i + 2 * period], g[i], 1e-12) << i;
    }

    // Single-bin DFT over 8 input periods, starting after 2 periods. This is 4 whole periods of
    // f/2, so neither frequency leaks into the other. The factor 2 / len turns the sum into an
    // amplitude.
    const auto amplitudeAt = [&] (double hz)
    {
        std::complex<double> acc;
        const size_t start = 2 * period, len = 8 * period;
        for (size_t i = start; i < start + len; ++i)
            acc += g[i] * std::polar (1.0, -2.0 * pi * hz * (double) i / fs);
        return 2.0 * std::abs (acc) / (double) len;
    };
    const double midAmplitude = laneCount (T {}) == 2 ? 0.5 * (ampA + ampB) : ampA;
    // A sine with its polarity switched every period has 8/(3 pi) of its amplitude at f/2.
    EXPECT_NEAR (amplitudeAt (f / 2.0), 8.0 / (3.0 * pi) * subLevel * midAmplitude, 1e-3);
    EXPECT_NEAR (amplitudeAt (f), 0.0, 1e-9);
}

TYPED_TEST (HarmonicsTyped, EnergyFactorScalesTheGeneratorsAndZeroRemovesThem)
{
    using T = TypeParam;
    const double fs = 44100.0;

    std::vector<T> in (8000);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double t = (double) i / fs;
        in[i] = make<T> (0.3 * std::sin (2 * pi * 31.0 * t) + 0.1 * std::sin (2 * pi * 400.0 * t),
                         0.2 * std::sin (2 * pi * 17.0 * t + 1.0));
    }

    // The main path only runs through the 50 Hz all-pass; everything else is the generators.
    Biquad<T> allPass;
    // The same all-pass, run outside the stage, so out minus allPassed leaves only the generated
    // signal.
    allPass.copyCoefficientsFrom (designAllPass (50.0 / fs, 0.7071067811865476));
    std::vector<T> allPassed (in.size());
    processBiquadBlock (allPass, in.data(), allPassed.data(), (unsigned) in.size());

    std::vector<std::vector<T>> generated;
    for (double factor : { 1.0, 0.0, 2.0 })
    {
        auto s = makeStage<T> (fs, false, true, true, true, factor);
        s->publishCutoffFilters (25.0, fs);
        const auto out = runHarmonics (*s, in);
        std::vector<T> g (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            g[i] = out[i] - allPassed[i];
        generated.push_back (g);
    }

    double peak = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        for (int lane = 0; lane < laneCount (T {}); ++lane)
        {
            const auto at = [&] (int k) { return lane == 0 ? laneA (generated[(size_t) k][i]) : laneB (generated[(size_t) k][i]); };
            peak = std::max (peak, std::abs (at (0)));
            ASSERT_NEAR (at (1), 0.0, 1e-15) << i;
            // The generators scale linearly with the factor: 0 removes them and 2 doubles them.
            ASSERT_NEAR (at (2), 2.0 * at (0), 1e-14) << i;
        }
    }
    EXPECT_GT (peak, 0.01); // the generators did produce something at factor 1
}

TYPED_TEST (HarmonicsTyped, FeedSeesAllPassedAndGeneratedSignals)
{
    using T = TypeParam;
    auto s = makeStage<T> (44100.0, false, false, true, false);
    SampleChunk<T> c;
    c.count = 4;
    for (int i = 0; i < 4; ++i)
        c.samples[i] = make<T> (0.01 * (i + 1), -0.02 * (i + 1));
    const auto input = c;

    int calls = 0;
    // The feed runs once per chunk. It gets the all-passed chunk before the generators are added
    // and the chunk with them added.
    s->processHarmonics (c, [&] (const SampleChunk<T>& pre, const SampleChunk<T>& with)
    {
        ++calls;
        EXPECT_EQ (pre.count, 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (pre.samples[i], input.samples[i]); // identity all-pass before any design
            EXPECT_NE (with.samples[i], input.samples[i]);
        }
    });
    EXPECT_EQ (calls, 1);
}

TEST (Harmonics, SwitchingOnFadesOverFiftyMilliseconds)
{
    const double fs = 44100.0;
    auto s = makeStage<double> (fs, false, false, false, false);
    // 50 ms at 44100 Hz is 2205 samples.
    EXPECT_EQ (s->harmonicsSwitch.length, 2205u);
    EXPECT_EQ (s->dynamicSwitch.length, 2205u);

    s->setDynamics (false, false, true, false, 1.0);
    const std::vector<double> in (4000, 0.01);
    const auto out = runHarmonics (*s, in);
    // Full output for a constant 0.01 is 0.01 + (1 - cos 2.56) / 256, since 256 * 0.01 = 2.56. The
    // first sample is still dry, sample 1100 is mid-fade, and sample 2300 is past the 2205-sample
    // fade.
    const double full = 0.01 + (1.0 - std::cos (2.56)) / 256.0;
    EXPECT_DOUBLE_EQ (out[0], 0.01);
    EXPECT_GT (out[1100], 0.01);
    EXPECT_LT (out[1100], full);
    EXPECT_DOUBLE_EQ (out[2300], full);
}

//==============================================================================
TEST (Dynamics, TargetValues)
{
    const double b = 0.25;
    struct Case { const char* name; double removed, band, expected; };
    // The cases agree with sqrt(1 + removed / band) - 1, held between 0 and bumpLimit - 1. Band
    // energy is floored at 1e-6, a NaN removed energy counts as 0, and infinite over infinite
    // gives no bump.
    const Case cases[] = {
        { "nothing removed", 0.0, b, 0.0 },
        { "negative removed energy counts as none", -0.3, b, 0.0 },
        { "removed equals band", b, b, std::sqrt (2.0) - 1.0 },
        { "far more removed is limited to +6 dB", 1000.0 * b, b, bumpLimit - 1.0 },
        { "band floored at 1e-6", 1e-6, 1e-12, std::sqrt (2.0) - 1.0 },
        { "NaN removed counts as none", std::nan (""), b, 0.0 },
        { "NaN band is floored", 1e-6, std::nan (""), std::sqrt (2.0) - 1.0 },
        { "infinite removed is limited", INFINITY, b, bumpLimit - 1.0 },
        { "both infinite give no bump", INFINITY, INFINITY, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Stage<double>::dynamicTarget (c.removed, c.band), c.expected, 1e-14) << c.name;
}

TYPED_TEST (HarmonicsTyped, DynamicGainSettlesOnTheTarget)
{
    using T = TypeParam;
    const double fs = 8000.0;
    const double level = 0.5; // the output (and, before any design, the band-pass output): band energy 0.25

    struct Case { const char* name; T c, d; double expected; };
    // Removed energy works out to c^2 - d^2 in these cases. On lane A, 0.59 - 0.09 = 0.5 over a
    // band of 0.25 gives sqrt(3) - 1 for mono. Averaged with lane B's zero, stereo gives 0.25 /
    // 0.25, hence sqrt(2) - 1.
    const Case cases[] = {
        { "nothing removed", make<T> (0.3, 0.3), make<T> (0.3, 0.3), 0.0 },
        // Stereo averages the lanes: lane A removes 0.5, lane B nothing, 0.25 on average.
        { "removed equals band", make<T> (std::sqrt (0.59), 0.3), make<T> (0.3, 0.3),
          laneCount (T {}) == 2 ? std::sqrt (2.0) - 1.0 : std::sqrt (3.0) - 1.0 },
        { "far more removed", make<T> (10.0, 10.0), make<T> (0.0, 0.0), bumpLimit - 1.0 },
    };

    for (const auto& tc : cases)
    {
        auto s = makeStage<T> (fs, true, false, false, false);
        SampleChunk<T> c, d, chunk;
        c.count = d.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            c.samples[i] = tc.c;
            d.samples[i] = tc.d;
        }

        bool anyChange = false;
        // Six seconds of 32-sample chunks (1500 at 8 kHz), long enough for the followers and
        // smoothers to settle.
        for (int k = 0; k < (int) (6 * fs / 32); ++k)
        {
            chunk.count = 32;
            for (int i = 0; i < 32; ++i)
                chunk.samples[i] = make<T> (level, level);
            anyChange |= s->processDynamics (c, d, chunk);
        }

        const double y = s->lastDynamicGain.load();
        EXPECT_NEAR (y, tc.expected, 1e-6) << tc.name;
        EXPECT_EQ (anyChange, tc.expected != 0.0) << tc.name;
        for (int i = 0; i < 32; ++i)
        {
            // Both lanes are lifted by the same gain.
            EXPECT_NEAR (laneA (chunk.samples[i]), level * (1.0 + y), 1e-12) << tc.name;
            EXPECT_NEAR (laneB (chunk.samples[i]), level * (1.0 + y), 1e-12) << tc.name;
        }
    }
}

TYPED_TEST (HarmonicsTyped, EnergyFactorZeroRemovesTheBump)
{
    using T = TypeParam;
    const double fs = 44100.0;
    // An energy factor of 0 removes the bump even with large removed energy.
    auto s = makeStage<T> (fs, true, false, false, false, 0.0);
    s->publishCutoffFilters (30.0, fs);

    std::mt19937 rng (5);
    std::normal_distribution<double> noise;
    for (int k = 0; k < 2000; ++k)
    {
        SampleChunk<T> c, d, chunk;
        c.count = d.count = chunk.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            c.samples[i] = make<T> (3.0 * noise (rng), 3.0 * noise (rng)); // lots removed
            d.samples[i] = make<T> (0.1 * noise (rng), 0.1 * noise (rng));
            chunk.samples[i] = make<T> (noise (rng), noise (rng));
        }
        const auto before = chunk;
        EXPECT_FALSE (s->processDynamics (c, d, chunk));
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (chunk.samples[i], before.samples[i]) << k;
    }
    EXPECT_EQ (s->lastDynamicGain.load(), 0.0);
}

TEST (Dynamics, SetterReportsOnlyASwitchOfTheMode)
{
    Stage<double> s;
    // Returns true only when the dynamic flag changes; generator flags and the factor don't count.
    EXPECT_FALSE (s.setDynamics (false, true, false, false, 1.0)); // generators only
    EXPECT_TRUE (s.setDynamics (true, true, false, false, 1.0));
    EXPECT_FALSE (s.setDynamics (true, false, true, true, 0.5));
    EXPECT_EQ (s.energyFactor, 0.5);
    // A NaN energy factor is ignored and 0.5 is kept.
    EXPECT_FALSE (s.setDynamics (true, false, true, true, std::nan ("")));
    EXPECT_EQ (s.energyFactor, 0.5);
    EXPECT_TRUE (s.setDynamics (false, false, false, false, 1.0));
}

TEST (Dynamics, PrepareDesignsFollowersAndSmoothers)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        Stage<double> s;
        s.prepare (fs);
        // Q = 0.5 low-pass: -6 dB at its cut-off of about 1.72 Hz at every rate.
        EXPECT_NEAR (std::abs (s.removedEnergyLowPass.response (2 * pi * 1.7206 / fs)), 0.5, 1e-3) << fs;
        EXPECT_TRUE (s.bandEnergyLowPass.hasSameCoefficients (s.removedEnergyLowPass));
        // 50 ms rounded to whole samples: 2205, 2400 and 4800 at the three rates.
        EXPECT_EQ (s.dynamicSwitch.length, (uint32_t) std::floor (0.05 * fs + 0.5));
    }

    Stage<double> s;
    s.prepare (44100.0);
    // Magnitude of (b0 + b1 z^-1) / (1 - c1 z^-1) at hz. The rising smoother is -3 dB at 44.3 Hz
    // and the falling one at 2.21 Hz.
    const auto onePoleGain = [] (const OnePole& p, double hz)
    {
        const auto z1 = std::polar (1.0, -2 * pi * hz / 44100.0);
        return std::abs ((p.b0 + p.b1 * z1) / (1.0 - p.c1 * z1));
    };
    EXPECT_NEAR (onePoleGain (s.risingSmoother, 44.3), std::sqrt (0.5), 2e-3);
    EXPECT_NEAR (onePoleGain (s.fallingSmoother, 2.21), std::sqrt (0.5), 2e-3);
}

//==============================================================================
TEST (HarmonicsAndDynamics, NonFiniteInputNeverEntersTheState)
{
    const double fs = 44100.0;
    auto s = makeStage<double> (fs, true, true, true, true);
    s->publishCutoffFilters (20.0, fs);

    const auto stateFinite = [&]
    {
        // Every biquad section, the rising smoother and the last gain must stay finite.
        for (const auto* f : { &s->bandPass, &s->removedEnergyLowPass, &s->bandEnergyLowPass,
                               &s->preLowPass, &s->postLowPass, &s->mainAllPass })
            if (! (std::isfinite (f->x1) && std::isfinite (f->x2) && std::isfinite (f->y1) && std::isfinite (f->y2)))
                return false;
        return std::isfinite (s->risingSmoother.x1) && std::isfinite (s->risingSmoother.y1)
            && std::isfinite (s->lastDynamicGain.load());
    };

    // NaN, both infinities, and 1e300, which is finite but overflows a double when squared.
    const double bad[] = { std::nan (""), INFINITY, -INFINITY, 1e300 };
    int k = 0;
    for (double b : bad)
    {
        for (int round = 0; round < 40; ++round, ++k)
        {
            SampleChunk<double> chunk, c, d;
            chunk.count = c.count = d.count = 32;
            for (int i = 0; i < 32; ++i)
            {
                const double v = 0.3 * std::sin (2 * pi * 25.0 * (k * 32 + i) / fs);
                chunk.samples[i] = v;
                c.samples[i] = v;
                d.samples[i] = 0.5 * v;
            }
            // The bad value goes in once, in round 20, into both the chunk and the removed-energy
            // input.
            if (round == 20)
            {
                chunk.samples[7] = b;
                c.samples[3] = b;
            }

            s->processHarmonics (chunk);
            for (int i = 0; i < 32; ++i)
                d.samples[i] = 0.5 * chunk.samples[i];
            s->processDynamics (c, d, chunk);

            ASSERT_TRUE (stateFinite()) << "value " << b << " round " << round;
            for (int i = 0; i < 32; ++i)
                ASSERT_TRUE (std::isfinite (chunk.samples[i])) << "value " << b << " round " << round;
        }
    }
    // It still works afterwards.
    EXPECT_GT (s->lastDynamicGain.load(), 0.0);
}

TEST (HarmonicsAndDynamics, ResetClearsStateButKeepsCoefficientsAndGain)
{
    auto s = makeStage<S_Sample> (44100.0, true, true, false, false);
    s->publishCutoffFilters (30.0, 44100.0);
    SampleChunk<S_Sample> chunk, c, d;
    for (int k = 0; k < 100; ++k)
    {
        chunk.count = c.count = d.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            chunk.samples[i] = S_Sample (0.4 * std::sin (0.01 * (k * 32 + i)), 0.1);
            c.samples[i] = S_Sample (1.0, 1.0);
            d.samples[i] = S_Sample (0.2, 0.2);
        }
        s->processHarmonics (chunk);
        s->processDynamics (c, d, chunk);
    }
    const double gain = s->lastDynamicGain.load();
    ASSERT_GT (gain, 0.0);
    // The sign tracker must hold something before reset for the check after it to mean anything.
    ASSERT_NE (s->signChanges + (int) s->lastSign, 0);

    // reset must zero filter states and sign tracking, but keep coefficients, the last gain and
    // the switch positions.
    s->reset();
    for (const auto* f : { &s->bandPass, &s->removedEnergyLowPass, &s->bandEnergyLowPass,
                           &s->preLowPass, &s->postLowPass, &s->mainAllPass })
    {
        EXPECT_EQ (f->x1, S_Sample {});
        EXPECT_EQ (f->y2, S_Sample {});
    }
    EXPECT_EQ (s->risingSmoother.x1, 0.0);
    EXPECT_EQ (s->risingSmoother.y1, 0.0);
    EXPECT_EQ (s->lastSign, 0.0);
    EXPECT_EQ (s->signChanges, 0);
    EXPECT_EQ (s->lastDynamicGain.load(), gain);
    EXPECT_TRUE (s->bandPass.hasSameCoefficients (designCutoffFilterSet (30.0, 44100.0, 0.7071067811865476).bandPass));
    EXPECT_TRUE (s->harmonicsSwitch.isFullyOn());
}

TEST (HarmonicsAndDynamicsThreaded, CoefficientSetsArriveWholeWhileADesignThreadPublishes)
{
    // Two designs that differ in every section; the audio side must only ever run one of them.
    const auto setA = designCutoffFilterSet (10.0, 44100.0, 0.7071067811865476);
    const auto setB = designCutoffFilterSet (40.0, 8000.0, 0.7071067811865476);
    ASSERT_FALSE (setA.preLowPass.hasSameCoefficients (setB.preLowPass));
    ASSERT_FALSE (setA.mainAllPass.hasSameCoefficients (setB.mainAllPass));

    auto s = makeStage<double> (44100.0, true, false, true, false);
    // i runs to 20000, which is even, so the last publication is set A (10 Hz at 44100).
    constexpr int publications = 20001; // odd count: the last one is set A
    std::atomic<bool> done { false };
    std::thread designer ([&]
    {
        for (int i = 0; i < publications; ++i)
            s->publishCutoffFilters (i % 2 == 0 ? 10.0 : 40.0, i % 2 == 0 ? 44100.0 : 8000.0);
        done = true;
    });

    const auto whole = [&] (const CutoffFilterSet& set)
    {
        return s->bandPass.hasSameCoefficients (set.bandPass) && s->preLowPass.hasSameCoefficients (set.preLowPass)
            && s->postLowPass.hasSameCoefficients (set.postLowPass) && s->mainAllPass.hasSameCoefficients (set.mainAllPass);
    };

    // Process until the designer has finished, then once more to pick up its last set.
    for (bool last = false; ! last;)
    {
        // done is read before processing, so one more chunk runs after it turns true and picks up
        // the final set.
        last = done.load();
        SampleChunk<double> chunk;
        chunk.count = 1;
        chunk.samples[0] = 0.001;
        s->processHarmonics (chunk);
        // A default biquad is also accepted, for chunks processed before the first publication
        // arrives.
        ASSERT_TRUE (whole (setA) || whole (setB) || s->bandPass.hasSameCoefficients (Biquad<double> {}))
            << "torn coefficient set";
    }
    designer.join();
    EXPECT_TRUE (whole (setA));
    // modelBandPass must report the last published band-pass as well.
    EXPECT_TRUE (s->modelBandPass().hasSameCoefficients (setA.bandPass));
}

TEST (Dynamics, GainRisesWithTheFastSmootherAndFallsWithTheSlowOne)
{
    // The energy followers move the target slowly (about 1.72 Hz); the 10 ms smoother tracks a
    // rising target closely, the 200 ms one lags a falling target visibly.
    const double fs = 44100.0;
    auto s = makeStage<double> (fs, true, false, false, false);

    const auto runPhase = [&] (double c, double d, int chunks)
    {
        double worstLag = 0.0;
        SampleChunk<double> cc, dd, chunk;
        cc.count = dd.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            cc.samples[i] = c;
            dd.samples[i] = d;
        }
        for (int k = 0; k < chunks; ++k)
        {
            chunk.count = 32;
            for (int i = 0; i < 32; ++i)
                chunk.samples[i] = 0.5;
            s->processDynamics (cc, dd, chunk);
            // Recomputes the target from the followers' latest outputs, for comparison with the
            // smoothed gain.
            const double target = Stage<double>::dynamicTarget (s->removedEnergyLowPass.y1, s->bandEnergyLowPass.y1);
            worstLag = std::max (worstLag, std::abs (target - s->lastDynamicGain.load()));
        }
        return worstLag;
    };

    runPhase (0.3, 0.3, 5000);                         // band energy settles, nothing removed
    // Removed is 0.64 - 0.09 = 0.55.
    const double riseLag = runPhase (0.8, 0.3, 5000);  // removed 0.55 > band 0.25: gain rises
    const double fallLag = runPhase (0.3, 0.3, 5000);  // nothing removed again: gain falls
    EXPECT_LT (riseLag, 0.05);
    EXPECT_GT (fallLag, 0.1);
    // After the falling phase the gain is back near 0.
    EXPECT_NEAR (s->lastDynamicGain.load(), 0.0, 1e-3);
}
