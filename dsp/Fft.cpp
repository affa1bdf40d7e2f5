/*
 * Builds and runs mixed-radix FFT set-ups. createFftSetup factors n, plans the complex passes,
 * picks a lane count and the matching real kernels, and fills one aligned twiddle table whose
 * regions start at offsets kept in the plan. fftTransform then chooses between the scalar complex
 * passes, a temporary complex transform for odd real lengths, or the plan's real kernel pointers.
 * acquireSharedFftSetup keeps weak references in a registry keyed by size, kind and lane width, so
 * equal requests share one set-up. The remaining functions convert real spectrum layouts and
 * multiply spectra bin by bin.
 */
#include "Fft.h"
#include "FftPlan.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

#if defined(__AVX__)
 // The build's own vector width in doubles: 4 in a 256-bit AVX register, 2 in a 128-bit SSE2
 // register.
 #define MURK_FFT_LANES 4
#elif defined(__SSE2__)
 #define MURK_FFT_LANES 2
#else
 #define MURK_FFT_LANES 1
#endif

namespace
{
#include "FftKernels.h"

#if MURK_FFT_LANES == 4
typedef double FftVector __attribute__ ((vector_size (32)));
#elif MURK_FFT_LANES == 2
typedef double FftVector __attribute__ ((vector_size (16)));
#else
typedef double FftVector;
#endif

using VectorKernels = FftKernels<FftVector, MURK_FFT_LANES>;
using ScalarKernels = FftKernels<double, 1>;

// Set in FftAvx.cpp: AVX2 kernels of four lanes, when that file was built with them.
} // namespace
// Declared outside the anonymous namespace so it links to its definition in another source file;
// widestLanes offers 4 lanes only when it returns true.
bool fftSelectAvx2Kernels (FftPlan& plan) noexcept;
namespace
{

bool processorHasAvx2() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // Kept in a static, so the processor is queried once per process; both AVX2 and FMA are
    // required.
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
#else
    return false;
#endif
}

// Starts at 4, which caps nothing; only fftLimitLanes lowers it.
std::atomic<int> laneLimit { 4 };

// Starts from the build width, rises to 4 when a narrower build finds AVX2 kernels, then halves
// while above the cap. Example: a 2-lane build on an AVX2 processor gives 4 with limit 4, and 2
// with limit 3 or 2.
int widestLanes() noexcept
{
    FftPlan probe;
    int lanes = MURK_FFT_LANES;
    if (MURK_FFT_LANES < 4 && processorHasAvx2() && fftSelectAvx2Kernels (probe))
        lanes = 4;
    while (lanes > 1 && lanes > laneLimit.load())
        lanes /= 2;
    return lanes;
}

constexpr double twoPi = 6.283185307179586476925286766559;

// FFTPACK's factorisation: the radices are tried in the given order, each as often as it
// divides; a 2 found after other factors moves to the front. Returns the factor count, or -1
// when a prime other than 2, 3, 5 remains.
int decompose (int n, int* list, int maxCount, const int* tryOrder)
{
    // Example: n = 24 with order {4, 2, 3, 5} stores 4, then 2 and moves it to the front giving
    // [2, 4], then 3, returning 3 factors [2, 4, 3].
    int remaining = n, count = 0;
    for (int t = 0; tryOrder[t] != 0; ++t)
    {
        const int radix = tryOrder[t];
        while (remaining != 1 && remaining % radix == 0)
        {
            // Checked before storing, so list never holds more than maxCount entries.
            if (count >= maxCount)
                return -1;
            list[count++] = radix;
            remaining /= radix;
            if (radix == 2 && count != 1)
            {
                for (int i = count - 1; i > 0; --i)
                    list[i] = list[i - 1];
                list[0] = 2;
            }
        }
    }
    // A prime left over, such as the 7 of n = 14, makes the size untransformable.
    return remaining == 1 ? count : -1;
}

