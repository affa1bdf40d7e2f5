/*
 * Checks, for each plug-in format, that the described plug-in has the expected name, maker,
 * version, effect role and stereo layout, then that the host can actually load it at 44.1 kHz.
 */
#include <gtest/gtest.h>

#include "PluginHost.h"

using testhost::Format;

class Deliverable : public ::testing::TestWithParam<Format>
{
};

TEST_P (Deliverable, LoadsWithItsIdentity)
{
    const auto desc = testhost::describe (GetParam());
    EXPECT_EQ (desc.name, "ZEF Murkhollow");
    EXPECT_EQ (desc.manufacturerName, "Vesko Rilt Labs");
    // VST2 reports its version as a number, which JUCE's host prints with four fields.
    EXPECT_TRUE (desc.version == "1.0.9" || desc.version == "1.0.9.0") << desc.version;
    EXPECT_FALSE (desc.isInstrument);
    EXPECT_EQ (desc.numInputChannels, 2);
    EXPECT_EQ (desc.numOutputChannels, 2);
    // Only the VST3 description is checked for a category.
    if (GetParam() == Format::vst3)
        EXPECT_EQ (desc.category, "Fx|Filter");

    juce::String error;
    auto plugin = testhost::loadPlugin (GetParam(), 44100.0, 512, &error);
    // The host's load error is printed if loading fails.
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "ZEF Murkhollow");
}

// Each case's name suffix comes from formatName.
INSTANTIATE_TEST_SUITE_P (Formats, Deliverable, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });
