#pragma once

#include <atomic>
#include <vector>

#include "dsp/FilterModel.h"
#include "dsp/Murkhollow.h"
#include "dsp/SampleTypes.h"

// The product processor's only way to its two engines: the stereo engine (two lanes) and the
// mono engine side by side, one of them active. Setters that concern switches go to both engines,
// so that the inactive one is ready when the bus layout changes; filter designs go only to the
// active one (the processor re-applies every parameter when it switches engines).
//
// Only the engine the bus layout uses holds its large buffers (convolvers, design work space,
// kernels): the other one keeps its small state and takes them when the layout changes to it
// (allocateFor, off the audio thread).
//
// Threads: every operation except the engines' own threads runs with the processor's callback
// lock held (the audio thread, or another thread that holds it), so setters never overlap a chunk.
class EngineHolder
{
public:
    EngineHolder() { monoEngine.setActive (false); }
    EngineHolder (const EngineHolder&) = delete;
    EngineHolder& operator= (const EngineHolder&) = delete;

    void prepare (double sampleRate);
    void reset();
    // Gives the large buffers to the engine of this layout and takes them from the other. Off
    // the audio thread, while the host does not process (prepare, a bus layout change).
    void allocateFor (bool stereo);

    void processStereo (SampleChunk<S_Sample>& chunk, bool bypass, bool noAnalyser) noexcept;
    void processMono (SampleChunk<double>& chunk, bool bypass, bool noAnalyser) noexcept;

    // Redesigns the active engine: on its design thread when async, else at once on this thread
    // (the host renders offline).
    void setFilter (double freq, double slope, double linearFloor, bool async);
    // The active engine's filter model takes these settings without a design (see
    // Murkhollow::describeFilter): for the time the host has not prepared us.
    void describeFilter (double freq, double slope, double linearFloor) noexcept;
    void setBypass (bool bypassed) noexcept;
    void setMixedPhase (bool mixed) noexcept;
    void setFixedLatency (bool fixed) noexcept;
    void setDynamics (bool dynamic, bool sub, bool even, bool odd, double energyFactor) noexcept;

    void markChanged() noexcept;
    bool fetchAndClearChanged() noexcept;
    int getLatencySamples() const noexcept;
    // The active engine's analyser records (7 doubles each); reuses data's storage.
    void getAnalyserData (std::vector<double>& data);
    // The same without waiting for an analyser thread: false, with data untouched, while one is
    // analysing (the audio thread's capture for the display).
    bool tryGetAnalyserData (std::vector<double>& data);
    FilterModel getFilterModel() const;

    bool isStereoActive() const noexcept { return stereoActive.load (std::memory_order_acquire); }
    void setStereoActive (bool stereo) noexcept { stereoActive.store (stereo, std::memory_order_release); }

    Murkhollow<S_Sample>& getStereoEngine() noexcept { return stereoEngine; }
    Murkhollow<double>& getMonoEngine() noexcept { return monoEngine; }

private:
    // Also read by getLatencySamples, which the host may call from its message thread.
    std::atomic<bool> stereoActive { true };
    Murkhollow<S_Sample> stereoEngine;
    Murkhollow<double> monoEngine;
};
