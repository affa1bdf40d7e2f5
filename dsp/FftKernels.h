// The transform passes, written once for any lane type V of L doubles (double itself, or a GCC
// vector of 2 or 4 doubles). Each translation unit that includes this file does so inside an
// unnamed namespace, so builds of it for different instruction sets never meet at link time.
//
// Real transform of n points with L lanes: lane j holds the sub-sequence ld (x, L m + j). Seen as
// vectors, the input array is already the interleaved complex sequence
// z[m] = s[2m] + i s[2m+1] of each lane (s the lane's sub-sequence), so each lane runs a complex
// transform of P = n / (2L) points (Stockham passes, natural order out, no bit reversal), then
// one final pass splits the half-length transform into the lane's real spectrum and merges the L
// lane spectra with a radix-L step straight into the requested layout. Backward runs the same
// steps in reverse.

#pragma once

#include "FftPlan.h"

#include <cstring>

typedef double FftLoad2 __attribute__ ((vector_size (16), aligned (8), may_alias));
typedef double FftLoad4 __attribute__ ((vector_size (32), aligned (8), may_alias));

template <typename V, int L>
struct FftKernels
{
    static constexpr size_t lanes = (size_t) L;

    // Built element by element: V {} + x would cost an addition (0 + x is not x for x = -0).
    static inline V splat (double x) noexcept
    {
        if constexpr (L == 1) return x;
        else if constexpr (L == 2) return V { x, x };
        else return V { x, x, x, x };
    }

    // Vector i of an array of doubles, through types that assume neither alignment nor type.
    static inline V ld (const double* p, int i) noexcept
    {
        if constexpr (L == 1) return p[i];
        else if constexpr (L == 2) return *reinterpret_cast<const FftLoad2*> (p + 2 * (size_t) i);
        else return *reinterpret_cast<const FftLoad4*> (p + 4 * (size_t) i);
    }
    static inline void st (double* p, int i, V v) noexcept
    {
        if constexpr (L == 1) p[i] = v;
        else if constexpr (L == 2) *reinterpret_cast<FftLoad2*> (p + 2 * (size_t) i) = v;
        else *reinterpret_cast<FftLoad4*> (p + 4 * (size_t) i) = v;
    }

    static inline double get (const V& v, int j) noexcept
    {
        if constexpr (L == 1) { (void) j; return v; }
        else return v[j];
    }
    static inline void set (V& v, int j, double x) noexcept
    {
        if constexpr (L == 1) { (void) j; v = x; }
        else v[j] = x;
    }

    // ---------------------------------------------------------------------------------------
    // Stockham passes on interleaved complex vectors: element 2k is Re, 2k+1 is Im of point k.
    // Inv selects the backward sign (conjugated twiddles, +i rotations).

    template <bool Inv>
    static inline void twiddle (V& re, V& im, const double* w) noexcept
    {
        const V wr = splat (w[0]);
        const V wi = splat (Inv ? -w[1] : w[1]);
        const V t = re * wi;
        re = re * wr - im * wi;
        im = im * wr + t;
    }

    template <bool Inv>
    static void pass2 (int P, int ns, const double* __restrict x, double* __restrict y, const double* tw) noexcept
    {
        const int stride = P / 2;
        const int groups = stride / ns;
        for (int k = 0; k < groups; ++k)
        {
            for (int i = 0; i < ns; ++i)
            {
                const int j = k * ns + i;
                V ar = ld (x, 2 * j), ai = ld (x, 2 * j + 1);
                V br = ld (x, 2 * (j + stride)), bi = ld (x, 2 * (j + stride) + 1);
                if (ns > 1)
                    twiddle<Inv> (br, bi, tw + 2 * i);
                const int d = k * ns * 2 + i;
                st (y, 2 * d, ar + br);
                st (y, 2 * d + 1, ai + bi);
                st (y, 2 * (d + ns), ar - br);
                st (y, 2 * (d + ns) + 1, ai - bi);
            }
        }
    }

