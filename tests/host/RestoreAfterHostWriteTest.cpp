// A host (or a validator) writes parameters and then restores a state it saved before: the
// restored values must win, in the plug-in and in the host's own view, whether the host's writes
// had reached the plug-in before the restore or were still waiting in the host's queue for the
// next process call.

#include <gtest/gtest.h>

#include <thread>

#include "PluginHost.h"

using testhost::Format;

namespace
{
struct Write
{
    const char* name;
    float saved;     // set and saved first
    float hostWrite; // written by the host afterwards, before the restore
};

const Write writes[] = {
    { "Frequency", 0.90309f, 0.0607f },
    { "Slope", 0.25f, 0.8f },
    { "Mix", 0.7f, 0.1f },
    { "Odd", 1.0f, 0.0f },
    { "Filtered Energy Factor", 0.3f, 0.9f },
};

enum class Writer
{
    messageThread,
    otherThread // as a validator that runs its checks on a thread of its own
};

struct Case
{
    Format format;
    bool processBetweenSteps;
    bool prepared = true;
    bool playing = false;
};

struct PlayingHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
};

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (testhost::formatName (info.param.format))
         + (info.param.processBetweenSteps ? "_ProcessBetweenSteps" : "_NoProcess")
         + (info.param.prepared ? "" : "_NotPrepared") + (info.param.playing ? "_Playing" : "");
}

void restoreAfterHostWrites (const Case& c, Writer writer)
{
    juce::String error;
    auto plugin = testhost::loadPlugin (c.format, 48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (testhost::setMainBusChannels (*plugin, 2));
    PlayingHead playHead;
    if (c.playing)
        plugin->setPlayHead (&playHead);
    if (c.prepared)
        plugin->prepareToPlay (48000.0, 512);

    const auto processOneBlock = [&plugin, &c] {
        if (! c.prepared)
            return;
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
    };

    std::vector<juce::AudioProcessorParameter*> params;
    for (const auto& w : writes)
    {
        params.push_back (testhost::findParameter (*plugin, w.name));
        ASSERT_NE (params.back(), nullptr) << w.name;
    }

    for (size_t i = 0; i < params.size(); ++i)
        params[i]->setValueNotifyingHost (writes[i].saved);
    processOneBlock();
    testhost::pumpMessages (30);

    std::vector<float> expected;
    for (auto* p : params)
        expected.push_back (p->getValue());
    ASSERT_NEAR (expected[0], 0.90309f, 1e-5f);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto savedState = testhost::pluginStateXml (saved);
    ASSERT_NE (savedState, nullptr);

    const auto hostWrites = [&] {
        for (size_t i = 0; i < params.size(); ++i)
            params[i]->setValue (writes[i].hostWrite);
    };
    if (writer == Writer::otherThread)
        std::thread (hostWrites).join();
    else
        hostWrites();

    if (c.processBetweenSteps)
        processOneBlock();
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto expectRestored = [&] (const char* when) {
        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_NEAR (params[i]->getValue(), expected[i], 1e-6f) << writes[i].name << ", " << when;
        const auto state = testhost::pluginStateXml (*plugin);
        ASSERT_NE (state, nullptr) << when;
        EXPECT_TRUE (state->isEquivalentTo (savedState.get(), false))
            << when << "\nsaved:    " << savedState->toString() << "\nnow:      " << state->toString();
    };

    // Read at once, as a validator does.
    if (c.processBetweenSteps)
        processOneBlock();
    expectRestored ("right after the restore");

    // A host goes on processing and running its message loop: nothing written before the
    // restore may arrive after it.
    for (int i = 0; i < 5; ++i)
    {
        processOneBlock();
        testhost::pumpMessages (20);
    }
    expectRestored ("after further blocks and messages");
}

class HostRestore : public ::testing::TestWithParam<Case>
{
};

class HostRestoreThreaded : public ::testing::TestWithParam<Case>
{
};

const Case cases[] = {
    { Format::vst3, false },
    { Format::vst3, true },
    { Format::vst3, false, false },      // loaded inactive, as hosts load plug-ins
    { Format::vst3, true, true, true },  // the transport plays: the edit controller keeps host writes for process()
    { Format::vst3, false, true, true },
    { Format::vst2, false },
    { Format::vst2, true },
};

const Case threadedCases[] = {
    { Format::vst3, false },
    { Format::vst3, true },
    { Format::vst2, false },
};
} // namespace

TEST_P (HostRestore, RestoredValuesWinOverEarlierHostWrites)
{
    restoreAfterHostWrites (GetParam(), Writer::messageThread);
}

TEST_P (HostRestoreThreaded, RestoredValuesWinOverEarlierHostWritesFromAnotherThread)
{
    restoreAfterHostWrites (GetParam(), Writer::otherThread);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostRestore, ::testing::ValuesIn (cases), caseName);
INSTANTIATE_TEST_SUITE_P (Formats, HostRestoreThreaded, ::testing::ValuesIn (threadedCases), caseName);
