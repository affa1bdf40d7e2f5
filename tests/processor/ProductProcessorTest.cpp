// The product processor driven directly, as a plug-in wrapper drives it: the callback lock held
// around every block, host parameter writes on the audio thread, the editor's data requests on
// the message thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "dsp/KernelDesign.h"
#include "processor/ProductParameters.h"
#include "processor/SharedHelpers.h"
#include "processor/StateXml.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/AllocationCounter.h"

using namespace ProductParams;

namespace
{
using Adapter = VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter;

constexpr double rate = 48000.0;

juce::AudioBuffer<double> sine (int channels, int samples, double frequency, double amplitude = 0.5)
{
    juce::AudioBuffer<double> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate + c));
    return b;
}

// Processes in place in host blocks, holding the callback lock as the wrappers do.
template <typename Sample>
void process (juce::AudioProcessor& p, juce::AudioBuffer<Sample>& signal, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<Sample> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (block, midi);
    }
}

bool setStereo (juce::AudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return p.setBusesLayout (layout);
}

Adapter& adapter (ZefBrightfellAudioProcessor& p, int index)
{
    return *p.getAdapter (index);
}

// Waits, bounded, until the condition holds.
template <typename Condition>
bool waitFor (Condition&& condition)
{
    for (int i = 0; i < 1000 && ! condition(); ++i)
        juce::Thread::sleep (10);
    return condition();
}

// Waits, bounded, until the active engine has designed at least once.
bool waitForDesign (ZefBrightfellAudioProcessor& p)
{
    for (int i = 0; i < 500; ++i)
    {
        if (p.getEngines().getStereoEngine().getDesignCount() > 0 || p.getEngines().getMonoEngine().getDesignCount() > 0)
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}
} // namespace

//==============================================================================================
// Host parameters

TEST (ProductProcessor, HostParametersAnswerFromTheProductParameters)
{
    ZefBrightfellAudioProcessor p;
    ASSERT_EQ (p.getParameters().size(), count);
    EXPECT_EQ (p.getBypassParameter(), p.getAdapter (bypass));

    EXPECT_EQ (adapter (p, freq).getName (3), "Frequency");
    EXPECT_EQ (adapter (p, freq).getLabel(), "Hz");
    EXPECT_EQ (adapter (p, freq).getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_FALSE (adapter (p, freq).isDiscrete());
    EXPECT_TRUE (adapter (p, dynamic).isBoolean());
    EXPECT_EQ (adapter (p, analyzerSmoothing).getNumSteps(), 3);
    EXPECT_FALSE (adapter (p, analyserIn).isAutomatable());
    EXPECT_FALSE (adapter (p, analyserOut).isAutomatable());
    EXPECT_TRUE (adapter (p, mix).isAutomatable());
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE (adapter (p, i).isMetaParameter()) << i;

    const juce::StringArray energyTexts { "2", "5", "10", "15", "20", "25", "50", "75", "100", "125", "150", "200" };
    EXPECT_EQ (adapter (p, filterEnergyFactor).getAllValueStrings(), energyTexts);
    EXPECT_TRUE (adapter (p, mix).getAllValueStrings().isEmpty());

    // Defaults are those of the preset "Default" (slope 50 %).
    EXPECT_FLOAT_EQ (adapter (p, slope).getDefaultValue(), 0.5f);
    EXPECT_EQ (adapter (p, slope).getCurrentValueAsText(), "50.0");
}

TEST (ProductProcessor, TextThatDoesNotParseLeavesTheParameterWhereItIs)
{
    ZefBrightfellAudioProcessor p;
    EXPECT_FLOAT_EQ (adapter (p, phase).getValueForText ("Mix. Phase"), 1.0f);
    EXPECT_FLOAT_EQ (adapter (p, phase).getValueForText ("min. phase"), 0.0f);

    p.setParameterFromEditor (mix, 0.25f);
    p.setParameterFromEditor (phase, 1.0f);
    for (const int index : { (int) mix, (int) phase, (int) freq })
    {
        const float before = adapter (p, index).getValue();
        EXPECT_FLOAT_EQ (adapter (p, index).getValueForText ("loud"), before) << index;
        EXPECT_FLOAT_EQ (adapter (p, index).getValueForText ("nan"), before) << index;
        EXPECT_FLOAT_EQ (adapter (p, index).getValueForText (""), before) << index;
    }
}

TEST (ProductProcessor, HostBypassIsOnWhileEitherBypassIsAndTheHostCanAlwaysLeaveIt)
{
    ZefBrightfellAudioProcessor p;
    auto& byp = *p.getBypassParameter();
    EXPECT_EQ (byp.getValue(), 0.0f);

    p.setParameterFromEditor (bypass, 1.0f); // the plug-in's own bypass button
    EXPECT_EQ (byp.getValue(), 1.0f);
    EXPECT_FALSE (p.isHostBypassed());

    byp.setValue (0.0f); // the host switches its bypass off
    EXPECT_EQ (byp.getValue(), 0.0f);
    EXPECT_FALSE (p.getParam (bypass).getBoolValue());

    byp.setValue (1.0f);
    EXPECT_TRUE (p.isHostBypassed());
    EXPECT_EQ (byp.getValue(), 1.0f);
    EXPECT_FALSE (p.getParam (bypass).getBoolValue());
    byp.setValue (0.0f);
    EXPECT_FALSE (p.isHostBypassed());
}

// What the processor tells a host of its parameters, as a plug-in wrapper passes it on.
struct ReportedValues : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (onReport)
            onReport (index, value);
        const std::lock_guard<std::mutex> lock (mutex);
        last[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    float lastOf (int index)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = last.find (index);
        return found != last.end() ? found->second : -1.0f;
    }

    std::function<void (int, float)> onReport; // the host's side of the report
    std::mutex mutex;
    std::map<int, float> last;
};

