#include <gtest/gtest.h>

#include "PluginHost.h"

using testhost::Format;

namespace
{
class HostPrograms : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = testhost::loadPlugin (GetParam(), 48000.0, 512, &error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void setMainBusChannelsAndPrepare()
    {
        ASSERT_TRUE (testhost::setMainBusChannels (*plugin, 2));
        plugin->prepareToPlay (48000.0, 512);
    }

    // One block of silence, then the message loop for a moment.
    void playAndPump()
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
        testhost::pumpMessages (20);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

const char* const factoryNames[] = { "Default", "Witness the Fitness", "Hot Butter", "Inclined Plane",
                                     "Sub Harmonic Replacement", "Crime Scene Cleaner (Mixed Phase)",
                                     "Weed Out (Mixed Phase)", "DC Killer (Mixed Phase)", "Clear Cut (Mixed Phase)" };

// The document a fresh instance saves: the preset "Default" as texts.
const char* const freshState =
    "<ZEFMurkhollow freq=\"20.0\" bypass=\"Off\" bypassAll=\"Off\" analyserIn=\"On\" analyserOut=\"On\" slope=\"50.0\" "
    "mix=\"100.0\" dynamic=\"Off\" sub=\"Off\" even=\"Off\" odd=\"Off\" phase=\"Min. Phase\" fixedLatency=\"Off\" "
    "filterEnergyFactor=\"100\" analyzerSmoothing=\"1/12 oct\" filterEnergyFactorNew=\"100.0\"/>";
} // namespace

TEST_P (HostPrograms, ThirtyNineProgramsOfTheBank)
{
    ASSERT_EQ (plugin->getNumPrograms(), 39);
    // VST2 cuts program names at 24 characters.
    const int maximumLength = GetParam() == Format::vst2 ? 24 : 100;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (plugin->getProgramName (i), juce::String (factoryNames[i]).substring (0, maximumLength)) << i;
    for (int i = 9; i < 39; ++i)
        EXPECT_EQ (plugin->getProgramName (i), juce::String::formatted ("USER%03d", i - 8)) << i;
}

TEST_P (HostPrograms, SelectingAFactoryEntryShowsItsValuesToTheHost)
{
    auto& params = plugin->getParameters();
    setMainBusChannelsAndPrepare();

    // As a DAW does: select the entry, then keep playing and running the message loop. A VST3
    // plug-in answers a program change through its next blocks and a restart request, so the
    // host's view follows after a while (long on a busy machine); give up after half a minute.
    const auto selectAndWaitUntil = [&] (int program, auto&& shown) {
        plugin->setCurrentProgram (program);
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        do
            playAndPump();
        while (! shown() && juce::Time::getMillisecondCounter() < deadline);
    };

    selectAndWaitUntil (2, [&] { return params[0]->getCurrentValueAsText() == "40.0"; }); // "Hot Butter": 40 Hz, slope 100 %, even on
    EXPECT_EQ (plugin->getCurrentProgram(), 2);
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "40.0");
    EXPECT_NEAR (params[5]->getValue(), 1.0f, 1e-6);
    EXPECT_NEAR (params[9]->getValue(), 1.0f, 1e-6);

    // An empty user slot holds no preset: nothing changes. (The host's program parameter names
    // the slot it chose: the plug-in does not argue with the host's program changes.)
    const auto before = testhost::pluginStateXml (*plugin);
    ASSERT_NE (before, nullptr);
    plugin->setCurrentProgram (20);
    for (int i = 0; i < 10; ++i)
        playAndPump();
    const auto after = testhost::pluginStateXml (*plugin);
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << after->toString();
    if (GetParam() == Format::vst2) // a VST2 host asks the plug-in for its program
        EXPECT_EQ (plugin->getCurrentProgram(), 2);
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "40.0");
    EXPECT_NEAR (params[9]->getValue(), 1.0f, 1e-6);
}

TEST_P (HostPrograms, FreshStateDocument)
{
    auto state = testhost::pluginStateXml (*plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), freshState);
}

TEST_P (HostPrograms, SaveAndRestoreKeepsFullPrecision)
{
    auto& params = plugin->getParameters();
    const float values[] = { 0.4123457f, 0.0f, 0.0f, 1.0f, 1.0f, 0.3333333f, 0.7777777f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f };
    for (int i = 0; i < 13; ++i)
        if (i != 1) // the host's bypass is not part of the plug-in's state
            params[i]->setValueNotifyingHost (values[i]);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    auto other = testhost::loadPlugin (GetParam(), 48000.0, 512);
    ASSERT_NE (other, nullptr);
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (other->getParameters()[i]->getValue(), params[i]->getValue()) << i;
    EXPECT_EQ (testhost::pluginStateXml (*other)->toString(), testhost::pluginStateXml (*plugin)->toString());
}

INSTANTIATE_TEST_SUITE_P (Formats, HostPrograms, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& testInfo) { return std::string (testhost::formatName (testInfo.param)); });

// States made by hand reach the plug-in as a VST3 host hands them over.
TEST (HostState, OldWrongAndHostileStates)
{
    auto plugin = testhost::loadPlugin (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    auto& params = plugin->getParameters();

    const auto restore = [&] (const juce::String& text) {
        juce::MemoryBlock block;
        if (text.startsWith ("<"))
        {
            // As copyXmlToBinary writes it, but with the text as given.
            const auto utf8 = text.toRawUTF8();
            const auto length = (juce::uint32) std::strlen (utf8);
            block.append ("VC2!", 4);
            block.append (&length, 4);
            block.append (utf8, length + 1);
        }
        else
        {
            block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
        const auto hostState = testhost::vst3HostStateHolding (block);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    };

    // A state from before the new energy factor: its old index converts (4 is 20 %).
    restore ("<ZEFMurkhollow freq=\"31.5\" filterEnergyFactor=\"20\"/>");
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "31.5");
    EXPECT_EQ (params[15]->getCurrentValueAsText(), "20.0");

    // Anything that is not our document leaves the preset "Default".
    const juce::String refused[] = {
        "<SomethingElse freq=\"40\"/>",
        "<?xml version=\"1.0\"?><!DOCTYPE z [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
        "<ZEFMurkhollow freq=\"&b;\"/>",
        "<ZEFMurkhollow freq=\"40\"",
        "garbage that is not a state at all",
    };
    for (const auto& text : refused)
    {
        params[0]->setValueNotifyingHost (1.0f);
        restore (text);
        EXPECT_EQ (params[0]->getCurrentValueAsText(), "20.0") << text;
        EXPECT_EQ (params[15]->getCurrentValueAsText(), "100.0") << text;
    }

    // Case does not matter in the root's name; values the text cannot hold stay exact.
    restore ("<zefmurkhollow freq=\"15.8149\" mix=\"33.33333\"/>");
    auto state = testhost::pluginStateXml (*plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("freq"), "15.8149");
    EXPECT_EQ (state->getStringAttribute ("mix"), "33.33333");
}
