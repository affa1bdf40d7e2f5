// A strict validator's state check, repeated many times while the plug-in's own message thread
// keeps reporting to the host: the host changes the program and saves the state, and the
// validator reads every parameter; then, one parameter after another, it changes the program and
// writes a value from its own thread, restores the saved state on the host's message thread and
// reads the parameters again. Every
// value the host reads after a restore is the restored one, and nothing the plug-in reports
// later names a value or a program from before it. The audio engine runs throughout; the host's
// message loop runs on this test's thread, as a host's runs, while the validator's thread works.
//
// Then a validator's automation check followed by its state check: the validator's thread writes
// parameters, the program among them, between the sub-blocks it processes itself, and a JUCE
// host keeps writes made off its message thread until it next flushes them to the edit
// controller, at the latest just before it saves. So the program change reaches the plug-in
// together with the save that follows. What the host shows after the save, while it goes on
// playing, is what a restore of that save gives back.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "DawSession.h"
#include "PluginHost.h"

using testhost::Format;

namespace
{
constexpr int rounds = 12;
constexpr int factoryPrograms = 9;

class HostRestoreSequenceThreaded : public ::testing::TestWithParam<Format>
{
};

// Runs `call` on the host's message thread and waits for it, as the validator does for the VST3
// state calls.
void onMessageThread (std::function<void()> call)
{
    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&] {
        call();
        done.signal();
    });
    done.wait (-1);
}