// The host shows one bypass, the editor another: switching either off ends both, so that the
// user is never left with a bypass that no button shows or ends.
TEST (ProductProcessor, TheEditorsBypassAndTheHostsAreOneSwitch)
{
    struct Case
    {
        const char* name;
        bool hostBypassFirst;
        std::vector<float> editorClicks;
        bool expectedOn;
    };
    const Case cases[] = {
        { "host on, editor on then off", true, { 1.0f, 0.0f }, false },
        { "host on, editor off", true, { 0.0f }, false },
        { "host off, editor on", false, { 1.0f }, true },
        { "host on, editor on", true, { 1.0f }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZefBrightfellAudioProcessor p;
        ReportedValues host;
        p.addListener (&host);
        auto& byp = *p.getBypassParameter();
        if (c.hostBypassFirst)
            byp.setValue (1.0f);
        for (const float v : c.editorClicks)
            p.setParameterFromEditor (bypass, v);

        const float expected = c.expectedOn ? 1.0f : 0.0f;
        EXPECT_EQ (byp.getValue(), expected);
        EXPECT_EQ (host.lastOf (byp.getParameterIndex()), expected) << "what the host was told last";
        EXPECT_EQ (p.getParam (bypass).getBoolValue() || p.isHostBypassed(), c.expectedOn) << "what the audio path takes";
        p.removeListener (&host);
    }

    // A preset is no switch: it leaves the host's bypass on, and the button, which shows it, ends it.
    ZefBrightfellAudioProcessor p;
    ReportedValues host;
    p.addListener (&host);
    auto& byp = *p.getBypassParameter();
    byp.setValue (1.0f);
    p.setParameterFromEditor (bypass, 1.0f);
    p.getController().selectPreset (1);
    p.notifyHostOfChangedParameters();
    EXPECT_FALSE (p.getParam (bypass).getBoolValue());
    EXPECT_TRUE (p.isHostBypassed());
    EXPECT_EQ (host.lastOf (byp.getParameterIndex()), 1.0f);
    p.setParameterFromEditor (bypass, 0.0f);
    EXPECT_FALSE (p.isHostBypassed());
    EXPECT_EQ (host.lastOf (byp.getParameterIndex()), 0.0f);
    p.removeListener (&host);
}

TEST (ProductProcessor, HostBypassTravelsInTheHostsStateOnly)
{
    ZefBrightfellAudioProcessor a;
    juce::MemoryBlock unbypassed;
    a.getStateInformation (unbypassed);
    const auto copied = StateXml::toText (*a.createStateXml());

    a.getBypassParameter()->setValue (1.0f);
    juce::MemoryBlock bypassed;
    a.getStateInformation (bypassed);
    // Copy State shows the same text with the host's bypass on or off.
    EXPECT_EQ (StateXml::toText (*a.createStateXml()), copied);

    struct Case
    {
        const juce::MemoryBlock& state;
        bool hostBypassBefore;
        bool expected;
    };
    const Case cases[] = { { bypassed, false, true }, { bypassed, true, true }, { unbypassed, true, false }, { unbypassed, false, false } };
    for (const auto& c : cases)
    {
        ZefBrightfellAudioProcessor b;
        b.getBypassParameter()->setValue (c.hostBypassBefore ? 1.0f : 0.0f);
        b.setStateInformation (c.state.getData(), (int) c.state.getSize());
        EXPECT_EQ (b.isHostBypassed(), c.expected) << c.hostBypassBefore << c.expected;
        EXPECT_EQ (b.getBypassParameter()->getValue(), c.expected ? 1.0f : 0.0f);
        EXPECT_FALSE (b.getParam (bypass).getBoolValue()); // the plug-in's own switch stays as saved
    }

    // A state saved before the host's bypass was kept, as Copy State writes it, switches it off.
    ZefBrightfellAudioProcessor old;
    old.getBypassParameter()->setValue (1.0f);
    juce::MemoryBlock oldState;
    StateXml::toBinary (*StateXml::fromText (copied), oldState);
    old.setStateInformation (oldState.getData(), (int) oldState.getSize());
    EXPECT_FALSE (old.isHostBypassed());
}

TEST (ProductProcessor, HostBypassGivesTheInputBackExactly)
{
    ZefBrightfellAudioProcessor p;
    ASSERT_TRUE (setStereo (p, 2));
    p.prepareToPlay (rate, 512);
    ASSERT_TRUE (waitForDesign (p));

    p.getBypassParameter()->setValue (1.0f);
    auto fade = sine (2, 24000, 30.0);
    process (p, fade, 512);

    const auto input = sine (2, 4096, 30.0);
    auto output = input;
    process (p, output, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << c << " " << i;
}

//==============================================================================================
// Programs and state

TEST (ProductProcessor, ProgramsAreTheBankAndAnEmptyUserSlotChangesNothing)
{
    ZefBrightfellAudioProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 39);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (8), "Clear Cut (Mixed Phase)");

    p.setCurrentProgram (2); // Hot Butter: 40 Hz, even on
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.getParam (freq).getValue(), 40.0);
    EXPECT_TRUE (p.getParam (even).getBoolValue());

    p.setCurrentProgram (20); // an empty user slot
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.getParam (freq).getValue(), 40.0);
}

