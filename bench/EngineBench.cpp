// The whole stereo engine (generators and dynamic mode off, analysis off as with a closed
// editor) at 44.1 and 96 kHz, minimum and mixed phase, host blocks of 64 and 512 cut into the
// processor's chunks of 32, against zita-convolver applying the same kernels (the minimum-phase
// kernel, followed for mixed phase by the all-pass). Time: CPU ms per second of audio.

#include "AudioBench.h"

#include <memory>
#include <string>

#include "dsp/KernelDesign.h"
#include "dsp/Murkhollow.h"

namespace
{
struct Setting
{
    double rate;
    bool mixed;
};

// Both implementations design from these same values, so the engine and the zita chain apply
// matching kernels.
constexpr double cutoff = 20.0, slope = 0.5, floorGain = 0.0;

void ours (benchmark::State& state, Setting s, int blockSize)
{
    auto engine = std::make_unique<Murkhollow<S_Sample>>();
    // The engine is prepared for the rate, switched to minimum or mixed phase, given its filter
    // and then reset, all before measure starts timing.
    engine->prepare (s.rate);
    engine->setMixedPhase (s.mixed);
    engine->designFilter (cutoff, slope, floorGain);
    engine->reset();

    audiobench::StereoInput in ((int) s.rate);
    // packStereoChunk reads double channels, so the float input is widened first.
    std::vector<double> left ((size_t) blockSize), right ((size_t) blockSize);
    std::vector<float> outLeft ((size_t) blockSize), outRight ((size_t) blockSize);
    SampleChunk<S_Sample> chunk;
    // Measure runs ceil(rate / block) blocks per iteration. At 96 kHz with 512-sample blocks that
    // is 188 blocks, or 188·512/96000 ≈ 1.0027 s of audio, which the CPU time is divided by.
    audiobench::measure (state, s.rate, blockSize,
                         [&] (int frames)
                         {
                             const int start = in.next (frames);
                             for (int i = 0; i < frames; ++i)
                             {
                                 left[(size_t) i] = in.left[(size_t) (start + i)];
                                 right[(size_t) i] = in.right[(size_t) (start + i)];
                             }
                             // The host block is cut into the processor's chunks of 32: a block of
                             // 64 gives two chunks, a block of 512 gives sixteen. The min covers a
                             // final chunk shorter than 32.
                             for (int done = 0; done < frames; done += 32)
                             {
                                 chunk.count = std::min (32, frames - done);
                                 packStereoChunk (chunk, left.data() + done, right.data() + done);
                                 engine->processChunk (chunk, false, true);
                                 // Each chunk's output is written back at its offset in the host
                                 // block, narrowed to float like the zita output.
                                 for (int i = 0; i < chunk.count; ++i)
                                 {
                                     outLeft[(size_t) (done + i)] = (float) chunk.samples[i].a;
                                     outRight[(size_t) (done + i)] = (float) chunk.samples[i].b;
                                 }
                             }
                             benchmark::DoNotOptimize (outLeft.data());
                             benchmark::DoNotOptimize (outRight.data());
                         });
}

void zita (benchmark::State& state, Setting s, int blockSize)
{
    KernelDesigner designer;
    designer.prepare (s.rate);
    // The design uses the engine's cutoff, slope and floor; the all-pass kernel is copied in every
    // case but only used when mixed.
    designer.design (cutoff, slope, floorGain, s.mixed);
    const std::vector<double> main (designer.kernel(), designer.kernel() + designer.kernelLength());
    const std::vector<double> allpass (designer.allpassKernel(), designer.allpassKernel() + designer.allpassLength());

    audiobench::ZitaStereo first, second;
    // The second convolver is configured only for mixed phase, so minimum phase runs one zita
    // pair.
    if (! first.configure (main, blockSize) || (s.mixed && ! second.configure (allpass, blockSize)))
    {
        state.SkipWithError ("zita-convolver refused the configuration");
        return;
    }
    audiobench::StereoInput in ((int) s.rate);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    audiobench::measure (state, s.rate, blockSize,
                         [&] (int frames)
                         {
                             const int start = in.next (frames);
                             std::copy_n (in.left.data() + start, frames, left.data());
                             std::copy_n (in.right.data() + start, frames, right.data());
                             // Both passes run in place on the same buffers, so the all-pass
                             // filters the minimum-phase output, in series.
                             first.process (left.data(), right.data(), frames);
                             if (s.mixed)
                                 second.process (left.data(), right.data(), frames);
                             benchmark::DoNotOptimize (left.data());
                         });
}

const bool registered = []
{
    // Four settings times two block sizes times two implementations give sixteen benchmarks. A
    // group such as "Engine-96000-mixed" with argument "512" lets BenchMain compare ours and zita
    // per setting and block size.
    for (Setting s : { Setting { 44100, false }, Setting { 44100, true }, Setting { 96000, false }, Setting { 96000, true } })
        for (int blockSize : { 64, 512 })
        {
            const std::string group = "Engine-" + std::to_string ((int) s.rate) + (s.mixed ? "-mixed" : "-minimum");
            const std::string arg = std::to_string (blockSize);
            benchmark::RegisterBenchmark ((group + "/ours/" + arg).c_str(), ours, s, blockSize)
                ->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
            benchmark::RegisterBenchmark ((group + "/zita/" + arg).c_str(), zita, s, blockSize)
                ->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
        }
    return true;
}();
} // namespace
