/*
 * Checks the biquad and one-pole designs against their analog prototypes, and checks the runners
 * against one another. Each design is compared three ways: with the closed-form analog response at
 * the prewarped frequency, with the section's own response method, and with a sine measured
 * through processBiquadBlock. Further tests cover landmark gains and phases, the pass-through
 * section returned for the listed out-of-range cut-offs, zero initial state, block and
 * sample-by-sample equality for random splits and in place, empty blocks, independent stereo
 * lanes, coefficient swaps that keep the running state, and products of analog sections.
 */
#include <gtest/gtest.h>

#include "dsp/Iir.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double sqrtHalf = 0.7071067811865476;

using Cplx = std::complex<double>;

// The bilinear transform with the prewarp at fc maps the digital frequency f to the normalised
// analog frequency tan(pi f/fs) / tan(pi fc/fs); every design must equal its analog prototype
// there.
double analogFrequency (double f, double fc, double fs)
{
    // Worked example: with fc = 50 and fs = 1000, f = 50 maps to exactly 1, and f = 490 maps to
    // tan(0.49π)/tan(0.05π) ≈ 31.82/0.1584 ≈ 200.9. So probes near Nyquist reach far up the analog
    // axis.
    return std::tan (pi * f / fs) / std::tan (pi * fc / fs);
}

// Each value picks a builder in design and the matching normalised transfer function in
// analyticResponse, so the two switches must list the same cases.
enum class Design { lowPass, allPass, bandPassPrototype, highPassPrototype };

Biquad<double> design (Design d, double fcOverFs, double q)
{
    switch (d)
    {
        case Design::lowPass:  return designLowPass (fcOverFs, q);
        case Design::allPass:  return designAllPass (fcOverFs, q);
        // The six numbers are read as numerator s², s, 1 and then denominator s², s, 1
        // coefficients. This gives (s/q)/(s²+s/q+1) here and s²/(s²+s/q+1) below, matching
        // analyticResponse.
        case Design::bandPassPrototype: return designFromAnalogPrototype ({ 0.0, 1.0 / q, 0.0, 1.0, 1.0 / q, 1.0 }, fcOverFs);
        case Design::highPassPrototype: return designFromAnalogPrototype ({ 1.0, 0.0, 0.0, 1.0, 1.0 / q, 1.0 }, fcOverFs);
    }
    // Reached only for a value outside the enum, and returns a default section.
    return {};
}

Cplx analyticResponse (Design d, double w, double q)
{
    const Cplx s (0.0, w);
    // s = jw lies on the imaginary axis. All four prototypes share this denominator, which has
    // unit natural frequency, so w = 1 is the cut-off.
    const Cplx den = s * s + s / q + 1.0;
    switch (d)
    {
        case Design::lowPass:  return 1.0 / den;
        // The numerator is the denominator with the sign of the s term flipped, so the two have
        // equal magnitude and |H| = 1 at every w.
        case Design::allPass:  return (s * s - s / q + 1.0) / den;
        case Design::bandPassPrototype: return (s / q) / den;
        case Design::highPassPrototype: return (s * s) / den;
    }
    return {};
}

// Runs a unit sine of frequency f through the section for two seconds and measures the
// amplitude and phase of the output over the last second (a whole number of periods, so the
// projection on sine and cosine is exact for a settled filter).
Cplx measureResponse (Biquad<double> f, double freq, double fs)
{
    // One second is n samples, and the input is two seconds long. The cast assumes an integer
    // rate, and integer probe frequencies then fit whole periods into the last second.
    const int n = (int) fs;
    std::vector<double> x ((size_t) (2 * n));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (2.0 * pi * freq * (double) i / fs);

    // Filters in place, so x then holds the output. f arrives by value, so the caller's section
    // keeps its zero state.
    processBiquadBlock (f, x.data(), x.data(), (unsigned) x.size());

    // For output A·sin(ph+φ), summing over whole periods gives n/2·A·cosφ against sin(ph) and
    // n/2·A·sinφ against cos(ph). Scaling by 2/n therefore yields A·e^{jφ}, the complex gain.
    double re = 0.0, im = 0.0;
    for (int i = n; i < 2 * n; ++i)
    {
        const double ph = 2.0 * pi * freq * (double) i / fs;
        re += x[(size_t) i] * std::sin (ph);
        im += x[(size_t) i] * std::cos (ph);
    }
    return { 2.0 * re / n, 2.0 * im / n };
}

