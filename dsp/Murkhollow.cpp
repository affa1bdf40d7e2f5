#include "dsp/Murkhollow.h"

#include <cmath>
#include <type_traits>

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr double inputLimit = 100000.0;

// True for a magnitude of 100000 or more, infinities and NaN alike.
inline bool isAbsurd (double x) noexcept { return ! (std::abs (x) < inputLimit); }

template <typename T>
void silence (SampleChunk<T>& chunk) noexcept
{
    for (int i = 0; i < chunk.validCount(); ++i)
        chunk.samples[i] = T {};
}

template <typename T>
bool hasAbsurdSample (const SampleChunk<T>& chunk) noexcept
{
    for (int i = 0; i < chunk.validCount(); ++i)
        for (int l = 0; l < SampleTraits<T>::lanes; ++l)
            if (isAbsurd (lane (chunk.samples[i], l)))
                return true;
    return false;
}

inline double mid (const S_Sample& x) noexcept { return (x.a + x.b) * 0.5; }
} // namespace

void packStereoChunk (SampleChunk<S_Sample>& chunk, const double* left, const double* right) noexcept
{
    const int n = chunk.validCount();
    for (int i = 0; i < n; ++i)
        chunk.samples[i] = { left[i], right[i] };
    if (hasAbsurdSample (chunk))
        silence (chunk);
}

void packMonoChunk (SampleChunk<double>& chunk, const double* samples) noexcept
{
    const int n = chunk.validCount();
    for (int i = 0; i < n; ++i)
        chunk.samples[i] = samples[i];
    if (hasAbsurdSample (chunk))
        silence (chunk);
}

//==============================================================================================
template <typename T>
void Murkhollow<T>::KernelMailbox::publish() noexcept
{
    backIndex = middle.exchange (backIndex | freshBit, std::memory_order_acq_rel) & indexMask;
}

template <typename T>
void Murkhollow<T>::KernelMailbox::release() noexcept
{
    for (auto& set : sets)
    {
        set.main = ConvolverKernel();
        set.allpass = ConvolverKernel();
        set.hasAllpass = false;
    }
    middle.store (middle.load (std::memory_order_acquire) & indexMask, std::memory_order_release);
}

template <typename T>
typename Murkhollow<T>::KernelSet* Murkhollow<T>::KernelMailbox::take() noexcept
{
    if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
        return nullptr;
    frontIndex = middle.exchange (frontIndex, std::memory_order_acq_rel) & indexMask;
    return &sets[frontIndex];
}

//==============================================================================================
template <typename T>
void Murkhollow<T>::AsyncThread::stop()
{
    signalThreadShouldExit();
    wakeUp.signal();
    // A design in progress ends on its own and the loop then sees the exit flag. A time-out would
    // make JUCE kill the thread, which on a loaded machine left it running on freed memory,
    // so wait for it however long the machine takes.
    stopThread (-1);
}

template <typename T>
void Murkhollow<T>::AsyncThread::request (double freq, double slope, double linearFloor) noexcept
{
    requests.publish ({ freq, slope, linearFloor, epoch.load (std::memory_order_acquire) });
    wakeUp.signal();
}

template <typename T>
void Murkhollow<T>::AsyncThread::run()
{
    const juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        // Signalled or timed out, look for a request either way.
        wakeUp.wait (10);

        Request r;
        if (! requests.fetch (r))
            continue;

        std::function<void()> hook;
        {
            const juce::SpinLock::ScopedLockType sl (hookLock);
            hook = requestTakenHook;
        }
        if (hook)
            hook();
        if (! threadShouldExit())
            owner.design (r.freq, r.slope, r.floor, r.epoch);
        handled.fetch_add (1, std::memory_order_acq_rel);
    }
}

