/*
 * Checks, through JUCE's hosting classes, how the built plug-in presents its parameters to a VST3
 * and a VST2 host. The parameterised fixture loads a fresh instance for each format at 48 kHz and
 * 512-sample blocks, and every test reads parameters by index, so the order of the expected table
 * is itself under test. Value-to-text checks differ by format: VST3 asks for the text of any
 * value, while VST2 sets the value first and reads the current text. Text-to-value parsing runs
 * only against VST3.
 */
#include <gtest/gtest.h>

#include "PluginHost.h"

using testhost::Format;

namespace
{
class HostView : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = testhost::loadPlugin (GetParam(), 48000.0, 512, &error);
        // A failed ASSERT returns from SetUp and gtest then skips the test body, so the tests can
        // dereference plugin without checking it.
        ASSERT_NE (plugin, nullptr) << error;
    }

    // Has no range check: index must be below the parameter count, which is 16 for VST2 and 17 for
    // VST3.
    juce::AudioProcessorParameter& param (int index) { return *plugin->getParameters()[index]; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

struct Expected
{
    const char* name;
    const char* label;
    int steps; // 0: continuous
    bool automatable;
    // A normalised 0 to 1 value, compared with both getValue and, for VST3 only, getDefaultValue.
    float defaultValue;
};

// Host order, names, units, steps, automation and defaults (the preset "Default").
const Expected expected[] = {
    { "Frequency", "Hz", 0, true, 0.60206f }, // 20 Hz on the logarithmic 5 to 50 Hz scale
    { "Bypass", "", 2, true, 0.0f },
    { "Bypass All", "", 2, true, 0.0f },
    { "Analyser In", "", 2, false, 1.0f },
    { "Analyser Out", "", 2, false, 1.0f },
    { "Slope", "%", 0, true, 0.5f },
    { "Mix", "%", 0, true, 1.0f },
    { "Dynamic", "", 2, true, 0.0f },
    { "Sub", "", 2, true, 0.0f },
    { "Even", "", 2, true, 0.0f },
    { "Odd", "", 2, true, 0.0f },
    { "Phase", "", 2, true, 0.0f },
    { "Fixed Latency", "", 2, true, 0.0f },
    { "Filtered Energy Factor (old)", "%", 12, true, 8.0f / 11.0f },
    { "Analyzer Smoothing", "", 3, true, 0.5f },
    { "Filtered Energy Factor", "%", 0, true, 0.5f },
};
} // namespace

TEST_P (HostView, SixteenParametersInHostOrder)
{
    const auto& params = plugin->getParameters();
    // VST3 adds JUCE's program parameter after ours.
    ASSERT_EQ (params.size(), GetParam() == Format::vst3 ? 17 : 16);
    if (GetParam() == Format::vst3)
        EXPECT_EQ (params[16]->getName (100), "Program");

    // Only our 16 are compared, so the VST3 program parameter at index 16 is left out of the loop.
    for (int i = 0; i < 16; ++i)
    {
        const auto& e = expected[i];
        auto& p = param (i);
        EXPECT_EQ (p.getName (100), e.name) << i;
        EXPECT_EQ (p.getLabel(), e.label) << i;
        // A fresh instance holds the defaults, so the current value must equal the default in both
        // formats.
        EXPECT_NEAR (p.getValue(), e.defaultValue, 1e-4) << i;
        if (GetParam() == Format::vst3)
        {
            // VST2 knows neither defaults, steps nor automation flags.
            EXPECT_NEAR (p.getDefaultValue(), e.defaultValue, 1e-4) << i;
            EXPECT_EQ (p.isAutomatable(), e.automatable) << i;
            // A steps value of 0 only requires a non-discrete parameter; otherwise the count must
            // match exactly, for example 2 for a switch or 12 for the old energy factor list.
            if (e.steps == 0)
                EXPECT_FALSE (p.isDiscrete()) << i;
            else
                EXPECT_EQ (p.getNumSteps(), e.steps) << i;
        }
    }

    // The host's bypass is the "Bypass" parameter.
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    if (GetParam() == Format::vst3)
        EXPECT_EQ (plugin->getBypassParameter()->getName (100), "Bypass");
}

TEST_P (HostView, CurrentValueTexts)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Values are normalised: Frequency at 0.0 and 1.0 must read as the 5 and 50 Hz ends of its
    // range, and Mix at 0.5 as "50.0".
    const Case cases[] = {
        { 0, 0.0f, "5.0" },        { 0, 1.0f, "50.0" },       { 1, 1.0f, "On" },          { 6, 0.5f, "50.0" },
        { 11, 1.0f, "Mix. Phase" }, { 11, 0.0f, "Min. Phase" }, { 13, 0.0f, "2" },          { 13, 1.0f, "200" },
        { 14, 1.0f, "1/3 oct" },    { 15, 0.25f, "50.0" },     { 5, 1.0f, "100.0" },
    };
    for (const auto& c : cases)
    {
        if (GetParam() == Format::vst3)
        {
            // VST3 asks for the text of any value.
            EXPECT_EQ (param (c.index).getText (c.value, 100), c.text) << c.index << " " << c.value;
        }
        else
        {
            // VST2 only shows the current value's text.
            param (c.index).setValueNotifyingHost (c.value);
            // Each case sets its own value first, so the order of cases for the same index does
            // not change the result.
            EXPECT_EQ (param (c.index).getCurrentValueAsText(), c.text) << c.index << " " << c.value;
        }
    }
}

// The name generator gives the instantiations the suffixes "VST3" and "VST2".
INSTANTIATE_TEST_SUITE_P (Formats, HostView, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& testInfo) { return std::string (testhost::formatName (testInfo.param)); });

// Text to value is a VST3 call; VST2 has none.
TEST (HostTextToValue, EachKindOfParameterAndRefusedText)
{
    // Uses loadPlugin's defaults of 44100 Hz and 512-sample blocks.
    auto plugin = testhost::loadPlugin (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    auto& params = plugin->getParameters();

    struct Case
    {
        int index;
        const char* text;
        float expected;
    };
    // Expected values are normalised: "60" lies above the 50 Hz top and clamps to 1.0, and the
    // lowercase "min. phase" must still be read, so named states are matched without regard to
    // case.
    const Case cases[] = {
        { 0, "50", 1.0f },         { 0, "60", 1.0f },        { 0, "5", 0.0f },    // frequency, clamped
        { 6, "25", 0.25f },        { 15, "200", 1.0f },                            // plain
        { 11, "Mix. Phase", 1.0f }, { 11, "min. phase", 0.0f },                    // named states
        { 1, "On", 1.0f },         { 7, "Off", 0.0f },                            // switches
        { 13, "200", 1.0f },       { 14, "Raw", 0.0f },                           // lists
    };
    for (const auto& c : cases)
        EXPECT_NEAR (params[c.index]->getValueForText (c.text), c.expected, 1e-4) << c.index << " " << c.text;

    // A text that means nothing leaves the parameter where it is.
    params[6]->setValueNotifyingHost (0.3f);
    // Mix was moved to 0.3 first, so a refused text must return that current value, not its
    // default of 1.0; "nan" is a text a number parser could read as not-a-number.
    for (const int index : { 0, 6, 11, 13 })
    {
        const float current = params[index]->getValue();
        EXPECT_NEAR (params[index]->getValueForText ("banana"), current, 1e-6) << index;
        EXPECT_NEAR (params[index]->getValueForText ("nan"), current, 1e-6) << index;
    }
}
