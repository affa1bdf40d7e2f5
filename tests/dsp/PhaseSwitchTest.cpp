// Fixed latency on and off while the engine plays. With it on, switching between minimum and
// mixed phase keeps the latency and the alignment, so the switch must sound like a plain 50 ms
// crossfade between the two settled outputs: rendered through the engine and judged on the
// 3 kHz high-passed output against that ideal crossfade.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/Murkhollow.h"
#include "support/ClickMeter.h"

namespace
{
constexpr double pi = 3.141592653589793;

template <typename T>
T makeSample (double left, double right);
template <>
double makeSample<double> (double left, double) { return left; }
template <>
S_Sample makeSample<S_Sample> (double left, double right) { return { left, right }; }

// A 60 Hz tone at -6 dBFS (cosine on the second lane, so the lanes differ).
template <typename T>
std::vector<T> tone (size_t n, double rate)
{
    std::vector<T> v (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 2.0 * pi * 60.0 * (double) i / rate;
        v[i] = makeSample<T> (0.5 * std::sin (w), 0.5 * std::cos (w));
    }
    return v;
}

template <typename T>
std::vector<double> laneOf (const std::vector<T>& x, int l)
{
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = lane (x[i], l);
    return y;
}

// Chunks of 32, as the processor cuts them; `between` runs before each chunk with its start.
template <typename T, typename Between>
std::vector<T> render (Murkhollow<T>& e, const std::vector<T>& in, Between&& between)
{
    std::vector<T> out (in.size());
    for (size_t t = 0; t < in.size(); t += 32)
    {
        between (t);
        SampleChunk<T> chunk;
        chunk.count = (int32_t) std::min<size_t> (32, in.size() - t);
        std::copy (in.begin() + (long) t, in.begin() + (long) t + chunk.count, chunk.samples);
        e.processChunk (chunk, false, true);
        std::copy (chunk.samples, chunk.samples + chunk.count, out.begin() + (long) t);
    }
    return out;
}

constexpr double cutoff = 20.0, slope = 0.5;

template <typename T>
std::unique_ptr<Murkhollow<T>> makeEngine (double rate, bool mixed)
{
    auto e = std::make_unique<Murkhollow<T>>();
    e->prepare (rate);
    e->setFixedLatency (true);
    e->setMixedPhase (mixed);
    e->designFilter (cutoff, slope, 0.0);
    e->reset();
    return e;
}

template <typename T>
class PhaseSwitch : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (PhaseSwitch, SampleTypes);
} // namespace

// Min -> mixed -> min -> mixed, each switch given time to settle. The new design of each switch
// either comes with it (an offline render) or while the switch holds (the design thread in real
// time). Each switch's residue may exceed the ideal crossfade's by a margin of 12 dB only (the
// mended engine stays within a fraction of a dB of it; a misaligned path is some 70 dB above).
TYPED_TEST (PhaseSwitch, WithFixedLatencyEverySwitchIsAsCleanAsAnIdealCrossfade)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto minEngine = makeEngine<TypeParam> (rate, false);
        const uint32_t latency = minEngine->getFftSize() / 8;
        const auto fade = (uint32_t) std::floor (0.05 * rate + 0.5);
        // Long enough for every piece of the all-pass convolver to have run its kernel over a
        // full history: whatever a switch disturbs shows up in here.
        const size_t window = latency + fade + minEngine->getFftSize() / 4 + 2 * 8192;
        const size_t first = 32 * (size_t) (0.5 * rate / 32);
        const size_t spacing = 32 * ((window + 4096) / 32);
        const size_t switches[] = { first, first + spacing, first + 2 * spacing };
        const size_t length = first + 3 * spacing;
        const auto in = tone<TypeParam> (length, rate);

        // The two settled outputs the switches fade between.
        auto mixedEngine = makeEngine<TypeParam> (rate, true);
        const auto settledMin = render (*minEngine, in, [] (size_t) {});
        const auto settledMixed = render (*mixedEngine, in, [] (size_t) {});

        // Samples between each switch and its design: none (offline), or a quarter of the hold.
        for (const size_t designLead : { (size_t) 0, (size_t) latency / 4 })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, design " << designLead << " samples after the switch");
            auto e = makeEngine<TypeParam> (rate, false);
            ASSERT_EQ ((uint32_t) e->getLatencySamples(), latency);
            bool mixed = false;
            const auto out = render (*e, in, [&] (size_t t) {
                for (size_t s : switches)
                {
                    if (t == s)
                    {
                        mixed = ! mixed;
                        e->setMixedPhase (mixed);
                        EXPECT_EQ ((uint32_t) e->getLatencySamples(), latency);
                    }
                    if (t == s + designLead)
                        e->designFilter (cutoff, slope, 0.0);
                }
            });

            for (int l = 0; l < SampleTraits<TypeParam>::lanes; ++l)
            {
                const auto y = laneOf (out, l), yMin = laneOf (settledMin, l), yMixed = laneOf (settledMixed, l);
                const double steady = clickmeter::residue (y, rate, first - 8192, first);
                for (int k = 0; k < 3; ++k)
                {
                    const size_t s = switches[k];
                    const bool toMixed = k % 2 == 0;
                    // Towards mixed phase the all-pass path waits out its latency first; back to
                    // minimum phase it fades at once.
                    const auto ideal = toMixed ? clickmeter::idealSwitch (yMin, yMixed, s, latency, fade)
                                               : clickmeter::idealSwitch (yMixed, yMin, s, 0, fade);
                    const double reference = clickmeter::residue (ideal, rate, s, s + window);
                    const double got = clickmeter::residue (y, rate, s, s + window);
                    EXPECT_LE (got, 4.0 * reference)
                        << "lane " << l << ", switch " << k << " towards " << (toMixed ? "mixed" : "minimum")
                        << " phase: " << clickmeter::toDecibels (got) << " dB against an ideal "
                        << clickmeter::toDecibels (reference) << " dB (steady " << clickmeter::toDecibels (steady) << " dB)";
                }
            }
        }
    }
}

// Turning fixed latency on delays the output by N/8 at once, so what plays next is the last N/8
// samples again: the recent past, not whatever a delay line kept from the last time fixed
// latency was on. Both the filtered path and, while bypassed, the dry path.
TYPED_TEST (PhaseSwitch, TurningFixedLatencyOnReplaysTheRecentPastNotAnOldOne)
{
    const double rate = 44100.0;
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "filtering");
        auto e = makeEngine<TypeParam> (rate, false);
        e->setBypass (bypassed);
        const size_t latency = e->getFftSize() / 8;

        // The tone with fixed latency on (long enough for the bypass fade to end), then a second
        // of silence with it off: afterwards the recent past is silent, in and out.
        render (*e, tone<TypeParam> (60000, rate), [] (size_t) {});
        e->setFixedLatency (false);
        const std::vector<TypeParam> silence (44100);
        const auto quiet = render (*e, silence, [] (size_t) {});
        ASSERT_LT (clickmeter::peak (laneOf (quiet, 0), 40000, 44100), 1e-9);

        e->setFixedLatency (true);
        const auto after = render (*e, std::vector<TypeParam> (2 * latency), [] (size_t) {});
        for (int l = 0; l < SampleTraits<TypeParam>::lanes; ++l)
            EXPECT_LT (clickmeter::peak (laneOf (after, l), 0, after.size()), 1e-9) << "lane " << l;
    }
}