// Waits, on a thread that is not the message thread, until the engine has processed `count` more
// blocks: a host write has then reached the plug-in with the host's blocks.
bool waitForBlocks (const testhost::AudioEngine& engine, int count)
{
    const auto target = engine.blocks() + count;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (engine.blocks() < target)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

TEST_P (HostRestoreSequenceThreaded, EveryRestoreWinsOverTheWritesAndProgramChangesBeforeIt)
{
    juce::String error;
    auto plugin = testhost::loadPlugin (GetParam(), 48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;
    testhost::AudioEngine engine (*plugin, 48000.0, 512);

    std::vector<juce::AudioProcessorParameter*> params;
    for (auto* p : plugin->getParameters())
        if (p != plugin->getBypassParameter() && p->isAutomatable())
            params.push_back (p);
    ASSERT_GE (params.size(), (size_t) 10);

    std::atomic<bool> finished { false };
    std::atomic<int> mismatches { 0 };
    juce::String firstMismatch;
    juce::MemoryBlock lastSaved;
    std::vector<float> lastRead;

    // The validator's thread.
    std::thread validator ([&] {
        std::mt19937 random (0x7c2e19d);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        std::uniform_int_distribution<int> program (0, factoryPrograms - 1);
        const auto fail = [&] (const juce::String& what) {
            if (mismatches++ == 0)
                firstMismatch = what;
        };

        for (int round = 0; round < rounds && mismatches == 0; ++round)
        {
            // Earlier tests left values of their own behind.
            for (auto* p : params)
                p->setValue (value (random));
            if (! waitForBlocks (engine, 4))
                return fail ("the audio engine stopped");
            juce::MemoryBlock settled;
            onMessageThread ([&] { plugin->getStateInformation (settled); });
            onMessageThread ([&] { plugin->setStateInformation (settled.getData(), (int) settled.getSize()); });

            // The host changes the program and saves at once (a JUCE host delivers a program
            // change still on its way just before it saves); the validator reads the values.
            juce::MemoryBlock saved;
            std::vector<float> expected;
            onMessageThread ([&] {
                plugin->setCurrentProgram (program (random));
                plugin->getStateInformation (saved);
                for (auto* p : params)
                    expected.push_back (p->getValue());
            });
            // A restore selects the bank's first entry: a VST3 host's program parameter reads it.
            for (size_t j = 0; j < params.size(); ++j)
                if (params[j]->getName (100) == "Program")
                    expected[j] = 0.0f;

            for (size_t k = 0; k < params.size() && mismatches == 0; ++k)
            {
                plugin->setCurrentProgram (program (random));
                params[k]->setValue (value (random));
                if (! waitForBlocks (engine, 2))
                    return fail ("the audio engine stopped");
                onMessageThread ([&] { plugin->setStateInformation (saved.getData(), (int) saved.getSize()); });

                for (size_t j = 0; j < params.size(); ++j)
                    if (std::abs (params[j]->getValue() - expected[j]) > 1.0e-6f)
                        fail ("round " + juce::String (round) + ", after the restore following the write to "
                              + params[k]->getName (100) + ": " + params[j]->getName (100) + " reads "
                              + juce::String (params[j]->getValue()) + " instead of " + juce::String (expected[j]));
            }
            lastSaved = saved;
            lastRead = expected;
        }
        finished = true;
    });

    const bool done = testsupport::pumpUntil ([&] { return finished.load(); }, 300000);
    validator.join();
    ASSERT_TRUE (done);
    EXPECT_EQ (mismatches.load(), 0) << firstMismatch;
    ASSERT_FALSE (lastRead.empty());

    // The plug-in goes on playing and running its timer: nothing it reports now takes the host,
    // or the plug-in itself, back to a value or a program from before the last restore.
    const auto saved = testhost::pluginStateXml (lastSaved);
    ASSERT_NE (saved, nullptr);
    ASSERT_TRUE (engine.advances (40));
    for (size_t j = 0; j < params.size(); ++j)
        EXPECT_EQ (params[j]->getValue(), lastRead[j]) << params[j]->getName (100);
    const auto now = testhost::pluginStateXml (*plugin);
    ASSERT_NE (now, nullptr);
    EXPECT_TRUE (now->isEquivalentTo (saved.get(), false)) << "saved: " << saved->toString() << "\nnow:   " << now->toString();
}

TEST_P (HostRestoreSequenceThreaded, TheHostsViewAfterASaveIsTheSavedStateEvenWithAProgramChangeJustBefore)
{
    juce::String error;
    auto plugin = testhost::loadPlugin (GetParam(), 48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;
    // Prepared here; the validator's thread processes the automation sub-blocks itself, and the
    // engine plays only while the host goes on after a save.
    testhost::AudioEngine engine (*plugin, 48000.0, 512, false);

    std::vector<juce::AudioProcessorParameter*> params;
    juce::AudioProcessorParameter* programParameter = nullptr;
    for (auto* p : plugin->getParameters())
    {
        if (p == plugin->getBypassParameter() || ! p->isAutomatable())
            continue;
        if (p->getName (100) == "Program")
            programParameter = p;
        else
            params.push_back (p);
    }
    ASSERT_GE (params.size(), (size_t) 10);
    ASSERT_EQ (programParameter != nullptr, GetParam() == Format::vst3);

    std::atomic<bool> finished { false };
    std::atomic<int> mismatches { 0 };
    juce::String firstMismatch;

    std::thread validator ([&] {
        struct Finish
        {
            std::atomic<bool>& flag;
            ~Finish() { flag = true; }
        } finish { finished };
        std::mt19937 random (0x3f4da14);
        // The ends of the range only: a stepped parameter keeps them as they are, so what the
        // host shows is what a save can hold.
        std::bernoulli_distribution end;
        const auto value = [&end] (std::mt19937& r) { return end (r) ? 1.0f : 0.0f; };
        std::uniform_int_distribution<int> pick (0, (int) params.size() - 1);
        const auto fail = [&] (const juce::String& what) {
            if (mismatches++ == 0)
                firstMismatch = what;
        };
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        const auto processSubBlock = [&] {
            juce::AudioBuffer<float> subBlock (block.getArrayOfWritePointers(), 2, 0, 32);
            subBlock.clear();
            plugin->processBlock (subBlock, midi);
        };

        for (int round = 0; round < 6 && mismatches == 0; ++round)
        {
            // Automation: random values between 32-sample sub-blocks, all from this thread; the
            // last write before the last sub-block chooses a factory program (a restore selects
            // the first entry, so every round's program is a change).
            for (int subBlock = 0; subBlock < 16; ++subBlock)
            {
                for (int w = 0; w < 10; ++w)
                    params[(size_t) pick (random)]->setValue (value (random));
                if (subBlock == 15 && programParameter != nullptr)
                    programParameter->setValue ((float) (1 + round % (factoryPrograms - 1))
                                                / (float) (plugin->getNumPrograms() - 1));
                processSubBlock();
            }

            // The state check: a save on the host's message thread.
            juce::MemoryBlock saved;
            onMessageThread ([&] { plugin->getStateInformation (saved); });

            // The host goes on playing and running its message loop (and the plug-in its
            // timer) before the validator reads what the host shows.
            engine.start();
            const bool played = waitForBlocks (engine, 16);
            std::vector<float> shown;
            for (auto* p : params)
                shown.push_back (p->getValue());

            // A write from the validator's thread, the restore on the host's message thread:
            // the host then reads the restored values, which must be what it showed.
            params[0]->setValue (value (random));
            onMessageThread ([&] { plugin->setStateInformation (saved.getData(), (int) saved.getSize()); });
            for (size_t j = 0; j < params.size(); ++j)
                if (std::abs (params[j]->getValue() - shown[j]) > 1.0e-6f)
                    fail ("round " + juce::String (round) + ": " + params[j]->getName (100) + " showed "
                          + juce::String (shown[j]) + " after the save, the restore of that save gives "
                          + juce::String (params[j]->getValue()));
            engine.stop();
            if (! played)
                return fail ("the audio engine stopped");
        }
    });

    const bool done = testsupport::pumpUntil ([&] { return finished.load(); }, 300000);
    validator.join();
    ASSERT_TRUE (done);
    EXPECT_EQ (mismatches.load(), 0) << firstMismatch;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostRestoreSequenceThreaded, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& testInfo) { return std::string (testhost::formatName (testInfo.param)); });
