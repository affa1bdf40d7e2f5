/*
 * Forwards each call to one of two engines, a stereo one over S_Sample and a mono one over double,
 * and holds no state of its own beyond the stereoActive flag. prepare, reset and the bypass, mixed
 * phase, fixed latency and dynamics setters reach both engines. Filter design and description, the
 * change flag, latency, analyser data and the filter model go only to the engine that stereoActive
 * names at the moment of the call. Processing is chosen by the caller through processStereo or
 * processMono, not by the flag. allocateFor and setStereoActive are separate calls, so the caller
 * keeps the buffers and the flag in step.
 */
#include "dsp/EngineHolder.h"

void EngineHolder::prepare (double sampleRate)
{
    stereoEngine.prepare (sampleRate);
    monoEngine.prepare (sampleRate);
}

// Only toggles each engine's buffers through setActive; it leaves stereoActive untouched, so
// setStereoActive must be called as well for the routed calls to follow.
void EngineHolder::allocateFor (bool stereo)
{
    // Freed first, so the two engines' buffers are never held at once.
    if (stereo)
    {
        monoEngine.setActive (false);
        stereoEngine.setActive (true);
    }
    else
    {
        stereoEngine.setActive (false);
        monoEngine.setActive (true);
    }
}

void EngineHolder::reset()
{
    stereoEngine.reset();
    monoEngine.reset();
}

void EngineHolder::processStereo (SampleChunk<S_Sample>& chunk, bool bypass, bool noAnalyser) noexcept
{
    stereoEngine.processChunk (chunk, bypass, noAnalyser);
}

void EngineHolder::processMono (SampleChunk<double>& chunk, bool bypass, bool noAnalyser) noexcept
{
    monoEngine.processChunk (chunk, bypass, noAnalyser);
}

void EngineHolder::setFilter (double freq, double slope, double linearFloor, bool async)
{
    // A generic lambda, because the two engines are different Murkhollow instantiations; async
    // posts the design with requestDesign, otherwise designFilter runs it on the calling thread.
    const auto apply = [&] (auto& engine) {
        if (async)
            engine.requestDesign (freq, slope, linearFloor);
        else
            engine.designFilter (freq, slope, linearFloor);
    };
    if (stereoActive)
        apply (stereoEngine);
    else
        apply (monoEngine);
}

void EngineHolder::describeFilter (double freq, double slope, double linearFloor) noexcept
{
    if (stereoActive)
        stereoEngine.describeFilter (freq, slope, linearFloor);
    else
        monoEngine.describeFilter (freq, slope, linearFloor);
}

void EngineHolder::setBypass (bool bypassed) noexcept
{
    stereoEngine.setBypass (bypassed);
    monoEngine.setBypass (bypassed);
}

void EngineHolder::setMixedPhase (bool mixed) noexcept
{
    stereoEngine.setMixedPhase (mixed);
    monoEngine.setMixedPhase (mixed);
}

void EngineHolder::setFixedLatency (bool fixed) noexcept
{
    stereoEngine.setFixedLatency (fixed);
    monoEngine.setFixedLatency (fixed);
}

void EngineHolder::setDynamics (bool dynamic, bool sub, bool even, bool odd, double energyFactor) noexcept
{
    stereoEngine.setDynamics (dynamic, sub, even, odd, energyFactor);
    monoEngine.setDynamics (dynamic, sub, even, odd, energyFactor);
}

void EngineHolder::markChanged() noexcept
{
    // Marks only the active engine; fetchAndClearChanged reads the same engine, so a flag set
    // before stereoActive flips stays on the engine it was set on.
    if (stereoActive)
        stereoEngine.markChanged();
    else
        monoEngine.markChanged();
}

bool EngineHolder::fetchAndClearChanged() noexcept
{
    return stereoActive ? stereoEngine.fetchAndClearChanged() : monoEngine.fetchAndClearChanged();
}

int EngineHolder::getLatencySamples() const noexcept
{
    return stereoActive ? stereoEngine.getLatencySamples() : monoEngine.getLatencySamples();
}

void EngineHolder::getAnalyserData (std::vector<double>& data)
{
    if (stereoActive)
        stereoEngine.getAnalyserData (data);
    else
        monoEngine.getAnalyserData (data);
}

bool EngineHolder::tryGetAnalyserData (std::vector<double>& data)
{
    return stereoActive ? stereoEngine.tryGetAnalyserData (data) : monoEngine.tryGetAnalyserData (data);
}

namespace
{
// Copies the engine's model field by field into the common FilterModel type, so getFilterModel
// returns one type whichever engine is active; the band pass goes through copyCoefficientsFrom.
template <typename Engine>
FilterModel modelOf (const Engine& engine)
{
    const auto m = engine.getModel();
    FilterModel model;
    model.freq = m.freq;
    model.order = m.order;
    model.floor = m.floor;
    model.sampleRate = m.sampleRate;
    model.dynamicOn = m.dynamicOn;
    model.dynamicGain = m.dynamicGain;
    model.bandPass.copyCoefficientsFrom (m.bandPass);
    return model;
}
} // namespace

FilterModel EngineHolder::getFilterModel() const
{
    return stereoActive ? modelOf (stereoEngine) : modelOf (monoEngine);
}
