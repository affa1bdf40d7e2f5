// A DAW saves a session with the plug-in bypassed by the host and opens it again in a fresh
// instance: the host keeps its bypass nowhere but in the plug-in's state, so the recalled
// instance must come back bypassed; a session saved unbypassed brings the bypass back off. The
// audio engine runs the whole time, as in a DAW.

#include <gtest/gtest.h>

#include "DawSession.h"
#include "PluginHost.h"

using testhost::Format;

namespace
{
class HostBypassRecallThreaded : public ::testing::TestWithParam<Format>
{
protected:
    struct Instance
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<testhost::AudioEngine> engine;
        juce::AudioProcessorParameter* hostBypass = nullptr; // the host's switch
        juce::AudioProcessorParameter* shown = nullptr;      // the plug-in's "Bypass", read through the host
    };

    Instance load()
    {
        Instance i;
        juce::String error;
        i.plugin = testhost::loadPlugin (GetParam(), 48000.0, 512, &error);
        EXPECT_NE (i.plugin, nullptr) << error;
        if (i.plugin == nullptr)
            return i;
        i.engine = std::make_unique<testhost::AudioEngine> (*i.plugin, 48000.0, 512);
        i.hostBypass = i.plugin->getBypassParameter();
        i.shown = testhost::findParameter (*i.plugin, "Bypass");
        EXPECT_NE (i.hostBypass, nullptr);
        EXPECT_NE (i.shown, nullptr);
        return i;
    }

    // The host switches its bypass and plays on until the plug-in has had the change: a VST3
    // host hands it over with its next blocks.
    static void switchHostBypass (Instance& i, bool on)
    {
        i.hostBypass->setValueNotifyingHost (on ? 1.0f : 0.0f);
        ASSERT_TRUE (i.engine->advances (8));
        ASSERT_EQ (i.shown->getValue(), on ? 1.0f : 0.0f);
    }

    static juce::MemoryBlock save (Instance& i)
    {
        juce::MemoryBlock block;
        i.plugin->getStateInformation (block);
        return block;
    }

    static void restore (Instance& i, const juce::MemoryBlock& block)
    {
        i.plugin->setStateInformation (block.getData(), (int) block.getSize());
    }

    // What the host reads right away, and still after more blocks and messages.
    static void expectBypass (Instance& i, bool on, const char* what)
    {
        const float expected = on ? 1.0f : 0.0f;
        EXPECT_EQ (i.shown->getValue(), expected) << what << ", right after the restore";
        if (GetParam() == Format::vst3)
            EXPECT_EQ (i.hostBypass->getValue(), expected) << what << ", the host's bypass";
        ASSERT_TRUE (i.engine->advances (8));
        testhost::pumpMessages (50);
        EXPECT_EQ (i.shown->getValue(), expected) << what << ", after more blocks";
        if (GetParam() == Format::vst3)
            EXPECT_EQ (i.hostBypass->getValue(), expected) << what << ", the host's bypass after more blocks";
    }
};
} // namespace

TEST_P (HostBypassRecallThreaded, SessionRecallKeepsTheHostsBypass)
{
    auto first = load();
    ASSERT_NE (first.plugin, nullptr);
    const auto unbypassed = save (first);
    switchHostBypass (first, true);
    const auto bypassed = save (first);

    auto second = load();
    ASSERT_NE (second.plugin, nullptr);
    ASSERT_EQ (second.shown->getValue(), 0.0f);
    restore (second, bypassed);
    expectBypass (second, true, "a session saved bypassed");

    // The recalled instance saves what it was given.
    const auto resaved = testhost::pluginStateXml (save (second));
    const auto original = testhost::pluginStateXml (bypassed);
    ASSERT_NE (resaved, nullptr);
    ASSERT_NE (original, nullptr);
    EXPECT_TRUE (resaved->isEquivalentTo (original.get(), false)) << resaved->toString() << "\n" << original->toString();

    // A session saved unbypassed, or by a version that kept no host bypass, switches it off.
    restore (second, unbypassed);
    expectBypass (second, false, "a session saved unbypassed");
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBypassRecallThreaded, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& testInfo) { return std::string (testhost::formatName (testInfo.param)); });