struct ResponseCase
{
    const char* name;
    Design design;
    double fc, q, fs;
    std::vector<double> probes; // Hz, each strictly between 0 and fs/2
};
} // namespace

TEST (IirDesign, MagnitudeAndPhaseMatchTheAnalogPrototype)
{
    // Probes cover low frequencies, the cut-off, points around it and frequencies near Nyquist.
    // The high-pass case probes 80 and 81 Hz to straddle fc.
    const ResponseCase cases[] = {
        { "Butterworth low-pass 50 Hz", Design::lowPass, 50.0, sqrtHalf, 1000.0, { 5.0, 50.0, 120.0, 300.0, 490.0 } },
        { "resonant low-pass", Design::lowPass, 100.0, 4.0, 1000.0, { 20.0, 95.0, 100.0, 110.0, 400.0 } },
        { "all-pass 50 Hz", Design::allPass, 50.0, sqrtHalf, 1000.0, { 3.0, 25.0, 50.0, 200.0, 450.0 } },
        { "band-pass prototype", Design::bandPassPrototype, 30.0, sqrtHalf, 1000.0, { 2.0, 15.0, 30.0, 60.0, 333.0 } },
        { "high-pass prototype", Design::highPassPrototype, 80.0, 1.3, 1000.0, { 10.0, 80.0, 81.0, 250.0 } },
    };

    for (const auto& c : cases)
    {
        // The cut-off is passed normalised, for example 50/1000 = 0.05.
        const auto f = design (c.design, c.fc / c.fs, c.q);
        // Coefficients are stored divided through so that a0 is exactly 1.
        EXPECT_EQ (f.a0, 1.0) << c.name;

        for (double probe : c.probes)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (probe) + " Hz");
            const Cplx expected = analyticResponse (c.design, analogFrequency (probe, c.fc, c.fs), c.q);
            // response takes the angle in radians per sample, 2πf/fs. For example, 50 Hz at 1000
            // Hz is π/10.
            const Cplx computed = f.response (2.0 * pi * probe / c.fs);
            const Cplx measured = measureResponse (f, probe, c.fs);

            EXPECT_NEAR (std::abs (computed), std::abs (expected), 1e-12);
            // The measured tolerances are looser than the computed ones because the measurement
            // sums 1000 filtered samples.
            EXPECT_NEAR (std::abs (measured), std::abs (expected), 1e-6);
            // Phase compared as the angle between the responses, which is wrap-free.
            EXPECT_NEAR (std::arg (computed / expected), 0.0, 1e-10);
            EXPECT_NEAR (std::arg (measured / expected), 0.0, 1e-6);
        }
    }
}

TEST (IirDesign, LandmarkValues)
{
    const double fs = 44100.0;

    const auto lp = designLowPass (50.0 / fs, sqrtHalf);
    // The gain is 1 at DC and 1/√2 at fc, which is −3.0103 dB. At ω = π, Nyquist maps to infinite
    // analog frequency, where 1/den vanishes.
    EXPECT_NEAR (std::abs (lp.response (0.0)), 1.0, 1e-12);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (lp.response (2.0 * pi * 50.0 / fs))), -3.0103, 1e-4);
    EXPECT_NEAR (std::abs (lp.response (pi)), 0.0, 1e-12);

    const auto ap = designAllPass (50.0 / fs, sqrtHalf);
    for (double hz : { 0.0, 1.0, 20.0, 50.0, 200.0, 5000.0, 22050.0 })
        EXPECT_NEAR (std::abs (ap.response (2.0 * pi * hz / fs)), 1.0, 1e-12) << hz;
    // At s = j the all-pass gives (−j/q)/(j/q) = −1, a phase of ±π. Taking abs of arg accepts
    // either sign of the wrap.
    EXPECT_NEAR (std::abs (std::arg (ap.response (2.0 * pi * 50.0 / fs))), pi, 1e-9);

    // Band-pass with 1/q = 1/√(1/2): at fc, (j/q)/(j/q) = 1 with phase 0. The numerator has no
    // constant term, so the gain is 0 at DC, and it also falls to 0 at Nyquist.
    const auto bp = designFromAnalogPrototype ({ 0.0, 1.0 / sqrtHalf, 0.0, 1.0, 1.0 / sqrtHalf, 1.0 }, 20.0 / fs);
    EXPECT_NEAR (std::abs (bp.response (2.0 * pi * 20.0 / fs)), 1.0, 1e-12);
    EXPECT_NEAR (std::arg (bp.response (2.0 * pi * 20.0 / fs)), 0.0, 1e-9);
    EXPECT_NEAR (std::abs (bp.response (0.0)), 0.0, 1e-15);
    EXPECT_NEAR (std::abs (bp.response (pi)), 0.0, 1e-15);
}

