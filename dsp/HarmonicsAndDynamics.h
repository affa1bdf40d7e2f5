#pragma once

#include "CrossfadeSwitch.h"
#include "Iir.h"
#include "LatestValueMailbox.h"
#include "SampleTypes.h"

#include <atomic>
#include <cmath>
#include <cstdint>

// The two stages of the engine that add content back:
// - the harmonic generators derive sub-harmonic, even-harmonic and odd-harmonic signals from the
//   band below 50 Hz and add them before the high-pass;
// - the dynamic mode measures the energy the high-pass removes and gives part of it back as a
//   band around the cut-off (the bump), at most +6 dB.
// Each stage is faded in and out by its own switch and is not computed while switched off.

namespace HarmonicsDetail
{
    inline double decibelsToGain (double db) noexcept { return std::exp (db * std::log (10.0) / 20.0); }

    // Computed once at load time.
    inline const double bumpLimit = decibelsToGain (6.0);  // 1.99526231496888
    inline const double subLevel = decibelsToGain (-6.0);  // 0.5011872336272722
    constexpr double bandEnergyFloor = 1e-6;
    constexpr double generatorDrive = 256.0;
    constexpr double butterworthQ = 0.7071067811865476;
    constexpr double generatorBandHz = 50.0;

    inline double mid (double x) noexcept { return x; }
    inline double mid (const S_Sample& x) noexcept { return (x.a + x.b) * 0.5; }

    template <typename F>
    inline double perLane (double x, F&& f) noexcept { return f (x); }
    template <typename F>
    inline S_Sample perLane (const S_Sample& x, F&& f) noexcept { return { f (x.a), f (x.b) }; }

    inline bool isFinite (double x) noexcept { return std::isfinite (x); }
    inline bool isFinite (const S_Sample& x) noexcept { return std::isfinite (x.a) && std::isfinite (x.b); }

    // x * 0 is NaN exactly for a non-finite x, so one multiply-add per sample tells whether a
    // block holds anything non-finite.
    template <typename T>
    inline bool allFinite (const T* x, int n) noexcept
    {
        T acc {};
        for (int i = 0; i < n; ++i)
            acc += x[i] * 0.0;
        return isFinite (acc);
    }

    template <typename T>
    inline bool stateIsFinite (const Biquad<T>& f) noexcept
    {
        return isFinite (f.x1) && isFinite (f.x2) && isFinite (f.y1) && isFinite (f.y2);
    }

    template <typename T>
    inline int validCount (const SampleChunk<T>& c) noexcept
    {
        return c.count < 0 ? 0 : (c.count > SampleChunk<T>::capacity ? SampleChunk<T>::capacity : c.count);
    }
} // namespace HarmonicsDetail

// The coefficients of the sections that follow the cut-off and the sample rate, designed together
// so the audio thread always installs a matching set.
struct CutoffFilterSet
{
    Biquad<double> bandPass;    // peak gain 1 at the cut-off
    Biquad<double> preLowPass;  // 50 Hz, before the generators
    Biquad<double> postLowPass; // 50 Hz, after the generators
    Biquad<double> mainAllPass; // 50 Hz, on the main path while the generators run
};

inline CutoffFilterSet designCutoffFilterSet (double cutoffHz, double sampleRate, double bandPassQ) noexcept
{
    using namespace HarmonicsDetail;
    CutoffFilterSet s;
    const double inverseQ = 1.0 / bandPassQ;
    s.bandPass = designFromAnalogPrototype ({ 0.0, inverseQ, 0.0, 1.0, inverseQ, 1.0 }, cutoffHz / sampleRate);
    s.preLowPass = designLowPass (generatorBandHz / sampleRate, butterworthQ);
    s.postLowPass = s.preLowPass;
    s.mainAllPass = designAllPass (generatorBandHz / sampleRate, butterworthQ);
    return s;
}

