#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PluginHost.h"

using testhost::Format;

namespace
{
struct AudioCase
{
    Format format;
    double rate;
    int blockSize;
};

std::string audioCaseName (const ::testing::TestParamInfo<AudioCase>& info)
{
    return std::string (testhost::formatName (info.param.format)) + "_" + std::to_string ((int) info.param.rate) + "_"
         + std::to_string (info.param.blockSize);
}

class HostAudio : public ::testing::TestWithParam<AudioCase>
{
};
} // namespace

// Rendered offline, so every filter design is in place before the next sample: a 2 Hz tone far
// below the 20 Hz cutoff is removed, a 1 kHz tone passes at unity.
TEST_P (HostAudio, LowToneRemovedAndMidToneAtUnity)
{
    const auto c = GetParam();
    auto plugin = testhost::loadPlugin (c.format, c.rate, c.blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (c.rate, c.blockSize);

    const int length = (int) (3.0 * c.rate);
    auto low = testhost::sine<float> (2, length, 2.0, c.rate);
    auto mid = testhost::sine<float> (2, length, 1000.0, c.rate);
    const auto midIn = mid;
    testhost::processInBlocks (*plugin, low, c.blockSize);
    testhost::processInBlocks (*plugin, mid, c.blockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LT (testhost::tailRms (low, ch), 0.01 * 0.5 / std::sqrt (2.0)) << ch;
        EXPECT_NEAR (testhost::tailRms (mid, ch) / testhost::tailRms (midIn, ch), 1.0, 1e-3) << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, HostAudio,
                          ::testing::Values (AudioCase { Format::vst3, 22050.0, 1 }, AudioCase { Format::vst3, 44100.0, 37 },
                                             AudioCase { Format::vst3, 48000.0, 4096 }, AudioCase { Format::vst3, 96000.0, 511 },
                                             AudioCase { Format::vst3, 192000.0, 1024 }, AudioCase { Format::vst2, 44100.0, 33 },
                                             AudioCase { Format::vst2, 88200.0, 2048 }),
                          audioCaseName);

TEST (HostAudio, OfflineRenderTwiceGivesIdenticalOutput)
{
    juce::AudioBuffer<double> outputs[2];
    for (auto& out : outputs)
    {
        auto plugin = testhost::loadPlugin (Format::vst3, 48000.0, 300);
        ASSERT_NE (plugin, nullptr);
        plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        plugin->setNonRealtime (true);
        plugin->prepareToPlay (48000.0, 300);
        out = testhost::sine<double> (2, 48000, 25.0, 48000.0);
        testhost::processInBlocks (*plugin, out, 300);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < outputs[0].getNumSamples(); ++i)
            ASSERT_EQ (outputs[0].getSample (ch, i), outputs[1].getSample (ch, i)) << ch << " " << i;
}

namespace
{
// Settings a host sets before an offline render: parameter index and normalised value.
struct Setting
{
    int index;
    float value;
};

struct OfflineCase
{
    const char* name;
    Format format;
    bool announcedBeforePrepare; // setNonRealtime before prepareToPlay, or between it and the first block
    std::vector<Setting> settings;
};

juce::AudioBuffer<double> renderOffline (const OfflineCase& c)
{
    auto plugin = testhost::loadPlugin (c.format, 48000.0, 300);
    if (plugin == nullptr)
        return {};
    plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    if (c.announcedBeforePrepare)
        plugin->setNonRealtime (true);
    for (const auto& s : c.settings)
        plugin->getParameters()[s.index]->setValueNotifyingHost (s.value);
    plugin->prepareToPlay (48000.0, 300);
    if (! c.announcedBeforePrepare)
        plugin->setNonRealtime (true);

    // A low tone with some content near the cut-off, so the filter, the generators and the
    // dynamic stage all have something to work on.
    auto out = testhost::sine<double> (2, 48000, 25.0, 48000.0);
    const auto upper = testhost::sine<double> (2, 48000, 61.0, 48000.0, 0.2);
    for (int ch = 0; ch < 2; ++ch)
        out.addFrom (ch, 0, upper, ch, 0, out.getNumSamples());
    testhost::processInBlocks (*plugin, out, 300);
    return out;
}

class HostOfflineRender : public ::testing::TestWithParam<OfflineCase>
{
};
} // namespace

// The settings a host sets before an offline render are in place from the first sample, and
// two renders agree bit for bit, however busy the machine is (the plug-in's own threads must
// not be able to change the result).
TEST_P (HostOfflineRender, TwoRendersWithTheHostsSettingsAreIdentical)
{
    const auto& c = GetParam();
    const auto first = renderOffline (c);
    const auto second = renderOffline (c);
    ASSERT_EQ (first.getNumSamples(), 48000);
    ASSERT_EQ (second.getNumSamples(), 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i)) << ch << " " << i;

    // The settings did take effect: the render differs from one at the defaults.
    auto defaults = c;
    defaults.settings.clear();
    const auto plain = renderOffline (defaults);
    double difference = 0.0;
    for (int i = 0; i < first.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (first.getSample (0, i) - plain.getSample (0, i)));
    EXPECT_GT (difference, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (
    Settings, HostOfflineRender,
    ::testing::Values (
        OfflineCase { "vst3_freq_mix", Format::vst3, true, { { 0, 0.7f }, { 6, 0.5f } } },
        OfflineCase { "vst3_freq_mix_after_prepare", Format::vst3, false, { { 0, 0.7f }, { 6, 0.5f } } },
        OfflineCase { "vst3_dynamic_even", Format::vst3, true, { { 7, 1.0f }, { 9, 1.0f } } },
        OfflineCase { "vst3_dynamic_even_after_prepare", Format::vst3, false, { { 7, 1.0f }, { 9, 1.0f } } },
        OfflineCase { "vst3_generators_energy_slope", Format::vst3, true,
                      { { 5, 0.3f }, { 7, 1.0f }, { 8, 1.0f }, { 10, 1.0f }, { 15, 0.8f } } },
        OfflineCase { "vst3_mixed_phase", Format::vst3, true, { { 11, 1.0f }, { 0, 0.4f }, { 5, 0.8f } } },
        OfflineCase { "vst3_mixed_phase_after_prepare", Format::vst3, false, { { 11, 1.0f }, { 0, 0.4f }, { 9, 1.0f } } },
        OfflineCase { "vst3_fixed_latency_dynamic", Format::vst3, false, { { 12, 1.0f }, { 7, 1.0f }, { 6, 0.3f } } },
        OfflineCase { "vst2_dynamic_even", Format::vst2, true, { { 7, 1.0f }, { 9, 1.0f }, { 0, 0.6f } } },
        OfflineCase { "vst2_mixed_phase_after_prepare", Format::vst2, false, { { 11, 1.0f }, { 6, 0.5f }, { 8, 1.0f } } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// After an offline render the host plays in real time again: a change of the cut-off still
// reaches the filter (through the design thread now).
TEST (HostAudio, RealTimeAgainAfterAnOfflineRender)
{
    auto plugin = testhost::loadPlugin (Format::vst3, 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (48000.0, 256);
    // Whole periods of 16 Hz, so the blocks join without a step.
    auto render = testhost::sine<float> (2, 9000, 16.0, 48000.0);
    testhost::processInBlocks (*plugin, render, 256);
    // At the default 20 Hz cut-off about half the tone remains.
    EXPECT_GT (render.getRMSLevel (0, 0, 9000), 0.3 * 0.5 / std::sqrt (2.0));

    plugin->setNonRealtime (false);
    plugin->getParameters()[0]->setValueNotifyingHost (1.0f); // 50 Hz, the highest cut-off
    const auto input = testhost::sine<float> (2, 9000, 16.0, 48000.0);
    const double inputRms = input.getRMSLevel (0, 0, 9000);
    double rms = inputRms;
    // Bounded: the new kernel arrives from the design thread and then fades in.
    for (int round = 0; round < 200 && rms > 0.25 * inputRms; ++round)
    {
        auto block = input;
        testhost::processInBlocks (*plugin, block, 256);
        rms = block.getRMSLevel (0, 0, 9000);
        testhost::pumpMessages (5);
    }
    EXPECT_LT (rms, 0.25 * inputRms);
}

TEST (HostAudio, LatencyAndTailPerPhaseModeAndRate)
{
    struct Case
    {
        double rate;
        int expected; // N / 8, N the smallest power of two at or above the rate
    };
    for (const auto c : { Case { 44100.0, 8192 }, Case { 48000.0, 8192 }, Case { 96000.0, 16384 }, Case { 192000.0, 32768 } })
    {
        auto plugin = testhost::loadPlugin (Format::vst3, c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (c.rate, 512);
        EXPECT_EQ (plugin->getLatencySamples(), 0) << c.rate;
        EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0) << c.rate;

        // The host's write reaches the processor with a block, and the wrappers may hand it on
        // through their message threads: play and prepare again until the mode is known
        // (bounded), as a host does while the user waits for the change.
        const auto setAndPrepare = [&] (float mixedPhase, float fixedLatency, int wanted)
        {
            plugin->getParameters()[11]->setValueNotifyingHost (mixedPhase);
            plugin->getParameters()[12]->setValueNotifyingHost (fixedLatency);
            for (int attempt = 0; attempt < 100 && (attempt == 0 || plugin->getLatencySamples() != wanted); ++attempt)
            {
                juce::AudioBuffer<float> block (2, 512);
                block.clear();
                juce::MidiBuffer midi;
                plugin->processBlock (block, midi);
                testhost::pumpMessages (10);
                plugin->releaseResources();
                plugin->prepareToPlay (c.rate, 512);
            }
        };
        for (const int index : { 11, 12 }) // mixed phase, then fixed latency alone
        {
            setAndPrepare (index == 11 ? 1.0f : 0.0f, index == 12 ? 1.0f : 0.0f, c.expected);
            EXPECT_EQ (plugin->getLatencySamples(), c.expected) << c.rate << " " << index;
            EXPECT_NEAR (plugin->getTailLengthSeconds(), c.expected / c.rate, 1e-9) << c.rate << " " << index;

            setAndPrepare (0.0f, 0.0f, 0);
            EXPECT_EQ (plugin->getLatencySamples(), 0) << c.rate << " " << index;
            EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0) << c.rate << " " << index;
        }
    }
}

namespace
{
class HostBypass : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (HostBypass, GivesTheInputBackExactlyAfterItsFade)
{
    auto plugin = testhost::loadPlugin (GetParam(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    // Offline, so the filter's design is in place however fast this test runs the audio.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (48000.0, 256);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    testhost::pumpMessages (20);

    auto fade = testhost::sine<float> (2, 48000, 10.0, 48000.0);
    testhost::processInBlocks (*plugin, fade, 256);
    const auto input = testhost::sine<float> (2, 4096, 10.0, 48000.0);
    auto output = input;
    testhost::processInBlocks (*plugin, output, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;

    // And the host can switch it off again: the 10 Hz tone is filtered once more.
    bypass->setValueNotifyingHost (0.0f);
    testhost::pumpMessages (20);
    auto again = testhost::sine<float> (2, 96000, 10.0, 48000.0);
    testhost::processInBlocks (*plugin, again, 256);
    EXPECT_LT (testhost::tailRms (again, 0), 0.5 * testhost::tailRms (input, 0));
}

TEST_P (HostBypass, BypassAllInOneInstanceBypassesAnother)
{
    auto first = testhost::loadPlugin (GetParam(), 48000.0, 256);
    auto second = testhost::loadPlugin (GetParam(), 48000.0, 256);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    for (auto* p : { first.get(), second.get() })
    {
        p->setNonRealtime (true);
        p->prepareToPlay (48000.0, 256);
    }

    first->getParameters()[2]->setValueNotifyingHost (1.0f); // Bypass All
    testhost::pumpMessages (20);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    testhost::processInBlocks (*first, block, 256);

    auto fade = testhost::sine<float> (2, 48000, 10.0, 48000.0);
    testhost::processInBlocks (*second, fade, 256);
    const auto input = testhost::sine<float> (2, 2048, 10.0, 48000.0);
    auto output = input;
    testhost::processInBlocks (*second, output, 256);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;

    first->getParameters()[2]->setValueNotifyingHost (0.0f);
    testhost::pumpMessages (20);
    testhost::processInBlocks (*first, block, 256);
    auto again = testhost::sine<float> (2, 96000, 10.0, 48000.0);
    testhost::processInBlocks (*second, again, 256);
    EXPECT_LT (testhost::tailRms (again, 0), 0.5 * testhost::tailRms (input, 0));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBypass, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& testInfo) { return std::string (testhost::formatName (testInfo.param)); });