//==============================================================================================
template <typename T>
Murkhollow<T>::Murkhollow()
{
    // The all-pass convolver ends its blocks 64 samples before the main one's, so the two
    // never transform on the same sample.
    allpassConvolver.setBlockPhase (64);
    if constexpr (std::is_same_v<T, double>)
        secondAnalyser = std::make_unique<SDFTAnalyzer<double>>();
    designThread.startThread();
}

template <typename T>
Murkhollow<T>::~Murkhollow()
{
    designThread.stop();
}

template <typename T>
void Murkhollow<T>::setMixedPhase (bool mixed) noexcept
{
    mixedSwitch.off = ! mixed;
    mixedPhase.store (mixed, std::memory_order_release);
    updateLatency();
}

template <typename T>
void Murkhollow<T>::setDynamics (bool dynamic, bool sub, bool even, bool odd, double energyFactor) noexcept
{
    if (stages.setDynamics (dynamic, sub, even, odd, energyFactor))
        markChanged();
}

template <typename T>
void Murkhollow<T>::setFixedLatency (bool fixed) noexcept
{
    fixedLatency = fixed;
    fixedLatencyForDesign.store (fixed, std::memory_order_release);
    updateLatency();
}

template <typename T>
void Murkhollow<T>::updateLatency() noexcept
{
    latencySamples.store ((! mixedSwitch.off || fixedLatency) ? (int) (allpassLength / 2) : 0, std::memory_order_release);
}

template <typename T>
typename Murkhollow<T>::Model Murkhollow<T>::getModel() const
{
    Model m;
    {
        const juce::SpinLock::ScopedLockType sl (modelLock);
        m = model;
    }
    m.dynamicOn = ! stages.dynamicSwitch.off;
    m.dynamicGain = stages.lastDynamicGain.load (std::memory_order_relaxed);
    return m;
}

template <typename T>
void Murkhollow<T>::getAnalyserData (std::vector<double>& data)
{
    if constexpr (std::is_same_v<T, double>)
        getMergedMonoBinData (analyser, secondAnalyser.get(), harmonicsFeedAnalyser, data, analyserScratch);
    else
        analyser.getBinData (data);
}

template <typename T>
bool Murkhollow<T>::tryGetAnalyserData (std::vector<double>& data)
{
    if constexpr (std::is_same_v<T, double>)
        return tryGetMergedMonoBinData (analyser, secondAnalyser.get(), harmonicsFeedAnalyser, data, analyserScratch);
    else
        return analyser.tryGetBinData (data);
}

//==============================================================================================
template <typename T>
void Murkhollow<T>::prepare (double newRate)
{
    const juce::ScopedLock dl (designLock);
    if (newRate == sampleRate || ! (newRate > 0.0))
        return;

    const auto rounded = (uint32_t) std::floor (newRate + 0.5);
    fftSize = kernelFftSize (rounded);
    sampleRate = newRate;
    lastDesign.reset(); // kernels of another rate
    allpassLength = fftSize / allpassDivisor;
    if (active.load (std::memory_order_acquire))
        allocateStorage();
    updateLatency();

    const uint32_t latency = fftSize / 8;
    for (auto* line : { &inputDelay, &minPhaseDelay, &outputDelay, &dryDelay })
        line->resize (latency, T {});

    if (active.load (std::memory_order_acquire))
        prepareAnalysers();
    // Room for the merged records (a mean and 251 bins of seven values), so a data request
    // served on the audio thread does not allocate.
    analyserScratch.reserve (7 * 256);

    const auto fade = (uint32_t) std::floor (0.05 * newRate + 0.5);
    bypassSwitch.setLength (rounded + latency, latency);
    mixedSwitch.setLength (fade + latency, latency);
    stages.prepare (newRate); // generator and dynamic switches, energy followers, smoothers

    const juce::SpinLock::ScopedLockType sl (modelLock);
    model.sampleRate = newRate;
}

