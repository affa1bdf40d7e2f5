#include <gtest/gtest.h>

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

        for (const int index : { 11, 12 }) // mixed phase, then fixed latency alone
        {
            plugin->getParameters()[11]->setValueNotifyingHost (index == 11 ? 1.0f : 0.0f);
            plugin->getParameters()[12]->setValueNotifyingHost (index == 12 ? 1.0f : 0.0f);
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (block, midi);
            testhost::pumpMessages (50);
            plugin->releaseResources();
            plugin->prepareToPlay (c.rate, 512);
            EXPECT_EQ (plugin->getLatencySamples(), c.expected) << c.rate << " " << index;
            EXPECT_NEAR (plugin->getTailLengthSeconds(), c.expected / c.rate, 1e-9) << c.rate << " " << index;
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
