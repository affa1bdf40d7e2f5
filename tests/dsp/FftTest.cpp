/*
 * Checks the FFT module against a direct long-double DFT. It covers set-up creation and factor
 * order, shared set-ups keyed by size, kind and lane width, and real transforms in the ordered and
 * internal spectrum layouts. It also covers complex transforms, conversion between layouts, the
 * bin-wise multiply forms used for convolution, and 64-byte aligned buffers. Transforms are
 * unnormalised, so a forward then backward pass gives n times the input. The real-transform tests
 * repeat under each lane limit, so narrower kernels are run even on wide machines.
 */
#include "dsp/Fft.h"
#include "dsp/FftPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace
{
using cld = std::complex<long double>;
// Pi at long-double precision, so the reference roots are more accurate than the double results
// being judged.
constexpr long double pi = 3.141592653589793238462643383279502884L;

// Draws uniform values in [-1, 1) from a fixed seed, so each size gets repeatable data.
std::vector<double> randomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Straightforward O(n^2) DFT in long double; sign -1 forward, +1 backward (unnormalised).
std::vector<cld> naiveDft (const std::vector<cld>& x, int sign)
{
    const size_t n = x.size();
    // Computes the n roots once. Index (k * m) % n picks the root for the product k * m, because
    // the roots repeat with period n.
    std::vector<cld> roots (n);
    for (size_t k = 0; k < n; ++k)
    {
        const long double a = sign * 2 * pi * (long double) k / (long double) n;
        roots[k] = cld (std::cos (a), std::sin (a));
    }
    std::vector<cld> X (n);
    for (size_t k = 0; k < n; ++k)
    {
        cld sum = 0;
        for (size_t m = 0; m < n; ++m)
            sum += x[m] * roots[(k * m) % n];
        X[k] = sum;
    }
    return X;
}

// The ordered layout needs a Nyquist bin: odd lengths are tried in the internal layout only.
std::vector<int> layoutsFor (int n)
{
    // The value is passed as the ordered flag: 0 selects the internal layout, 1 the ordered one.
    return n % 2 == 0 ? std::vector<int> { 0, 1 } : std::vector<int> { 0 };
}

// The bins of a real spectrum in the ordered or internal layout.
cld binOf (const double* spec, int n, int k, bool ordered)
{
    // Ordered layout: DC at 0, Nyquist at 1, then re/im pairs from index 2. Internal layout: DC at
    // 0, pairs from index 1, Nyquist last. For n = 8, k = 2, ordered reads spec[4], spec[5] and
    // internal reads spec[3], spec[4]; Nyquist (k = 4) is spec[1] or spec[7].
    if (k == 0)
        return spec[0];
    if (2 * k == n)
        return ordered ? spec[1] : spec[n - 1];
    return ordered ? cld (spec[2 * k], spec[2 * k + 1]) : cld (spec[2 * k - 1], spec[2 * k]);
}

// Inverse of binOf. At DC and Nyquist only the real part is stored, so any imaginary part there is
// dropped.
void putBin (double* spec, int n, int k, cld v, bool ordered)
{
    if (k == 0) { spec[0] = (double) v.real(); return; }
    if (2 * k == n) { spec[ordered ? 1 : n - 1] = (double) v.real(); return; }
    if (ordered) { spec[2 * k] = (double) v.real(); spec[2 * k + 1] = (double) v.imag(); }
    else { spec[2 * k - 1] = (double) v.real(); spec[2 * k] = (double) v.imag(); }
}

// Errors of a correct transform grow with the size and the data; a wrong factor or twiddle
// gives errors of the order of the data itself.
double tolerance (int n) { return 1e-14 * n * std::max (1.0, std::log2 ((double) n)) + 1e-14; }

// Sizes with no prime factor above 5, both odd and even, from 1 up to 4096.
const int realSizes[] = { 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 16, 18, 20, 24, 30, 32, 36, 40, 45, 48, 50, 60, 64,
                          72, 75, 80, 90, 96, 100, 120, 128, 144, 160, 180, 192, 200, 240, 250, 256, 360, 384,
                          480, 500, 512, 640, 720, 768, 960, 1000, 1024, 1152, 1280, 1536, 2000, 2048, 2160, 4096 };
// Each test runs the sizes once per vector width (4, 2 and 1 lanes), so every kernel is tried
// whatever the machine's widest.
struct LaneLimit
{
    // Restores the 4-lane limit in the destructor, so a failing ASSERT that leaves the scope still
    // resets it for the tests that follow.
    explicit LaneLimit (int lanes) { fftLimitLanes (lanes); }
    ~LaneLimit() { fftLimitLanes (4); }
};
const int laneWidths[] = { 4, 2, 1 };

// Complex sizes also include pure powers of 3 and 5 (27, 243, 125), which the real list lacks.
const int complexSizes[] = { 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 15, 16, 20, 25, 27, 30, 32, 60, 64, 100, 120, 125,
                             128, 243, 256, 360, 512, 1000, 1024 };
} // namespace

