// Real FFT forward + backward, double: ours against FFTW3 (double, FFTW_MEASURE plans) and
// juce::dsp::FFT (float).
#include "BenchMain.h"

#include "dsp/Fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// Every size is a power of two, since juceRealFft derives its order from log2(n).
const int sizes[] = { 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 65536, 131072 };

template <typename T>
void fillNoise (T* x, int n)
{
    // A fixed seed gives every implementation the same input.
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (int i = 0; i < n; ++i)
        x[i] = (T) dist (rng);
}

void oursRealFft (benchmark::State& state, int n)
{
    // The setup is created once outside the timed loop, so only the forward and backward
    // transforms are measured.
    FftSetup setup;
    createFftSetup (setup, n, fftReal);
    AlignedBuffer in ((size_t) n), spec ((size_t) n), out ((size_t) n), work ((size_t) n);
    fillNoise (in.data(), n);
    for (auto _ : state)
    {
        fftTransform (setup, in.data(), spec.data(), work.data(), fftForward, 0);
        fftTransform (setup, spec.data(), out.data(), work.data(), fftBackward, 0);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
}

void oursLimitedRealFft (benchmark::State& state, int n, int lanes)
{
    // Lanes are limited to the given count only for this run, then set to 4 for the benchmarks
    // that follow.
    fftLimitLanes (lanes);
    oursRealFft (state, n);
    fftLimitLanes (4);
}

void fftwRealFft (benchmark::State& state, int n)
{
    auto* in = fftw_alloc_real ((size_t) n);
    auto* out = fftw_alloc_real ((size_t) n);
    auto* spec = fftw_alloc_complex ((size_t) n / 2 + 1);
    // FFTW_MEASURE planning overwrites the arrays it is given, so the input is filled only after
    // both plans exist. The r2c spectrum holds n/2 + 1 complex values.
    auto forward = fftw_plan_dft_r2c_1d (n, in, spec, FFTW_MEASURE);
    auto backward = fftw_plan_dft_c2r_1d (n, spec, out, FFTW_MEASURE);
    fillNoise (in, n);
    for (auto _ : state)
    {
        fftw_execute (forward);
        fftw_execute (backward);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan (forward);
    fftw_destroy_plan (backward);
    fftw_free (in);
    fftw_free (out);
    fftw_free (spec);
}

void juceRealFft (benchmark::State& state, int n)
{
    // For n = 1024 this gives order 10.
    const int order = (int) std::lround (std::log2 ((double) n));
    juce::dsp::FFT fft (order);
    // JUCE's real-only transforms work in place on 2n floats. Because the inverse overwrites the
    // data, the input is copied back in every iteration, inside the timed loop.
    std::vector<float> source ((size_t) (2 * n)), data ((size_t) (2 * n));
    fillNoise (source.data(), n);
    for (auto _ : state)
    {
        std::copy (source.begin(), source.begin() + n, data.begin());
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
}

// Each size registers four implementations under group RealFft. "ours-2lanes" is reported as
// another ratio against the unrestricted "ours".
const bool registered = []
{
    for (int n : sizes)
    {
        const std::string arg = std::to_string (n);
        benchmark::RegisterBenchmark (("RealFft/ours/" + arg).c_str(), oursRealFft, n);
        benchmark::RegisterBenchmark (("RealFft/ours-2lanes/" + arg).c_str(), oursLimitedRealFft, n, 2);
        benchmark::RegisterBenchmark (("RealFft/fftw/" + arg).c_str(), fftwRealFft, n);
        benchmark::RegisterBenchmark (("RealFft/juce/" + arg).c_str(), juceRealFft, n);
    }
    return true;
}();
} // namespace