    template <bool Inv>
    static void pass4 (int P, int ns, const double* __restrict x, double* __restrict y, const double* tw) noexcept
    {
        const int stride = P / 4;
        const int groups = stride / ns;
        for (int k = 0; k < groups; ++k)
        {
            for (int i = 0; i < ns; ++i)
            {
                const int j = k * ns + i;
                V r0 = ld (x, 2 * j), i0 = ld (x, 2 * j + 1);
                V r1 = ld (x, 2 * (j + stride)), i1 = ld (x, 2 * (j + stride) + 1);
                V r2 = ld (x, 2 * (j + 2 * stride)), i2 = ld (x, 2 * (j + 2 * stride) + 1);
                V r3 = ld (x, 2 * (j + 3 * stride)), i3 = ld (x, 2 * (j + 3 * stride) + 1);
                if (ns > 1)
                {
                    const double* w = tw + 6 * i;
                    twiddle<Inv> (r1, i1, w);
                    twiddle<Inv> (r2, i2, w + 2);
                    twiddle<Inv> (r3, i3, w + 4);
                }
                const V tr0 = r0 + r2, ti0 = i0 + i2;
                const V tr1 = r0 - r2, ti1 = i0 - i2;
                const V tr2 = r1 + r3, ti2 = i1 + i3;
                // (r1 - r3) rotated by -i (forward) or +i (backward)
                V tr3, ti3;
                if (Inv) { tr3 = i3 - i1; ti3 = r1 - r3; }
                else     { tr3 = i1 - i3; ti3 = r3 - r1; }
                const int d = k * ns * 4 + i;
                st (y, 2 * d, tr0 + tr2);
                st (y, 2 * d + 1, ti0 + ti2);
                st (y, 2 * (d + ns), tr1 + tr3);
                st (y, 2 * (d + ns) + 1, ti1 + ti3);
                st (y, 2 * (d + 2 * ns), tr0 - tr2);
                st (y, 2 * (d + 2 * ns) + 1, ti0 - ti2);
                st (y, 2 * (d + 3 * ns), tr1 - tr3);
                st (y, 2 * (d + 3 * ns) + 1, ti1 - ti3);
            }
        }
    }

    template <bool Inv>
    static void pass3 (int P, int ns, const double* __restrict x, double* __restrict y, const double* tw) noexcept
    {
        const double s = Inv ? 0.8660254037844386467637232 : -0.8660254037844386467637232;
        const V vs = splat (s), half = splat (0.5);
        const int stride = P / 3;
        const int groups = stride / ns;
        for (int k = 0; k < groups; ++k)
        {
            for (int i = 0; i < ns; ++i)
            {
                const int j = k * ns + i;
                V r0 = ld (x, 2 * j), i0 = ld (x, 2 * j + 1);
                V r1 = ld (x, 2 * (j + stride)), i1 = ld (x, 2 * (j + stride) + 1);
                V r2 = ld (x, 2 * (j + 2 * stride)), i2 = ld (x, 2 * (j + 2 * stride) + 1);
                if (ns > 1)
                {
                    const double* w = tw + 4 * i;
                    twiddle<Inv> (r1, i1, w);
                    twiddle<Inv> (r2, i2, w + 2);
                }
                const V sr = r1 + r2, si = i1 + i2;
                const V dr = (r1 - r2) * vs, di = (i1 - i2) * vs; // s * (a1 - a2)
                const V mr = r0 - half * sr, mi = i0 - half * si;
                const int d = k * ns * 3 + i;
                st (y, 2 * d, r0 + sr);
                st (y, 2 * d + 1, i0 + si);
                // y1 = m + i s (a1 - a2), y2 = m - i s (a1 - a2), s signed by direction
                st (y, 2 * (d + ns), mr - di);
                st (y, 2 * (d + ns) + 1, mi + dr);
                st (y, 2 * (d + 2 * ns), mr + di);
                st (y, 2 * (d + 2 * ns) + 1, mi - dr);
            }
        }
    }

