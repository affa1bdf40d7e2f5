#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "PluginHost.h"
#include "support/ClickMeter.h"

using testhost::Format;

namespace
{
constexpr int phaseIndex = 11, fixedLatencyIndex = 12;

struct PhaseCase
{
    Format format;
    double rate;
    int blockSize;
};

std::string phaseCaseName (const ::testing::TestParamInfo<PhaseCase>& info)
{
    return std::string (testhost::formatName (info.param.format)) + "_" + std::to_string ((int) info.param.rate) + "_"
         + std::to_string (info.param.blockSize);
}

class HostPhaseSwitch : public ::testing::TestWithParam<PhaseCase>
{
};

// Loads the plug-in with fixed latency on and the given phase mode, prepared for an offline
// render, so the filter is in place from the first sample; `realTime` then plays on in real time
// (designs come from the design thread again).
std::unique_ptr<juce::AudioPluginInstance> loadFixedLatency (const PhaseCase& c, bool mixed, bool realTime = false)
{
    auto plugin = testhost::loadPlugin (c.format, c.rate, c.blockSize);
    if (plugin == nullptr)
        return {};
    plugin->setNonRealtime (true);
    plugin->getParameters()[fixedLatencyIndex]->setValueNotifyingHost (1.0f);
    plugin->getParameters()[phaseIndex]->setValueNotifyingHost (mixed ? 1.0f : 0.0f);
    plugin->prepareToPlay (c.rate, c.blockSize);
    // The settings reach the processor with the first block, and its new latency reaches this
    // host through the message loop.
    juce::AudioBuffer<float> silence (2, c.blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (silence, midi);
    testhost::pumpMessages (20);
    if (realTime)
        plugin->setNonRealtime (false);
    return plugin;
}

// The left channel of a 60 Hz tone at -6 dBFS rendered in host blocks; `between` runs before
// each block with its start. Paced, the blocks come no faster than a sound card asks for them,
// as in a host: the design thread then has the time a host gives it, however loaded the machine.
std::vector<double> render (juce::AudioPluginInstance& plugin, const PhaseCase& c, int length,
                            const std::function<void (int)>& between, bool paced = false)
{
    auto signal = testhost::sine<float> (2, length, 60.0, c.rate);
    juce::MidiBuffer midi;
    auto due = std::chrono::steady_clock::now();
    for (int start = 0; start < length; start += c.blockSize)
    {
        between (start);
        const int n = std::min (c.blockSize, length - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, n);
        plugin.processBlock (block, midi);
        if (paced)
        {
            due += std::chrono::microseconds ((juce::int64) (1.0e6 * n / c.rate));
            std::this_thread::sleep_until (due);
        }
    }
    std::vector<double> left ((size_t) length);
    for (int i = 0; i < length; ++i)
        left[(size_t) i] = signal.getSample (0, i);
    return left;
}
} // namespace

// With fixed latency on, A/B-ing the phase mode in a host is as clean as a 50 ms crossfade
// between the two settled outputs: the latency stays, and neither switch clicks. Played in real
// time, so the design each switch asks for comes from the design thread, late.
TEST_P (HostPhaseSwitch, WithFixedLatencyTheSwitchIsAsCleanAsAnIdealCrossfade)
{
    const auto& c = GetParam();
    auto plugin = loadFixedLatency (c, false, true);
    ASSERT_NE (plugin, nullptr);
    const int latency = plugin->getLatencySamples();
    ASSERT_GT (latency, 0);
    const auto fade = (uint32_t) std::floor (0.05 * c.rate + 0.5);

    const int window = latency + (int) fade + 2 * latency + 2 * 8192;
    const int first = c.blockSize * (int) (0.5 * c.rate / c.blockSize);
    const int spacing = c.blockSize * ((window + 4096) / c.blockSize);
    const int toMixed = first, toMin = first + spacing;
    const int length = first + 2 * spacing;

    auto* phase = plugin->getParameters()[phaseIndex];
    const auto out = render (*plugin, c, length, [&] (int start) {
        if (start == toMixed || start == toMin)
            phase->setValueNotifyingHost (start == toMixed ? 1.0f : 0.0f);
    }, true);
    testhost::pumpMessages (20);
    EXPECT_EQ (plugin->getLatencySamples(), latency);

    auto minPlugin = loadFixedLatency (c, false);
    auto mixedPlugin = loadFixedLatency (c, true);
    ASSERT_NE (minPlugin, nullptr);
    ASSERT_NE (mixedPlugin, nullptr);
    const auto settledMin = render (*minPlugin, c, length, [] (int) {});
    const auto settledMixed = render (*mixedPlugin, c, length, [] (int) {});

    const auto toMixedIdeal = clickmeter::idealSwitch (settledMin, settledMixed, (size_t) toMixed, (uint32_t) latency, fade);
    const auto toMinIdeal = clickmeter::idealSwitch (settledMixed, settledMin, (size_t) toMin, 0, fade);
    struct Check
    {
        const char* name;
        int start;
        const std::vector<double>& ideal;
    };
    for (const auto& s : { Check { "min -> mixed", toMixed, toMixedIdeal }, Check { "mixed -> min", toMin, toMinIdeal } })
    {
        const double reference = clickmeter::residue (s.ideal, c.rate, (size_t) s.start, (size_t) (s.start + window));
        const double got = clickmeter::residue (out, c.rate, (size_t) s.start, (size_t) (s.start + window));
        EXPECT_LE (got, 4.0 * reference) << s.name << ": " << clickmeter::toDecibels (got) << " dB against an ideal "
                                         << clickmeter::toDecibels (reference) << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P (FormatsRatesAndBlocks, HostPhaseSwitch,
                          ::testing::Values (PhaseCase { Format::vst3, 44100.0, 512 }, PhaseCase { Format::vst3, 96000.0, 64 },
                                             PhaseCase { Format::vst2, 44100.0, 64 }, PhaseCase { Format::vst2, 96000.0, 512 }),
                          phaseCaseName);
