#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "dsp/Murkhollow.h"
#include "support/AllocationCounter.h"

namespace
{
constexpr double pi = 3.141592653589793;

template <typename T>
struct Signal;

template <>
struct Signal<double>
{
    static double make (double left, double) { return left; }
    static double get (double v, int) { return v; }
    static constexpr int lanes = 1;
};

template <>
struct Signal<S_Sample>
{
    static S_Sample make (double left, double right) { return { left, right }; }
    static double get (S_Sample v, int l) { return l == 0 ? v.a : v.b; }
    static constexpr int lanes = 2;
};

template <typename T>
std::vector<T> noise (size_t n, uint32_t seed, double amplitude = 0.5)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    std::vector<T> v (n);
    for (auto& x : v)
    {
        const double l = d (rng);
        x = Signal<T>::make (l, d (rng));
    }
    return v;
}

template <typename T>
std::vector<T> sine (size_t n, double freq, double rate, double amplitude, size_t phaseOffset = 0)
{
    std::vector<T> v (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 2.0 * pi * freq * (double) (i + phaseOffset) / rate;
        v[i] = Signal<T>::make (amplitude * std::sin (w), amplitude * std::cos (w));
    }
    return v;
}

// Runs a signal through the engine in chunks of 32, as the processor does.
template <typename T>
std::vector<T> run (Murkhollow<T>& engine, const std::vector<T>& in, bool bypass = false)
{
    std::vector<T> out (in.size());
    for (size_t t = 0; t < in.size(); t += 32)
    {
        SampleChunk<T> chunk;
        chunk.count = (int32_t) std::min<size_t> (32, in.size() - t);
        std::copy (in.begin() + (long) t, in.begin() + (long) t + chunk.count, chunk.samples);
        engine.processChunk (chunk, bypass, true);
        std::copy (chunk.samples, chunk.samples + chunk.count, out.begin() + (long) t);
    }
    return out;
}

