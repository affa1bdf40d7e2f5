// The phase switch with fixed latency on, through the product processor as a host drives it:
// host writes of "phase" between blocks and a program change to a user preset in mixed phase.
// Each must sound like a plain 50 ms crossfade between the settled outputs of the two settings.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/ClickMeter.h"

using namespace ProductParams;

namespace
{
using Adapter = VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter;

Adapter& adapter (ZefBrightfellAudioProcessor& p, int index) { return *p.getAdapter (index); }

bool setStereo (juce::AudioProcessor& p)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return p.setBusesLayout (layout);
}

// Fixed latency on, minimum phase, at the given cut-off (normalised) and slope.
void configure (ZefBrightfellAudioProcessor& p, float frequency, float slopePosition, bool mixed)
{
    ASSERT_TRUE (setStereo (p));
    adapter (p, fixedLatency).setValue (1.0f);
    adapter (p, freq).setValue (frequency);
    adapter (p, slope).setValue (slopePosition);
    adapter (p, phase).setValue (mixed ? 1.0f : 0.0f);
}

// The left channel of a 60 Hz tone at -6 dBFS (the right one a cosine) rendered in host blocks,
// holding the callback lock as the wrappers do; `between` runs before each block.
std::vector<double> render (ZefBrightfellAudioProcessor& p, double rate, int blockSize, int length,
                            const std::function<void (int)>& between)
{
    juce::AudioBuffer<float> signal (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * 60.0 * i / rate;
        signal.setSample (0, i, (float) (0.5 * std::sin (w)));
        signal.setSample (1, i, (float) (0.5 * std::cos (w)));
    }
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        between (start);
        const int n = std::min (blockSize, length - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, n);
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (block, midi);
    }
    std::vector<double> left ((size_t) length);
    for (int i = 0; i < length; ++i)
        left[(size_t) i] = signal.getSample (0, i);
    return left;
}

// Rendered offline, so the filter is in place from the first sample and the output is exactly
// repeatable.
std::vector<double> renderSettled (double rate, int blockSize, int length, float frequency, float slopePosition, bool mixed)
{
    ZefBrightfellAudioProcessor p;
    configure (p, frequency, slopePosition, mixed);
    p.setNonRealtime (true);
    p.prepareToPlay (rate, blockSize);
    return render (p, rate, blockSize, length, [] (int) {});
}
} // namespace

// The host plays in real time, so each switch's design comes from the design thread while the
// audio runs on (here much faster than real time: the design lands well into the switch, or after
// it). The start is prepared offline, so the initial filter is in place from the first sample.
TEST (ProductProcessorPhaseSwitchThreaded, WithFixedLatencyPhaseSwitchesAndProgramChangesAreAsCleanAsAnIdealCrossfade)
{
    struct Case
    {
        double rate;
        int blockSize;
    };
    const Case cases[] = { { 44100.0, 64 }, { 44100.0, 512 }, { 96000.0, 64 }, { 96000.0, 512 } };
    // The session's filter; the program loaded later has the same filter in mixed phase, fixed
    // latency on. (A program with another cut-off adds the kernel cross-fade of any cut-off change,
    // which is no part of the phase switch.)
    const float sessionFreq = 0.5f, sessionSlope = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        ZefBrightfellAudioProcessor p;
        configure (p, sessionFreq, sessionSlope, true);
        auto& controller = p.getController();
        const int slot = controller.findFreeUserPresetSlot();
        ASSERT_GE (slot, 0);
        ASSERT_TRUE (controller.saveAsUserPreset (slot, "Mixed A/B"));
        controller.selectPreset (0);
        configure (p, sessionFreq, sessionSlope, false);
        p.setNonRealtime (true);
        p.prepareToPlay (c.rate, c.blockSize);
        p.setNonRealtime (false);
        const int latency = p.getLatencySamples();
        ASSERT_GT (latency, 0);
        const auto fade = (uint32_t) std::floor (0.05 * c.rate + 0.5);

        // Switches on block starts, far enough apart for the all-pass convolver (N/4 = 2 x latency
        // taps) to have run over a full history of the new state before the next one.
        const int window = latency + (int) fade + 2 * latency + 2 * 8192;
        const int first = c.blockSize * (int) (0.5 * c.rate / c.blockSize);
        const int spacing = c.blockSize * ((window + 4096) / c.blockSize);
        // The program comes first: it is the session's first switch to mixed phase.
        const int toProgram = first, toMin = first + spacing, toMixed = first + 2 * spacing;
        const int length = first + 3 * spacing;

        const auto out = render (p, c.rate, c.blockSize, length, [&] (int start) {
            if (start == toMixed || start == toMin)
                adapter (p, phase).setValueNotifyingHost (start == toMixed ? 1.0f : 0.0f);
            if (start == toProgram)
                p.setCurrentProgram (slot);
            EXPECT_EQ (p.getLatencySamples(), latency);
        });
        ASSERT_TRUE (p.getParam (phase).getBoolValue());
        ASSERT_TRUE (p.getParam (fixedLatency).getBoolValue());

        const auto settledMin = renderSettled (c.rate, c.blockSize, length, sessionFreq, sessionSlope, false);
        const auto settledMixed = renderSettled (c.rate, c.blockSize, length, sessionFreq, sessionSlope, true);

        struct Switch
        {
            const char* name;
            int start;
            const std::vector<double>& from;
            const std::vector<double>& to;
            int hold;
        };
        const Switch switches[] = { { "program in mixed phase", toProgram, settledMin, settledMixed, latency },
                                    { "mixed -> min", toMin, settledMixed, settledMin, 0 },
                                    { "min -> mixed", toMixed, settledMin, settledMixed, latency } };
        const double steady = clickmeter::residue (out, c.rate, (size_t) first - 8192, (size_t) first);
        for (const auto& s : switches)
        {
            const auto ideal = clickmeter::idealSwitch (s.from, s.to, (size_t) s.start, (uint32_t) s.hold, fade);
            const double reference = clickmeter::residue (ideal, c.rate, (size_t) s.start, (size_t) (s.start + window));
            const double got = clickmeter::residue (out, c.rate, (size_t) s.start, (size_t) (s.start + window));
            EXPECT_LE (got, 4.0 * reference) << s.name << ": " << clickmeter::toDecibels (got) << " dB against an ideal "
                                             << clickmeter::toDecibels (reference) << " dB (steady "
                                             << clickmeter::toDecibels (steady) << " dB)";
        }
    }
}