TEST (ProductProcessor, StateKeepsFullPrecisionAndAFreshStateKeepsItsTexts)
{
    {
        // At preset values every text is exact: the document is the plain text form.
        ZefBrightfellAudioProcessor p;
        for (const int program : { 0, 1, 5 })
        {
            p.setCurrentProgram (program);
            juce::XmlElement texts ("ZEFMurkhollow");
            p.getController().getStateAsXml (texts);
            const auto state = p.createStateXml();
            EXPECT_TRUE (state->isEquivalentTo (&texts, false)) << state->toString() << texts.toString();
        }
    }

    ZefBrightfellAudioProcessor a;
    a.getParam (freq).setValue (15.8149, false);
    a.getParam (mix).setValue (33.33333, false);
    juce::MemoryBlock saved;
    a.getStateInformation (saved);

    ZefBrightfellAudioProcessor b;
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (b.getParam (freq).getValue(), 15.8149);
    EXPECT_EQ (b.getParam (mix).getValue(), 33.33333);
}

TEST (ProductProcessor, OldEnergyFactorIsConvertedOnRestore)
{
    ZefBrightfellAudioProcessor p;
    juce::XmlElement old ("ZEFMurkhollow");
    old.setAttribute ("freq", "31.5");
    old.setAttribute ("filterEnergyFactor", "20");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (old, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getParam (freq).getValue(), 31.5);
    EXPECT_NEAR (p.getParam (filterEnergyFactorNew).getValue(), 20.0, 1e-3);
    EXPECT_TRUE (p.getParam (filterEnergyFactorNew).testChangeFlags (Parameter::applyToEngine));
}

//==============================================================================================
// Instances

TEST (ProductProcessor, InstanceNamesAreUnique)
{
    auto first = std::make_unique<ZefBrightfellAudioProcessor>();
    ZefBrightfellAudioProcessor second;
    EXPECT_EQ (first->getInstanceName(), "ZEF Murkhollow (1)");
    EXPECT_EQ (second.getInstanceName(), "ZEF Murkhollow (2)");
    first.reset();
    ZefBrightfellAudioProcessor third;
    EXPECT_EQ (third.getInstanceName(), "ZEF Murkhollow (1)");

    second.registerInstanceName ("Bass 2", false);
    EXPECT_EQ (second.getInstanceName(), "Bass 2");
    EXPECT_FALSE (second.getTrackNaming());
    third.registerInstanceName ("Bass 2", false);
    EXPECT_EQ (third.getInstanceName(), "Bass (1)");
    third.registerInstanceName ("Bass", false);
    EXPECT_EQ (third.getInstanceName(), "Bass");
    second.registerInstanceName ("Bass", false);
    EXPECT_EQ (second.getInstanceName(), "Bass 2");
    EXPECT_FALSE (second.isInstanceNameFree ("Bass"));
    EXPECT_TRUE (second.isInstanceNameFree ("Drums"));
}

TEST (ProductProcessor, BypassAllInOneInstanceBypassesAnother)
{
    ZefBrightfellAudioProcessor a, b;
    for (auto* p : { &a, &b })
    {
        ASSERT_TRUE (setStereo (*p, 2));
        p->prepareToPlay (rate, 256);
    }
    a.setParameterFromEditor (bypassAll, 1.0f);
    EXPECT_TRUE (ZefBrightfellAudioProcessor::isBypassAllActive());

    b.requestItem (ZefBrightfellAudioProcessor::bypassAllItem);
    b.collectRequestedData();
    ASSERT_TRUE (b.isReady (ZefBrightfellAudioProcessor::bypassAllItem));
    EXPECT_TRUE ((bool) b.getValue (ZefBrightfellAudioProcessor::bypassAllItem));

    a.setParameterFromEditor (bypassAll, 0.0f);
    EXPECT_FALSE (ZefBrightfellAudioProcessor::isBypassAllActive());
}

// Bypass All belongs to the instance that switched it on: when that instance goes, the others
// play again, unless another instance still has it on.
TEST (ProductProcessor, BypassAllEndsWithTheLastInstanceThatHasItOn)
{
    ZefBrightfellAudioProcessor listener;
    listener.prepareToPlay (rate, 256);
    {
        auto first = std::make_unique<ZefBrightfellAudioProcessor>();
        auto second = std::make_unique<ZefBrightfellAudioProcessor>();
        first->setParameterFromEditor (bypassAll, 1.0f);
        second->setParameterFromEditor (bypassAll, 1.0f);
        ASSERT_TRUE (ZefBrightfellAudioProcessor::isBypassAllActive());

        first.reset();
        EXPECT_TRUE (ZefBrightfellAudioProcessor::isBypassAllActive());
        second.reset();
    }
    EXPECT_FALSE (ZefBrightfellAudioProcessor::isBypassAllActive());

    // The remaining instance filters again: a 5 Hz sine does not come through unchanged.
    ASSERT_TRUE (waitForDesign (listener));
    auto signal = sine (2, 96000, 5.0);
    const auto input = signal;
    process (listener, signal, 256);
    double difference = 0.0;
    for (int i = 48000; i < 96000; ++i)
        difference = std::max (difference, std::abs (signal.getSample (0, i) - input.getSample (0, i)));
    EXPECT_GT (difference, 0.1);
}