template <typename Condition>
bool waitFor (Condition&& condition, int milliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

template <typename T>
double maxDifference (const std::vector<T>& a, const std::vector<T>& b, size_t from, size_t to, size_t shift = 0)
{
    double m = 0.0;
    for (size_t t = from; t < to; ++t)
        for (int l = 0; l < Signal<T>::lanes; ++l)
            m = std::max (m, std::abs (Signal<T>::get (a[t], l) - (t >= shift ? Signal<T>::get (b[t - shift], l) : 0.0)));
    return m;
}

// The amplitude of a sine of known frequency in a signal stretch, by projection.
template <typename T>
double amplitudeAt (const std::vector<T>& y, double freq, double rate, size_t from, size_t to, int laneIndex = 0)
{
    double c = 0.0, s = 0.0;
    for (size_t t = from; t < to; ++t)
    {
        const double w = 2.0 * pi * freq * (double) t / rate;
        c += Signal<T>::get (y[t], laneIndex) * std::cos (w);
        s += Signal<T>::get (y[t], laneIndex) * std::sin (w);
    }
    return 2.0 * std::sqrt (c * c + s * s) / (double) (to - from);
}

template <typename T>
class EngineTest : public ::testing::Test
{
protected:
    // An engine as the processor leaves it after an offline prepare: designed on this thread,
    // then reset.
    std::unique_ptr<Murkhollow<T>> makeDesigned (double rate, double freq, double slope, double floor,
                                                 bool mixed = false, bool fixedLatency = false)
    {
        auto e = std::make_unique<Murkhollow<T>>();
        e->prepare (rate);
        e->setMixedPhase (mixed);
        e->setFixedLatency (fixedLatency);
        e->designFilter (freq, slope, floor);
        e->reset();
        return e;
    }
};

using SampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (EngineTest, SampleTypes);

// The tests whose point is the design thread working beside the audio thread; they also run
// under ThreadSanitizer.
template <typename T>
class EngineThreaded : public EngineTest<T>
{
};
TYPED_TEST_SUITE (EngineThreaded, SampleTypes);

// The latency is N/8 of the design grid whenever mixed phase or fixed latency is on, and the
// output really is that late: with a floor of 1 the kernel is a unit impulse and the all-pass a
// pure delay, so the output is the input moved by exactly the reported latency.
TYPED_TEST (EngineTest, LatencyFollowsTheSampleRateFamilyAndMatchesTheSignal)
{
    struct Case
    {
        double rate;
        uint32_t fftSize;
    };
    for (const Case& tc : { Case { 44100, 65536 }, Case { 48000, 65536 }, Case { 32000, 32768 },
                            Case { 96000, 131072 }, Case { 40, 64 } })
    {
        SCOPED_TRACE (tc.rate);
        Murkhollow<TypeParam> fresh;
        EXPECT_EQ (fresh.getLatencySamples(), 0);

        for (int mode = 0; mode < 3; ++mode) // 0 neither, 1 mixed phase, 2 fixed latency
        {
            SCOPED_TRACE (mode);
            auto e = this->makeDesigned (tc.rate, 20.0, 0.5, 1.0, mode == 1, mode == 2);
            EXPECT_EQ (e->getFftSize(), tc.fftSize);
            const int latency = mode == 0 ? 0 : (int) tc.fftSize / 8;
            EXPECT_EQ (e->getLatencySamples(), latency);

            const auto x = noise<TypeParam> ((size_t) latency + 3000, 9);
            const auto y = run (*e, x);
            EXPECT_LT (maxDifference (y, x, 0, y.size(), (size_t) latency), 1e-9);
        }

        auto e = this->makeDesigned (tc.rate, 20.0, 0.5, 1.0);
        const auto r = (uint32_t) std::floor (tc.rate + 0.5);
        EXPECT_EQ (e->getBypassSwitch().length, r + tc.fftSize / 8);
        EXPECT_EQ (e->getBypassSwitch().hold, tc.fftSize / 8);
        EXPECT_EQ (e->getMixedSwitch().length, (uint32_t) std::floor (0.05 * tc.rate + 0.5) + tc.fftSize / 8);
    }
}

// Before any kernel exists the engine passes its input (delayed by the latency when that is
// on) instead of the silence of empty convolvers; the first kernel then fades in.
TYPED_TEST (EngineTest, PassesDryInputUntilTheFirstDesign)
{
    for (bool fixedLatency : { false, true })
    {
        Murkhollow<TypeParam> e;
        e.prepare (44100);
        e.setFixedLatency (fixedLatency);
        e.reset();
        const size_t latency = fixedLatency ? 8192 : 0;

        const auto x = noise<TypeParam> (60000, 3);
        const auto y = run (e, x);
        EXPECT_EQ (maxDifference (y, x, 0, y.size(), latency), 0.0);
        EXPECT_FALSE (e.hasKernel());

        // A 30 Hz, 48 dB/oct high-pass: 5 Hz is gone once the fade (hold + 1 s) is over. During
        // the hold the output is still exactly the (delayed) dry signal.
        e.designFilter (30.0, 1.0, 0.0);
        const auto low = sine<TypeParam> (44100 + 8192 + 44100, 5.0, 44100, 0.5);
        const auto z = run (e, low);
        EXPECT_TRUE (e.hasKernel());
        std::vector<TypeParam> both (x);
        both.insert (both.end(), low.begin(), low.end());
        for (size_t t = 0; t < 8192; ++t)
            ASSERT_EQ (z[t], both[t + x.size() - latency]) << t;
        EXPECT_LT (amplitudeAt (z, 5.0, 44100, z.size() - 44100 / 5 * 4, z.size()), 1e-3);
    }
}

TYPED_TEST (EngineTest, FiltersTheLowBandAndPassesTheRest)
{
    auto e = this->makeDesigned (44100, 20.0, 1.0, 0.0);
    ASSERT_TRUE (e->hasKernel()); // the offline design is in place before the first sample
    const size_t n = 3 * 44100;
    auto x = sine<TypeParam> (n, 1000.0, 44100, 0.25);
    const auto lowTone = sine<TypeParam> (n, 5.0, 44100, 0.25);
    for (size_t t = 0; t < n; ++t)
        x[t] += lowTone[t] + TypeParam (0.1); // plus DC
    const auto y = run (*e, x);

    const size_t from = n - 4 * 8820, to = n; // whole periods of 5 Hz and 1 kHz
    for (int l = 0; l < Signal<TypeParam>::lanes; ++l)
    {
        EXPECT_NEAR (amplitudeAt (y, 1000.0, 44100, from, to, l), 0.25, 0.25 * 0.002);
        EXPECT_LT (amplitudeAt (y, 5.0, 44100, from, to, l), 0.25 * 1e-3);
        double mean = 0.0;
        for (size_t t = from; t < to; ++t)
            mean += Signal<TypeParam>::get (y[t], l);
        EXPECT_LT (std::abs (mean / (double) (to - from)), 1e-6);
    }
}

// Bypassed by the parameter or by the host, the output is the input bit for bit (late by the
// latency when that is on), and the analysis and convolver histories keep moving.
TYPED_TEST (EngineTest, BypassIsExact)
{
    for (bool fixedLatency : { false, true })
        for (bool byHost : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << "fixed latency " << fixedLatency << ", by host " << byHost);
            auto e = this->makeDesigned (44100, 40.0, 1.0, 0.0, false, fixedLatency);
            e->setBypass (! byHost);
            e->reset();
            // The host's bypass only arrives with the audio: the engine fades out first (hold
            // plus one second). The parameter is known at reset: exact from the first sample.
            const size_t settle = byHost ? 44100 + 8192 : 0;
            const auto x = noise<TypeParam> (settle + 20000, 4);
            const auto y = run (*e, x, byHost);
            EXPECT_EQ (maxDifference (y, x, settle, y.size(), fixedLatency ? 8192 : 0), 0.0);
            EXPECT_TRUE (e->getBypassSwitch().isSilent());
        }
}

