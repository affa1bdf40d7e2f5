#pragma once

// Shared pieces of the audio benchmarks: CPU per second of audio, the worst single host block,
// and zita-convolver as the reference convolution engine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <sched.h>
#include <vector>

#include <zita-convolver.h>

namespace audiobench
{
inline double processCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1e-9 * (double) ts.tv_nsec;
}

inline std::vector<float> noise (int frames, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> x ((size_t) frames);
    for (auto& v : x)
        v = d (rng);
    return x;
}

// One second of stereo noise, handed out block by block in a loop.
struct StereoInput
{
    explicit StereoInput (int framesPerSecond)
        : frames (framesPerSecond), left (noise (framesPerSecond + 8192, 2)), right (noise (framesPerSecond + 8192, 3))
    {
    }

    // Start of the next block of the given length.
    int next (int blockSize)
    {
        const int start = position;
        position = (position + blockSize) % frames;
        return start;
    }

    int frames;
    std::vector<float> left, right;
    int position = 0;
};

// Runs block(blockSize) over one second of audio per iteration (after one second of warm-up, so
// every partition has run). The reported (manual) time is the process CPU time per second of
// audio, which counts the helper threads of zita-convolver too; worst_block_us is the longest
// wall time of one block.
template <typename Block>
void measure (benchmark::State& state, double sampleRate, int blockSize, Block&& block)
{
    const int blocks = (int) std::ceil (sampleRate / blockSize);
    const double audioSeconds = blocks * blockSize / sampleRate;
    for (int b = 0; b < blocks; ++b)
        block (blockSize);

    double worst = 0.0, total = 0.0;
    for (auto _ : state)
    {
        const double start = processCpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            block (blockSize);
            worst = std::max (worst, std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        }
        const double cpu = (processCpuSeconds() - start) / audioSeconds;
        total += cpu;
        state.SetIterationTime (cpu);
    }
    state.counters["cpu_ms_per_s"] = 1e3 * total / (double) state.iterations();
    state.counters["worst_block_us"] = 1e6 * worst;
}

// zita-convolver on two channels with one kernel each (float, smallest partition 64). A host
// block longer than 64 samples runs as several zita periods of 64.
class ZitaStereo
{
public:
    bool configure (const std::vector<double>& kernel, int blockSize)
    {
        quantum = std::min (blockSize, 64);
        taps.assign (kernel.begin(), kernel.end());
        const auto size = (uint32_t) taps.size();
        if (conv.configure (2, 2, size, (uint32_t) quantum, 64, Convproc::MAXPART, 0.5f) != 0)
            return false;
        conv.impdata_create (0, 0, 1, taps.data(), 0, (int) size);
        conv.impdata_create (1, 1, 1, taps.data(), 0, (int) size);
        running = conv.start_process (0, SCHED_OTHER) == 0;
        return running;
    }

    ~ZitaStereo()
    {
        if (running)
            conv.stop_process();
        conv.cleanup();
    }

    // In place. Sync mode: each period's work is complete when process returns.
    void process (float* left, float* right, int frames)
    {
        for (int q = 0; q < frames; q += quantum)
        {
            std::copy_n (left + q, quantum, conv.inpdata (0));
            std::copy_n (right + q, quantum, conv.inpdata (1));
            conv.process (true);
            std::copy_n (conv.outdata (0), quantum, left + q);
            std::copy_n (conv.outdata (1), quantum, right + q);
        }
    }

private:
    Convproc conv;
    std::vector<float> taps;
    int quantum = 64;
    bool running = false;
};
} // namespace audiobench
