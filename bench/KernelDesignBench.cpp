// Time of one kernel design (magnitude, minimum phase, kernel, optionally the mixed-phase
// all-pass, IIR sections) at the grid sizes of 44.1, 96 and 192 kHz. No reference: the figure
// is what the design thread spends before a new kernel can be installed.
#include "BenchMain.h"

#include "dsp/KernelDesign.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void kernelDesign (benchmark::State& state, double fs, bool mixed)
{
    KernelDesigner designer;
    designer.prepare (fs);
    double fc = 20.0;
    for (auto _ : state)
    {
        designer.design (fc, 0.5, 0.0, mixed);
        fc = fc == 20.0 ? 21.0 : 20.0;
        benchmark::DoNotOptimize (designer.kernel());
    }
    state.counters["taps"] = designer.kernelLength();
}

const bool registered = []
{
    for (double fs : { 44100.0, 96000.0, 192000.0 })
        for (bool mixed : { false, true })
        {
            const std::string name = "KernelDesign/ours/" + std::to_string ((int) fs) + (mixed ? "-mixed" : "-minimum");
            benchmark::RegisterBenchmark (name.c_str(), kernelDesign, fs, mixed)->Unit (benchmark::kMillisecond);
        }
    return true;
}();
} // namespace