// Every switch fades: no sample-to-sample step may exceed what a sine of amplitude A and
// angular frequency w can do while the mix of two such sines changes its weight by at most
// 1/256 per sample (the shortest fade, the head filter's): A*w + 2*A/256. A click is a jump of
// the order of A.
TYPED_TEST (EngineTest, SwitchesAndKernelChangesDoNotClick)
{
    const double rate = 44100, freq = 1000, amplitude = 0.5;
    // Well above every cut-off used: both paths of every fade carry the tone at about the
    // same amplitude (within one per cent).
    const double a = amplitude * 1.01;
    const double bound = a * (2.0 * pi * freq / rate) + 2.0 * a / 256.0;

    // With fixed latency the phase mode changes no alignment, so its switch must not click
    // either.
    auto e = this->makeDesigned (rate, 20.0, 0.5, 0.0, false, true);
    size_t t = 0;
    double maxStep = 0.0;
    size_t maxAt = 0;
    TypeParam last {};
    bool first = true;
    auto play = [&] (size_t samples, bool hostBypass = false)
    {
        const auto x = sine<TypeParam> (samples, freq, rate, amplitude, t);
        const auto y = run (*e, x, hostBypass);
        for (const auto& s : y)
        {
            // The tone's own onset (a cosine starts at its peak) reaches the output after the
            // latency: steps count from then on.
            if (! first && t + (size_t) (&s - y.data()) > 8192 + 1)
                for (int l = 0; l < Signal<TypeParam>::lanes; ++l)
                {
                    const double step = std::abs (Signal<TypeParam>::get (s, l) - Signal<TypeParam>::get (last, l));
                    if (step > maxStep)
                    {
                        maxStep = step;
                        maxAt = t + (size_t) (&s - y.data());
                    }
                }
            last = s;
            first = false;
        }
        t += samples;
        return y;
    };

    play (20000);
    e->designFilter (50.0, 1.0, 0.0); // kernel cross-fade
    play (40000);
    e->setBypass (true);
    play (70000);
    e->setBypass (false);
    play (70000);
    e->setMixedPhase (true);
    e->designFilter (50.0, 1.0, 0.0);
    play (20000);
    EXPECT_TRUE (e->getMixedSwitch().isFullyOn());
    e->setMixedPhase (false);
    play (20000);
    e->setDynamics (true, false, false, false, 1.0);
    play (20000);
    e->setDynamics (false, true, true, true, 1.0);
    play (20000);
    e->setDynamics (false, false, false, false, 1.0);
    play (5000, true); // host bypass
    play (70000, false);

    EXPECT_LE (maxStep, bound) << "at sample " << maxAt;
}