TEST (FftSetupTest, NullForSizesItCannotDo)
{
    // Non-positive sizes and sizes with a prime factor above 5 (14 = 2 * 7, 1022 = 2 * 7 * 73, 3 *
    // 7 * 64) must leave the set-up null for both kinds.
    for (int n : { 0, -1, -64, 7, 11, 14, 22, 49, 1022, 3 * 7 * 64 })
    {
        for (int kind : { (int) fftReal, (int) fftComplex })
        {
            FftSetup s;
            createFftSetup (s, n, kind);
            EXPECT_EQ (s.setup, nullptr) << "n=" << n << " kind=" << kind;
        }
    }
}

TEST (FftSetupTest, FactorsInFftpackOrder)
{
    struct Case { int n; int kind; std::vector<int> factors; };
    // Each factor list is n, then the factor count, then the factors. Real 32 is {32, 3, 2, 4, 4},
    // since 2 * 4 * 4 = 32. The same n can factor in a different order by kind: real 60 gives 4,
    // 3, 5 and complex 60 gives 5, 3, 4.
    const Case cases[] = {
        { 16, fftReal, { 16, 2, 4, 4 } },
        { 32, fftReal, { 32, 3, 2, 4, 4 } },
        { 512, fftReal, { 512, 5, 2, 4, 4, 4, 4 } },
        { 60, fftReal, { 60, 3, 4, 3, 5 } },
        { 90, fftReal, { 90, 4, 2, 3, 3, 5 } },
        { 60, fftComplex, { 60, 3, 5, 3, 4 } },
        { 40, fftComplex, { 40, 3, 2, 5, 4 } },
    };
    for (const auto& c : cases)
    {
        FftSetup s;
        createFftSetup (s, c.n, c.kind);
        ASSERT_NE (s.setup, nullptr);
        EXPECT_EQ (s.size, c.n);
        EXPECT_EQ (s.kind, c.kind);
        // Copies the two header entries plus factors[1] factors.
        std::vector<int> got (s.setup->factors, s.setup->factors + 2 + s.setup->factors[1]);
        EXPECT_EQ (got, c.factors) << "n=" << c.n;
        // A real set-up of size n works on n / 2 complex points.
        EXPECT_EQ (s.setup->complexCount, c.kind == fftReal ? c.n / 2 : c.n);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (s.setup->twiddles) % 64, 0u);
    }
}

TEST (FftSetupTest, DestroyAndMoveReleaseTheHandle)
{
    FftSetup a;
    createFftSetup (a, 64, fftReal);
    ASSERT_TRUE (a);
    // The moved-from set-up tests false, so only one holder owns the record.
    FftSetup b (std::move (a));
    EXPECT_FALSE (a);
    EXPECT_TRUE (b);
    createFftSetup (b, 128, fftReal); // replaces the old record
    EXPECT_EQ (b.setup->n, 128);
    destroyFftSetup (b);
    EXPECT_EQ (b.setup, nullptr);
    EXPECT_EQ (b.size, 0);
}