    template <bool Inv>
    static void pass5 (int P, int ns, const double* __restrict x, double* __restrict y, const double* tw) noexcept
    {
        const double c1 = 0.3090169943749474241022934, c2 = -0.8090169943749474241022934;
        const double s1 = Inv ? 0.9510565162951535721164393 : -0.9510565162951535721164393;
        const double s2 = Inv ? 0.5877852522924731291687060 : -0.5877852522924731291687060;
        const V vc1 = splat (c1), vc2 = splat (c2), vs1 = splat (s1), vs2 = splat (s2);
        const int stride = P / 5;
        const int groups = stride / ns;
        for (int k = 0; k < groups; ++k)
        {
            for (int i = 0; i < ns; ++i)
            {
                const int j = k * ns + i;
                V r[5], im[5];
                for (int q = 0; q < 5; ++q)
                {
                    r[q] = ld (x, 2 * (j + q * stride));
                    im[q] = ld (x, 2 * (j + q * stride) + 1);
                }
                if (ns > 1)
                {
                    const double* w = tw + 8 * i;
                    for (int q = 1; q < 5; ++q)
                        twiddle<Inv> (r[q], im[q], w + 2 * (q - 1));
                }
                const V ar14 = r[1] + r[4], ai14 = im[1] + im[4];
                const V dr14 = r[1] - r[4], di14 = im[1] - im[4];
                const V ar23 = r[2] + r[3], ai23 = im[2] + im[3];
                const V dr23 = r[2] - r[3], di23 = im[2] - im[3];
                const V m1r = r[0] + vc1 * ar14 + vc2 * ar23, m1i = im[0] + vc1 * ai14 + vc2 * ai23;
                const V m2r = r[0] + vc2 * ar14 + vc1 * ar23, m2i = im[0] + vc2 * ai14 + vc1 * ai23;
                // t1 = s1 d14 + s2 d23, t2 = s2 d14 - s1 d23 (signed by direction); y1 = m1 + i t1
                const V t1r = vs1 * dr14 + vs2 * dr23, t1i = vs1 * di14 + vs2 * di23;
                const V t2r = vs2 * dr14 - vs1 * dr23, t2i = vs2 * di14 - vs1 * di23;
                const int d = k * ns * 5 + i;
                st (y, 2 * d, r[0] + ar14 + ar23);
                st (y, 2 * d + 1, im[0] + ai14 + ai23);
                st (y, 2 * (d + ns), m1r - t1i);
                st (y, 2 * (d + ns) + 1, m1i + t1r);
                st (y, 2 * (d + 4 * ns), m1r + t1i);
                st (y, 2 * (d + 4 * ns) + 1, m1i - t1r);
                st (y, 2 * (d + 2 * ns), m2r - t2i);
                st (y, 2 * (d + 2 * ns) + 1, m2i + t2r);
                st (y, 2 * (d + 3 * ns), m2r + t2i);
                st (y, 2 * (d + 3 * ns) + 1, m2i - t2r);
            }
        }
    }

    template <bool Inv>
    static void runPass (const FftStage& stage, int P, const double* x, double* y, const double* tw) noexcept
    {
        const double* w = tw + 2 * stage.twOffset;
        const int ns = stage.ns;
        switch (stage.radix)
        {
            case 4: pass4<Inv> (P, ns, x, y, w); break;
            case 2: pass2<Inv> (P, ns, x, y, w); break;
            case 3: pass3<Inv> (P, ns, x, y, w); break;
            default: pass5<Inv> (P, ns, x, y, w); break;
        }
    }

    // Runs the complex passes from src into dst (2P vectors each). The passes ping-pong between
    // dst and spare. spare may be src (then src is overwritten), never dst.
    template <bool Inv>
    static void complexPasses (const FftPlan& plan, const double* tw, const double* src, double* dst, double* spare) noexcept
    {
        const int P = plan.half;
        const int t = plan.stageCount;
        const size_t bytes = sizeof (double) * lanes * 2 * (size_t) P;
        if (t == 0)
        {
            if (src != dst)
                std::memcpy (dst, src, bytes);
            return;
        }
        // The last pass must write dst, so the first writes dst when t is odd, spare when even.
        double* bufs[2] = { dst, spare };
        int target = (t % 2 == 1) ? 0 : 1;
        const double* in = src;
        if (bufs[target] == src)
        {
            std::memcpy (bufs[target ^ 1], src, bytes);
            in = bufs[target ^ 1];
        }
        for (int s = 0; s < t; ++s)
        {
            double* out = bufs[target];
            runPass<Inv> (plan.stages[s], P, in, out, tw);
            in = out;
            target ^= 1;
        }
    }

    // ---------------------------------------------------------------------------------------
    // Real spectrum access in either layout; X_0 and X_{n/2} have no imaginary part.

    // Bins strictly between DC and Nyquist sit at 2k (ordered) or 2k - 1 (internal); the
    // Interior forms skip the tests for DC and Nyquist.
    template <bool Interior>
    static inline void storeBin (double* out, int n, int k, double re, double im, bool ordered) noexcept
    {
        if constexpr (Interior) { (void) n; const int i = ordered ? 2 * k : 2 * k - 1; out[i] = re; out[i + 1] = im; return; }
        if (k == 0) out[0] = re;
        else if (2 * k == n) out[ordered ? 1 : n - 1] = re;
        else if (ordered) { out[2 * k] = re; out[2 * k + 1] = im; }
        else { out[2 * k - 1] = re; out[2 * k] = im; }
    }

    template <bool Interior>
    static inline void loadBin (const double* in, int n, int k, double& re, double& im, bool ordered) noexcept
    {
        if constexpr (Interior) { (void) n; const int i = ordered ? 2 * k : 2 * k - 1; re = in[i]; im = in[i + 1]; return; }
        if (k == 0) { re = in[0]; im = 0.0; }
        else if (2 * k == n) { re = in[ordered ? 1 : n - 1]; im = 0.0; }
        else if (ordered) { re = in[2 * k]; im = in[2 * k + 1]; }
        else { re = in[2 * k - 1]; im = in[2 * k]; }
    }