TYPED_TEST (EngineThreaded, QuickRequestsGiveOneDesignWithTheNewestValues)
{
    Murkhollow<TypeParam> e;
    e.prepare (44100);
    {
        // Hold the design back while the thread takes the first request and more arrive.
        const juce::ScopedLock held (e.getDesignLock());
        e.requestDesign (10.0, 0.0, 0.0);
        ASSERT_TRUE (waitFor ([&] { return ! e.hasPendingRequest(); }));
        e.requestDesign (20.0, 0.2, 0.0);
        e.requestDesign (42.0, 0.7, 0.25);
    }
    ASSERT_TRUE (waitFor ([&] { return e.getDesignCount() >= 2; }));
    // No third design follows: the middle request was replaced before the thread woke.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (e.getDesignCount(), 2);
    const auto m = e.getModel();
    EXPECT_EQ (m.freq, 42.0);
    EXPECT_EQ (m.floor, 0.25);
    EXPECT_NEAR (m.order, 0.5 * std::pow (16.0, 0.7), 1e-12);
    EXPECT_TRUE (e.fetchAndClearChanged());
    EXPECT_FALSE (e.fetchAndClearChanged());
}

// A design made on the calling thread (the offline path) is final: a request the design thread
// had already taken, or one still waiting in its mailbox, never hands over its older kernels
// afterwards. The design thread is held in between by its hook, so the order is forced.
TYPED_TEST (EngineThreaded, ADesignOnTheCallingThreadIsNotOvertakenByOlderRequests)
{
    const auto x = noise<TypeParam> (48000, 21, 0.3);
    const auto reference = this->makeDesigned (48000, 30.0, 0.6, 0.0);
    const auto expected = run (*reference, x);

    for (const bool anotherWaiting : { false, true })
    {
        Murkhollow<TypeParam> e;
        e.prepare (48000);
        juce::WaitableEvent taken, release (true); // release stays open for every later request
        std::atomic<int> takenCount { 0 };
        e.setRequestTakenHook ([&] {
            ++takenCount;
            taken.signal();
            release.wait (10000);
        });

        e.requestDesign (12.0, 0.1, 0.01);
        ASSERT_TRUE (taken.wait (10000));
        if (anotherWaiting)
            e.requestDesign (45.0, 0.9, 0.1);

        e.designFilter (30.0, 0.6, 0.0);
        e.reset();
        const std::vector<TypeParam> head (x.begin(), x.begin() + 16000);
        auto out = run (e, head);

        release.signal();
        ASSERT_TRUE (waitFor ([&] { return ! e.hasPendingRequest() && e.getHandledRequestCount() == takenCount.load(); }));
        const std::vector<TypeParam> rest (x.begin() + 16000, x.end());
        const auto tail = run (e, rest);
        out.insert (out.end(), tail.begin(), tail.end());

        ASSERT_EQ (out.size(), expected.size());
        EXPECT_EQ (std::memcmp (out.data(), expected.data(), sizeof (TypeParam) * out.size()), 0) << anotherWaiting;
        EXPECT_EQ (e.getDesignCount(), 1) << anotherWaiting;
        EXPECT_EQ (e.getModel().freq, 30.0) << anotherWaiting;
    }
}

// Applying the same settings again while rendering leaves the output exactly as it was (no
// cross-fade between equal kernels); new settings, another phase mode or another rate still
// design.
TYPED_TEST (EngineTest, DesigningTheSameSettingsAgainLeavesNoTrace)
{
    const auto x = noise<TypeParam> (40000, 8, 0.3);
    const auto once = this->makeDesigned (48000, 22.0, 0.4, 0.001);
    const auto expected = run (*once, x);

    auto again = this->makeDesigned (48000, 22.0, 0.4, 0.001);
    std::vector<TypeParam> out;
    for (size_t start = 0; start < x.size(); start += 5000)
    {
        const std::vector<TypeParam> part (x.begin() + (long) start, x.begin() + (long) std::min (x.size(), start + 5000));
        const auto y = run (*again, part);
        out.insert (out.end(), y.begin(), y.end());
        again->designFilter (22.0, 0.4, 0.001);
    }
    ASSERT_EQ (out.size(), expected.size());
    EXPECT_EQ (std::memcmp (out.data(), expected.data(), sizeof (TypeParam) * out.size()), 0);
    EXPECT_EQ (again->getDesignCount(), 1);

    again->designFilter (22.0, 0.4, 0.002);
    EXPECT_EQ (again->getDesignCount(), 2);
    again->setMixedPhase (true);
    again->designFilter (22.0, 0.4, 0.002);
    EXPECT_EQ (again->getDesignCount(), 3);
    again->prepare (44100); // the same grid size, another rate
    again->designFilter (22.0, 0.4, 0.002);
    EXPECT_EQ (again->getDesignCount(), 4);
}