// One set-up per size, kind and vector width in the process, shared while anyone holds it and
// gone with the last holder; sizes it cannot do give null.
TEST (FftSetupTest, SharedSetupsLiveAsLongAsTheirUsers)
{
    // A weak pointer watches the shared set-up without keeping it alive.
    std::weak_ptr<const FftSetup> watch;
    {
        auto a = acquireSharedFftSetup (1024, fftReal);
        auto b = acquireSharedFftSetup (1024, fftReal);
        ASSERT_NE (a, nullptr);
        EXPECT_EQ (a, b);
        EXPECT_EQ (a->setup->n, 1024);
        // Kind and size each select a separate set-up.
        EXPECT_NE (acquireSharedFftSetup (1024, fftComplex), a);
        EXPECT_NE (acquireSharedFftSetup (2048, fftReal), a);
        {
            // The lane limit is part of the key: under the scalar limit a different set-up comes
            // back, and its plan reports 1 lane.
            const LaneLimit scalar (1);
            auto narrow = acquireSharedFftSetup (1024, fftReal);
            ASSERT_NE (narrow, nullptr);
            EXPECT_NE (narrow, a);
            EXPECT_EQ (narrow->setup->plan->lanes, 1);
        }
        watch = a;
    }
    EXPECT_TRUE (watch.expired()) << "freed with the last user";
    // Once every holder is gone the set-up is freed, and an unsupported size still gives null from
    // the shared path.
    EXPECT_EQ (acquireSharedFftSetup (7, fftReal), nullptr);
}

TEST (FftRealTest, ForwardMatchesDftInBothLayouts)
{
    for (int lanes : laneWidths)
    {
        LaneLimit limit (lanes);
        for (int n : realSizes)
        {
            FftSetup s;
            createFftSetup (s, n, fftReal);
            ASSERT_TRUE (s) << n;
            // Each test uses its own seed base (1000, 2000, ...) plus n, so tests and sizes get
            // different data.
            const auto x = randomSignal (n, 1000u + (unsigned) n);
            std::vector<cld> xc (x.begin(), x.end());
            const auto X = naiveDft (xc, -1);

            AlignedBuffer in ((size_t) n), out ((size_t) n), work ((size_t) n);
            std::copy (x.begin(), x.end(), in.begin());
            for (int ordered : layoutsFor (n))
            {
                fftTransform (s, in.data(), out.data(), work.data(), fftForward, ordered);
                double err = 0;
                // Only bins 0 to n/2 are stored; the other bins follow from them by conjugate
                // symmetry.
                for (int k = 0; 2 * k <= n; ++k)
                    err = std::max (err, (double) std::abs (binOf (out.data(), n, k, ordered) - X[(size_t) k]));
                EXPECT_LE (err, tolerance (n)) << "n=" << n << " ordered=" << ordered << " lanes=" << lanes;
                // With separate buffers the forward transform must leave its input as it was.
                for (int m = 0; m < n; ++m)
                    ASSERT_EQ (in[(size_t) m], x[(size_t) m]) << "input changed, n=" << n;
            }
        }
    }
}

TEST (FftRealTest, BackwardMatchesInverseDftInBothLayouts)
{
    for (int lanes : laneWidths)
    {
        LaneLimit limit (lanes);
        for (int n : realSizes)
        {
            FftSetup s;
            createFftSetup (s, n, fftReal);
            ASSERT_TRUE (s) << n;
            // A Hermitian spectrum: the DFT of a random real signal, with DC and Nyquist real.
            const auto x = randomSignal (n, 2000u + (unsigned) n);
            auto X = naiveDft (std::vector<cld> (x.begin(), x.end()), -1);
            // Running the backward DFT on the forward result gives n times x, which is the
            // expected unnormalised output.
            const auto expected = naiveDft (X, +1);

            for (int ordered : layoutsFor (n))
            {
                AlignedBuffer spec ((size_t) n), out ((size_t) n), work ((size_t) n);
                for (int k = 0; 2 * k <= n; ++k)
                    putBin (spec.data(), n, k, X[(size_t) k], ordered);
                fftTransform (s, spec.data(), out.data(), work.data(), fftBackward, ordered);
                double err = 0;
                for (int m = 0; m < n; ++m)
                    err = std::max (err, std::abs (out[(size_t) m] - (double) expected[(size_t) m].real()));
                // The tolerance is scaled by n because the outputs are n times the signal.
                EXPECT_LE (err, tolerance (n) * n) << "n=" << n << " ordered=" << ordered << " lanes=" << lanes;
            }
        }
    }
}

