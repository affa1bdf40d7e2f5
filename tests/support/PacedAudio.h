#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
// A host's audio thread for a processor built into the test: prepares it (44.1 kHz, blocks of
// 256) and then processes stereo blocks under the callback lock, as JUCE's wrappers call them,
// paced like a sound card, until destroyed. The input is a 60 Hz sine at -6 dBFS, or silence.
class PacedAudioThread
{
public:
    explicit PacedAudioThread (juce::AudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (44100.0, 256);
        thread = std::thread ([this] { run(); });
    }

    ~PacedAudioThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<bool> silent { false };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        auto due = std::chrono::steady_clock::now();
        while (running)
        {
            for (int i = 0; i < 256; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 60.0 / 44100.0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, silent ? 0.0f : 0.5f * (float) std::sin (phase));
            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            due += std::chrono::microseconds (5805); // 256 samples at 44.1 kHz
            std::this_thread::sleep_until (due);
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

// CPU clock ticks used so far by this process's drawing threads: JUCE's OpenGL render thread and
// Mesa's software rasteriser threads.
inline juce::int64 drawingCpuTicks()
{
    juce::int64 total = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getChildFile ("comm").loadFileAsString().trim();
        if (name != "OpenGL Renderer" && ! name.startsWith ("llvmpipe"))
            continue;
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() > 13)
            total += fields[11].getLargeIntValue() + fields[12].getLargeIntValue();
    }
    return total;
}
} // namespace testsupport
