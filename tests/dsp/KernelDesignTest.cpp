/*
 * Checks KernelDesigner against a self-contained reference transcription that uses its own radix-2
 * FFT. The reference builds the log magnitude of a fractional-order high-pass lifted to a floor F,
 * and folds its cepstrum into a minimum-phase spectrum. It then inverse transforms that spectrum,
 * tapers it and cuts it at its last sign change. Separately, it derives an all-pass of length n/4
 * from the unwrapped, low-end-faded phase. The tests compare taps, FFT sizes, the order and
 * magnitude formulas, kernel magnitude against the ideal, the combined peak and energy
 * front-loading, the cut and zero-DC rules, and the biquad sections.
 */
#include "dsp/KernelDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using cd = std::complex<double>;
constexpr double pi = 3.141592653589793238462643383279502884;

// ------------------------------------------------------------------------------------------
// Reference: a plain transcription of the design with a textbook radix-2 FFT of its own.

// In-place iterative radix-2 DFT; sign -1 forward, +1 backward (unnormalised).
void referenceDft (std::vector<cd>& a, int sign)
{
    const size_t n = a.size();
    // j tracks the bit-reversed value of i. The inner loop clears set bits from the top, then sets
    // the next bit, and swapping only when i < j exchanges each pair once. For n = 8, i = 1, 2, 3
    // give j = 4, 2, 6. n must be a power of two.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        for (size_t k = 0; k < len / 2; ++k)
        {
            // Butterflies run over doubling lengths. The twiddle e^{sign·2πik/len} is recomputed
            // from cos and sin for each k rather than by recurrence.
            const double ang = sign * 2 * pi * (double) k / (double) len;
            const cd w (std::cos (ang), std::sin (ang));
            for (size_t i = 0; i < n; i += len)
            {
                const cd u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Full Hermitian spectrum from bins 0..n/2.
std::vector<cd> hermitian (const std::vector<cd>& half, size_t n)
{
    std::vector<cd> full (n);
    for (size_t k = 0; k <= n / 2; ++k)
        full[k] = half[k];
    // Bins 0 and n/2 drop their imaginary parts so the inverse transform comes out real. The upper
    // bins mirror as conjugates; for n = 8, full[7], full[6] and full[5] get conj(half[1]),
    // conj(half[2]) and conj(half[3]).
    full[0] = full[0].real();
    full[n / 2] = full[n / 2].real();
    for (size_t k = 1; k < n / 2; ++k)
        full[n - k] = std::conj (half[k]);
    return full;
}

struct ReferenceDesign
{
    std::vector<double> kernel;  // n/2 taps, zero from length on
    // Number of leading kernel taps kept after the cut.
    size_t length = 0;
    std::vector<double> allpass; // m taps
};

ReferenceDesign referenceDesign (double fs, double fc, double s, double F)
{
    // The rate is rounded before sizing, so 44100 gives 65536, as in the size test.
    const size_t n = kernelFftSize ((uint32_t) std::floor (fs + 0.5));
    // The order is 0.5·16^s, giving 0.5 at slope 0, 2 at 0.5 and 8 at 1, as the order test
    // expects.
    const double g = 0.5 * std::pow (16.0, s);

    // magnitude and log magnitude
    std::vector<cd> c (n / 2 + 1);
    // A floor of −144 dB keeps the log finite where the magnitude is 0, as at DC when F = 0.
    const double eps = std::pow (10.0, -144.0 / 20.0);
    for (size_t i = 0; i <= n / 2; ++i)
    {
        // x = (f/fc)^(2g) with f = i·fs/n. sqrt(x/(x+1)) rises from 0 at DC through 1/√2 at fc
        // towards 1, and mag·(1−F)+F then lifts the bottom to F.
        const double x = std::pow ((double) i / (double) n * fs / fc, 2 * g);
        const double mag = std::sqrt (x / (x + 1)) * (1 - F) + F;
        c[i] = std::log (std::max (mag, eps));
    }
    auto cep = hermitian (c, n);
    // This is the real cepstrum of the log magnitude. Keeping c0 and c_{n/2}, doubling bins 1 to
    // n/2−1 and leaving the rest zero makes it causal. Its forward transform is then the log of a
    // minimum-phase spectrum with the same magnitude, and the division by n normalises the
    // unnormalised backward DFT.
    referenceDft (cep, +1);
    std::vector<cd> fold (n);
    fold[0] = cep[0].real() / (double) n;
    for (size_t i = 1; i < n / 2; ++i)
        fold[i] = 2 * cep[i].real() / (double) n;
    fold[n / 2] = cep[n / 2].real() / (double) n;
    referenceDft (fold, -1);

    std::vector<cd> S (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        S[k] = std::exp (fold[k]);
    // Exponentiating returns to the spectrum, with bins 0 and n/2 kept real.
    S[0] = std::exp (fold[0].real());
    S[n / 2] = std::exp (fold[n / 2].real());

    ReferenceDesign r;
    // minimum-phase kernel
    auto sk = S;
    // With no floor, DC is set to exactly zero rather than the −144 dB value.
    if (F == 0.0)
        sk[0] = 0.0;
    auto h = hermitian (sk, n);
    referenceDft (h, +1);
    r.kernel.assign (n / 2, 0.0);
    for (size_t i = 0; i < n / 2; ++i)
        r.kernel[i] = h[i].real() / (double) n * (1 + std::cos (pi * (double) i / (double) n)) / 2;
    // sigma is the sign of the last kept tap, with 0 counted as negative. Scanning back, the first
    // tap of the opposite sign sets length = index + 1; with none, all n/2 taps stay. Tap 0 is
    // never examined.
    const double sigma = r.kernel[n / 2 - 1] > 0 ? 1.0 : -1.0;
    r.length = n / 2;
    for (size_t i = n / 2 - 1; i >= 1; --i)
        if (sigma * r.kernel[i] < 0)
        {
            r.length = i + 1;
            break;
        }
    for (size_t i = r.length; i < n / 2; ++i)
        r.kernel[i] = 0.0;
    // Writing k = δ − l, the low-pass part l is scaled by −1/d, which makes its sum 1 and the
    // kernel's sum 0. The step is skipped when the taps already sum to 1.
    if (F == 0.0)
    {
        double sum = 0;
        for (size_t i = 0; i < r.length; ++i)
            sum += r.kernel[i];
        const double d = sum - 1;
        if (d != 0)
        {
            r.kernel[0] = (r.kernel[0] - 1) * (-1 / d) + 1;
            for (size_t i = 1; i < r.length; ++i)
                r.kernel[i] *= -1 / d;
        }
    }

    // mixed-phase all-pass
    const size_t m = n / 4;
    std::vector<double> phi (m / 2 + 1), psi (m / 2 + 1);
    for (size_t i = 1; i < m / 2; ++i)
        phi[i] = -std::arg (S[i * 4]);
    // phi[0] and phi[m/2] stay 0 from initialisation. Unwrapping runs downward from m/2, and each
    // step is wrapped into (−π, π], so psi stays continuous.
    psi[m / 2] = phi[m / 2];
    for (size_t j = m / 2; j >= 1; --j)
    {
        double d = phi[j] - phi[j - 1];
        if (d <= -pi) d += 2 * pi;
        if (d > pi) d -= 2 * pi;
        psi[j - 1] = psi[j] - d;
    }
    // These are the bins nearest 10 Hz and 50 Hz on the m grid; at 44100 with m = 16384 they are 4
    // and 19. Phase is zeroed up to k10, then faded in on log frequency by t⁴(35 − 84t + 70t² −
    // 20t³), which goes from 0 at t = 0 to 1 at t = 1.
    const auto k10 = (size_t) std::floor (10.0 * (double) m / fs + 0.5);
    const auto k50 = (size_t) std::floor (50.0 * (double) m / fs + 0.5);
    for (size_t i = 0; i <= m / 2; ++i)
    {
        if (i <= k10)
            psi[i] = 0;
        else if (i < k50)
        {
            const double t = (std::log ((double) i) - std::log ((double) k10)) / (std::log ((double) k50) - std::log ((double) k10));
            psi[i] *= std::pow (t, 4) * (35 - 84 * t + 70 * t * t - 20 * t * t * t);
        }
    }
    std::vector<cd> ap (m / 2 + 1);
    ap[0] = 1;
    ap[m / 2] = 1;
    for (size_t i = 1; i < m / 2; ++i)
        ap[i] = cd (std::cos (psi[i]), std::sin (psi[i]));
    auto a = hermitian (ap, m);
    referenceDft (a, +1);
    r.allpass.assign (m, 0.0);
    for (size_t w = 0; w < m; ++w)
        r.allpass[(w + m / 2) % m] = a[w].real() / (double) m;
    return r;
}

// mix 1 means no floor. Otherwise F = 10^(−80·mix/20), which is −80·mix dB: mix 0.5 gives 0.01,
// and mix 0 gives 1, a flat magnitude.
double floorForMix (double mix) { return mix >= 1.0 ? 0.0 : std::pow (10.0, -80.0 * mix / 20.0); }

struct Setting
{
    double fs, fc, slope, mix;
};

// Every cut-off, slope, mix and rate at least once, in varied combinations.
const Setting settings[] = {
    { 44100, 5, 0.0, 0.0 },  { 44100, 20, 0.5, 0.5 }, { 44100, 50, 1.0, 1.0 }, { 48000, 5, 1.0, 0.5 },
    { 48000, 20, 0.0, 1.0 }, { 48000, 50, 0.5, 0.0 }, { 96000, 5, 0.5, 1.0 },  { 96000, 20, 1.0, 0.0 },
    { 96000, 50, 0.0, 0.5 }, { 44100, 20, 1.0, 1.0 }, { 48000, 50, 1.0, 1.0 }, { 96000, 5, 0.0, 1.0 },
};

// |H| of a kernel on the n-point grid, bins 0..n/2.
std::vector<double> responseMagnitude (const double* kernel, uint32_t length, uint32_t n)
{
    FftSetup setup;
    // The spectrum is read in packed form: spec[0] is DC, spec[1] is Nyquist, and each bin k in
    // between is the pair 2k, 2k+1.
    createFftSetup (setup, (int32_t) n, fftReal);
    AlignedBuffer t (n), spec (n), work (n);
    std::copy (kernel, kernel + length, t.begin());
    fftTransform (setup, t.data(), spec.data(), work.data(), fftForward, 1);
    std::vector<double> mag (n / 2 + 1);
    mag[0] = std::abs (spec[0]);
    mag[n / 2] = std::abs (spec[1]);
    for (uint32_t k = 1; k < n / 2; ++k)
        mag[k] = std::hypot (spec[2 * k], spec[2 * k + 1]);
    return mag;
}
} // namespace

TEST (KernelDesignTest, FftSizeIsThePowerOfTwoGridAtOrAboveTheRate)
{
    // The size is the smallest power of two at or above the rate, never below 64; for example, 65
    // gives 128.
    const std::pair<uint32_t, uint32_t> cases[] = { { 0, 64 }, { 1, 64 }, { 64, 64 }, { 65, 128 }, { 22050, 32768 },
                                                     { 32000, 32768 }, { 44100, 65536 }, { 48000, 65536 },
                                                     { 88200, 131072 }, { 96000, 131072 }, { 176400, 262144 },
                                                     { 192000, 262144 }, { 262144, 262144 } };
    for (const auto& [rate, size] : cases)
        EXPECT_EQ (kernelFftSize (rate), size) << rate;
}

TEST (KernelDesignTest, OrderAndMagnitudeFormula)
{
    EXPECT_NEAR (fractionalButterworthOrder (0.0), 0.5, 1e-15);
    EXPECT_NEAR (fractionalButterworthOrder (1.0), 8.0, 1e-13);
    // With no floor, the magnitude at f = fc is √(1/2) for every order, and at DC it is exactly
    // the floor.
    EXPECT_NEAR (fractionalButterworthOrder (0.5), 2.0, 1e-14);
    for (double g : { 0.5, 2.0, 8.0 })
        EXPECT_NEAR (fractionalButterworthMagnitude (20.0, 20.0, g, 0.0), std::sqrt (0.5), 1e-15);
    EXPECT_EQ (fractionalButterworthMagnitude (0.0, 20.0, 2.0, 0.25), 0.25);
}

TEST (KernelDesignTest, KernelsMatchReferenceTranscriptionTapByTap)
{
    KernelDesigner designer;
    for (const auto& s : settings)
    {
        designer.prepare (s.fs);
        const double F = floorForMix (s.mix);
        // The last argument set to true makes hasAllpass report true, as asserted below. With
        // false it reports false, as the sections test shows.
        designer.design (s.fc, s.slope, F, true);
        const auto ref = referenceDesign (s.fs, s.fc, s.slope, F);
        const uint32_t n = designer.fftSize();
        // The designer's size is checked against the truncated rate while the reference rounds;
        // the integer rates in settings make both agree.
        ASSERT_EQ (n, kernelFftSize ((uint32_t) s.fs));

        SCOPED_TRACE (testing::Message() << "fs=" << s.fs << " fc=" << s.fc << " slope=" << s.slope << " mix=" << s.mix);
        EXPECT_EQ (designer.kernelLength(), ref.length);
        double err = 0;
        for (uint32_t i = 0; i < n / 2; ++i)
            err = std::max (err, std::abs (designer.kernel()[i] - ref.kernel[i]));
        EXPECT_LE (err, 1e-9);
        // The kernel buffer spans n taps, and everything from n/2 on must be zero.
        for (uint32_t i = n / 2; i < n; ++i)
            ASSERT_EQ (designer.kernel()[i], 0.0);

        ASSERT_TRUE (designer.hasAllpass());
        double apErr = 0;
        for (uint32_t i = 0; i < designer.allpassLength(); ++i)
            apErr = std::max (apErr, std::abs (designer.allpassKernel()[i] - ref.allpass[i]));
        EXPECT_LE (apErr, 1e-9);

        if (F == 0.0)
        {
            // DC removed completely: the taps sum to 0.
            double sum = 0;
            for (uint32_t i = 0; i < designer.kernelLength(); ++i)
                sum += designer.kernel()[i];
            EXPECT_NEAR (sum, 0.0, 1e-12);
        }
        // F = 1 comes from mix 0. The log magnitude is 0 everywhere, so S is all ones and the
        // kernel is a unit impulse with no sign change. The all-pass phase is 0, leaving a single
        // tap at m/2 = n/8.
        if (F == 1.0)
        {
            // A flat magnitude: the kernel is a unit impulse, the all-pass a pure delay of N/8.
            EXPECT_EQ (designer.kernelLength(), n / 2);
            EXPECT_NEAR (designer.kernel()[0], 1.0, 1e-12);
            EXPECT_NEAR (designer.allpassKernel()[n / 8], 1.0, 1e-12);
        }
    }
}

// The taper over the kept half and, with no floor, the forced zero at DC smooth the response
// near and below the cut-off; the kernel follows the ideal magnitude within 0.25 dB from fc/2 up
// at a 50 Hz cut-off, and from 2 fc up at every cut-off. Down to fc/2 at 10 and 20 Hz with no
// floor the deviation is larger (up to about 1.9 dB at 10 Hz and 3 dB/oct): it is bounded here
// by 2 dB so a real fault still shows.
TEST (KernelDesignTest, MinimumPhaseMagnitudeFollowsFractionalButterworth)
{
    KernelDesigner designer;
    for (double fs : { 44100.0, 96000.0 })
    {
        designer.prepare (fs);
        const uint32_t n = designer.fftSize();
        for (double fc : { 10.0, 20.0, 50.0 })
            for (double slope : { 0.0, 0.5, 1.0 })
                for (double mix : { 0.0, 0.5, 0.875, 1.0 })
                {
                    const double F = floorForMix (mix);
                    designer.design (fc, slope, F, false);
                    const auto mag = responseMagnitude (designer.kernel(), designer.kernelLength(), n);
                    double fromHalf = 0, fromDouble = 0;
                    for (uint32_t k = 1; k <= n / 2; ++k)
                    {
                        // Bin k sits at k·fs/n. At 44100 the spacing is about 0.673 Hz, so for fc
                        // = 10 the check starts at bin 8, the first one at or above 5 Hz.
                        const double f = (double) k * fs / n;
                        if (f < fc / 2)
                            continue;
                        // designer.order is the g used by the design, so the ideal magnitude is
                        // computed with the same order and floor.
                        const double ideal = fractionalButterworthMagnitude (f, fc, designer.order, F);
                        const double err = std::abs (20 * std::log10 (mag[k] / ideal));
                        fromHalf = std::max (fromHalf, err);
                        if (f >= 2 * fc)
                            fromDouble = std::max (fromDouble, err);
                    }
                    SCOPED_TRACE (testing::Message() << "fs=" << fs << " fc=" << fc << " slope=" << slope << " mix=" << mix);
                    EXPECT_LE (fromDouble, 0.25);
                    EXPECT_LE (fromHalf, fc >= 50 ? 0.25 : 2.0);
                }
    }
}

TEST (KernelDesignTest, MinimumPhaseIsFrontLoadedAndMixedPhasePeaksAtOneEighth)
{
    KernelDesigner designer;
    for (const auto& s : { Setting { 44100, 20, 1.0, 1.0 }, Setting { 48000, 50, 0.5, 0.5 }, Setting { 96000, 5, 0.0, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "fs=" << s.fs << " fc=" << s.fc);
        designer.prepare (s.fs);
        designer.design (s.fc, s.slope, floorForMix (s.mix), true);
        const uint32_t n = designer.fftSize(), m = designer.allpassLength();

        // The combination: kernel convolved with the all-pass (lengths add up to < 2n).
        FftSetup setup;
        // The convolution runs on a 2n grid so the linear convolution of both kernels does not
        // wrap, and the 1/(2n) scale normalises the round trip.
        createFftSetup (setup, (int32_t) (2 * n), fftReal);
        AlignedBuffer a (2 * n), b (2 * n), sa (2 * n), sb (2 * n), acc (2 * n), both (2 * n), work (2 * n);
        std::copy (designer.kernel(), designer.kernel() + designer.kernelLength(), a.begin());
        std::copy (designer.allpassKernel(), designer.allpassKernel() + m, b.begin());
        fftTransform (setup, a.data(), sa.data(), work.data(), fftForward, 0);
        fftTransform (setup, b.data(), sb.data(), work.data(), fftForward, 0);
        fftZConvolveAccumulate (setup, sa.data(), sb.data(), acc.data(), 1.0 / (2 * n));
        fftTransform (setup, acc.data(), both.data(), work.data(), fftBackward, 0);

        size_t peak = 0;
        for (size_t i = 0; i < 2 * n; ++i)
            if (std::abs (both[i]) > std::abs (both[peak]))
                peak = i;
        // The peak must land at n/8, the centre the all-pass was rotated to.
        EXPECT_EQ (peak, n / 8);

        // Minimum phase: of the two responses (about the same magnitude), the kernel has at
        // least as much of its energy in every leading stretch, and most of it at the start.
        double eMin = 0, eMix = 0, totalMin = 0, totalMix = 0;
        for (size_t i = 0; i < 2 * n; ++i)
        {
            totalMin += a[i] * a[i];
            totalMix += both[i] * both[i];
        }
        double worst = 1.0;
        for (size_t i = 0; i < 2 * n; ++i)
        {
            eMin += a[i] * a[i];
            eMix += both[i] * both[i];
            // worst is 1 plus the minimum, over prefixes, of the kernel's energy fraction minus
            // the combined response's fraction. A value of at least 1 − 1e-9 means the kernel
            // leads in every prefix.
            worst = std::min (worst, eMin / totalMin - eMix / totalMix + 1.0);
        }
        EXPECT_GE (worst, 1.0 - 1e-9);
        // More than half the kernel's energy sits in tap 0.
        EXPECT_GT (a[0] * a[0] / totalMin, 0.5);
    }
}

TEST (KernelDesignTest, CutFollowsTheLastSignChange)
{
    struct Case { std::vector<double> h; uint32_t length; };
    // n = 8: the first 4 samples are kept and tapered.
    const Case cases[] = {
        { { 1, 0.5, 0.25, 0.125, 9, 9, 9, 9 }, 4 },   // no sign change: n/2 taps
        { { 1, -0.5, 0.25, 0.125, 9, 9, 9, 9 }, 2 },  // ends positive, last negative tap at 1
        { { 1, 0.5, -0.25, -0.125, 9, 9, 9, 9 }, 2 }, // ends negative, last positive tap at 1
        { { 1, -0.5, 0.25, 0.0, 9, 9, 9, 9 }, 3 },    // a last tap of exactly 0 counts as negative
        { { 1, 0.0, 0.0, 0.5, 9, 9, 9, 9 }, 4 },      // zeros never count as a change
    };
    for (const auto& c : cases)
    {
        std::vector<double> k (8, 7.0);
        // Only the first four taps are read, so the 9s must not appear. Every output from length
        // on must be 0, overwriting the 7s.
        const uint32_t length = taperAndCutKernel (c.h.data(), k.data(), 8);
        EXPECT_EQ (length, c.length);
        for (uint32_t i = 0; i < 8; ++i)
        {
            // The taper matches the reference; for example, at i = 2 the factor is (1+cos(π/4))/2
            // ≈ 0.854.
            const double expected = i < length ? c.h[i] * (1 + std::cos (pi * i / 8)) / 2 : 0.0;
            EXPECT_DOUBLE_EQ (k[i], expected) << i;
        }
    }

    std::vector<double> k { 0.9, -0.2, -0.3, 0.1 };
    forceZeroDcGain (k.data(), 4);
    // The taps sum to 0.5 before the call. The result must sum to 0 while k[2]/k[1] stays at
    // −0.3/−0.2 = 1.5.
    EXPECT_NEAR (k[0] + k[1] + k[2] + k[3], 0.0, 1e-15);
    // the low-pass part 1 - k scaled, not the impulse: k[i] for i > 0 keeps its ratios
    EXPECT_NEAR (k[2] / k[1], 1.5, 1e-15);
}

TEST (KernelDesignTest, SectionsFollowCutoffAndRate)
{
    KernelDesigner designer;
    designer.prepare (48000);
    // At 48 kHz, fc 20 and slope 0.5, the pre, post and main sections sit at 50 Hz with Q = 1/√2.
    // The band-pass is the 20 Hz prototype with 1/q = √2, and the order is 0.5·16^0.5 = 2.
    designer.design (20, 0.5, 0.0, false);
    const auto& s = designer.sections();
    const auto low = designLowPass (50.0 / 48000, 0.7071067811865476);
    const auto ap = designAllPass (50.0 / 48000, 0.7071067811865476);
    const auto bp = designFromAnalogPrototype (AnalogSection (0, std::sqrt (2.0), 0, 1, std::sqrt (2.0), 1), 20.0 / 48000);
    EXPECT_TRUE (s.preLowPass.hasSameCoefficients (low));
    EXPECT_TRUE (s.postLowPass.hasSameCoefficients (low));
    EXPECT_TRUE (s.mainAllPass.hasSameCoefficients (ap));
    // The band-pass is compared coefficient by coefficient within a tolerance rather than by exact
    // equality.
    EXPECT_NEAR (s.bandPass.b0, bp.b0, 1e-15);
    EXPECT_NEAR (s.bandPass.c1, bp.c1, 1e-15);
    EXPECT_NEAR (s.bandPass.c2, bp.c2, 1e-15);
    EXPECT_FALSE (designer.hasAllpass());
    EXPECT_EQ (designer.freq, 20.0);
    EXPECT_NEAR (designer.order, 2.0, 1e-14);
}