//==============================================================================
// The generator and dynamic stages of one engine (T = S_Sample for the stereo engine, double for
// the mono one). The engine owns one of these and calls, on the audio thread:
//   processHarmonics (chunk, feed)    before the high-pass,
//   processDynamics (C, D, chunk)     after the high-pass and the phase stage;
// from its prepare and reset: prepare (rate), reset(); from every filter design:
//   publishCutoffFilters (cut-off, rate); and from the parameter setters: setDynamics (...).
template <typename T>
struct HarmonicsAndDynamics
{
    //==========================================================================
    // Dynamic mode
    CrossfadeSwitch dynamicSwitch;            // off = dynamic mode off
    double bandPassQ = 0.7071067811865476;    // sqrt (0.5), never changed
    Biquad<T> bandPass;                        // the band around the cut-off
    OnePole risingSmoother;                    // 10 ms; its x1/y1 are the gain smoother's state
    OnePole fallingSmoother;                   // 200 ms; coefficients only
    std::atomic<double> lastDynamicGain { 0.0 }; // read by the message thread for the filter model
    Biquad<T> removedEnergyLowPass;            // energy followers, about 1.72 Hz
    Biquad<T> bandEnergyLowPass;

    //==========================================================================
    // Harmonic generators
    double energyFactor = 1.0;                 // scales generators and removed energy, 0..2
    bool sub = false, even = false, odd = false;
    Biquad<T> preLowPass;
    Biquad<T> postLowPass;
    Biquad<T> mainAllPass;
    double lastSign = 0.0;                     // +1, -1, or 0 after a reset
    int32_t signChanges = 0;                   // 0..3
    CrossfadeSwitch harmonicsSwitch;

    //==========================================================================
    // Parameter setter (audio thread, or the message thread under the processor's callback lock:
    // never during a chunk). Returns true when the dynamic mode was switched, so the engine can
    // flag its filter model as changed. A non-finite energy factor is ignored.
    bool setDynamics (bool dynamic, bool subOn, bool evenOn, bool oddOn, double newEnergyFactor) noexcept
    {
        const bool switched = dynamicSwitch.off != ! dynamic;
        dynamicSwitch.off = ! dynamic;
        sub = subOn;
        even = evenOn;
        odd = oddOn;
        harmonicsSwitch.off = ! (sub || even || odd);

        if (std::isfinite (newEnergyFactor))
            energyFactor = newEnergyFactor;

        return switched;
    }

    // For a new sample rate (no chunk runs meanwhile): the energy followers, the smoother
    // coefficients and the 50 ms switches. Filter states and the cut-off sections stay.
    void prepare (double sampleRate) noexcept
    {
        const double followerLength = 0.4 * sampleRate;
        const auto follower = designLowPass (0.68824 / std::sqrt (followerLength * followerLength - 1.0), 0.5);
        removedEnergyLowPass.copyCoefficientsFrom (follower);
        bandEnergyLowPass.copyCoefficientsFrom (follower);

        risingSmoother.copyCoefficientsFrom (designOnePoleAveraging (0.01 * sampleRate));
        fallingSmoother.copyCoefficientsFrom (designOnePoleAveraging (0.2 * sampleRate));

        const auto fade = (uint32_t) std::floor (0.05 * sampleRate + 0.5);
        harmonicsSwitch.setLength (fade, 0);
        dynamicSwitch.setLength (fade, 0);
    }

    // Clears all signal state (no chunk runs meanwhile). Coefficients and lastDynamicGain stay.
    void reset() noexcept
    {
        for (auto* f : { &bandPass, &removedEnergyLowPass, &bandEnergyLowPass, &preLowPass, &postLowPass, &mainAllPass })
            f->clearState();

        risingSmoother.clearState();
        fallingSmoother.clearState();
        lastSign = 0.0;
        signChanges = 0;
        dynamicSwitch.jumpToTarget();
        harmonicsSwitch.jumpToTarget();
    }