// The engine a bus layout does not use gives its large buffers back: it designs nothing and
// passes its input through. Active again (at another rate, too), it filters exactly like an
// engine that was never inactive.
TYPED_TEST (EngineTest, AnInactiveEnginePassesThroughAndComesBackUnchanged)
{
    const auto x = noise<TypeParam> (30000, 19, 0.3);
    const auto fresh = this->makeDesigned (48000, 24.0, 0.6, 0.0, true);
    const auto expected = run (*fresh, x);

    Murkhollow<TypeParam> e;
    e.prepare (44100);
    e.designFilter (24.0, 0.6, 0.0);
    e.setActive (false);
    EXPECT_FALSE (e.isActive());
    e.designFilter (24.0, 0.6, 0.0);
    EXPECT_EQ (e.getDesignCount(), 1) << "an inactive engine designs nothing";
    e.reset();
    const auto through = run (e, x);
    EXPECT_EQ (std::memcmp (through.data(), x.data(), sizeof (TypeParam) * x.size()), 0);

    e.prepare (48000);
    e.setActive (true);
    e.setMixedPhase (true);
    e.designFilter (24.0, 0.6, 0.0);
    e.reset();
    const auto y = run (e, x);
    EXPECT_EQ (std::memcmp (y.data(), expected.data(), sizeof (TypeParam) * y.size()), 0);
}

// Nothing has played between a reset and the first chunk: a kernel that arrives in between
// starts at once, exactly as if it had been there at the reset.
TYPED_TEST (EngineTest, AKernelArrivingBeforeTheFirstChunkStartsAtOnce)
{
    const auto x = noise<TypeParam> (30000, 17, 0.3);
    for (const bool mixed : { false, true })
    {
        const auto before = this->makeDesigned (44100, 27.0, 0.7, 0.0, mixed);
        const auto expected = run (*before, x);

        Murkhollow<TypeParam> after;
        after.prepare (44100);
        after.setMixedPhase (mixed);
        after.reset();
        after.designFilter (27.0, 0.7, 0.0);
        const auto y = run (after, x);
        EXPECT_EQ (std::memcmp (y.data(), expected.data(), sizeof (TypeParam) * y.size()), 0) << mixed;
    }
}

// Destroying the engine while a design runs waits for that design instead of killing the
// thread (which left it running on freed memory), however loaded the machine is.
TYPED_TEST (EngineThreaded, DestructionWaitsForTheRunningDesign)
{
    // A design slowed down as on a loaded machine: longer than any stop time-out.
    std::atomic<bool> taken { false }, finished { false };
    {
        Murkhollow<TypeParam> e;
        e.prepare (192000);
        e.setRequestTakenHook ([&] {
            taken = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1200));
            finished = true;
        });
        e.requestDesign (20.0, 1.0, 0.0);
        while (! taken)
            std::this_thread::yield();
    }
    EXPECT_TRUE (finished.load());
}

// Two offline renders (prepare, design on the calling thread, reset, process) of the same
// input with the same settings agree bit for bit, whether the engine is new or reused.
TYPED_TEST (EngineTest, OfflineRendersAreBitIdentical)
{
    const auto x = noise<TypeParam> (50000, 12, 0.3);
    auto render = [&] (Murkhollow<TypeParam>& e)
    {
        e.prepare (48000);
        e.setMixedPhase (true);
        e.setDynamics (true, true, true, false, 1.0);
        e.designFilter (25.0, 0.6, 0.01);
        e.reset();
        return run (e, x);
    };

    Murkhollow<TypeParam> reused;
    const auto first = render (reused);
    const auto second = render (reused);
    Murkhollow<TypeParam> fresh;
    const auto third = render (fresh);
    ASSERT_EQ (first.size(), second.size());
    EXPECT_EQ (std::memcmp (first.data(), second.data(), sizeof (TypeParam) * first.size()), 0);
    EXPECT_EQ (std::memcmp (first.data(), third.data(), sizeof (TypeParam) * first.size()), 0);
    EXPECT_GT (maxDifference (first, x, 0, first.size()), 1e-3); // it did filter
}