TEST (IirDesign, OutOfRangeCutOffsGiveThePassThroughSection)
{
    // A default Biquad serves as the pass-through reference.
    const Biquad<double> identity;
    const AnalogSection lowPassPrototype { 0.0, 0.0, 1.0, 1.0, 1.4142135623730951, 1.0 };

    // Covers Nyquist itself, just above it, far above it, zero, a negative value and NaN.
    for (double fcOverFs : { 0.5, 0.50001, 0.7, 3.0, 0.0, -0.1, std::nan ("") })
    {
        SCOPED_TRACE (fcOverFs);
        EXPECT_TRUE (designLowPass (fcOverFs, sqrtHalf).hasSameCoefficients (identity));
        EXPECT_TRUE (designAllPass (fcOverFs, sqrtHalf).hasSameCoefficients (identity));
        EXPECT_TRUE (designFromAnalogPrototype (lowPassPrototype, fcOverFs).hasSameCoefficients (identity));

        const auto onePole = designOnePoleLowPass (fcOverFs);
        // The one-pole pass-through is b0 = 1, b1 = 0, c1 = 0, which makes (b0 + b1z⁻¹)/(1 −
        // c1z⁻¹) equal to 1.
        EXPECT_EQ (onePole.b0, 1.0);
        EXPECT_EQ (onePole.b1, 0.0);
        EXPECT_EQ (onePole.c1, 0.0);
    }

    // Just below Nyquist is still a real low-pass.
    EXPECT_FALSE (designLowPass (0.49, sqrtHalf).hasSameCoefficients (identity));
}

TEST (IirDesign, DesignsStartWithZeroState)
{
    // Every freshly built section must start with an empty history, whatever its coefficients.
    for (const auto& f : { designLowPass (0.01, 0.7), designAllPass (0.01, 0.7),
                           designFromAnalogPrototype ({ 0.0, 1.0, 0.0, 1.0, 1.0, 1.0 }, 0.01) })
    {
        EXPECT_EQ (f.x1, 0.0);
        EXPECT_EQ (f.x2, 0.0);
        EXPECT_EQ (f.y1, 0.0);
        EXPECT_EQ (f.y2, 0.0);
    }
}

TEST (OnePole, LowPassAndAveragingDesigns)
{
    const double fs = 44100.0;

    // Analog prototype 1 / (s + 1): -3 dB and -45 degrees at fc, 1 at DC.
    for (double fc : { 2.21, 44.3, 1000.0 })
    {
        auto f = designOnePoleLowPass (fc / fs);
        const Cplx z1 = std::polar (1.0, -2.0 * pi * fc / fs);
        // c1 enters with a minus sign in the denominator. Setting z⁻¹ = 1, as in the DC check
        // below, gives (b0+b1)/(1−c1).
        const Cplx h = (f.b0 + f.b1 * z1) / (1.0 - f.c1 * z1);
        EXPECT_NEAR (std::abs (h), sqrtHalf, 1e-12) << fc;
        EXPECT_NEAR (std::arg (h), -pi / 4.0, 1e-9) << fc;
        EXPECT_NEAR ((f.b0 + f.b1) / (1.0 - f.c1), 1.0, 1e-12) << fc;

        // A step settles to 1.
        double y = 0.0;
        // At the lowest cut-off, 2.21 Hz, the time constant is about 44100/(2π·2.21) ≈ 3176
        // samples. So 200000 steps is roughly 63 time constants.
        for (int i = 0; i < 200000; ++i)
            y = processOnePole (f, 1.0);
        EXPECT_NEAR (y, 1.0, 1e-9) << fc;
    }

    const auto avg = designOnePoleAveraging (441.0);
    // The averaging design must give bit-identical coefficients to a low-pass at this derived
    // cut-off. For 441 that is 0.442947/440.9989 ≈ 0.0010044.
    const auto direct = designOnePoleLowPass (0.442947 / std::sqrt (441.0 * 441.0 - 1.0));
    EXPECT_EQ (avg.b0, direct.b0);
    EXPECT_EQ (avg.b1, direct.b1);
    EXPECT_EQ (avg.c1, direct.c1);
    // A long averaging length gives a small input weight.
    EXPECT_LT (avg.b0, 0.01);

    for (double len : { 1.0, 0.5, 0.0, -3.0 })
    {
        // Each length here, from 1 down to negative values, falls back to pass-through.
        const auto f = designOnePoleAveraging (len);
        EXPECT_EQ (f.b0, 1.0) << len;
        EXPECT_EQ (f.b1, 0.0) << len;
        EXPECT_EQ (f.c1, 0.0) << len;
    }
}