    // Designs the band-pass at the new cut-off and the 50 Hz sections and hands them to the audio
    // thread, which installs them as one set at its next stage. Calls must not overlap each other
    // nor modelBandPass (the engine holds its processing lock around both).
    void publishCutoffFilters (double cutoffHz, double sampleRate) noexcept
    {
        const auto set = designCutoffFilterSet (cutoffHz, sampleRate, bandPassQ);
        publishedBandPass = set.bandPass;
        pendingFilters.publish (set);
    }

    // The band-pass coefficients of the last design (identity before the first), state zero.
    Biquad<double> modelBandPass() const noexcept { return publishedBandPass; }

    //==========================================================================
    // Harmonics stage, in place. When any generator is on or the fade-out still runs: the chunk
    // is all-passed at 50 Hz, the generators computed from its 50 Hz low-passed copy are added,
    // feed (preHarmonics, withHarmonics) is called for the analysers, and the result is faded in
    // against the untouched chunk. Returns false when the stage was skipped (chunk untouched).
    template <typename Feed>
    bool processHarmonics (SampleChunk<T>& chunk, Feed&& feed) noexcept
    {
        using namespace HarmonicsDetail;

        installPendingFilters();
        harmonicsSwitch.off = ! (sub || even || odd);

        if (harmonicsSwitch.isSilent())
            return false;

        const int n = validCount (chunk);
        const SampleChunk<T> untouched = chunk;

        T x[SampleChunk<T>::capacity];
        processBiquadBlock (preLowPass, chunk.samples, x, (unsigned) n);

        T g[SampleChunk<T>::capacity];
        for (int i = 0; i < n; ++i)
        {
            T sum {};

            if (even)
                sum += perLane (x[i], [] (double v) { return (1.0 - std::cos (generatorDrive * v)) / generatorDrive; });

            if (odd)
                sum += perLane (x[i], [] (double v) { return std::sin (generatorDrive * v) / generatorDrive; });

            if (sub)
                sum += T (subSample (mid (x[i])));

            g[i] = sum;
        }

        processBiquadBlock (postLowPass, g, g, (unsigned) n);

        if (energyFactor != 1.0)
            for (int i = 0; i < n; ++i)
                g[i] *= energyFactor;

        processBiquadBlock (mainAllPass, chunk.samples, chunk.samples, (unsigned) n);
        const SampleChunk<T> preHarmonics = chunk;

        for (int i = 0; i < n; ++i)
            chunk.samples[i] += g[i];

        feed (preHarmonics, static_cast<const SampleChunk<T>&> (chunk));

        harmonicsSwitch.process (untouched, chunk);

        if (! (stateIsFinite (preLowPass) && stateIsFinite (postLowPass) && stateIsFinite (mainAllPass)))
        {
            preLowPass.clearState();
            postLowPass.clearState();
            mainAllPass.clearState();
        }

        silenceIfNotFinite (chunk, n);
        return true;
    }

    bool processHarmonics (SampleChunk<T>& chunk) noexcept
    {
        return processHarmonics (chunk, [] (const SampleChunk<T>&, const SampleChunk<T>&) {});
    }

