#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "dsp/SDFTAnalyzer.h"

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
} // namespace plottest