//==============================================================================================
// Data channel

TEST (ProductProcessor, DataIsServedAtOnceWhenTheLockIsFree)
{
    ZefBrightfellAudioProcessor p;
    p.prepareToPlay (rate, 256);
    for (int item = 0; item < 5; ++item)
        p.requestItem (item);
    p.sendControl ({});
    p.collectRequestedData();
    for (int item = 0; item < 5; ++item)
        EXPECT_TRUE (p.isReady (item)) << item;

    const auto model = p.getValue (ZefBrightfellAudioProcessor::filterModelItem);
    ASSERT_TRUE (model.isArray());
    EXPECT_EQ (model.size(), 7);
    EXPECT_TRUE (p.getValue (ZefBrightfellAudioProcessor::analyserItem).isArray());

    // The filter model comes once per change.
    p.clearReadyFlags();
    p.requestItem (ZefBrightfellAudioProcessor::filterModelItem);
    p.collectRequestedData();
    EXPECT_FALSE (p.isReady (ZefBrightfellAudioProcessor::filterModelItem));
    p.sendControl ({});
    p.requestItem (ZefBrightfellAudioProcessor::filterModelItem);
    p.collectRequestedData();
    EXPECT_TRUE (p.isReady (ZefBrightfellAudioProcessor::filterModelItem));
}

// Hosts load plug-ins inactive: until the first prepareToPlay (and after releaseResources) no
// kernel is designed, yet the display must draw the filter of the present settings.
TEST (ProductProcessor, FilterModelFollowsTheSettingsBeforeTheHostPreparesUs)
{
    ZefBrightfellAudioProcessor p;

    // The model as the editor receives it, or nothing when none came.
    const auto fetchModel = [&p] (FilterModel& model) {
        p.clearReadyFlags();
        p.requestItem (ZefBrightfellAudioProcessor::filterModelItem);
        p.collectRequestedData();
        if (! p.isReady (ZefBrightfellAudioProcessor::filterModelItem))
            return false;
        model = FilterModel();
        model.freq = 0.0; // so that a message without a frequency shows
        model.fromVar (p.getValue (ZefBrightfellAudioProcessor::filterModelItem));
        return true;
    };
    const auto expectModelOf = [&] (double hz, double slopePercent, double mixPercent, double expectedRate, const char* what) {
        FilterModel model;
        ASSERT_TRUE (fetchModel (model)) << what;
        // Settings made through a position come back within float precision of the plain value.
        const double floor = mixPercent >= 100.0 ? 0.0 : dbToGain (-80.0 * mixPercent / 100.0);
        EXPECT_NEAR (model.freq, hz, 1e-4) << what;
        EXPECT_NEAR (model.order, fractionalButterworthOrder (slopePercent / 100.0), 1e-4) << what;
        EXPECT_NEAR (model.floor, floor, 1e-4 * floor + 1e-12) << what;
        EXPECT_EQ (model.sampleRate, expectedRate) << what;
        // The curve itself: -3 dB (above the floor) at the cut-off.
        EXPECT_NEAR (model.filterMagnitudeModel (hz), std::sqrt (0.5) * (1.0 - floor) + floor, 1e-4) << what;
    };

    // What the editor asks for when it opens.
    p.sendControl ({});
    expectModelOf (20.0, 50.0, 100.0, 44100.0, "the initial settings");

    struct Setting
    {
        double hz, slopePercent, mixPercent;
    };
    for (const auto& s : { Setting { 35.0, 80.0, 50.0 }, Setting { 6.5, 12.0, 100.0 }, Setting { 50.0, 100.0, 0.0 } })
    {
        p.setParameterFromEditor (freq, p.getParam (freq).valueToNormalised (s.hz));
        p.setParameterFromEditor (slope, p.getParam (slope).valueToNormalised (s.slopePercent));
        p.setParameterFromEditor (mix, p.getParam (mix).valueToNormalised (s.mixPercent));
        expectModelOf (s.hz, s.slopePercent, s.mixPercent, 44100.0, "edited");
    }

    // A host program change: "Hot Butter" is 40 Hz, slope 100 %, mix 100 %.
    p.setCurrentProgram (2);
    expectModelOf (40.0, 100.0, 100.0, 44100.0, "preset");

    // A restored session; the editor's update applies what it flagged.
    juce::MemoryBlock block;
    StateXml::toBinary (*StateXml::fromText ("<ZEFMurkhollow freq=\"12.5\" slope=\"25.0\" mix=\"75.0\"/>"), block);
    p.setStateInformation (block.getData(), (int) block.getSize());
    p.tryApplyChangedParameters();
    expectModelOf (12.5, 25.0, 75.0, 44100.0, "restored");

    // Once prepared and released again, the model is made for the last rate the host played at.
    p.prepareToPlay (rate, 256);
    p.releaseResources();
    p.setParameterFromEditor (freq, p.getParam (freq).valueToNormalised (27.0));
    expectModelOf (27.0, 25.0, 75.0, rate, "released");
}