template <typename T>
void Murkhollow<T>::allocateStorage()
{
    if (fftSize == 0)
        return;
    designer.prepare (sampleRate);
    // The tail's history spans N taps as it always did; kernels are at most N/2 taps long (the
    // design cuts them there), so only their partitions are kept.
    mainConvolver.setCapacity (fftSize, fftSize / 2);
    allpassConvolver.setCapacity (allpassLength, allpassLength);
}

template <typename T>
void Murkhollow<T>::prepareAnalysers()
{
    if (sampleRate <= 0.0)
        return;
    analyser.prepare (sampleRate, 1.0);
    if (secondAnalyser != nullptr)
        secondAnalyser->prepare (sampleRate, 1.0);
}

template <typename T>
void Murkhollow<T>::setActive (bool shouldBeActive)
{
    const juce::ScopedLock dl (designLock);
    if (shouldBeActive == active.load (std::memory_order_acquire))
        return;

    if (shouldBeActive)
    {
        allocateStorage();
        prepareAnalysers();
        active.store (true, std::memory_order_release);
        return;
    }

    active.store (false, std::memory_order_release);
    mainConvolver.release();
    allpassConvolver.release();
    designer.release();
    kernels.release();
    preparation = {};
    // The next design of this engine must not be skipped as a repeat of the last one.
    lastDesign.reset();
    kernelInstalled = false;
}

template <typename T>
void Murkhollow<T>::reset()
{
    mainConvolver.reset (0.0);
    allpassConvolver.reset (0.0);
    // Nothing is playing: a kernel still waiting takes over at once, without a fade.
    installWaitingKernels (false);

    for (auto* line : { &inputDelay, &minPhaseDelay, &outputDelay, &dryDelay })
        line->clear();

    analyser.reset();
    if (secondAnalyser != nullptr)
        secondAnalyser->reset();

    // The bypass target as the next chunk will see it (the host's own bypass only arrives with
    // the chunk), so the same settings always start from the same state.
    bypassSwitch.off = bypassParameter || ! kernelInstalled;
    bypassSwitch.jumpToTarget();
    mixedSwitch.jumpToTarget();
    stages.reset(); // states, generator and dynamic switches
    freshStart = true;
}

//==============================================================================================
template <typename T>
void Murkhollow<T>::designFilter (double freq, double slope, double newFloor)
{
    designThread.supersede();
    design (freq, slope, newFloor, std::nullopt);
}

template <typename T>
void Murkhollow<T>::design (double freq, double slope, double newFloor, std::optional<uint64_t> requestEpoch)
{
    const juce::ScopedLock dl (designLock);
    // A request overtaken by a design made on another thread (while it waited in the slot or for
    // this lock) must not hand over its kernels after that one's.
    if (requestEpoch.has_value() && ! designThread.isCurrent (*requestEpoch))
        return;
    if (fftSize == 0 || ! active.load (std::memory_order_acquire) || ! std::isfinite (freq) || ! std::isfinite (slope)
        || ! std::isfinite (newFloor) || freq <= 0.0)
        return;

    // With fixed latency a switch to mixed phase only fades (its hold is the all-pass's own
    // latency), so the all-pass convolver must already hold the all-pass of the present filter
    // and have been fed with its input: the design the switch asks for arrives from the design
    // thread only later, and a kernel installed then starts without the history the hold needs.
    const bool withAllpass = mixedPhase.load (std::memory_order_acquire)
                          || fixedLatencyForDesign.load (std::memory_order_acquire);
    // Designing the same kernels again at once would only cross-fade between equal filters,
    // which is not exactly the filter itself: the settings are re-applied whenever the host or
    // the processor sees fit, and must not leave a trace in the output.
    const DesignInputs inputs { freq, slope, newFloor, withAllpass, fftSize };
    if (! requestEpoch.has_value() && lastDesign == inputs)
        return;

    // All transforms happen here, off the audio thread; the audio thread only swaps buffers.
    designer.design (freq, slope, newFloor, withAllpass);
    auto& set = kernels.back();
    mainConvolver.prepareKernel (designer.kernel(), designer.kernelLength(), set.main, preparation);
    set.hasAllpass = withAllpass;
    if (withAllpass)
        allpassConvolver.prepareKernel (designer.allpassKernel(), designer.allpassLength(), set.allpass, preparation);
    kernels.publish();

    // The IIR sections that follow the cut-off reach the audio thread through their own slot.
    stages.publishCutoffFilters (freq, sampleRate);

    {
        const juce::SpinLock::ScopedLockType sl (modelLock);
        // A request overtaken while it was designed (describeFilter gave the model newer
        // settings) leaves the model to those.
        if (! requestEpoch.has_value() || designThread.isCurrent (*requestEpoch))
        {
            model.freq = designer.freq;
            model.order = designer.order;
            model.floor = designer.floor;
            model.bandPass = designer.sections().bandPass;
        }
    }
    floor = newFloor;
    lastDesign = inputs;
    designCount.fetch_add (1, std::memory_order_acq_rel);
    // Raised last: whoever sees it finds the whole model written.
    markChanged();
}