TEST (FftRealTest, RoundTripGivesNTimesInputInPlaceAndWithoutWork)
{
    for (int lanes : laneWidths)
    {
        LaneLimit limit (lanes);
        for (int n : realSizes)
        {
            FftSetup s;
            createFftSetup (s, n, fftReal);
            ASSERT_TRUE (s) << n;
            const auto x = randomSignal (n, 3000u + (unsigned) n);
            for (int variant = 0; variant < 3; ++variant)
            {
                // 0: separate buffers; 1: in place; 2: in place without a work buffer
                AlignedBuffer a ((size_t) n), b ((size_t) n), work ((size_t) n);
                std::copy (x.begin(), x.end(), a.begin());
                double* spec = variant == 0 ? b.data() : a.data();
                // Variant 2 passes a null work buffer.
                double* w = variant == 2 ? nullptr : work.data();
                // Only variant 1 tries the ordered layout, and only when n is even; the other
                // variants use the internal layout.
                const int ordered = (variant == 1 && n % 2 == 0) ? 1 : 0;
                fftTransform (s, a.data(), spec, w, fftForward, ordered);
                fftTransform (s, spec, a.data(), w, fftBackward, ordered);
                double err = 0;
                for (int m = 0; m < n; ++m)
                    err = std::max (err, std::abs (a[(size_t) m] - n * x[(size_t) m]));
                EXPECT_LE (err, tolerance (n) * n) << "n=" << n << " variant=" << variant << " lanes=" << lanes;
            }
        }
    }
}

TEST (FftComplexTest, ForwardAndBackwardMatchDft)
{
    for (int n : complexSizes)
    {
        FftSetup s;
        createFftSetup (s, n, fftComplex);
        ASSERT_TRUE (s) << n;
        // Draws 2n values read as interleaved real and imaginary parts.
        const auto raw = randomSignal (2 * n, 4000u + (unsigned) n);
        std::vector<cld> xc ((size_t) n);
        for (int m = 0; m < n; ++m)
            xc[(size_t) m] = cld (raw[2 * (size_t) m], raw[2 * (size_t) m + 1]);

        for (int direction : { (int) fftForward, (int) fftBackward })
        {
            const auto X = naiveDft (xc, direction == fftForward ? -1 : +1);
            for (bool inPlace : { false, true })
            {
                AlignedBuffer in (2 * (size_t) n), out (2 * (size_t) n), work (2 * (size_t) n);
                std::copy (raw.begin(), raw.end(), in.begin());
                double* dst = inPlace ? in.data() : out.data();
                // Complex transforms are called with the ordered flag set; each bin comes out as
                // an interleaved re/im pair.
                fftTransform (s, in.data(), dst, work.data(), direction, 1);
                double err = 0;
                for (int k = 0; k < n; ++k)
                    err = std::max (err, (double) std::abs (cld (dst[2 * k], dst[2 * k + 1]) - X[(size_t) k]));
                EXPECT_LE (err, tolerance (n)) << "n=" << n << " dir=" << direction << " inPlace=" << inPlace;
            }
        }
    }
}

TEST (FftReorderTest, LayoutsConvertBothWays)
{
    for (int n : { 2, 8, 12, 64, 1000 })
    {
        FftSetup s;
        createFftSetup (s, n, fftReal);
        ASSERT_TRUE (s);
        const auto x = randomSignal (n, 5000u + (unsigned) n);
        AlignedBuffer in ((size_t) n), internal ((size_t) n), ordered ((size_t) n), work ((size_t) n),
            converted ((size_t) n);
        std::copy (x.begin(), x.end(), in.begin());
        fftTransform (s, in.data(), internal.data(), work.data(), fftForward, 0);
        // The same input is transformed into both layouts, giving reference spectra for the
        // conversion.
        fftTransform (s, in.data(), ordered.data(), work.data(), fftForward, 1);

        // The forward direction converts internal to ordered, and the backward direction converts
        // ordered to internal.
        fftZReorder (s, internal.data(), converted.data(), fftForward);
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ (converted[(size_t) i], ordered[(size_t) i]) << n << " " << i;
        fftZReorder (s, ordered.data(), converted.data(), fftBackward);
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ (converted[(size_t) i], internal[(size_t) i]) << n << " " << i;
        // in place
        fftZReorder (s, ordered.data(), ordered.data(), fftBackward);
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ (ordered[(size_t) i], internal[(size_t) i]) << n << " " << i;
    }
}