TEST (ProductProcessorThreaded, DataIsServedAfterTheBoundedWaitsWhileTheLockIsHeld)
{
    ZefBrightfellAudioProcessor p;
    p.prepareToPlay (rate, 256);
    p.setWaits ({ 5, 20 });

    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&] {
        const juce::ScopedLock sl (p.getCallbackLock());
        holding = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! holding)
        std::this_thread::yield();

    p.requestItem (ZefBrightfellAudioProcessor::monoLayoutItem);
    std::thread releaser ([&] {
        // Lets the message thread run into both waits before the lock comes free.
        juce::Thread::sleep (100);
        release = true;
    });
    p.collectRequestedData();
    releaser.join();
    holder.join();
    EXPECT_TRUE (p.isReady (ZefBrightfellAudioProcessor::monoLayoutItem));
    EXPECT_FALSE ((bool) p.getValue (ZefBrightfellAudioProcessor::monoLayoutItem));
}

//==============================================================================================
// Real time

namespace
{
struct RealTimeCase
{
    int channels;
    bool floatPath;
};

class ProductProcessorRealTime : public ::testing::TestWithParam<RealTimeCase>
{
};
} // namespace

// The audio thread never allocates: not for blocks longer than announced, not for host
// automation arriving on it, not when serving the editor's data requests at a chunk boundary.
TEST_P (ProductProcessorRealTime, AudioThreadDoesNotAllocate)
{
    if (! testsupport::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";

    const auto param = GetParam();
    ZefBrightfellAudioProcessor p;
    ASSERT_TRUE (setStereo (p, param.channels));
    p.prepareToPlay (rate, 256);
    ASSERT_TRUE (waitForDesign (p));
    p.setWaits ({ 50, 1000 });

    std::atomic<bool> done { false };
    std::atomic<size_t> allocations { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<double> doubles (param.channels, 1024);
        juce::AudioBuffer<float> floats (param.channels, 1024);
        juce::MidiBuffer midi;
        const int sizes[] = { 256, 37, 1, 1024, 255 }; // 1024: longer than announced
        const int automated[] = { freq, mix, slope, dynamic, sub, even, odd, bypass, filterEnergyFactorNew, phase };
        for (int b = 0; b < 400; ++b)
        {
            const int n = sizes[b % 5];
            for (int c = 0; c < param.channels; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const double x = 0.3 * std::sin (0.01 * (b * 1024 + i));
                    doubles.setSample (c, i, x);
                    floats.setSample (c, i, (float) x);
                }

            testsupport::AllocationCounter counter;
            adapter (p, automated[b % 10]).setValue ((float) ((b * 7) % 11) / 10.0f);
            {
                const juce::ScopedLock sl (p.getCallbackLock());
                if (param.floatPath)
                {
                    juce::AudioBuffer<float> block (floats.getArrayOfWritePointers(), param.channels, 0, n);
                    p.processBlock (block, midi);
                }
                else
                {
                    juce::AudioBuffer<double> block (doubles.getArrayOfWritePointers(), param.channels, 0, n);
                    p.processBlock (block, midi);
                }
            }
            allocations += counter.count();
            ++blocks;
        }
        done = true;
    });

    // The editor side: requests every item all the time, so they are served on the audio thread
    // at chunk boundaries as well as here.
    int rounds = 0;
    while (! done)
    {
        for (int item = 0; item < 5; ++item)
            p.requestItem (item);
        p.collectRequestedData();
        p.clearReadyFlags();
        p.processQueuedHostChanges();
        ++rounds;
    }
    audio.join();

    EXPECT_EQ (blocks.load(), 400);
    EXPECT_GT (rounds, 0);
    EXPECT_EQ (allocations.load(), 0u);

    // Host writes made on the audio thread reached the state controller.
    p.processQueuedHostChanges();
    EXPECT_EQ (p.getParam (phase).getNormalisedValue(), adapter (p, phase).getValue());
}

INSTANTIATE_TEST_SUITE_P (Paths, ProductProcessorRealTime,
                          ::testing::Values (RealTimeCase { 2, false }, RealTimeCase { 2, true }, RealTimeCase { 1, false },
                                             RealTimeCase { 1, true }),
                          [] (const auto& testInfo) {
                              return std::string (testInfo.param.channels == 1 ? "mono" : "stereo") + (testInfo.param.floatPath ? "_float" : "_double");
                          });

// The apply passes on the host's threads flush denormals only while they run: the host's own
// arithmetic on its message thread keeps its denormal mode.
TEST (ProductProcessor, ApplyingParametersLeavesTheCallersDenormalModeAlone)
{
    ZefBrightfellAudioProcessor p;
    p.prepareToPlay (rate, 256);
    ASSERT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());

    p.setParameterFromEditor (freq, 0.5f);
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
    p.getParam (slope).setChangeFlags (Parameter::applyToEngine);
    {
        const juce::ScopedLock sl (p.getCallbackLock());
        p.applyChangedParameters();
    }
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
}

TEST (ProductProcessorThreaded, HostWritesOnTheAudioThreadReachTheEngineAndTheHistory)
{
    ZefBrightfellAudioProcessor p;
    ASSERT_TRUE (setStereo (p, 2));
    p.prepareToPlay (rate, 256);

    std::thread audio ([&] {
        adapter (p, fixedLatency).setValue (1.0f);
        adapter (p, mix).setValue (0.5f);
        juce::AudioBuffer<double> block (2, 64);
        block.clear();
        process (p, block, 64);
    });
    audio.join();

    // Applied in the block that followed: the engine reports the fixed latency.
    EXPECT_GT (p.getEngines().getLatencySamples(), 0);
    EXPECT_FALSE (p.getController().canUndo());

    p.processQueuedHostChanges();
    EXPECT_TRUE (p.getController().canUndo());
    EXPECT_EQ (p.getParam (mix).getNormalisedValue(), 0.5f);
    ASSERT_TRUE (p.getController().undo());
    EXPECT_EQ (p.getParam (mix).getValue(), 100.0);
}

