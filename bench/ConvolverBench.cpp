// Zero-latency convolution of a 32768-tap kernel, stereo, 44.1 kHz, host blocks of 32 to 1024
// samples: our partitioned convolver (double, both lanes at once) against zita-convolver
// (float, smallest partition 64) and juce::dsp::Convolution (zero latency). Time: CPU ms per
// second of audio; counter worst_block_us: the longest single host block.

#include "AudioBench.h"

#include <cmath>
#include <memory>
#include <string>

#include <juce_dsp/juce_dsp.h>

#include "dsp/PartitionedConvolver.h"

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int kernelTaps = 32768;

// The fixed seed gives every implementation the identical kernel. The envelope exp(-4 i / 32768)
// decays to about 0.018 of its start at the last tap, and 0.05 scales the whole kernel down.
std::vector<double> makeKernel()
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<double> k (kernelTaps);
    for (int i = 0; i < kernelTaps; ++i)
        k[(size_t) i] = d (rng) * std::exp (-4.0 * i / kernelTaps) * 0.05;
    return k;
}

void ours (benchmark::State& state, int blockSize)
{
    const auto kernel = makeKernel();
    auto conv = std::make_unique<PartitionedConvolver<S_Sample>>();
    conv->setCapacity (65536);
    conv->setKernel (kernel.data(), kernelTaps, false);

    audiobench::StereoInput in ((int) sampleRate);
    // Each element holds one stereo frame (a = left, b = right), so one process call convolves
    // both channels.
    std::vector<S_Sample> buffer ((size_t) blockSize);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    audiobench::measure (state, sampleRate, blockSize,
                         [&] (int frames)
                         {
                             const int start = in.next (frames);
                             for (int i = 0; i < frames; ++i)
                                 buffer[(size_t) i] = { in.left[(size_t) (start + i)], in.right[(size_t) (start + i)] };
                             conv->process (buffer.data(), buffer.data(), frames);
                             // The output goes back to float, as it does for the float references,
                             // so every implementation ends with the same copy work.
                             for (int i = 0; i < frames; ++i)
                             {
                                 left[(size_t) i] = (float) buffer[(size_t) i].a;
                                 right[(size_t) i] = (float) buffer[(size_t) i].b;
                             }
                             benchmark::DoNotOptimize (left.data());
                             benchmark::DoNotOptimize (right.data());
                         });
}

void zita (benchmark::State& state, int blockSize)
{
    audiobench::ZitaStereo conv;
    // The kernel is handed over as double; ZitaStereo converts it to float taps.
    if (! conv.configure (makeKernel(), blockSize))
    {
        state.SkipWithError ("zita-convolver refused the configuration");
        return;
    }
    audiobench::StereoInput in ((int) sampleRate);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    audiobench::measure (state, sampleRate, blockSize,
                         [&] (int frames)
                         {
                             const int start = in.next (frames);
                             std::copy_n (in.left.data() + start, frames, left.data());
                             std::copy_n (in.right.data() + start, frames, right.data());
                             conv.process (left.data(), right.data(), frames);
                             benchmark::DoNotOptimize (left.data());
                         });
}

void juceConvolution (benchmark::State& state, int blockSize)
{
    const auto kernel = makeKernel();
    // Both channels get the same kernel, matching one kernel per lane in the other
    // implementations.
    juce::AudioBuffer<float> ir (2, kernelTaps);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kernelTaps; ++i)
            ir.setSample (ch, i, (float) kernel[(size_t) i]);

    juce::dsp::Convolution conv; // zero latency
    // Trim::no and Normalise::no keep the kernel exactly as designed, so all three implementations
    // convolve the same taps.
    conv.loadImpulseResponse (std::move (ir), sampleRate, juce::dsp::Convolution::Stereo::yes,
                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    conv.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    // The run is skipped unless the convolution reports the full 32768 taps and zero latency, so
    // only the same zero-latency work is compared.
    if (conv.getCurrentIRSize() != kernelTaps || conv.getLatency() != 0)
    {
        state.SkipWithError ("juce::dsp::Convolution did not take the kernel");
        return;
    }

    audiobench::StereoInput in ((int) sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    audiobench::measure (state, sampleRate, blockSize,
                         [&] (int frames)
                         {
                             const int start = in.next (frames);
                             buffer.copyFrom (0, 0, in.left.data() + start, frames);
                             buffer.copyFrom (1, 0, in.right.data() + start, frames);
                             juce::dsp::AudioBlock<float> block (buffer);
                             conv.process (juce::dsp::ProcessContextReplacing<float> (block));
                             benchmark::DoNotOptimize (buffer.getReadPointer (0));
                         });
}

// There are four block sizes times three implementations, giving twelve benchmarks. Manual time
// takes the CPU seconds per second of audio that measure reports. "Convolver/<impl>/<block>" makes
// BenchMain compare the implementations per block size.
const bool registered = []
{
    for (int blockSize : { 32, 64, 256, 1024 })
    {
        const std::string arg = std::to_string (blockSize);
        for (auto [name, fn] : { std::pair { "ours", ours }, std::pair { "zita", zita }, std::pair { "juce", juceConvolution } })
            benchmark::RegisterBenchmark (("Convolver/" + std::string (name) + "/" + arg).c_str(), fn, blockSize)
                ->UseManualTime()
                ->Iterations (5)
                ->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace
