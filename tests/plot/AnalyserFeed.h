#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "dsp/FilterModel.h"
#include "dsp/SDFTAnalyzer.h"
#include "plot/PlotLayer.h"
#include "processor/AnalyserRecords.h"
#include "plot/SpectrumDisplayProcessor.h"

// Drives a real stereo analyser as the engine does (frames of 32 samples through its queue) and
// reads its records. Starts and waits for the analyser's thread: only for suites named
// "...Threaded".
namespace plottest
{
inline bool waitUntilDrained (const SDFTAnalyzer<S_Sample>& analyser)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (analyser.pendingFrames() > 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// `signal` gives the sample n of both lanes. Returns the records after `samples` samples, or an
// empty vector when the analyser fell behind.
inline std::vector<double> analyserRecordsOf (const std::function<double (int64_t)>& signal,
                                              double sampleRate, int64_t samples)
{
    SDFTAnalyzer<S_Sample> analyser;
    analyser.prepare (sampleRate, 1.0);
    for (int64_t position = 0; position < samples;)
    {
        SampleChunk<S_Sample> frame;
        frame.count = static_cast<int32_t> (std::min<int64_t> (32, samples - position));
        for (int i = 0; i < frame.count; ++i, ++position)
            frame.samples[i] = S_Sample (signal (position));
        if (! analyser.push (frame))
            return {};
        if (analyser.pendingFrames() > 1024 && ! waitUntilDrained (analyser))
            return {};
    }
    if (! waitUntilDrained (analyser))
        return {};
    std::vector<double> records;
    analyser.getBinData (records);
    return records;
}
// Feeds the display as the editor does: a real analyser through the stereo reader and the input
// spectrum processor (1000 Hz sample rate, so bins are 1 Hz apart), and the default filter model.
struct Feed
{
    std::vector<double> grid, filterDb, inputDb;
    double dcLevel = -210.0;

    bool run (const std::function<double (int64_t)>& signal)
    {
        const auto records = analyserRecordsOf (signal, 1000.0, 1500);
        std::vector<double> frame;
        if (! analyserRecordsToBins (records, frame))
            return false;
        SpectrumDisplayProcessor input;
        input.setup (2.0, 250.0, 0.0, 1.0);
        input.setTimeConstant (100.0, 0.0);
        for (int tick = 0; tick < 700; ++tick)
        {
            input.pushFrame (frame);
            input.advance();
        }
        input.getCurve (inputDb);
        grid = input.getFrequencies();
        dcLevel = input.getDcLevel();

        FilterModel model;
        filterDb.clear();
        for (double f : grid)
            filterDb.push_back (20.0 * std::log10 (std::max (1e-10, model.filterMagnitudeModel (f))));
        return true;
    }

    // With no generator running, the editor's output spectrum is its input spectrum.
    template <typename Display>
    void applyTo (Display& display) const
    {
        const double dc[2] = { dcLevel, dcLevel };
        display.setCurves (grid.data(), filterDb.data(), inputDb.data(), inputDb.data(), static_cast<int> (grid.size()), dc);
    }
};

} // namespace plottest
