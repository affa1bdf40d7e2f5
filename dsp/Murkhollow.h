#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "dsp/CrossfadeSwitch.h"
#include "dsp/DelayLine.h"
#include "dsp/HarmonicsAndDynamics.h"
#include "dsp/Iir.h"
#include "dsp/LatestValueMailbox.h"
#include "dsp/KernelDesign.h" // KernelDesigner, kernelFftSize
#include "dsp/PartitionedConvolver.h"
#include "dsp/SDFTAnalyzer.h"
#include "dsp/SampleTypes.h"
#include "dsp/WakeSignal.h"

// Interleaves the two channels of a chunk (count already set). A chunk holding a sample of
// magnitude 100000 or more, or one that is not a number, becomes silence as a whole: one bad
// sample must not poison the filter states.
void packStereoChunk (SampleChunk<S_Sample>& chunk, const double* left, const double* right) noexcept;
// The mono path's copy, with the same guard.
void packMonoChunk (SampleChunk<double>& chunk, const double* samples) noexcept;

// The signal engine: harmonic generators, the minimum-phase FIR high-pass by zero-latency
// partitioned convolution, the optional mixed-phase all-pass, the dynamic bump and a bypass
// crossfade, with click-free switches and delay lines that keep the reported latency exact.
//
// T is S_Sample (stereo, two lanes) or double (mono).
//
// Threads: processChunk runs on the audio thread and takes no lock. Kernels are designed on the
// engine's design thread (or on the caller's thread when rendering offline), transformed there
// into convolver kernels and handed over through a lock-free latest-value slot; the audio thread
// swaps them in at the start of a chunk. prepare and reset run while the host does not process.
template <typename T>
class Murkhollow
{
public:
    static constexpr int lanes = SampleTraits<T>::lanes;

    // The filter as the editor draws it: one consistent snapshot of the last design.
    struct Model
    {
        double freq = 10.0;
        double order = 6.0;
        double floor = 0.0;
        double sampleRate = 0.0;
        bool dynamicOn = false;
        double dynamicGain = 0.0;
        Biquad<double> bandPass;
    };

    Murkhollow();
    ~Murkhollow();
    Murkhollow (const Murkhollow&) = delete;
    Murkhollow& operator= (const Murkhollow&) = delete;

    // New sample rate: grids, capacities, delay lines, switch lengths. Nothing when unchanged.
    void prepare (double sampleRate);
    // An inactive engine (the one the bus layout does not use) keeps its small state (switches,
    // delay lines, settings) but gives back its convolvers, its design work space and its
    // kernels, and does not prepare its analysers; it designs nothing and, if processed at all,
    // passes its input through. It takes them again for the prepared rate when it becomes
    // active (a design must follow).
    // Off the audio thread, while the engine is not processed. Engines start active.
    void setActive (bool active);
    bool isActive() const noexcept { return active.load (std::memory_order_acquire); }
    // Clears all signal state; a kernel waiting to be installed takes over at once.
    void reset();

    void processChunk (SampleChunk<T>& chunk, bool bypass, bool noAnalyser) noexcept;

    // Designs and hands over new kernels now, on the calling thread. It replaces any request
    // still waiting for the design thread or being taken up by it: that one is dropped, so a
    // kernel of older settings never arrives after this one. Settings equal to those of the
    // kernels last handed over (same grid and phase mode) change nothing.
    void designFilter (double freq, double slope, double linearFloor);
    // Leaves the values in the design thread's one-slot mailbox and wakes it.
    void requestDesign (double freq, double slope, double linearFloor) noexcept;
    // While the host has not prepared us no kernel is designed, yet the editor draws the filter
    // from the model: this gives the model these settings at the present rate (the last prepared
    // one, 44.1 kHz before any) without designing, and drops requests still waiting, so an
    // older design cannot overwrite it. Same callers as requestDesign.
    void describeFilter (double freq, double slope, double linearFloor) noexcept;