    // Merges the lane spectra Y_j[q] (given per lane in yr/yi) into the bins of the full
    // transform that come from index q: X[q + rM] = sum_j W_L^{jr} W_n^{jq} Y_j[q]; the bins
    // above n/2 are stored as the conjugates of their mirrors.
    template <bool Interior>
    static inline void mergeLanes (double* out, int n, int M, int q, const double* yr, const double* yi,
                                   const double* wf, int P, bool ordered) noexcept
    {
        if constexpr (L == 1)
        {
            (void) M; (void) wf; (void) P;
            storeBin<Interior> (out, n, q, yr[0], yi[0], ordered);
        }
        else
        {
            double ar[lanes], ai[lanes];
            ar[0] = yr[0]; ai[0] = yi[0];
            for (int j = 1; j < L; ++j)
            {
                const double wr = wf[2 * ((j - 1) * (P + 1) + q)], wi = wf[2 * ((j - 1) * (P + 1) + q) + 1];
                ar[j] = yr[j] * wr - yi[j] * wi;
                ai[j] = yr[j] * wi + yi[j] * wr;
            }
            if constexpr (L == 2)
            {
                storeBin<Interior> (out, n, q, ar[0] + ar[1], ai[0] + ai[1], ordered);
                storeBin<Interior> (out, n, M - q, ar[0] - ar[1], -(ai[0] - ai[1]), ordered);
            }
            else
            {
                // B_r = sum_j A_j (-i)^{jr}
                const double b0r = ar[0] + ar[1] + ar[2] + ar[3], b0i = ai[0] + ai[1] + ai[2] + ai[3];
                const double b1r = ar[0] + ai[1] - ar[2] - ai[3], b1i = ai[0] - ar[1] - ai[2] + ar[3];
                const double b2r = ar[0] - ar[1] + ar[2] - ar[3], b2i = ai[0] - ai[1] + ai[2] - ai[3];
                const double b3r = ar[0] - ai[1] - ar[2] + ai[3], b3i = ai[0] + ar[1] - ai[2] - ar[3];
                storeBin<Interior> (out, n, q, b0r, b0i, ordered);
                storeBin<Interior> (out, n, q + M, b1r, b1i, ordered);
                storeBin<Interior> (out, n, 2 * M - q, b2r, -b2i, ordered);
                storeBin<Interior> (out, n, M - q, b3r, -b3i, ordered);
            }
        }
    }

    // The inverse of mergeLanes: Y_j[q] = W_n^{-jq} sum_r W_L^{-jr} X[q + rM].
    template <bool Interior>
    static inline void splitLanes (const double* in, int n, int M, int q, double* yr, double* yi,
                                   const double* wf, int P, bool ordered) noexcept
    {
        if constexpr (L == 1)
        {
            (void) M; (void) wf; (void) P;
            loadBin<Interior> (in, n, q, yr[0], yi[0], ordered);
        }
        else
        {
            double gr[lanes], gi[lanes];
            loadBin<Interior> (in, n, q, gr[0], gi[0], ordered);
            if constexpr (L == 2)
            {
                loadBin<Interior> (in, n, M - q, gr[1], gi[1], ordered);
                gi[1] = -gi[1];
                yr[0] = gr[0] + gr[1]; yi[0] = gi[0] + gi[1];
                yr[1] = gr[0] - gr[1]; yi[1] = gi[0] - gi[1];
            }
            else
            {
                loadBin<Interior> (in, n, q + M, gr[1], gi[1], ordered);
                loadBin<Interior> (in, n, 2 * M - q, gr[2], gi[2], ordered);
                gi[2] = -gi[2];
                loadBin<Interior> (in, n, M - q, gr[3], gi[3], ordered);
                gi[3] = -gi[3];
                // H_j = sum_r G_r (+i)^{jr}
                yr[0] = gr[0] + gr[1] + gr[2] + gr[3]; yi[0] = gi[0] + gi[1] + gi[2] + gi[3];
                yr[1] = gr[0] - gi[1] - gr[2] + gi[3]; yi[1] = gi[0] + gr[1] - gi[2] - gr[3];
                yr[2] = gr[0] - gr[1] + gr[2] - gr[3]; yi[2] = gi[0] - gi[1] + gi[2] - gi[3];
                yr[3] = gr[0] + gi[1] - gr[2] - gi[3]; yi[3] = gi[0] - gr[1] - gi[2] + gr[3];
            }
            for (int j = 1; j < L; ++j)
            {
                const double wr = wf[2 * ((j - 1) * (P + 1) + q)], wi = -wf[2 * ((j - 1) * (P + 1) + q) + 1];
                const double r = yr[j] * wr - yi[j] * wi;
                yi[j] = yr[j] * wi + yi[j] * wr;
                yr[j] = r;
            }
        }
    }