// One absurd or non-finite sample silences its chunk on either path and leaves the states
// finite, so the following audio comes through.
TYPED_TEST (EngineTest, AbsurdInputIsSilencedWithoutPoisoningTheFilter)
{
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e5, -3e7 })
    {
        SCOPED_TRACE (bad);
        auto e = this->makeDesigned (44100, 20.0, 0.5, 0.0);
        e->setDynamics (true, true, true, true, 1.0);
        auto x = noise<TypeParam> (20000, 5);
        x[1000] = Signal<TypeParam>::make (0.1, bad);
        x[1001] = Signal<TypeParam>::make (bad, 0.2);
        const auto y = run (*e, x);
        double energy = 0.0;
        for (size_t t = 0; t < y.size(); ++t)
            for (int l = 0; l < Signal<TypeParam>::lanes; ++l)
            {
                // A spike of 1e5 let through would ring far above the noise's level.
                ASSERT_LT (std::abs (Signal<TypeParam>::get (y[t], l)), 10.0) << t;
                if (t > 15000)
                    energy += std::pow (Signal<TypeParam>::get (y[t], l), 2);
            }
        EXPECT_GT (energy, 1.0);
    }

    SampleChunk<S_Sample> stereo;
    stereo.count = 4;
    const double left[] = { 0.1, 0.2, std::numeric_limits<double>::quiet_NaN(), 0.4 };
    const double right[] = { 0.5, 0.6, 0.7, 0.8 };
    packStereoChunk (stereo, left, right);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (stereo.samples[i], S_Sample (0.0, 0.0));
    stereo.count = 1; // left + 3 holds one sample
    packStereoChunk (stereo, right, left + 3);
    EXPECT_EQ (stereo.samples[0], S_Sample (0.5, 0.4));

    SampleChunk<double> mono;
    mono.count = 3;
    const double monoIn[] = { 0.1, 99999.0, -100000.0 };
    packMonoChunk (mono, monoIn);
    EXPECT_EQ (mono.samples[1], 0.0);
    packMonoChunk (mono, right);
    EXPECT_EQ (mono.samples[2], 0.7);
}