    // Setters: called between chunks (the audio thread, or another thread holding the lock
    // that keeps the audio thread out).
    void setBypass (bool bypassed) noexcept { bypassParameter = bypassed; }
    void setMixedPhase (bool mixed) noexcept;
    void setFixedLatency (bool fixed) noexcept;
    void setDynamics (bool dynamic, bool sub, bool even, bool odd, double energyFactor) noexcept;

    // Any thread (hosts ask for latency and tail on the message thread while the setters run on
    // the audio thread).
    int getLatencySamples() const noexcept { return latencySamples.load (std::memory_order_acquire); }
    Model getModel() const;
    bool fetchAndClearChanged() noexcept { return modelChanged.exchange (false, std::memory_order_acq_rel); }
    void markChanged() noexcept { modelChanged.store (true, std::memory_order_release); }
    void getAnalyserData (std::vector<double>& data);
    // As getAnalyserData, but never waits for an analyser thread: false, with `data` untouched,
    // while one is analysing.
    bool tryGetAnalyserData (std::vector<double>& data);
    // For tests that must hold an analyser thread in the middle of its work.
    const SDFTAnalyzer<T>& getAnalyser() const noexcept { return analyser; }
    const SDFTAnalyzer<double>* getSecondAnalyser() const noexcept { return secondAnalyser.get(); }