TEST (FftConvolveTest, ConvolveAccumulateGivesLinearConvolution)
{
    struct Case { int n; int la; int lb; };
    // Every case has n >= la + lb - 1, so circular convolution equals linear convolution. For
    // example, 8 and 9 taps fill exactly 16 outputs, and 30 and 31 fill 60.
    const Case cases[] = { { 16, 8, 9 }, { 16, 1, 16 }, { 48, 20, 29 }, { 512, 256, 256 }, { 512, 3, 500 },
                           { 2048, 1024, 1025 }, { 60, 30, 31 } };
    for (const auto& c : cases)
    {
        const int n = c.n;
        FftSetup s;
        createFftSetup (s, n, fftReal);
        ASSERT_TRUE (s);
        const auto a = randomSignal (c.la, 6000u + (unsigned) c.la);
        const auto b = randomSignal (c.lb, 7000u + (unsigned) c.lb);
        AlignedBuffer ta ((size_t) n), tb ((size_t) n), sa ((size_t) n), sb ((size_t) n), acc ((size_t) n),
            out ((size_t) n), work ((size_t) n);
        // The buffers start zero-filled, so copying the shorter signals leaves the zero padding in
        // place.
        std::copy (a.begin(), a.end(), ta.begin());
        std::copy (b.begin(), b.end(), tb.begin());
        fftTransform (s, ta.data(), sa.data(), work.data(), fftForward, 0);
        fftTransform (s, tb.data(), sb.data(), work.data(), fftForward, 0);

        // Accumulating twice with half the scale must equal once with the full scale.
        fftZConvolveAccumulate (s, sa.data(), sb.data(), acc.data(), 0.5 / n);
        fftZConvolveAccumulate (s, sa.data(), sb.data(), acc.data(), 0.5 / n);
        // Scales of 0.5 / n twice give 1 / n, which cancels the factor n of the round trip.
        fftTransform (s, acc.data(), out.data(), work.data(), fftBackward, 0);

        double err = 0;
        for (int t = 0; t < n; ++t)
        {
            // Direct linear convolution, summing only indices where both signals exist.
            double expected = 0;
            for (int i = 0; i < c.la; ++i)
                if (t - i >= 0 && t - i < c.lb)
                    expected += a[(size_t) i] * b[(size_t) (t - i)];
            err = std::max (err, std::abs (out[(size_t) t] - expected));
        }
        EXPECT_LE (err, 1e-12 * std::sqrt ((double) n)) << "n=" << n << " la=" << c.la << " lb=" << c.lb;
    }
}