// The audio thread allocates nothing while designs arrive from the design thread, switches
// move and the convolvers cross-fade.
TYPED_TEST (EngineTest, ProcessingDoesNotAllocate)
{
    if (! testsupport::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    auto e = this->makeDesigned (44100, 20.0, 0.5, 0.0);
    const auto x = noise<TypeParam> (44100, 6);
    SampleChunk<TypeParam> chunk;
    size_t allocations = 0;
    for (int round = 0; round < 6; ++round)
    {
        const int designsBefore = e->getDesignCount();
        e->setMixedPhase (round % 2 == 1);
        e->setDynamics (round >= 2, round == 3, round == 4, round == 5, 1.0);
        e->setBypass (round == 4);
        e->requestDesign (20.0 + round, 0.5, 0.0);
        ASSERT_TRUE (waitFor ([&] { return e->getDesignCount() > designsBefore; }));

        testsupport::AllocationCounter counter;
        for (size_t t = 0; t + 32 <= x.size(); t += 32)
        {
            chunk.count = 32;
            std::copy (x.begin() + (long) t, x.begin() + (long) t + 32, chunk.samples);
            e->processChunk (chunk, false, round % 3 == 0);
        }
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}
} // namespace

namespace
{
TYPED_TEST (EngineTest, ModelHoldsTheLastDesignAndFlagsEveryChange)
{
    Murkhollow<TypeParam> e;
    auto m = e.getModel();
    EXPECT_EQ (m.freq, 10.0);
    EXPECT_EQ (m.order, 6.0);
    EXPECT_EQ (m.floor, 0.0);
    EXPECT_EQ (m.sampleRate, 0.0);
    EXPECT_FALSE (m.dynamicOn);
    EXPECT_FALSE (e.fetchAndClearChanged());

    e.prepare (48000);
    e.designFilter (35.0, 1.0, 0.001);
    EXPECT_TRUE (e.fetchAndClearChanged());
    m = e.getModel();
    EXPECT_EQ (m.freq, 35.0);
    EXPECT_NEAR (m.order, 8.0, 1e-12);
    EXPECT_EQ (m.floor, 0.001);
    EXPECT_EQ (m.sampleRate, 48000.0);
    // The band-pass of the dynamic mode: unit gain at the cut-off.
    EXPECT_NEAR (std::abs (m.bandPass.response (2.0 * pi * 35.0 / 48000.0)), 1.0, 1e-9);

    // Only a change of the dynamic switch changes the model; the generators do not.
    e.setDynamics (false, true, true, true, 0.5);
    EXPECT_FALSE (e.fetchAndClearChanged());
    e.setDynamics (true, false, false, false, 1.0);
    EXPECT_TRUE (e.fetchAndClearChanged());
    EXPECT_TRUE (e.getModel().dynamicOn);
    e.setDynamics (true, true, false, false, 1.0);
    EXPECT_FALSE (e.fetchAndClearChanged());

    // A request the design cannot use leaves the model as it was.
    e.designFilter (std::numeric_limits<double>::quiet_NaN(), 0.5, 0.0);
    e.designFilter (0.0, 0.5, 0.0);
    EXPECT_FALSE (e.fetchAndClearChanged());
    EXPECT_EQ (e.getModel().freq, 35.0);
}

// prepare only acts on a new rate; an unprepared engine neither designs nor filters.
TYPED_TEST (EngineTest, PrepareActsOnlyOnANewRate)
{
    Murkhollow<TypeParam> e;
    e.designFilter (20.0, 0.5, 0.0);
    EXPECT_EQ (e.getDesignCount(), 0);
    const auto x = noise<TypeParam> (1000, 1);
    EXPECT_EQ (maxDifference (run (e, x), x, 0, x.size()), 0.0);

    e.prepare (44100);
    e.setMixedPhase (true);
    e.designFilter (20.0, 0.5, 0.0);
    e.reset();
    run (e, x);
    const auto position = e.getBypassSwitch().position;
    ASSERT_GT (position, 0u);
    e.prepare (44100); // same rate: nothing moves
    EXPECT_EQ (e.getBypassSwitch().position, position);
    EXPECT_EQ (e.getLatencySamples(), 8192);
    e.prepare (96000);
    EXPECT_EQ (e.getLatencySamples(), 16384);
    EXPECT_EQ (e.getFftSize(), 131072u);
}
} // namespace

namespace
{
// The magnitude of bin `bin` (1 Hz bins from 1 Hz) in lane 0 or 1 of the engine's records.
double binMagnitude (const std::vector<double>& records, int bin, int laneIndex)
{
    const size_t r = 7 * (size_t) bin; // record 0 is the mean
    if (records.size() < r + 7)
        return -1.0;
    const double s1 = records[r + (size_t) laneIndex], s2 = records[r + 2 + (size_t) laneIndex];
    const double c = records[r + 4], s = records[r + 5];
    return std::hypot (c * s1 - s2, s * s1);
}

// The input reaches the analyser one frame per chunk, lane by lane, unless analysis is off.
TEST (EngineAnalysis, EachChunkFeedsTheAnalyserUnlessAnalysisIsOff)
{
    Murkhollow<S_Sample> e;
    e.prepare (44100);
    e.designFilter (20.0, 0.5, 0.0);
    e.reset();

    std::vector<S_Sample> x (44100);
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = { 0.5 * std::sin (2.0 * pi * 100.0 * (double) t / 44100.0), 0.0 };

    auto feed = [&] (bool noAnalyser)
    {
        for (size_t t = 0; t + 32 <= x.size(); t += 32)
        {
            SampleChunk<S_Sample> chunk;
            chunk.count = 32;
            std::copy (x.begin() + (long) t, x.begin() + (long) t + 32, chunk.samples);
            e.processChunk (chunk, false, noAnalyser);
        }
    };

    std::vector<double> records;
    feed (true);
    e.getAnalyserData (records);
    EXPECT_LT (binMagnitude (records, 100, 0), 1e-12);

    feed (false);
    // The analyser thread drains the queue on its own: wait for the tone to settle.
    ASSERT_TRUE (waitFor ([&]
                          {
                              e.getAnalyserData (records);
                              return std::abs (binMagnitude (records, 100, 0) - 0.5) < 0.01;
                          }));
    EXPECT_LT (binMagnitude (records, 100, 1), 1e-9);
    EXPECT_LT (binMagnitude (records, 150, 0), 0.01);
}
} // namespace