    // ---------------------------------------------------------------------------------------
    // The vector form of the final pass (L = 2 or 4), L consecutive q at a time. The vectors of
    // Z[q] hold the L lanes; transposing L of them gives vectors that each hold one lane's values
    // for L consecutive q, so the split and the lane merge run element-wise, and the bins leave
    // re/im interleaved (reversed where the bin index falls as q rises). Only bins strictly
    // between DC and Nyquist are touched: q runs over 1 .. P/2, q = 0 is left to the scalar code.

    static inline V ldu (const double* p) noexcept
    {
        if constexpr (L == 2) return *reinterpret_cast<const FftLoad2*> (p);
        else return *reinterpret_cast<const FftLoad4*> (p);
    }
    static inline void stu (double* p, V v) noexcept
    {
        if constexpr (L == 2) *reinterpret_cast<FftLoad2*> (p) = v;
        else *reinterpret_cast<FftLoad4*> (p) = v;
    }

    static inline void transpose (V* r) noexcept
    {
        if constexpr (L == 2)
        {
            const V a = __builtin_shufflevector (r[0], r[1], 0, 2);
            const V b = __builtin_shufflevector (r[0], r[1], 1, 3);
            r[0] = a;
            r[1] = b;
        }
        else
        {
            const V t0 = __builtin_shufflevector (r[0], r[1], 0, 4, 2, 6);
            const V t1 = __builtin_shufflevector (r[0], r[1], 1, 5, 3, 7);
            const V t2 = __builtin_shufflevector (r[2], r[3], 0, 4, 2, 6);
            const V t3 = __builtin_shufflevector (r[2], r[3], 1, 5, 3, 7);
            r[0] = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
            r[1] = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
            r[2] = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
            r[3] = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
        }
    }

    static inline double* binAt (double* p, int k, bool ordered) noexcept { return p + (ordered ? 2 * k : 2 * k - 1); }
    static inline const double* binAt (const double* p, int k, bool ordered) noexcept { return p + (ordered ? 2 * k : 2 * k - 1); }

    // Element i of re/im is bin k + i (Up) or bin k - i (Down).
    static inline void storeUp (double* out, int k, V re, V im, bool ordered) noexcept
    {
        double* p = binAt (out, k, ordered);
        if constexpr (L == 2)
        {
            stu (p, __builtin_shufflevector (re, im, 0, 2));
            stu (p + 2, __builtin_shufflevector (re, im, 1, 3));
        }
        else
        {
            stu (p, __builtin_shufflevector (re, im, 0, 4, 1, 5));
            stu (p + 4, __builtin_shufflevector (re, im, 2, 6, 3, 7));
        }
    }
    static inline void storeDown (double* out, int k, V re, V im, bool ordered) noexcept
    {
        double* p = binAt (out, k - (L - 1), ordered);
        if constexpr (L == 2)
        {
            stu (p, __builtin_shufflevector (re, im, 1, 3));
            stu (p + 2, __builtin_shufflevector (re, im, 0, 2));
        }
        else
        {
            stu (p, __builtin_shufflevector (re, im, 3, 7, 2, 6));
            stu (p + 4, __builtin_shufflevector (re, im, 1, 5, 0, 4));
        }
    }
    static inline void loadUp (const double* in, int k, V& re, V& im, bool ordered) noexcept
    {
        const double* p = binAt (in, k, ordered);
        const V u0 = ldu (p), u1 = ldu (p + L);
        if constexpr (L == 2)
        {
            re = __builtin_shufflevector (u0, u1, 0, 2);
            im = __builtin_shufflevector (u0, u1, 1, 3);
        }
        else
        {
            re = __builtin_shufflevector (u0, u1, 0, 2, 4, 6);
            im = __builtin_shufflevector (u0, u1, 1, 3, 5, 7);
        }
    }
    static inline void loadDown (const double* in, int k, V& re, V& im, bool ordered) noexcept
    {
        const double* p = binAt (in, k - (L - 1), ordered);
        const V u0 = ldu (p), u1 = ldu (p + L);
        if constexpr (L == 2)
        {
            re = __builtin_shufflevector (u0, u1, 2, 0);
            im = __builtin_shufflevector (u0, u1, 3, 1);
        }
        else
        {
            re = __builtin_shufflevector (u0, u1, 6, 4, 2, 0);
            im = __builtin_shufflevector (u0, u1, 7, 5, 3, 1);
        }
    }