TEST (FftConvolveTest, SettingAndCutFormsMatchTheAccumulatingProducts)
{
    // Bin-wise products: any values stand for spectra. The outputs start as garbage, which the
    // setting forms must overwrite in every bin (DC and Nyquist included) and the accumulating
    // form must keep.
    for (const int n : { 2, 15, 16, 512, 2048 })
    {
        FftSetup s;
        createFftSetup (s, n, fftReal);
        ASSERT_TRUE (s);
        const auto a0 = randomSignal (n, 100u + (unsigned) n), a1 = randomSignal (n, 200u + (unsigned) n);
        const auto b0 = randomSignal (n, 300u + (unsigned) n), b1 = randomSignal (n, 400u + (unsigned) n);
        const auto garbage = randomSignal (n, 500u + (unsigned) n);
        const double scale = 0.25;

        std::vector<double> cross ((size_t) n, 0.0), last ((size_t) n, 0.0);
        // Reference results built from zero: cross holds a1*b0 + a0*b1 and last holds a1*b1.
        fftZConvolveAccumulate (s, a1.data(), b0.data(), cross.data(), scale);
        fftZConvolveAccumulate (s, a0.data(), b1.data(), cross.data(), scale);
        fftZConvolveAccumulate (s, a1.data(), b1.data(), last.data(), scale);

        std::vector<double> set = garbage;
        fftZConvolve (s, a1.data(), b1.data(), set.data(), scale);
        std::vector<double> setCross = garbage, setLast = garbage;
        // The last argument selects adding to the outputs (true) or overwriting them (false).
        fftZConvolveHalves (s, a0.data(), a1.data(), b0.data(), b1.data(), setCross.data(), setLast.data(), scale, false);
        std::vector<double> addCross = garbage, addLast = garbage;
        fftZConvolveHalves (s, a0.data(), a1.data(), b0.data(), b1.data(), addCross.data(), addLast.data(), scale, true);

        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) k;
            // The single product must match exactly. The cross term sums two products, so it is
            // compared within 1e-15.
            EXPECT_EQ (set[i], last[i]) << n << " " << k;
            EXPECT_NEAR (setCross[i], cross[i], 1e-15) << n << " " << k;
            EXPECT_EQ (setLast[i], last[i]) << n << " " << k;
            EXPECT_NEAR (addCross[i], garbage[i] + cross[i], 1e-15) << n << " " << k;
            EXPECT_NEAR (addLast[i], garbage[i] + last[i], 1e-15) << n << " " << k;
        }
    }
}

TEST (FftConvolveTest, ComplexKindMultipliesEveryPair)
{
    FftSetup s;
    createFftSetup (s, 3, fftComplex);
    ASSERT_TRUE (s);
    const double a[] = { 1, 2, 3, -1, 0.5, 0 };
    const double b[] = { 2, 0, 1, 1, -2, 4 };
    double ab[] = { 1, 1, 1, 1, 1, 1 };
    // The complex kind multiplies each re/im pair with no DC or Nyquist packing. Pair 0: (1 +
    // 2i)(2) = 2 + 4i, doubled and added to 1 gives 5 and 9. Pair 1: (3 - i)(1 + i) = 4 + 2i,
    // giving 9 and 5.
    fftZConvolveAccumulate (s, a, b, ab, 2.0);
    const double expected[] = { 1 + 4, 1 + 8, 1 + 2 * (3 + 1), 1 + 2 * (3 - 1), 1 - 2, 1 + 4 };
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ (ab[i], expected[i]) << i;
}

TEST (AlignedBufferTest, ZeroFilledAlignedAndKeptWhenLengthUnchanged)
{
    AlignedBuffer buf;
    EXPECT_TRUE (buf.empty());
    for (size_t n : { (size_t) 1, (size_t) 7, (size_t) 4096, (size_t) 100003 })
    {
        // Resizing to a new length zero-fills, even after the previous fill with 3.
        buf.resize (n);
        ASSERT_EQ (buf.size(), n);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buf.data()) % 64, 0u);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (buf[i], 0.0);
        buf.fill (3.0);
        // Resizing to the same length keeps the contents.
        buf.resize (n);
        EXPECT_EQ (buf[n - 1], 3.0);
    }
    AlignedBuffer copy (buf);
    EXPECT_EQ (copy.size(), buf.size());
    EXPECT_EQ (copy[5], 3.0);
    // A copy owns separate storage.
    EXPECT_NE (copy.data(), buf.data());
    // clear zeroes the values but keeps the size, so index 5 is still valid.
    buf.clear();
    EXPECT_EQ (buf[5], 0.0);

    for (size_t bytes : { (size_t) 0, (size_t) 1, (size_t) 63, (size_t) 64, (size_t) 1000 })
    {
        // Even a zero-byte request must return a non-null pointer aligned to 64 bytes.
        void* p = alignedAlloc (bytes);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 64, 0u);
        alignedFree (p);
    }
    alignedFree (nullptr);
}
