// Sliding-DFT analyser: the cost of one second of audio at 44.1 kHz in 32-sample frames, pushed
// through the queue and drained by the analyser thread (real time from the first push until the
// queue is empty). "stereo" is the stereo engine's analyser; "mono2" the mono engine's two
// analysers while the generators run. Reference "plain": the textbook loop (one bin at a time
// over the frame, no queue, no thread) on the calling thread.
#include "BenchMain.h"

#include "dsp/SDFTAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int frameLength = 32;
constexpr int framesPerSecond = (static_cast<int> (rate) + frameLength - 1) / frameLength;

template <typename T>
std::vector<SampleChunk<T>> oneSecond()
{
    std::vector<SampleChunk<T>> frames (framesPerSecond);
    int64_t n = 0;
    for (auto& f : frames)
    {
        f.count = frameLength;
        for (int i = 0; i < frameLength; ++i, ++n)
        {
            const double v = 0.5 * std::sin (0.01 * static_cast<double> (n)) + 0.1 * std::sin (0.37 * static_cast<double> (n));
            f.samples[i] = T (v);
        }
    }
    return frames;
}

template <typename T>
void waitUntilDrained (const SDFTAnalyzer<T>& a)
{
    while (a.pendingFrames() > 0)
        std::this_thread::yield();
}

void oursStereo (benchmark::State& state)
{
    SDFTAnalyzer<S_Sample> analyser;
    analyser.prepare (rate, 1.0);
    const auto frames = oneSecond<S_Sample>();
    for (auto _ : state)
    {
        for (const auto& f : frames)
            analyser.push (f);
        waitUntilDrained (analyser);
    }
    if (analyser.droppedFrames() > 0)
        state.SkipWithError ("frames dropped");
}

void oursMonoPair (benchmark::State& state)
{
    SDFTAnalyzer<double> first, second;
    first.prepare (rate, 1.0);
    second.prepare (rate, 1.0);
    const auto frames = oneSecond<double>();
    for (auto _ : state)
    {
        for (const auto& f : frames)
        {
            first.push (f);
            second.push (f);
        }
        waitUntilDrained (first);
        waitUntilDrained (second);
    }
    if (first.droppedFrames() + second.droppedFrames() > 0)
        state.SkipWithError ("frames dropped");
}

// The textbook sliding DFT, kept deliberately plain.
template <typename T>
struct PlainSlidingDft
{
    std::vector<T> history = std::vector<T> (static_cast<size_t> (rate));
    size_t index = 0;
    std::vector<double> coefficient;
    std::vector<T> s1 = std::vector<T> (251), s2 = std::vector<T> (251);

    PlainSlidingDft()
    {
        for (int k = 1; k <= 251; ++k)
            coefficient.push_back (2.0 * std::cos (6.283185307179586 * k / rate));
    }

    void process (const SampleChunk<T>& frame)
    {
        T x[SampleChunk<T>::capacity], d[SampleChunk<T>::capacity];
        for (int i = 0; i < frame.count; ++i)
        {
            x[i] = frame.samples[i] * (2.0 / rate);
            d[i] = history[index];
            history[index] = x[i];
            index = (index + 1) % history.size();
        }
        for (size_t k = 0; k < coefficient.size(); ++k)
            for (int i = 0; i < frame.count; ++i)
            {
                const T s0 = x[i] - d[i] + coefficient[k] * s1[k] - s2[k];
                s2[k] = s1[k];
                s1[k] = s0;
            }
    }
};

template <typename T, int analysers>
void plain (benchmark::State& state)
{
    std::vector<PlainSlidingDft<T>> dfts (analysers);
    const auto frames = oneSecond<T>();
    for (auto _ : state)
    {
        for (const auto& f : frames)
            for (auto& dft : dfts)
                dft.process (f);
        benchmark::DoNotOptimize (dfts.front().s1.data());
        benchmark::ClobberMemory();
    }
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("Analyser/ours/stereo", oursStereo)->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("Analyser/plain/stereo", plain<S_Sample, 1>)->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("Analyser/ours/mono2", oursMonoPair)->UseRealTime()->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("Analyser/plain/mono2", plain<double, 2>)->UseRealTime()->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