TEST (OnePole, SharedStateWithSeparateCoefficients)
{
    const auto rising = designOnePoleAveraging (441.0);
    const auto falling = designOnePoleAveraging (8820.0);

    // One state driven by two coefficient sets, switching as the engine's gain smoother does,
    // must match a record that carries the active coefficients itself.
    OnePole shared;
    OnePole reference;
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (0.0, 1.0);

    for (int i = 0; i < 5000; ++i)
    {
        const double x = dist (rng);
        // The input picks its coefficient set against the current output: a short length while
        // rising and a long one while falling.
        const OnePole& c = x > shared.y1 ? rising : falling;
        reference.copyCoefficientsFrom (c);
        // This overload takes coefficients from c and updates only the state of shared. reference
        // had c copied in just before, so both must step identically.
        const double a = processOnePole (shared, c, x);
        const double b = processOnePole (reference, x);
        ASSERT_EQ (a, b) << i;
    }
    EXPECT_EQ (shared.x1, reference.x1);
    EXPECT_EQ (shared.y1, reference.y1);
    // The coefficients of the state record were never touched.
    EXPECT_EQ (shared.b0, 1.0);
}

TEST (Biquad, BlockRunnerEqualsSampleBySample)
{
    std::mt19937 rng (42);
    std::normal_distribution<double> noise;
    std::vector<double> input (3000);
    for (auto& v : input)
        v = noise (rng);

    for (bool inPlace : { false, true })
    {
        Biquad<double> block = designLowPass (0.013, 3.0);
        Biquad<double> single = block;
        // Filling with −99 exposes any unwritten sample. In place, out starts as a copy of input
        // and serves as both source and destination.
        std::vector<double> out (input.size(), -99.0);
        if (inPlace)
            out = input;

        // Block sizes range from 0 to 40, so empty blocks occur. The min clips the final block to
        // the samples that remain.
        std::uniform_int_distribution<unsigned> blockSize (0, 40);
        size_t pos = 0;
        while (pos < input.size())
        {
            const unsigned n = std::min<unsigned> (blockSize (rng), (unsigned) (input.size() - pos));
            processBiquadBlock (block, (inPlace ? out.data() : input.data()) + pos, out.data() + pos, n);
            pos += n;
        }

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (out[i], single.processSample (input[i])) << "sample " << i << (inPlace ? " in place" : "");

        EXPECT_EQ (block.x1, single.x1);
        EXPECT_EQ (block.x2, single.x2);
        EXPECT_EQ (block.y1, single.y1);
        EXPECT_EQ (block.y2, single.y2);
    }
}

TEST (Biquad, EmptyBlockLeavesTheSectionUntouched)
{
    Biquad<S_Sample> f;
    f.copyCoefficientsFrom (designLowPass (0.1, 0.7));
    S_Sample x[3] = { S_Sample (1.0, 2.0), S_Sample (-1.0, 0.5), S_Sample (0.25, 0.0) };
    // Running three samples first leaves non-zero history, so an empty block that touched the
    // state would show. The sentinel in out must survive a zero count.
    processBiquadBlock (f, x, x, 3);
    const Biquad<S_Sample> before = f;
    S_Sample out[1] = { S_Sample (7.0, 7.0) };
    processBiquadBlock (f, x, out, 0);
    EXPECT_EQ (f.x1, before.x1);
    EXPECT_EQ (f.x2, before.x2);
    EXPECT_EQ (f.y1, before.y1);
    EXPECT_EQ (f.y2, before.y2);
    EXPECT_EQ (out[0], S_Sample (7.0, 7.0));
}