template <typename T>
void Murkhollow<T>::requestDesign (double freq, double slope, double linearFloor) noexcept
{
    designThread.request (freq, slope, linearFloor);
}

template <typename T>
void Murkhollow<T>::describeFilter (double freq, double slope, double linearFloor) noexcept
{
    if (! std::isfinite (freq) || ! std::isfinite (slope) || ! std::isfinite (linearFloor) || freq <= 0.0)
        return;
    designThread.supersede();
    {
        // The values a design of these settings puts into the model (see design).
        const double inverseQ = 1.0 / KernelDesigner::bandPassQ;
        const juce::SpinLock::ScopedLockType sl (modelLock);
        model.freq = freq;
        model.order = fractionalButterworthOrder (slope);
        model.floor = linearFloor;
        if (model.sampleRate > 0.0)
            model.bandPass = designFromAnalogPrototype ({ 0.0, inverseQ, 0.0, 1.0, inverseQ, 1.0 }, freq / model.sampleRate);
    }
    markChanged();
}

//==============================================================================================
template <typename T>
void Murkhollow<T>::installWaitingKernels (bool crossfade) noexcept
{
    KernelSet* set = kernels.take();
    if (set == nullptr)
        return;
    if (mainConvolver.installKernel (set->main, crossfade))
        kernelInstalled = true;
    if (set->hasAllpass)
        allpassConvolver.installKernel (set->allpass, false); // the mixed-phase switch fades it
}

template <typename T>
void Murkhollow<T>::convolve (SampleChunk<T>& chunk, PartitionedConvolver<T>& convolver) noexcept
{
    convolver.process (chunk.samples, chunk.samples, chunk.validCount());
}

template <typename T>
void Murkhollow<T>::pushToAnalyser (const SampleChunk<T>& chunk) noexcept
{
    analyser.push (chunk);
}

template <typename T>
void Murkhollow<T>::feedHarmonicsToAnalysers (const SampleChunk<T>& preHarmonics,
                                              const SampleChunk<T>& withHarmonics) noexcept
{
    harmonicsFeedAnalyser = true;
    if constexpr (std::is_same_v<T, S_Sample>)
    {
        // Lane A: the signal before the generators; lane B: after them (both as mid).
        SampleChunk<S_Sample> frame;
        frame.count = withHarmonics.count;
        for (int i = 0; i < withHarmonics.validCount(); ++i)
            frame.samples[i] = { mid (preHarmonics.samples[i]), mid (withHarmonics.samples[i]) };
        analyser.push (frame);
    }
    else
    {
        if (secondAnalyser != nullptr)
            secondAnalyser->push (withHarmonics);
    }
}