namespace
{
// Counts the parameters handed to the engines.
class CountingProcessor : public ZefBrightfellAudioProcessor
{
public:
    void parameterChanged (int index) override
    {
        ++applied;
        ZefBrightfellAudioProcessor::parameterChanged (index);
    }
    std::atomic<int> applied { 0 };
};
} // namespace

// A host write made on the audio thread is applied in the next block; recording it later on the
// message thread neither hands it to the engines a second time (a redesign at some later chunk)
// nor takes the value back meanwhile. The history still gets the edit.
TEST (ProductProcessorThreaded, HostWritesRecordedLaterAreNotAppliedAgain)
{
    CountingProcessor p;
    ASSERT_TRUE (setStereo (p, 2));
    p.setNonRealtime (true);
    p.prepareToPlay (rate, 256);
    const int designs = p.getEngines().getStereoEngine().getDesignCount();

    std::thread audio ([&] {
        adapter (p, mix).setValue (0.3f);
        adapter (p, mix).setValue (0.5f);
        adapter (p, even).setValue (1.0f);
        juce::AudioBuffer<double> block (2, 64);
        block.clear();
        process (p, block, 64);
    });
    audio.join();
    EXPECT_EQ (p.getEngines().getStereoEngine().getDesignCount(), designs + 1);

    p.applied = 0;
    p.processQueuedHostChanges();
    EXPECT_EQ (p.applied.load(), 0);
    for (int i = 0; i < p.getParamCount(); ++i)
        EXPECT_FALSE (p.getParam (i).testChangeFlags (Parameter::applyToEngine)) << i;
    EXPECT_EQ (p.getParam (mix).getNormalisedValue(), 0.5f);
    EXPECT_TRUE (p.getParam (even).getBoolValue());

    juce::AudioBuffer<double> block (2, 16 * 32 * 2); // a whole rotation of the parameters
    block.clear();
    process (p, block, 256);
    EXPECT_EQ (p.getEngines().getStereoEngine().getDesignCount(), designs + 1);

    // One burst of edits, undone as one step, back to the values from before the host's writes.
    ASSERT_TRUE (p.getController().canUndo());
    ASSERT_TRUE (p.getController().undo());
    EXPECT_FALSE (p.getParam (even).getBoolValue());
    EXPECT_EQ (p.getParam (mix).getValue(), 100.0);
}