    static inline void cmul (V& re, V& im, V wr, V wi) noexcept
    {
        const V r = re * wr - im * wi;
        im = re * wi + im * wr;
        re = r;
    }

    // Merges the (twiddled) lane vectors A_j of bins q = k .. k + L - 1 into the output, as
    // mergeLanes does: Up says whether q rises with the element index.
    template <bool Up>
    static inline void storeMerged (double* out, int M, int k, const V* ar, const V* ai, bool ordered) noexcept
    {
        auto put = [&] (bool up, int bin, V re, V im)
        {
            if (up) storeUp (out, bin, re, im, ordered);
            else storeDown (out, bin, re, im, ordered);
        };
        if constexpr (L == 2)
        {
            put (Up, k, ar[0] + ar[1], ai[0] + ai[1]);
            put (! Up, M - k, ar[0] - ar[1], ai[1] - ai[0]);
        }
        else
        {
            const V s02r = ar[0] + ar[2], s02i = ai[0] + ai[2], d02r = ar[0] - ar[2], d02i = ai[0] - ai[2];
            const V s13r = ar[1] + ar[3], s13i = ai[1] + ai[3], d13r = ar[1] - ar[3], d13i = ai[1] - ai[3];
            put (Up, k, s02r + s13r, s02i + s13i);
            put (Up, k + M, d02r + d13i, d02i - d13r);
            put (! Up, 2 * M - k, s02r - s13r, s13i - s02i);
            put (! Up, M - k, d02r - d13i, -(d02i + d13r));
        }
    }

    // The inverse: the lane vectors H_j = sum_r G_r (+i)^{jr} of bins q = k .. k + L - 1.
    template <bool Up>
    static inline void loadSplit (const double* in, int M, int k, V* hr, V* hi, bool ordered) noexcept
    {
        auto get = [&] (bool up, int bin, V& re, V& im)
        {
            if (up) loadUp (in, bin, re, im, ordered);
            else loadDown (in, bin, re, im, ordered);
        };
        if constexpr (L == 2)
        {
            V g0r, g0i, g1r, g1i;
            get (Up, k, g0r, g0i);
            get (! Up, M - k, g1r, g1i); // conjugated below
            hr[0] = g0r + g1r; hi[0] = g0i - g1i;
            hr[1] = g0r - g1r; hi[1] = g0i + g1i;
        }
        else
        {
            V g0r, g0i, g1r, g1i, g2r, g2i, g3r, g3i;
            get (Up, k, g0r, g0i);
            get (Up, k + M, g1r, g1i);
            get (! Up, 2 * M - k, g2r, g2i); // conjugated below
            get (! Up, M - k, g3r, g3i);     // conjugated below
            const V s02r = g0r + g2r, s02i = g0i - g2i, d02r = g0r - g2r, d02i = g0i + g2i;
            const V s13r = g1r + g3r, s13i = g1i - g3i, d13r = g1r - g3r, d13i = g1i + g3i;
            hr[0] = s02r + s13r; hi[0] = s02i + s13i;
            hr[1] = d02r - d13i; hi[1] = d02i + d13r;
            hr[2] = s02r - s13r; hi[2] = s02i - s13i;
            hr[3] = d02r + d13i; hi[3] = d02i - d13r;
        }
    }

    // Both return the first q > 0 they left to the scalar code.
    static int realForwardVector (const FftPlan& plan, const double* tw, const double* zd, double* out,
                                  bool ordered) noexcept
    {
        const int P = plan.half;
        const int M = 2 * P;
        const double* sr = tw + plan.splitOffset;
        const double* si = sr + (P / 2 + 1);
        const double* mt = tw + plan.mergeOffset;
        const size_t ms = (size_t) P + 1;
        const V half = splat (0.5);
        // q = 1 .. K = P/2. The last block is moved back to end at K: the q it shares with the
        // block before are computed and written again, to the same values. For q = P/2 (P even)
        // both halves of the block write the same places, with values equal up to rounding; the
        // second write stands.
        const int K = P / 2;
        if (K < L)
            return 1;
        for (int q0 = 1;; q0 += L)
        {
            if (q0 > K - L + 1)
                q0 = K - L + 1;
            V ar[lanes], ai[lanes], br[lanes], bi[lanes];
            for (int i = 0; i < L; ++i)
            {
                ar[i] = ld (zd, 2 * (q0 + i));
                ai[i] = ld (zd, 2 * (q0 + i) + 1);
                br[i] = ld (zd, 2 * (P - q0 - i));
                bi[i] = ld (zd, 2 * (P - q0 - i) + 1);
            }
            transpose (ar); transpose (ai); transpose (br); transpose (bi);
            // ar[j], ai[j]: Z_j[q]; br[j], -bi[j]: conj Z_j[P-q]
            const V wr = ldu (sr + q0), wi = ldu (si + q0);
            V yr[lanes], yi[lanes], zr[lanes], zi[lanes];
            for (int j = 0; j < L; ++j)
            {
                const V er = half * (ar[j] + br[j]), ei = half * (ai[j] - bi[j]);
                const V orr = half * (ai[j] + bi[j]), oi = half * (br[j] - ar[j]);
                const V tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;
                yr[j] = er + tr; yi[j] = ei + ti;   // Y_j[q]
                zr[j] = er - tr; zi[j] = ti - ei;   // Y_j[P-q]
            }
            for (int j = 1; j < L; ++j)
            {
                const double* m = mt + 4 * (size_t) (j - 1) * ms + q0;
                cmul (yr[j], yi[j], ldu (m), ldu (m + ms));
                cmul (zr[j], zi[j], ldu (m + 2 * ms), ldu (m + 3 * ms));
            }
            storeMerged<true> (out, M, q0, yr, yi, ordered);
            storeMerged<false> (out, M, P - q0, zr, zi, ordered);
            if (q0 == K - L + 1)
                break;
        }
        return K + 1;
    }

    static int realBackwardVector (const FftPlan& plan, const double* tw, const double* in, double* zd,
                                   bool ordered) noexcept
    {
        const int P = plan.half;
        const int M = 2 * P;
        const double* sr = tw + plan.splitOffset;
        const double* si = sr + (P / 2 + 1);
        const double* mt = tw + plan.mergeOffset;
        const size_t ms = (size_t) P + 1;
        // q = 1 .. K = P/2. The last block is moved back to end at K: the q it shares with the
        // block before are computed and written again, to the same values. For q = P/2 (P even)
        // both halves of the block write the same places, with values equal up to rounding; the
        // second write stands.
        const int K = P / 2;
        if (K < L)
            return 1;
        for (int q0 = 1;; q0 += L)
        {
            if (q0 > K - L + 1)
                q0 = K - L + 1;
            V yr[lanes], yi[lanes], zr[lanes], zi[lanes]; // Y_j[q], Y_j[P-q]
            loadSplit<true> (in, M, q0, yr, yi, ordered);
            loadSplit<false> (in, M, P - q0, zr, zi, ordered);
            for (int j = 1; j < L; ++j)
            {
                const double* m = mt + 4 * (size_t) (j - 1) * ms + q0;
                cmul (yr[j], yi[j], ldu (m), -ldu (m + ms));
                cmul (zr[j], zi[j], ldu (m + 2 * ms), -ldu (m + 3 * ms));
            }
            const V wr = ldu (sr + q0), wi = -ldu (si + q0);
            V ar[lanes], ai[lanes], br[lanes], bi[lanes];
            for (int j = 0; j < L; ++j)
            {
                // A = Y[q] + conj Y[P-q], B = (Y[q] - conj Y[P-q]) conj W^q
                const V sr2 = yr[j] + zr[j], si2 = yi[j] - zi[j];
                const V dr = yr[j] - zr[j], di = yi[j] + zi[j];
                const V tr = dr * wr - di * wi, ti = dr * wi + di * wr;
                ar[j] = sr2 - ti; ai[j] = si2 + tr; // Z[q] = A + iB
                br[j] = sr2 + ti; bi[j] = tr - si2; // Z[P-q] = conj A + i conj B
            }
            transpose (ar); transpose (ai); transpose (br); transpose (bi);
            for (int i = 0; i < L; ++i)
            {
                st (zd, 2 * (q0 + i), ar[i]);
                st (zd, 2 * (q0 + i) + 1, ai[i]);
                st (zd, 2 * (P - q0 - i), br[i]);
                st (zd, 2 * (P - q0 - i) + 1, bi[i]);
            }
            if (q0 == K - L + 1)
                break;
        }
        return K + 1;
    }

    // ---------------------------------------------------------------------------------------