template <typename T>
void Murkhollow<T>::processChunk (SampleChunk<T>& chunk, bool bypass, bool noAnalyser) noexcept
{
    // Kernels designed since the last chunk take over here, with a cross-fade; on the first
    // chunk after a reset nothing has played yet, so they take over at once, as in the reset.
    const bool firstChunk = freshStart;
    freshStart = false;
    installWaitingKernels (! firstChunk);

    // The stereo packer already guards its input; the mono path gets the same guard here.
    if (hasAbsurdSample (chunk))
        silence (chunk);

    const int n = chunk.validCount();
    const bool mixedOn = ! mixedSwitch.off;

    // 1. Analysis of the input.
    if (! noAnalyser)
    {
        if constexpr (std::is_same_v<T, S_Sample>)
        {
            if (! harmonicsFeedAnalyser)
                pushToAnalyser (chunk);
        }
        else
        {
            pushToAnalyser (chunk);
        }
    }

    // 2. Until the first kernel there is nothing to filter with: the engine stays bypassed, and
    // fades in once a kernel is there.
    bypassSwitch.off = bypassParameter || bypass || ! kernelInstalled;
    if (firstChunk)
    {
        // Whether the first kernel was in before the reset or arrived just after it must not
        // change the output: the switch starts where the reset would have put it.
        bypassSwitch.jumpToTarget();
    }

    // 3. The dry signal, delayed like the processed one whenever the latency is not zero.
    // Unused, the line still keeps the recent input: when the latency turns on, the delayed
    // signal continues from the recent past, not from whatever it held the last time.
    SampleChunk<T> dry = chunk;
    if (mixedOn || fixedLatency)
        dryDelay.process (dry.samples, dry.samples, n);
    else
        dryDelay.write (dry.samples, n);

    // 4. Full bypass: only keep the histories moving.
    if (bypassSwitch.isSilent())
    {
        harmonicsFeedAnalyser = false;
        mainConvolver.feed (chunk.samples, n);
        if (mixedOn)
        {
            allpassConvolver.feed (chunk.samples, n);
            inputDelay.write (chunk.samples, n);
        }
        chunk = dry;
        return;
    }

    // 5. Harmonic generators.
    const bool ran = stages.processHarmonics (chunk,
                                              [&] (const SampleChunk<T>& pre, const SampleChunk<T>& with)
                                              {
                                                  if (! noAnalyser)
                                                      feedHarmonicsToAnalysers (pre, with);
                                              });
    if (! ran)
        harmonicsFeedAnalyser = false;

    // 6. The minimum-phase high-pass.
    const SampleChunk<T> filterInput = chunk;
    convolve (chunk, mainConvolver);
    const SampleChunk<T> minPhaseOutput = chunk;
    SampleChunk<T> c = filterInput, d = minPhaseOutput;

    // 7. Phase and latency.
    if (mixedSwitch.isSilent())
    {
        // Fed only, the all-pass convolver's tail misses the blocks it skips; what a switch to
        // mixed phase then lacks falls within its hold, apart from taps too small to be heard.
        allpassConvolver.feed (chunk.samples, n);
        if (! fixedLatency)
        {
            inputDelay.write (c.samples, n);
            minPhaseDelay.write (d.samples, n);
            outputDelay.write (chunk.samples, n); // kept current like the dry line
        }
        else
        {
            inputDelay.process (c.samples, c.samples, n);
            minPhaseDelay.process (d.samples, d.samples, n);
            outputDelay.process (chunk.samples, chunk.samples, n);
        }
    }
    else
    {
        outputDelay.write (chunk.samples, n);
        convolve (chunk, allpassConvolver);
        inputDelay.process (c.samples, c.samples, n);
        minPhaseDelay.process (d.samples, d.samples, n);
        mixedSwitch.process (d, chunk);
    }

    // 8. Dynamic bump.
    if (stages.processDynamics (c, d, chunk))
        markChanged();

    // 9. Bypass crossfade.
    bypassSwitch.process (dry, chunk);
}

template class Murkhollow<double>;
template class Murkhollow<S_Sample>;