    //==========================================================================
    // Dynamic stage. c is the high-pass input and d its minimum-phase output (both as late as the
    // chunk), chunk the current output, which receives the faded bump. Returns true when the
    // smoothed gain at the end of the chunk moved (the filter model changed). Skipped, returning
    // false with the chunk untouched, while the mode is off and faded out.
    bool processDynamics (const SampleChunk<T>& c, const SampleChunk<T>& d, SampleChunk<T>& chunk) noexcept
    {
        using namespace HarmonicsDetail;

        installPendingFilters();

        if (dynamicSwitch.isSilent())
            return false;

        const int n = validCount (chunk);

        T removed[SampleChunk<T>::capacity];
        for (int i = 0; i < n; ++i)
            removed[i] = c.samples[i] * c.samples[i] - d.samples[i] * d.samples[i];

        // Input energy that is not a number (or overflows) counts as nothing removed, so it never
        // reaches the follower.
        if (! allFinite (removed, n))
            for (int i = 0; i < n; ++i)
                removed[i] = T {};

        processBiquadBlock (removedEnergyLowPass, removed, removed, (unsigned) n);

        if (energyFactor != 1.0)
            for (int i = 0; i < n; ++i)
                removed[i] *= energyFactor;

        T band[SampleChunk<T>::capacity];
        T bump[SampleChunk<T>::capacity];
        processBiquadBlock (bandPass, chunk.samples, bump, (unsigned) n); // bump holds P for now

        for (int i = 0; i < n; ++i)
            band[i] = bump[i] * bump[i];

        processBiquadBlock (bandEnergyLowPass, band, band, (unsigned) n);

        double y = risingSmoother.y1;
        for (int i = 0; i < n; ++i)
        {
            const double target = dynamicTarget (mid (removed[i]), mid (band[i]));
            const OnePole& coefficients = target > risingSmoother.y1 ? risingSmoother : fallingSmoother;
            y = processOnePole (risingSmoother, coefficients, target);
            bump[i] *= y;
        }

        const T silence[SampleChunk<T>::capacity] {};
        dynamicSwitch.process (silence, bump, n);

        for (int i = 0; i < n; ++i)
            chunk.samples[i] += bump[i];

        if (! (stateIsFinite (bandPass) && stateIsFinite (removedEnergyLowPass) && stateIsFinite (bandEnergyLowPass)))
        {
            bandPass.clearState();
            removedEnergyLowPass.clearState();
            bandEnergyLowPass.clearState();
        }

        silenceIfNotFinite (chunk, n);

        if (n > 0 && y != lastDynamicGain.load (std::memory_order_relaxed))
        {
            lastDynamicGain.store (y, std::memory_order_relaxed);
            return true;
        }

        return false;
    }

    // The gain the bump aims for: the output band's energy should approach band + removed,
    // limited to +6 dB. Band energy is floored and removed energy taken as at least 0; the
    // comparisons are written so a NaN falls to the floor and to 0.
    static double dynamicTarget (double removedEnergy, double bandEnergy) noexcept
    {
        using namespace HarmonicsDetail;
        const double b = bandEnergy > bandEnergyFloor ? bandEnergy : bandEnergyFloor;
        const double r = removedEnergy > 0.0 ? removedEnergy : 0.0;
        double ratio = (r + b) / b;
        if (! (ratio >= 1.0)) // both infinite
            ratio = 1.0;
        const double g = std::sqrt (ratio);
        return (g < bumpLimit ? g : bumpLimit) - 1.0;
    }

private:
    // The sub-harmonic: the mid signal with its polarity switched after every second sign change
    // (once per period of a periodic input), which puts its fundamental an octave lower.
    double subSample (double m) noexcept
    {
        const double s = m > 0.0 ? 1.0 : -1.0;

        if (s != lastSign)
        {
            lastSign = s;
            if (++signChanges >= 4)
                signChanges = 0;
        }

        if (signChanges < 2)
            m = -m;

        return m * HarmonicsDetail::subLevel;
    }

    void installPendingFilters() noexcept
    {
        if (! pendingFilters.fetch (incomingFilters))
            return;

        bandPass.copyCoefficientsFrom (incomingFilters.bandPass);
        preLowPass.copyCoefficientsFrom (incomingFilters.preLowPass);
        postLowPass.copyCoefficientsFrom (incomingFilters.postLowPass);
        mainAllPass.copyCoefficientsFrom (incomingFilters.mainAllPass);
    }

    // A chunk that still holds a non-finite value is silenced as a whole, as the stereo input
    // packer does with such input.
    static void silenceIfNotFinite (SampleChunk<T>& chunk, int n) noexcept
    {
        if (HarmonicsDetail::allFinite (chunk.samples, n))
            return;

        for (int i = 0; i < n; ++i)
            chunk.samples[i] = T {};
    }

    LatestValueMailbox<CutoffFilterSet> pendingFilters;
    CutoffFilterSet incomingFilters;   // audio thread's copy of the newest set
    Biquad<double> publishedBandPass;  // the design side's copy, for the filter model
};