    static void realForward (const FftPlan& plan, const double* tw, const double* in, double* out,
                             double* work, bool ordered) noexcept
    {
        const int P = plan.half;
        const int M = 2 * P;
        const int n = M * L;
        // The passes leave Z in work, with out as their spare buffer (in may equal out).
        complexPasses<false> (plan, tw, in, work, out);

        const double* zd = work;
        double* interior = out;
        const double* wp = tw + 2 * plan.postOffset;
        const double* wf = tw + 2 * plan.finalOffset;
        int qv = 1;
        if constexpr (L > 1)
            qv = realForwardVector (plan, tw, zd, out, ordered);
        double yr[lanes], yi[lanes], yr2[lanes], yi2[lanes];
        for (int q = 0; 2 * q <= P; q = (q == 0 ? qv : q + 1))
        {
            const int q2 = P - q;
            if (q == 0)
            {
                for (int j = 0; j < L; ++j)
                {
                    const double zr = zd[0 * L + j], zi = zd[1 * L + j];
                    yr[j] = zr + zi; yi[j] = 0.0;
                    yr2[j] = zr - zi; yi2[j] = 0.0;
                }
            }
            else
            {
                const double wr = wp[2 * q], wi = wp[2 * q + 1];
                for (int j = 0; j < L; ++j)
                {
                    const double ar = zd[(2 * q) * L + j], ai = zd[(2 * q + 1) * L + j];
                    const double br = zd[(2 * q2) * L + j], bi = -zd[(2 * q2 + 1) * L + j]; // conj Z[P-q]
                    const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
                    // O = (a - b) / 2i
                    const double orr = 0.5 * (ai - bi), oi = -0.5 * (ar - br);
                    const double tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;
                    yr[j] = er + tr; yi[j] = ei + ti;
                    yr2[j] = er - tr; yi2[j] = -(ei - ti);
                }
            }
            if (q == 0)
            {
                mergeLanes<false> (out, n, M, q, yr, yi, wf, P, ordered);
                mergeLanes<false> (out, n, M, q2, yr2, yi2, wf, P, ordered);
            }
            else
            {
                mergeLanes<true> (interior, n, M, q, yr, yi, wf, P, ordered);
                if (q2 != q)
                    mergeLanes<true> (interior, n, M, q2, yr2, yi2, wf, P, ordered);
            }
        }
    }

    static void realBackward (const FftPlan& plan, const double* tw, const double* in, double* out,
                              double* work, bool ordered) noexcept
    {
        const int P = plan.half;
        const int M = 2 * P;
        const int n = M * L;
        // With an even number of passes, Z goes to out so that the passes end there without a
        // copy; not when transforming in place, where out still holds the spectrum being read.
        double* zd = (plan.stageCount % 2 == 0 && in != out) ? out : work;
        const double* interior = in;
        const double* wp = tw + 2 * plan.postOffset;
        const double* wf = tw + 2 * plan.finalOffset;
        int qv = 1;
        if constexpr (L > 1)
            qv = realBackwardVector (plan, tw, in, zd, ordered);
        double yr[lanes], yi[lanes], yr2[lanes], yi2[lanes];
        for (int q = 0; 2 * q <= P; q = (q == 0 ? qv : q + 1))
        {
            const int q2 = P - q;
            if (q == 0)
            {
                splitLanes<false> (in, n, M, q, yr, yi, wf, P, ordered);
                splitLanes<false> (in, n, M, q2, yr2, yi2, wf, P, ordered);
            }
            else
            {
                splitLanes<true> (interior, n, M, q, yr, yi, wf, P, ordered);
                splitLanes<true> (interior, n, M, q2, yr2, yi2, wf, P, ordered);
            }
            if (q == 0)
            {
                for (int j = 0; j < L; ++j)
                {
                    zd[0 * L + j] = yr[j] + yr2[j];
                    zd[1 * L + j] = yr[j] - yr2[j];
                }
                continue;
            }
            const double wr = wp[2 * q], wi = -wp[2 * q + 1]; // conj W_M^q
            for (int j = 0; j < L; ++j)
            {
                // A = Y[q] + conj Y[P-q], B = (Y[q] - conj Y[P-q]) conj W^q
                const double ar = yr[j] + yr2[j], ai = yi[j] - yi2[j];
                const double dr = yr[j] - yr2[j], di = yi[j] + yi2[j];
                const double br = dr * wr - di * wi, bi = dr * wi + di * wr;
                // Z[q] = A + iB, Z[P-q] = conj A + i conj B
                zd[(2 * q) * L + j] = ar - bi;
                zd[(2 * q + 1) * L + j] = ai + br;
                if (q2 != q)
                {
                    zd[(2 * q2) * L + j] = ar + bi;
                    zd[(2 * q2 + 1) * L + j] = br - ai;
                }
            }
        }
        // in has been consumed: the passes run from zd into out, with work (or, when zd is
        // work, work again) as spare.
        complexPasses<true> (plan, tw, zd, out, work);
    }
};