// Fills the plan's passes for a complex transform of P points and returns the number of complex
// twiddles they need (or -1).
int planPasses (FftPlan& plan, int P)
{
    // Radix 4 comes first, so powers of two run mostly as radix-4 passes.
    static const int order[] = { 4, 2, 3, 5, 0 };
    int radices[40];
    // A single point needs no passes; a positive 32-bit int has at most 31 prime factors, so 40
    // slots always suffice.
    const int count = P == 1 ? 0 : decompose (P, radices, 40, order);
    if (count < 0)
        return -1;
    plan.half = P;
    plan.stageCount = count;
    // ns is the product of the earlier radices, and a stage needs (radix - 1) * ns twiddles.
    // Example P = 24, radices [2, 4, 3]: offsets 0, 1, 7 and a total of 23, which is always P - 1.
    int ns = 1, offset = 0;
    for (int s = 0; s < count; ++s)
    {
        plan.stages[s] = { radices[s], ns, offset };
        offset += (radices[s] - 1) * ns;
        ns *= radices[s];
    }
    return offset;
}

void fillPassTwiddles (const FftPlan& plan, double* tw)
{
    for (int s = 0; s < plan.stageCount; ++s)
    {
        const FftStage& st = plan.stages[s];
        for (int i = 0; i < st.ns; ++i)
            for (int r = 1; r < st.radix; ++r)
            {
                // Twiddle e^{-2 pi i i r / (ns radix)}; r starts at 1 because r = 0 is always 1,
                // and each complex value occupies two doubles at its offset.
                const double a = -twoPi * (double) (i * r) / (double) (st.ns * st.radix);
                double* w = tw + 2 * (st.twOffset + i * (st.radix - 1) + (r - 1));
                w[0] = std::cos (a);
                w[1] = std::sin (a);
            }
    }
}

