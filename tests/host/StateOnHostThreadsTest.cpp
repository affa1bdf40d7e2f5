// Restoring and saving while the host's threads are not the plug-in's, as a strict validator
// runs it: the plug-in has been prepared, has processed and been released at several rates and
// block sizes; the host saves, restores and chooses programs on its message thread and writes
// parameters, its program parameter included, from a thread of its own, while an audio thread
// processes blocks (or after the host has released the plug-in). A restore supersedes everything
// the host did before it: the values read right after it, and while the host goes on, are the
// saved ones. A state saved after host writes holds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "DawSession.h"
#include "PluginHost.h"

using testhost::Format;

namespace
{
constexpr int factoryPrograms = 9;

// The validator's earlier tests: prepare, process blocks of 64 to 1024 samples, release, at
// every rate it tries.
void prepareProcessReleaseCycles (juce::AudioPluginInstance& plugin)
{
    ASSERT_TRUE (testhost::setMainBusChannels (plugin, 2));
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int blockSize : { 64, 128, 256, 512, 1024 })
        {
            plugin.prepareToPlay (rate, blockSize);
            auto signal = testhost::sine<float> (2, blockSize * 8, 440.0, rate);
            testhost::processInBlocks (plugin, signal, blockSize);
            plugin.releaseResources();
        }
    }
}

// The parameters whose values a validator checks: every automatable one but the host's bypass and
// the program choice JUCE's VST3 wrapper adds.
std::vector<juce::AudioProcessorParameter*> valueParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
    {
        const auto name = p->getName (100);
        if (p->isAutomatable() && p != plugin.getBypassParameter() && name != "Bypass" && name != "Program")
            result.push_back (p);
    }
    return result;
}

// The parameters that take any position; the others have a few states, and a host may write
// any position within one.
bool isContinuous (const juce::AudioProcessorParameter& p)
{
    const auto name = p.getName (100);
    return name == "Frequency" || name == "Slope" || name == "Mix" || name == "Filtered Energy Factor";
}

// A parameter's value as the host sees it: its position and the plug-in's text for it.
struct Reading
{
    float position;
    juce::String text;
};

std::vector<Reading> read (const std::vector<juce::AudioProcessorParameter*>& params)
{
    std::vector<Reading> values;
    for (auto* p : params)
        values.push_back ({ p->getValue(), p->getCurrentValueAsText() });
    return values;
}

// Whether a parameter reads as it should: a continuous one at the position, any one in the state
// the text names.
::testing::AssertionResult same (const juce::AudioProcessorParameter& p, const Reading& wanted, const Reading& actual)
{
    if (wanted.text == actual.text && (! isContinuous (p) || std::abs (wanted.position - actual.position) <= 1.0e-4f))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << p.getName (100) << " reads " << actual.position << " \"" << actual.text
                                         << "\", expected " << wanted.position << " \"" << wanted.text << "\"";
}

// Writes a random value to every parameter, in a random order, from a thread that is neither the
// host's message thread nor its audio thread. Each value lies well away from the one the
// parameter held, so that a write that wins shows. A program parameter, when given, is written
// too, to one of the factory programs.
void writeFromAHostThread (const std::vector<juce::AudioProcessorParameter*>& params,
                           juce::AudioProcessorParameter* program, std::mt19937& random)
{
    std::vector<juce::AudioProcessorParameter*> targets (params);
    std::vector<float> values;
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : params)
    {
        const auto before = p->getValue();
        float value;
        do
            value = unit (random);
        while (std::abs (value - before) < 0.3f);
        values.push_back (value);
    }
    if (program != nullptr)
    {
        targets.push_back (program);
        const int factoryEntry = std::uniform_int_distribution<int> (1, factoryPrograms - 1) (random);
        values.push_back ((float) factoryEntry / (float) (program->getNumSteps() - 1));
    }

    std::vector<size_t> order (targets.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle (order.begin(), order.end(), random);

    std::thread hostThread ([&] {
        for (const auto i : order)
            targets[i]->setValue (values[i]);
    });
    hostThread.join();
}

struct Case
{
    Format format;
    bool audioRunning; // an audio thread processes blocks throughout, or the host has released us
};

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (testhost::formatName (info.param.format)) + (info.param.audioRunning ? "_Playing" : "_Released");
}

class HostStateThreaded : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (HostStateThreaded, RestoreSupersedesEarlierWritesAndSaveHoldsThem)
{
    const auto [format, audioRunning] = GetParam();
    juce::String error;
    auto plugin = testhost::loadPlugin (format, 44100.0, 1024, &error);
    ASSERT_NE (plugin, nullptr) << error;
    prepareProcessReleaseCycles (*plugin);

    const auto params = valueParameters (*plugin);
    ASSERT_GE (params.size(), 10u);
    auto* program = testhost::findParameter (*plugin, "Program");
    ASSERT_EQ (program != nullptr, format == Format::vst3);
    if (program != nullptr)
        ASSERT_EQ (program->getNumSteps(), plugin->getNumPrograms());

    // A second instance, restored from what the first saved, shows what a saved state holds.
    auto reader = testhost::loadPlugin (format, 44100.0, 1024, &error);
    ASSERT_NE (reader, nullptr) << error;
    const auto readerParams = valueParameters (*reader);
    ASSERT_EQ (readerParams.size(), params.size());

    std::unique_ptr<testhost::AudioEngine> engine;
    if (audioRunning)
    {
        engine = std::make_unique<testhost::AudioEngine> (*plugin, 48000.0, 1024);
        ASSERT_TRUE (engine->advances());
    }
    // The host goes on: its message loop runs, and its audio thread processes a few blocks.
    const auto hostGoesOn = [&engine] {
        if (engine != nullptr)
            return engine->advances (8);
        testhost::pumpMessages (100);
        return true;
    };

    std::mt19937 random (27);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        // Saved on the host's message thread; then a program chosen there and every parameter
        // written from a host thread; then restored on the message thread.
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        const auto expected = read (params);
        plugin->setCurrentProgram (1 + round % (factoryPrograms - 1));
        writeFromAHostThread (params, program, random);
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());

        const auto restored = read (params);
        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_TRUE (same (*params[i], expected[i], restored[i])) << "right after the restore";

        ASSERT_TRUE (hostGoesOn());
        const auto later = read (params);
        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_TRUE (same (*params[i], expected[i], later[i])) << "while the host goes on after the restore";

        // Written from a host thread, then saved at once: the state holds the writes.
        writeFromAHostThread (params, nullptr, random);
        const auto written = read (params);
        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        reader->setStateInformation (after.getData(), (int) after.getSize());
        const auto held = read (readerParams);
        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_TRUE (same (*params[i], written[i], held[i])) << "in a state saved after the writes";

        ASSERT_TRUE (hostGoesOn());
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostStateThreaded,
                          ::testing::Values (Case { Format::vst3, true }, Case { Format::vst3, false },
                                             Case { Format::vst2, true }, Case { Format::vst2, false }),
                          caseName);
