#pragma once

#include <cstdint>

// The two sample types of the engines: a stereo pair processed as one two-lane vector, and plain
// double for the mono path. All arithmetic on S_Sample is lane-wise; GCC turns these into
// two-lane SSE2 instructions on x86-64.
struct alignas (16) S_Sample
{
    double a = 0.0; // left (lane A)
    double b = 0.0; // right (lane B)

    S_Sample() = default;
    constexpr S_Sample (double left, double right) noexcept : a (left), b (right) {}
    explicit constexpr S_Sample (double both) noexcept : a (both), b (both) {}

    S_Sample& operator+= (const S_Sample& o) noexcept { a += o.a; b += o.b; return *this; }
    S_Sample& operator-= (const S_Sample& o) noexcept { a -= o.a; b -= o.b; return *this; }
    S_Sample& operator*= (const S_Sample& o) noexcept { a *= o.a; b *= o.b; return *this; }
    S_Sample& operator*= (double g) noexcept { a *= g; b *= g; return *this; }

    friend S_Sample operator+ (S_Sample x, const S_Sample& y) noexcept { return x += y; }
    friend S_Sample operator- (S_Sample x, const S_Sample& y) noexcept { return x -= y; }
    friend S_Sample operator* (S_Sample x, const S_Sample& y) noexcept { return x *= y; }
    friend S_Sample operator* (S_Sample x, double g) noexcept { return x *= g; }
    friend S_Sample operator* (double g, S_Sample x) noexcept { return x *= g; }
    friend S_Sample operator- (const S_Sample& x) noexcept { return { -x.a, -x.b }; }
    friend bool operator== (const S_Sample& x, const S_Sample& y) noexcept { return x.a == y.a && x.b == y.b; }
    friend bool operator!= (const S_Sample& x, const S_Sample& y) noexcept { return ! (x == y); }
};

static_assert (sizeof (S_Sample) == 16, "S_Sample must be two packed doubles");

// Per-lane access so templates can treat double as a one-lane sample.
inline constexpr int laneCount (double) noexcept { return 1; }
inline constexpr int laneCount (const S_Sample&) noexcept { return 2; }
inline double& lane (double& x, int) noexcept { return x; }
inline double lane (const double& x, int) noexcept { return x; }
inline double& lane (S_Sample& x, int i) noexcept { return i == 0 ? x.a : x.b; }
inline double lane (const S_Sample& x, int i) noexcept { return i == 0 ? x.a : x.b; }

template <typename T>
struct SampleTraits;

template <>
struct SampleTraits<double>
{
    static constexpr int lanes = 1;
};

template <>
struct SampleTraits<S_Sample>
{
    static constexpr int lanes = 2;
};

// The unit of engine processing and the frame of the analyser queue: up to 33 samples (the
// processor fills at most 32) and the count of valid ones.
template <typename T>
struct SampleChunk
{
    static constexpr int capacity = 33;

    alignas (16) T samples[capacity] {};
    int32_t count = 0;

    // The number of samples that element-wise operations touch: count kept within 0..capacity.
    int validCount() const noexcept { return count < 0 ? 0 : (count > capacity ? capacity : count); }

    // this = a - b (count taken from a).
    void setDifference (const SampleChunk& a, const SampleChunk& b) noexcept
    {
        count = a.count;
        for (int i = 0; i < validCount(); ++i)
            samples[i] = a.samples[i] - b.samples[i];
    }

    SampleChunk& operator+= (const SampleChunk& other) noexcept
    {
        for (int i = 0; i < validCount(); ++i)
            samples[i] += other.samples[i];
        return *this;
    }

    SampleChunk& operator*= (double gain) noexcept
    {
        for (int i = 0; i < validCount(); ++i)
            samples[i] *= gain;
        return *this;
    }
};
