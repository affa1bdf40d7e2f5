/*
 * Runs a 1 kHz sine through the built plug-in in every combination of format, mono or stereo, and
 * float or double precision, and checks that the output stays finite and keeps the tone's level.
 * Each case loads a fresh instance, sets both main buses, optionally switches precision, then
 * prepares, processes in 256-sample blocks and releases. A separate VST3 test checks that unequal
 * and surround layouts are refused.
 */
#include <gtest/gtest.h>

#include "PluginHost.h"

using testhost::Format;

namespace
{
struct ProcessingCase
{
    Format format;
    int channels;
    bool doublePrecision;
};

// Builds names such as "VST3_mono_double" from the three fields.
std::string caseName (const ::testing::TestParamInfo<ProcessingCase>& info)
{
    return std::string (testhost::formatName (info.param.format)) + (info.param.channels == 1 ? "_mono" : "_stereo")
         + (info.param.doublePrecision ? "_double" : "_float");
}

template <typename Sample>
void runAndCheck (juce::AudioPluginInstance& plugin, int channels)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    // Called after the caller has set the layout and precision, so preparation sees both.
    plugin.prepareToPlay (rate, block);
    // 48000 samples at 48 kHz make one second of tone.
    auto signal = testhost::sine<Sample> (channels, 48000, 1000.0, rate);
    // A copy kept as the level reference, since processInBlocks overwrites signal in place.
    const auto original = signal;
    testhost::processInBlocks (plugin, signal, block);
    plugin.releaseResources();

    // The level check below compares RMS over samples 24000 to 47999; a 0.5-amplitude sine has an
    // RMS of about 0.354 there, so 0.01 allows roughly 3 % deviation.
    EXPECT_TRUE (testhost::allFinite (signal));
    // Whatever the filter does, a 1 kHz tone lies far above its range: the last part of the
    // second must come out with the tone's level.
    for (int c = 0; c < channels; ++c)
        EXPECT_NEAR (signal.getRMSLevel (c, 24000, 24000), original.getRMSLevel (c, 24000, 24000), 0.01);
}
} // namespace

class HostProcessing : public ::testing::TestWithParam<ProcessingCase>
{
};

TEST_P (HostProcessing, ProcessesBlocksOfTheLayoutAndPrecision)
{
    const auto param = GetParam();
    juce::String error;
    // The block size matches the 256 that runAndCheck prepares and processes with.
    auto plugin = testhost::loadPlugin (param.format, 48000.0, 256, &error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (testhost::setMainBusChannels (*plugin, param.channels));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), param.channels);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), param.channels);

    if (param.doublePrecision)
    {
        // Fails the case outright rather than letting a plug-in without double support be run in
        // float.
        ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());
        plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        runAndCheck<double> (*plugin, param.channels);
    }
    else
    {
        runAndCheck<float> (*plugin, param.channels);
    }
}

// Eight cases: two formats, two channel counts and two precisions.
INSTANTIATE_TEST_SUITE_P (Layouts, HostProcessing,
                          ::testing::Values (ProcessingCase { Format::vst3, 2, false }, ProcessingCase { Format::vst3, 2, true },
                                             ProcessingCase { Format::vst3, 1, false }, ProcessingCase { Format::vst3, 1, true },
                                             ProcessingCase { Format::vst2, 2, false }, ProcessingCase { Format::vst2, 2, true },
                                             ProcessingCase { Format::vst2, 1, false }, ProcessingCase { Format::vst2, 1, true }),
                          caseName);

// Only the VST3 host negotiates layouts with the plug-in; JUCE's VST2 host accepts any
// arrangement on the plug-in's behalf.
TEST (HostProcessing, RefusesLayoutsOtherThanMonoAndStereo)
{
    auto plugin = testhost::loadPlugin (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (plugin->setBusesLayout (layout));
    // Replacing bus 0 in place keeps exactly one bus on each side, now 5.1 in and out.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (plugin->setBusesLayout (layout));
}