TEST (Biquad, StereoLanesAreIndependent)
{
    std::mt19937 rng (3);
    std::normal_distribution<double> noise;
    const size_t n = 2000;

    Biquad<S_Sample> stereo;
    stereo.copyCoefficientsFrom (designAllPass (0.02, 0.9));
    Biquad<double> left, right;
    left.copyCoefficientsFrom (stereo);
    right.copyCoefficientsFrom (stereo);

    std::vector<S_Sample> buf (n);
    std::vector<double> l (n), r (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The right lane is silent for the first half: nothing of the left may leak into it.
        l[i] = noise (rng);
        r[i] = i < n / 2 ? 0.0 : noise (rng);
        buf[i] = S_Sample (l[i], r[i]);
    }

    // Blocks are 32 samples long, and the last one is 2000 − 62·32 = 16 samples.
    for (size_t pos = 0; pos < n; pos += 32)
    {
        const unsigned len = (unsigned) std::min<size_t> (32, n - pos);
        processBiquadBlock (stereo, buf.data() + pos, buf.data() + pos, len);
        processBiquadBlock (left, l.data() + pos, l.data() + pos, len);
        processBiquadBlock (right, r.data() + pos, r.data() + pos, len);
    }

    for (size_t i = 0; i < n; ++i)
    {
        // ASSERT_DOUBLE_EQ allows a few ulps between the stereo and mono rounding. The silent half
        // of lane b must still be exactly 0.
        ASSERT_DOUBLE_EQ (buf[i].a, l[i]) << i;
        ASSERT_DOUBLE_EQ (buf[i].b, r[i]) << i;
        if (i < n / 2)
        {
            ASSERT_EQ (buf[i].b, 0.0) << i;
        }
    }
}

TEST (Biquad, RedesignKeepsTheRunningState)
{
    Biquad<double> f = designLowPass (0.01, 0.7);
    const double x[4] = { 1.0, -0.5, 0.25, 2.0 };
    double y[4];
    processBiquadBlock (f, x, y, 4);
    const double x1 = f.x1, x2 = f.x2, y1 = f.y1, y2 = f.y2;

    // copyCoefficientsFrom replaces only the coefficients. The history from the four samples must
    // carry over unchanged, so a running filter can be redesigned without a reset.
    f.copyCoefficientsFrom (designAllPass (0.2, 0.5));
    EXPECT_EQ (f.x1, x1);
    EXPECT_EQ (f.x2, x2);
    EXPECT_EQ (f.y1, y1);
    EXPECT_EQ (f.y2, y2);
    EXPECT_TRUE (f.hasSameCoefficients (designAllPass (0.2, 0.5)));
}

TEST (AnalogSection, EvaluationAndProducts)
{
    // An empty list evaluates to 1, the neutral element of the product.
    EXPECT_EQ (evaluateAnalogSections (std::vector<AnalogSection> {}, 3.0), Cplx (1.0, 0.0));

    const AnalogSection id = AnalogSection::identity();
    EXPECT_EQ (id.response (123.0), Cplx (1.0, 0.0));

    const FirstOrderAnalogSection a { 2.0, 0.5, 1.0, 3.0 };  // (2s + 0.5) / (s + 3)
    const FirstOrderAnalogSection b { 0.0, 4.0, 0.25, 1.0 }; // 4 / (0.25s + 1)
    // a * b expands two first-order sections into one second-order AnalogSection. Checking at
    // several ω against ra·rb tests that expansion, and the list must equal the product of its
    // members' responses, with identity contributing 1.
    const AnalogSection ab = a * b;

    for (double w : { 0.0, 0.3, 1.0, 7.5, 100.0 })
    {
        const Cplx s (0.0, w);
        const Cplx ra = (a.p1 * s + a.p0) / (a.q1 * s + a.q0);
        const Cplx rb = (b.p1 * s + b.p0) / (b.q1 * s + b.q0);
        EXPECT_NEAR (std::abs (ab.response (w) - ra * rb), 0.0, 1e-12) << w;

        const AnalogSection second { 1.0, 0.2, 1.0, 1.0, 1.0, 1.0 };
        const Cplx r2 = (s * s + 0.2 * s + 1.0) / (s * s + s + 1.0);
        const std::vector<AnalogSection> list { ab, id, second };
        EXPECT_NEAR (std::abs (evaluateAnalogSections (list, w) - ra * rb * r2), 0.0, 1e-12) << w;
    }
}