// Host writes made off the message thread wait in a queue until the timer records them in the
// history. A restore that comes first (a program change, an A/B switch, undo) records them before
// it acts, as it would had they come on the message thread: the write stays an edit made before
// the restore, so undo takes back the restore first and then the write, and an undo takes back the
// write as the newest edit instead of having its redo step wiped by the late recording.
TEST (ProductProcessorThreaded, RestoresRecordTheHostWritesQueuedBeforeThem)
{
    using Check = std::function<void (ZefBrightfellAudioProcessor&, float slopeBefore)>;
    struct Case
    {
        const char* name;
        std::function<void (ZefBrightfellAudioProcessor&)> setUp, restore;
        Check check;
    };

    const auto onAHostThread = [] (std::function<void()> call) { std::thread (std::move (call)).join(); };
    const auto undoesRestoreThenWrite = [] (std::function<bool (ZefBrightfellAudioProcessor&)> beforeRestore) -> Check {
        return [beforeRestore] (ZefBrightfellAudioProcessor& p, float slopeBefore) {
            ASSERT_TRUE (p.getController().undo());
            EXPECT_TRUE (beforeRestore (p));
            EXPECT_EQ (p.getParam (slope).getNormalisedValue(), 0.9f);
            ASSERT_TRUE (p.getController().undo());
            EXPECT_EQ (p.getParam (slope).getNormalisedValue(), slopeBefore);
        };
    };

    const Case cases[] = {
        { "program change from a host thread", {},
          [&] (ZefBrightfellAudioProcessor& p) { onAHostThread ([&p] { p.setCurrentProgram (2); }); },
          undoesRestoreThenWrite ([] (ZefBrightfellAudioProcessor& p) { return p.getCurrentProgram() == 0; }) },
        { "A/B switch", {},
          [] (ZefBrightfellAudioProcessor& p) { p.getController().selectB(); },
          undoesRestoreThenWrite ([] (ZefBrightfellAudioProcessor& p) { return p.getController().getManager().activeSlot == 0; }) },
        { "undo", [] (ZefBrightfellAudioProcessor& p) { p.getController().selectPreset (1); },
          [] (ZefBrightfellAudioProcessor& p) { ASSERT_TRUE (p.getController().undo()); },
          [] (ZefBrightfellAudioProcessor& p, float slopeBefore) {
              EXPECT_EQ (p.getCurrentProgram(), 1);
              EXPECT_EQ (p.getParam (slope).getNormalisedValue(), slopeBefore);
              EXPECT_TRUE (p.getController().canRedo());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZefBrightfellAudioProcessor p;
        ASSERT_TRUE (setStereo (p, 2));
        p.prepareToPlay (rate, 256);
        if (c.setUp)
            c.setUp (p);
        const float slopeBefore = p.getParam (slope).getNormalisedValue();
        ASSERT_NE (slopeBefore, 0.9f);

        onAHostThread ([&p] { adapter (p, slope).setValue (0.9f); });
        c.restore (p);
        p.processQueuedHostChanges(); // the timer, later
        c.check (p, slopeBefore);
    }
}

// A host whose performEdit takes a lock of its own, which its UI thread holds while it restores
// the plug-in: telling the host of an edit must not wait for the restore, nor the restore for
// the telling, and the host is left with the restored value, not the edit's.
TEST (ProductProcessorThreaded, TheHostIsToldWithoutALockOfOursAndARestoreMeanwhileIsToldAfter)
{
    ZefBrightfellAudioProcessor p;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const float restoredFreq = p.getParam (freq).getNormalisedValue();
    ASSERT_NE (restoredFreq, 0.9f);
    const int freqId = adapter (p, freq).getParameterIndex();

    std::mutex hostLock;
    juce::WaitableEvent reportStarted, hostLockHeld;
    std::atomic<bool> hostLockTaken { false };
    bool firstReport = true;
    ReportedValues host;
    host.onReport = [&] (int index, float) {
        if (index != freqId || ! std::exchange (firstReport, false))
            return;
        reportStarted.signal();
        ASSERT_TRUE (hostLockHeld.wait (30000));
        // Bounded, so that a deadlock fails the test instead of hanging it.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! hostLock.try_lock())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return;
            std::this_thread::yield();
        }
        hostLockTaken = true;
        hostLock.unlock();
    };
    p.addListener (&host);

    std::thread hostUi ([&] {
        ASSERT_TRUE (reportStarted.wait (30000));
        const std::lock_guard<std::mutex> held (hostLock);
        hostLockHeld.signal();
        p.setStateInformation (saved.getData(), (int) saved.getSize());
    });
    p.setParameterFromEditor (freq, 0.9f);
    hostUi.join();
    p.removeListener (&host);

    EXPECT_TRUE (hostLockTaken) << "the report waited for the restore, which waited for the report";
    EXPECT_EQ (p.getParam (freq).getNormalisedValue(), restoredFreq);
    EXPECT_EQ (host.lastOf (freqId), restoredFreq) << "the host was left with the value from before the restore";
}

// A host that prepares in real time and only then renders offline gets the same output as one
// that announced the offline render first, even while the design thread has not yet taken up
// the request of the real-time prepare (held here by its hook), and after it has.
TEST (ProductProcessor, OfflineAfterARealTimePrepareDoesNotWaitForTheDesignThread)
{
    const auto input = sine (2, 24000, 23.0);
    auto configure = [] (ZefBrightfellAudioProcessor& p) {
        EXPECT_TRUE (setStereo (p, 2));
        adapter (p, freq).setValue (0.6f);
        adapter (p, slope).setValue (0.8f);
        adapter (p, dynamic).setValue (1.0f);
        adapter (p, odd).setValue (1.0f);
    };

    ZefBrightfellAudioProcessor announced;
    configure (announced);
    announced.setNonRealtime (true);
    announced.prepareToPlay (rate, 256);
    auto expected = input;
    process (announced, expected, 256);

    ZefBrightfellAudioProcessor late;
    configure (late);
    auto& engine = late.getEngines().getStereoEngine();
    juce::WaitableEvent taken, release (true); // release stays open for every later request
    std::atomic<int> takenCount { 0 };
    engine.setRequestTakenHook ([&] {
        ++takenCount;
        taken.signal();
        release.wait (10000);
    });
    late.prepareToPlay (rate, 256);
    ASSERT_TRUE (taken.wait (10000));
    late.setNonRealtime (true);

    auto output = input;
    juce::AudioBuffer<double> head (output.getArrayOfWritePointers(), 2, 0, 12000);
    process (late, head, 256);
    release.signal();
    ASSERT_TRUE (waitFor ([&] { return engine.getHandledRequestCount() == takenCount.load() && ! engine.hasPendingRequest(); }));
    juce::AudioBuffer<double> tail (output.getArrayOfWritePointers(), 2, 12000, 12000);
    process (late, tail, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;

    // And back in real time, a new cut-off still goes through the design thread.
    late.setNonRealtime (false);
    const int designs = engine.getDesignCount();
    adapter (late, freq).setValue (0.9f);
    juce::AudioBuffer<double> block (2, 256);
    block.clear();
    process (late, block, 256);
    EXPECT_TRUE (waitFor ([&] { return engine.getDesignCount() > designs; }));
}

TEST (ProductProcessor, ReplacedPlayHeadsStayValidAndAreReused)
{
    ZefBrightfellAudioProcessor p;
    struct Host : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo position;
            position.setTimeInSamples (1234);
            return position;
        }
    } hostA, hostB;

    p.setPlayHead (&hostA);
    auto* first = p.getPlayHead();
    p.setPlayHead (&hostB);
    // A reader that fetched the first wrapper before the switch still reads a live object.
    ASSERT_TRUE (first->getPosition().hasValue());
    EXPECT_EQ (*first->getPosition()->getTimeInSamples(), 1234);
    p.setPlayHead (&hostA);
    EXPECT_EQ (p.getPlayHead(), first);
    p.setPlayHead (nullptr);
    EXPECT_FALSE (p.getPlayHead()->getPosition().hasValue());
}