// Real transforms of odd length go through a complex transform of the same length in a temporary.
void oddRealTransform (const FftSetupRecord& s, const double* in, double* out, int direction, int ordered)
{
    // Two 2n-double vectors are allocated on every call, which is why odd real lengths ignore the
    // work array.
    const int n = s.n;
    std::vector<double> a (2 * (size_t) n), b (2 * (size_t) n);
    const FftPlan& plan = *s.plan;
    auto* va = a.data();
    auto* vb = b.data();
    if (direction == fftForward)
    {
        for (int m = 0; m < n; ++m) { va[2 * m] = in[m]; va[2 * m + 1] = 0.0; }
        ScalarKernels::complexPasses<false> (plan, s.twiddles, va, va, vb);
        out[0] = va[0];
        // Keeps X_0 and bins 1 to (n-1)/2; an odd length has no Nyquist bin. Example n = 5: bins 1
        // and 2 fill out[1..4].
        for (int k = 1; 2 * k < n; ++k) { out[2 * k - 1] = va[2 * k]; out[2 * k] = va[2 * k + 1]; }
        if (ordered)
            fftZReorder (&s, out, out, fftForward);
    }
    else
    {
        std::vector<double> spec (in, in + n);
        if (ordered)
            fftZReorder (&s, spec.data(), spec.data(), fftBackward);
        const double* sp = spec.data();
        va[0] = sp[0]; va[1] = 0.0;
        // Rebuilds the full Hermitian spectrum, X_{n-k} = conj(X_k), so the complex backward
        // transform yields real data whose real parts are read out. Example n = 5: bins 1 and 2
        // also fill bins 4 and 3.
        for (int k = 1; 2 * k < n; ++k)
        {
            va[2 * k] = sp[2 * k - 1];
            va[2 * k + 1] = sp[2 * k];
            va[2 * (n - k)] = sp[2 * k - 1];
            va[2 * (n - k) + 1] = -sp[2 * k];
        }
        ScalarKernels::complexPasses<true> (plan, s.twiddles, va, va, vb);
        for (int m = 0; m < n; ++m)
            out[m] = va[2 * m];
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------

FftSetup::~FftSetup() { destroyFftSetup (*this); }

// The source is left null with size 0, so its destructor frees nothing; its kind is kept.
FftSetup::FftSetup (FftSetup&& other) noexcept : setup (other.setup), size (other.size), kind (other.kind)
{
    other.setup = nullptr;
    other.size = 0;
}

FftSetup& FftSetup::operator= (FftSetup&& other) noexcept
{
    if (this != &other)
    {
        // The old record is freed before taking the other's, and self-moves are skipped so a
        // record is never freed while still in use.
        destroyFftSetup (*this);
        setup = other.setup;
        size = other.size;
        kind = other.kind;
        other.setup = nullptr;
        other.size = 0;
    }
    return *this;
}

int fftSimdLanes() noexcept { return widestLanes(); }

// Values below 1 become 1; widestLanes halves down from its start, so a limit of 3 acts as 2.
void fftLimitLanes (int maxLanes) noexcept { laneLimit.store (maxLanes < 1 ? 1 : maxLanes); }

void createFftSetup (FftSetup& handle, int32_t n, int32_t kind)
{
    // On the early returns below, the handle keeps size and kind but holds a null setup.
    destroyFftSetup (handle);
    handle.size = n;
    handle.kind = kind;

    if (n < 1 || (kind != fftReal && kind != fftComplex))
        return;

    // Non-throwing new, so running out of memory leaves a null handle instead of an exception.
    auto* rec = new (std::nothrow) FftSetupRecord();
    auto* plan = new (std::nothrow) FftPlan();
    if (rec == nullptr || plan == nullptr)
    {
        delete rec;
        delete plan;
        return;
    }
    rec->n = n;
    rec->transformKind = kind;
    rec->complexCount = kind == fftReal ? n / 2 : n;
    rec->plan = plan;

    // The factor list as FFTPACK orders it (real: 4, 2, 3, 5; complex: 5, 3, 4, 2).
    static const int realOrder[] = { 4, 2, 3, 5, 0 };
    static const int complexOrder[] = { 5, 3, 4, 2, 0 };
    // factors[0] and [1] hold n and the count, leaving 13 slots; a negative count leaves
    // twiddleCount at -1 and the set-up null.
    const int count = decompose (n, rec->factors + 2, 13, kind == fftReal ? realOrder : complexOrder);
    int twiddleCount = -1;
    if (count >= 0)
    {
        rec->factors[0] = n;
        rec->factors[1] = count;

        // Complex kinds and odd real lengths use one lane of scalar passes over all n points; odd
        // real lengths reach them through oddRealTransform.
        if (kind == fftComplex || n % 2 == 1)
        {
            plan->lanes = 1;
            twiddleCount = planPasses (*plan, n);
        }
        else
        {
            const int widest = widestLanes();
            int lanes = widest;
            // Lanes halve until n is a multiple of 2 * lanes. Example n = 12 with 4 lanes: 12 % 8
            // fails, so 2 lanes with P = 3 complex points each.
            while (lanes > 1 && n % (2 * lanes) != 0)
                lanes /= 2;
            plan->lanes = lanes;
            const int P = n / (2 * lanes);
            const int passTw = planPasses (*plan, P);
            if (passTw >= 0)
            {
                plan->postOffset = passTw;
                // Complex-value offsets: the post-pass table of P/2 + 1 values follows the pass
                // twiddles, and the lane-merge table of (lanes - 1) * (P + 1) follows it. For n =
                // 12: 2, 4, total 8.
                plan->finalOffset = passTw + P / 2 + 1;
                twiddleCount = plan->finalOffset + (lanes - 1) * (P + 1);
                // AVX2 kernels when 4 lanes exceed the build width, the build's own vector kernels
                // at its width, scalar at 1, otherwise 2-lane vectors; a 2-lane build never
                // reaches that last case.
                if (lanes == 4 && widest == 4 && MURK_FFT_LANES < 4)
                {
                    fftSelectAvx2Kernels (*plan);
                }
                else if (lanes == MURK_FFT_LANES)
                {
                    plan->realForward = &VectorKernels::realForward;
                    plan->realBackward = &VectorKernels::realBackward;
                }
                else if (lanes == 1)
                {
                    plan->realForward = &ScalarKernels::realForward;
                    plan->realBackward = &ScalarKernels::realBackward;
                }
#if MURK_FFT_LANES != 2
                else
                {
                    typedef double V2 __attribute__ ((vector_size (16)));
                    plan->realForward = &FftKernels<V2, 2>::realForward;
                    plan->realBackward = &FftKernels<V2, 2>::realBackward;
                }
#endif
            }
        }
    }

    // One spare complex value is added. The split and merge tables are counted in doubles, unlike
    // the offsets above; for n = 12 split starts at 18, merge at 22, total 38.
    size_t twiddleDoubles = 2 * (size_t) (twiddleCount + 1);
    if (twiddleCount >= 0 && kind == fftReal && n % 2 == 0)
    {
        const int P = plan->half;
        plan->splitOffset = (int) twiddleDoubles;
        plan->mergeOffset = plan->splitOffset + 2 * (P / 2 + 1);
        twiddleDoubles = (size_t) plan->mergeOffset + 4 * (size_t) (plan->lanes - 1) * (size_t) (P + 1);
    }
    if (twiddleCount >= 0)
        rec->twiddles = static_cast<double*> (alignedAlloc (sizeof (double) * twiddleDoubles));

    // Null both when no twiddle count was found and when the aligned allocation failed; either way
    // plan and record are freed and the handle stays null.
    if (rec->twiddles == nullptr)
    {
        delete plan;
        delete rec;
        return;
    }

    fillPassTwiddles (*plan, rec->twiddles);
    if (kind == fftReal && n % 2 == 0)
    {
        const int P = plan->half, M = 2 * P, L = plan->lanes;
        double* wp = rec->twiddles + 2 * plan->postOffset;
        // Post-pass twiddles e^{-2 pi i q / 2P} for q from 0 to P/2.
        for (int q = 0; 2 * q <= P; ++q)
        {
            const double a = -twoPi * (double) q / (double) M;
            wp[2 * q] = std::cos (a);
            wp[2 * q + 1] = std::sin (a);
        }
        double* wf = rec->twiddles + 2 * plan->finalOffset;
        // Lane-merge twiddles e^{-2 pi i j q / n}, one run of P + 1 values for each lane j from 1
        // to L - 1.
        for (int j = 1; j < L; ++j)
            for (int q = 0; q <= P; ++q)
            {
                const double a = -twoPi * (double) (j * q) / (double) n;
                wf[2 * ((j - 1) * (P + 1) + q)] = std::cos (a);
                wf[2 * ((j - 1) * (P + 1) + q) + 1] = std::sin (a);
            }
        // The vector tables hold the very same values as the scalar ones, so both forms of the
        // final pass round alike.
        double* vs = rec->twiddles + plan->splitOffset;
        // Real parts and imaginary parts are stored as two separate runs of P/2 + 1 doubles.
        for (int q = 0; 2 * q <= P; ++q)
        {
            vs[q] = wp[2 * q];
            vs[P / 2 + 1 + q] = wp[2 * q + 1];
        }
        for (int j = 1; j < L; ++j)
        {
            double* vm = rec->twiddles + plan->mergeOffset + 4 * (size_t) (j - 1) * (size_t) (P + 1);
            const double* w = wf + 2 * (j - 1) * (P + 1);
            // Four runs of P + 1 per lane: cosine and sine at q, then cosine and sine at the
            // mirrored index P - q.
            for (int q = 0; q <= P; ++q)
            {
                vm[q] = w[2 * q];
                vm[(P + 1) + q] = w[2 * q + 1];
                vm[2 * (P + 1) + q] = w[2 * (P - q)];
                vm[3 * (P + 1) + q] = w[2 * (P - q) + 1];
            }
        }
    }

    // The handle receives the record only once every table is filled.
    handle.setup = rec;
}

std::shared_ptr<const FftSetup> acquireSharedFftSetup (int32_t n, int32_t kind)
{
    struct Key
    {
        int32_t n, kind, lanes;
        bool operator< (const Key& o) const noexcept
        {
            return std::tie (n, kind, lanes) < std::tie (o.n, o.kind, o.lanes);
        }
    };
    struct Registry
    {
        std::mutex lock;
        std::map<Key, std::weak_ptr<const FftSetup>> setups;
    };
    // Never destroyed: a set-up may outlive every static object of the process, and its deleter
    // does not need the registry.
    static Registry* const registry = new Registry();

    // The lane width is part of the key, so set-ups made before and after fftLimitLanes are not
    // shared. The lock is held through creation, so concurrent first callers of one size build it
    // once.
    const Key key { n, kind, widestLanes() };
    const std::lock_guard<std::mutex> sl (registry->lock);
    // On a miss operator[] inserts an empty weak pointer; it counts as expired, so a failed
    // creation leaves an entry that the next sweep removes.
    if (auto existing = registry->setups[key].lock())
        return existing;

    // The shared pointer's default deleter runs ~FftSetup, which frees the record through
    // destroyFftSetup.
    auto fresh = std::make_shared<FftSetup>();
    createFftSetup (*fresh, n, kind);
    if (! *fresh)
        return nullptr;
    // Entries of set-ups nobody holds any more are dropped as new ones come.
    for (auto it = registry->setups.begin(); it != registry->setups.end();)
        it = it->second.expired() ? registry->setups.erase (it) : std::next (it);
    registry->setups[key] = fresh;
    return fresh;
}

void destroyFftSetup (FftSetup& handle) noexcept
{
    if (handle.setup != nullptr)
    {
        // Frees with alignedFree because the table came from alignedAlloc.
        alignedFree (handle.setup->twiddles);
        delete handle.setup->plan;
        delete handle.setup;
    }
    handle.setup = nullptr;
    handle.size = 0;
}

void fftTransform (const FftSetupRecord* s, const double* input, double* output, double* work,
                   int32_t direction, int32_t ordered)
{
    if (s == nullptr)
        return;

    const int n = s->n;
    if (s->transformKind == fftReal && n % 2 == 1)
    {
        oddRealTransform (*s, input, output, direction, ordered);
        return;
    }

    std::vector<double> temporary;
    if (work == nullptr)
    {
        // n + 8 doubles for the real kind and 2n + 8 for the complex kind.
        temporary.resize (2 * (size_t) s->complexCount + 8);
        work = temporary.data();
    }

    const FftPlan& plan = *s->plan;
    if (s->transformKind == fftComplex)
    {
        if (direction == fftForward)
            ScalarKernels::complexPasses<false> (plan, s->twiddles, input, output, work);
        else
            ScalarKernels::complexPasses<true> (plan, s->twiddles, input, output, work);
        return;
    }

    // Even real lengths call the kernel pointers the plan selected at creation.
    if (direction == fftForward)
        plan.realForward (plan, s->twiddles, input, output, work, ordered != 0);
    else
        plan.realBackward (plan, s->twiddles, input, output, work, ordered != 0);
}

void fftZReorder (const FftSetupRecord* s, const double* input, double* output, int32_t direction)
{
    if (s == nullptr)
        return;
    const int n = s->n;
    if (s->transformKind == fftComplex)
    {
        if (input != output)
            std::memmove (output, input, sizeof (double) * 2 * (size_t) n);
        return;
    }
    // One point has nothing to move.
    if (n < 2)
    {
        output[0] = input[0];
        return;
    }
    if (direction == fftForward)
    {
        // internal -> ordered: out[0] = in[0], out[1] = in[n-1], out[m] = in[m-1]
        const double nyquist = input[n - 1];
        const double dc = input[0];
        std::memmove (output + 2, input + 1, sizeof (double) * (size_t) (n - 2));
        output[0] = dc;
        output[1] = nyquist;
    }
    else
    {
        // ordered -> internal: out[0] = in[0], out[n-1] = in[1], out[m] = in[m+1]
        const double nyquist = input[1];
        const double dc = input[0];
        std::memmove (output + 1, input + 2, sizeof (double) * (size_t) (n - 2));
        output[0] = dc;
        output[n - 1] = nyquist;
    }
}

namespace
{
// out += value, or out = value for the first product of a sum.
template <bool accumulate>
inline void put (double& out, double value) noexcept
{
    // Resolved at compile time, so neither form of the loops below branches on it.
    if constexpr (accumulate)
        out += value;
    else
        out = value;
}

template <bool accumulate>
void zConvolve (const FftSetupRecord* s, const double* a, const double* b, double* ab, double scale)
{
    if (s == nullptr)
        return;
    const int n = s->n;
    if (s->transformKind == fftComplex)
    {
        for (int k = 0; k < n; ++k)
        {
            const double ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
            put<accumulate> (ab[2 * k], (ar * br - ai * bi) * scale);
            put<accumulate> (ab[2 * k + 1], (ar * bi + ai * br) * scale);
        }
        return;
    }
    // In the internal layout DC and Nyquist are lone reals at 0 and n - 1, with (n - 1) / 2
    // complex bins between. Example n = 8: bins at 1..6, Nyquist at 7; n = 7 has no Nyquist.
    const double dc = a[0] * b[0] * scale;
    const double nyquist = (n > 1 && n % 2 == 0) ? a[n - 1] * b[n - 1] * scale : 0.0;
    const int pairs = (n - 1) / 2;
    for (int j = 0; j < pairs; ++j)
    {
        const double ar = a[1 + 2 * j], ai = a[2 + 2 * j], br = b[1 + 2 * j], bi = b[2 + 2 * j];
        put<accumulate> (ab[1 + 2 * j], (ar * br - ai * bi) * scale);
        put<accumulate> (ab[2 + 2 * j], (ar * bi + ai * br) * scale);
    }
    put<accumulate> (ab[0], dc);
    if (n > 1 && n % 2 == 0)
        put<accumulate> (ab[n - 1], nyquist);
}

template <bool accumulate>
void zConvolveHalves (const FftSetupRecord* s, const double* a0, const double* a1, const double* b0,
                      const double* b1, double* cross, double* last, double scale)
{
    // Complex set-ups return without writing either output.
    if (s == nullptr || s->transformKind != fftReal)
        return;
    const int n = s->n;
    const bool hasNyquist = n > 1 && n % 2 == 0;
    // Each input array is read once per bin, for both outputs.
    const double dcCross = (a1[0] * b0[0] + a0[0] * b1[0]) * scale;
    const double dcLast = a1[0] * b1[0] * scale;
    const double nyCross = hasNyquist ? (a1[n - 1] * b0[n - 1] + a0[n - 1] * b1[n - 1]) * scale : 0.0;
    const double nyLast = hasNyquist ? a1[n - 1] * b1[n - 1] * scale : 0.0;
    const int pairs = (n - 1) / 2;
    for (int j = 0; j < pairs; ++j)
    {
        const int r = 1 + 2 * j, i = 2 + 2 * j;
        const double x0r = a0[r], x0i = a0[i], x1r = a1[r], x1i = a1[i];
        const double h0r = b0[r], h0i = b0[i], h1r = b1[r], h1i = b1[i];
        put<accumulate> (cross[r], (x1r * h0r - x1i * h0i + (x0r * h1r - x0i * h1i)) * scale);
        put<accumulate> (cross[i], (x1r * h0i + x1i * h0r + (x0r * h1i + x0i * h1r)) * scale);
        put<accumulate> (last[r], (x1r * h1r - x1i * h1i) * scale);
        put<accumulate> (last[i], (x1r * h1i + x1i * h1r) * scale);
    }
    put<accumulate> (cross[0], dcCross);
    put<accumulate> (last[0], dcLast);
    if (hasNyquist)
    {
        put<accumulate> (cross[n - 1], nyCross);
        put<accumulate> (last[n - 1], nyLast);
    }
}
} // namespace

void fftZConvolveAccumulate (const FftSetupRecord* s, const double* a, const double* b, double* ab, double scale)
{
    zConvolve<true> (s, a, b, ab, scale);
}

void fftZConvolve (const FftSetupRecord* s, const double* a, const double* b, double* ab, double scale)
{
    zConvolve<false> (s, a, b, ab, scale);
}

void fftZConvolveHalves (const FftSetupRecord* s, const double* a0, const double* a1, const double* b0,
                         const double* b1, double* cross, double* last, double scale, bool accumulate)
{
    // The runtime flag picks one compiled instantiation, so the per-bin loop carries no branch.
    if (accumulate)
        zConvolveHalves<true> (s, a0, a1, b0, b1, cross, last, scale);
    else
        zConvolveHalves<false> (s, a0, a1, b0, b1, cross, last, scale);
}