    uint32_t getFftSize() const noexcept { return fftSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    const CrossfadeSwitch& getBypassSwitch() const noexcept { return bypassSwitch; }
    const CrossfadeSwitch& getMixedSwitch() const noexcept { return mixedSwitch; }
    // Designs completed since construction.
    int getDesignCount() const noexcept { return designCount.load (std::memory_order_acquire); }
    // Whether the audio side has a kernel installed.
    bool hasKernel() const noexcept { return kernelInstalled; }
    juce::Thread& getDesignThread() noexcept { return designThread; }
    // For tests that must hold a design back while requests arrive.
    juce::CriticalSection& getDesignLock() noexcept { return designLock; }
    bool hasPendingRequest() const { return designThread.hasPendingRequest(); }
    // For tests that must hold the design thread between taking a request and designing it:
    // runs there, on the design thread. Set it while no request is pending.
    void setRequestTakenHook (std::function<void()> hook) { designThread.setRequestTakenHook (std::move (hook)); }
    // Requests the design thread has finished with (designed or dropped).
    int getHandledRequestCount() const noexcept { return designThread.getHandledCount(); }

private:
    // The design thread. Requests come from the audio thread too (host automation of the
    // filter), so handing one over takes no lock: the newest request waits in a latest-value
    // slot and a lock-free signal wakes the thread.
    class AsyncThread : public juce::Thread
    {
    public:
        explicit AsyncThread (Murkhollow& engine) : juce::Thread ("Murkhollow"), owner (engine) {}
        ~AsyncThread() override { stop(); }
        void run() override;
        // Wakes the thread and waits for it to leave.
        void stop();
        // Calls must not overlap (the engine's callers serialise them).
        void request (double freq, double slope, double linearFloor) noexcept;
        bool hasPendingRequest() const noexcept { return requests.hasFresh(); }
        // A design made elsewhere replaces whatever this thread has been asked for so far: the
        // request waiting in the slot and the one being taken up both become stale. Called by
        // the same callers as request.
        void supersede() noexcept { epoch.fetch_add (1, std::memory_order_acq_rel); }
        // Whether no design made elsewhere replaced the requests of this epoch.
        bool isCurrent (uint64_t requestEpoch) const noexcept { return requestEpoch == epoch.load (std::memory_order_acquire); }
        void setRequestTakenHook (std::function<void()> hook)
        {
            const juce::SpinLock::ScopedLockType sl (hookLock);
            requestTakenHook = std::move (hook);
        }
        int getHandledCount() const noexcept { return handled.load (std::memory_order_acquire); }

    private:
        struct Request
        {
            double freq = 0.0, slope = 0.0, floor = 0.0;
            uint64_t epoch = 0;
        };
        LatestValueMailbox<Request> requests;
        WakeSignal wakeUp;
        std::atomic<uint64_t> epoch { 0 }; // moves on with every design made elsewhere
        juce::SpinLock hookLock;
        std::function<void()> requestTakenHook;
        std::atomic<int> handled { 0 };
        Murkhollow& owner;
    };

    // What the kernels last handed to the audio side were designed from.
    struct DesignInputs
    {
        double freq, slope, floor;
        bool withAllpass;
        uint32_t fftSize;
        bool operator== (const DesignInputs& o) const noexcept
        {
            return freq == o.freq && slope == o.slope && floor == o.floor && withAllpass == o.withAllpass
                && fftSize == o.fftSize;
        }
    };

    // requestEpoch: the design thread's epoch of the request, or nullopt for a design made on
    // the calling thread.
    void design (double freq, double slope, double linearFloor, std::optional<uint64_t> requestEpoch);

    // Kernels for both convolvers, transformed and ready to be swapped in.
    struct KernelSet
    {
        ConvolverKernel main, allpass;
        bool hasAllpass = false;
    };

    // Three sets: the designer fills its own, publishes it by exchanging it with the middle one;
    // the audio side takes the middle one when it is fresh. The newest set always wins.
    class KernelMailbox
    {
    public:
        KernelSet& back() noexcept { return sets[backIndex]; }
        void publish() noexcept;
        KernelSet* take() noexcept;
        // Frees every set and forgets a fresh one; only while neither side uses the mailbox.
        void release() noexcept;

    private:
        static constexpr int indexMask = 3, freshBit = 4;
        KernelSet sets[3];
        std::atomic<int> middle { 1 };
        int backIndex = 0;
        int frontIndex = 2;
    };

    // Convolver capacities and design work space for the prepared rate; under designLock.
    void allocateStorage();
    // The analysers of an active engine follow the rate (an inactive one's wait, unprepared).
    void prepareAnalysers();
    void installWaitingKernels (bool crossfade) noexcept;
    void convolve (SampleChunk<T>& chunk, PartitionedConvolver<T>& convolver) noexcept;
    void pushToAnalyser (const SampleChunk<T>& chunk) noexcept;
    void feedHarmonicsToAnalysers (const SampleChunk<T>& preHarmonics, const SampleChunk<T>& withHarmonics) noexcept;

    PartitionedConvolver<T> mainConvolver;
    juce::CriticalSection designLock; // a whole design, and prepare
    CrossfadeSwitch bypassSwitch;
    bool bypassParameter = false;
    double floor = 0.0;
    uint32_t fftSize = 0;
    double sampleRate = 0.0;
    KernelDesigner designer;
    convolver_detail::PreparationScratch preparation; // guarded by designLock
    std::atomic<bool> active { true };

    mutable juce::SpinLock modelLock;
    Model model;
    std::atomic<bool> modelChanged { false };

    static constexpr uint32_t allpassDivisor = 4;
    CrossfadeSwitch mixedSwitch;
    std::atomic<bool> mixedPhase { false }; // what the design thread reads
    std::atomic<bool> fixedLatencyForDesign { false }; // the same for fixedLatency
    uint32_t allpassLength = 0;
    PartitionedConvolver<T> allpassConvolver;

    DelayLine<T> inputDelay, minPhaseDelay, outputDelay;
    bool fixedLatency = false;
    DelayLine<T> dryDelay;
    // What getLatencySamples answers, updated by the setters and prepare.
    std::atomic<int> latencySamples { 0 };
    void updateLatency() noexcept;

    SDFTAnalyzer<T> analyser;
    std::atomic<bool> harmonicsFeedAnalyser { false }; // also read when the records are fetched
    std::unique_ptr<SDFTAnalyzer<double>> secondAnalyser;
    std::vector<double> analyserScratch;

    HarmonicsAndDynamics<T> stages;

    KernelMailbox kernels;
    std::optional<DesignInputs> lastDesign; // guarded by designLock
    bool kernelInstalled = false;
    // Nothing has been processed since the last reset: the next chunk starts as if it were reset
    // right before it.
    bool freshStart = true;
    std::atomic<int> designCount { 0 };

    AsyncThread designThread { *this };
};

extern template class Murkhollow<double>;
extern template class Murkhollow<S_Sample>;