//==============================================================================================
// Threads (run under ThreadSanitizer too)

// The host asks for latency and tail on the message thread while automation on the audio thread
// switches the phase mode and the fixed latency.
TEST (ProductProcessorThreaded, LatencyAndTailAreReadWhileTheAudioThreadSwitchesPhase)
{
    ZefBrightfellAudioProcessor p;
    ASSERT_TRUE (setStereo (p, 2));
    p.prepareToPlay (rate, 64);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<double> block (2, 64);
        for (int b = 0; b < 400; ++b)
        {
            adapter (p, b % 2 == 0 ? phase : fixedLatency).setValue ((b / 2) % 2 == 0 ? 1.0f : 0.0f);
            block.clear();
            process (p, block, 64);
        }
        done = true;
    });

    const double longest = p.getEngines().getStereoEngine().getFftSize() / 8.0 / rate;
    while (! done)
    {
        const double tail = p.getTailLengthSeconds();
        EXPECT_TRUE (tail == 0.0 || tail == longest) << tail;
        p.processQueuedHostChanges();
    }
    audio.join();
    // The last blocks switched both off again.
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

// Instances come, switch between mono and stereo and go while others process on their own audio
// threads: the FFT set-ups all of them share are created and freed under the running ones, which
// still render exactly what an instance renders alone (offline, so every design is made at once).
TEST (ProductProcessorLifecycleThreaded, InstancesComeSwitchAndGoWhileOthersProcess)
{
    constexpr int block = 64;
    const auto input = sine (2, 12000, 31.0);
    const auto prepareOffline = [] (ZefBrightfellAudioProcessor& p)
    {
        p.setNonRealtime (true);
        p.prepareToPlay (rate, block);
    };

    auto expected = input;
    {
        ZefBrightfellAudioProcessor alone;
        ASSERT_TRUE (setStereo (alone, 2));
        prepareOffline (alone);
        process (alone, expected, block);
    }

    std::vector<std::unique_ptr<ZefBrightfellAudioProcessor>> steady;
    for (int i = 0; i < 2; ++i)
    {
        steady.push_back (std::make_unique<ZefBrightfellAudioProcessor>());
        ASSERT_TRUE (setStereo (*steady.back(), 2));
    }

    std::atomic<bool> churning { true };
    std::atomic<int> passes { 0 }, mismatches { 0 };
    std::vector<std::thread> audio;
    for (auto& p : steady)
        audio.emplace_back ([&, instance = p.get()] {
            // Each pass starts from a prepare, so each must equal the render made alone.
            for (int pass = 0; pass < 2 || churning; ++pass)
            {
                prepareOffline (*instance);
                auto signal = input;
                process (*instance, signal, block);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < signal.getNumSamples(); ++i)
                        if (signal.getSample (c, i) != expected.getSample (c, i))
                            ++mismatches;
                ++passes;
            }
        });

    for (int round = 0; round < 4; ++round)
    {
        // Offline too, so that no design is still running when the instance goes.
        auto p = std::make_unique<ZefBrightfellAudioProcessor>();
        p->setNonRealtime (true);
        const double churnRate = round % 2 == 0 ? 96000.0 : 44100.0;
        for (const int channels : { 1, 2, 1 })
        {
            ASSERT_TRUE (setStereo (*p, channels));
            p->prepareToPlay (churnRate, 256);
            auto signal = sine (channels, 2048, 40.0);
            process (*p, signal, 256);
        }
    }
    churning = false;
    for (auto& t : audio)
        t.join();
    EXPECT_GE (passes.load(), 4);
    EXPECT_EQ (mismatches.load(), 0);
}

// JUCE's VST2 wrapper deletes an editor late, from the host's effClose, when a box of ours was
// modal as the host closed it; the editor then hands the processor its hold on the host-driven
// loop, whose release starts JUCE's message thread again. The processor, the juce::AudioProcessor
// base included, must be gone by then: had the host closed the editor first, JUCE would have
// deleted the processor under the message thread's lock. The base owns the host parameters, so a
// parameter of its own tells when the base is gone.
TEST (ProductProcessor, WhatAClosingEditorHandsOverIsLetGoOnlyAfterTheWholeProcessor)
{
    struct GoneWithTheBase : juce::AudioProcessorParameter
    {
        explicit GoneWithTheBase (bool& goneFlag) : gone (goneFlag) {}
        ~GoneWithTheBase() override { gone = true; }
        float getValue() const override { return 0.0f; }
        void setValue (float) override {}
        float getDefaultValue() const override { return 0.0f; }
        juce::String getName (int) const override { return "gone"; }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String&) const override { return 0.0f; }
        bool& gone;
    };

    bool baseGone = false, released = false, baseGoneAtRelease = false;
    auto* p = new ZefBrightfellAudioProcessor();
    p->addParameter (new GoneWithTheBase (baseGone));
    p->keepUntilDestroyed (std::shared_ptr<void> (new int (0), [&] (void* held) {
        delete static_cast<int*> (held);
        released = true;
        baseGoneAtRelease = baseGone;
    }));
    delete p;
    ASSERT_TRUE (released);
    EXPECT_TRUE (baseGoneAtRelease);
}
