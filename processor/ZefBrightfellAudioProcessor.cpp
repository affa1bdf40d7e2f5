#include "processor/ZefBrightfellAudioProcessor.h"

#include "processor/FactoryBank.h"
#include "processor/ProductParameters.h"
#include "processor/SharedHelpers.h"
#include "processor/StateXml.h"
#include "processor/ThreadChecks.h"

using namespace ProductParams;

namespace
{
// One flag per loaded plug-in file: Bypass All of any instance bypasses all of them.
std::atomic<bool> bypassAllFlag { false };

// The old energy factor's states, as fractions.
constexpr double oldEnergyFactors[] = { 0.02, 0.05, 0.1, 0.15, 0.2, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
} // namespace

bool ZefBrightfellAudioProcessor::isBypassAllActive() noexcept
{
    return bypassAllFlag.load (std::memory_order_acquire);
}

//==============================================================================================
// Construction

std::unique_ptr<ParamManager> ZefBrightfellAudioProcessor::createParams()
{
    // The state controller adds the user presets saved in earlier sessions.
    return FactoryBank::createProductParamManager();
}

ZefBrightfellAudioProcessor::ZefBrightfellAudioProcessor()
    : VeskoRiltLabsAudioProcessor (createParams(),
                                   BusesProperties()
                                       .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    applySnapSpecs();
    // Buffers, delay lines and analysers exist before the host prepares us; no kernel is
    // designed until the parameters are applied.
    engines.prepare (44100.0);
    requestDesign(); // the filter model shows the initial settings until a design replaces it
    analyserRecords.reserve (8192);
    engines.getAnalyserData (analyserRecords);
}

ZefBrightfellAudioProcessor::~ZefBrightfellAudioProcessor()
{
    // Before anything here goes: a timer callback of the base could otherwise still apply
    // parameters to engines being destroyed, and report to the host.
    beginTeardown();

    // Leave the registry now and look again at the others: when this instance was the one that
    // had Bypass All on, the others must play again. Done under the registry lock, so no other
    // instance's evaluation can still count this one once it is gone.
    const juce::ScopedLock sl (instanceRegistryLock);
    instanceRegistry.erase (this);
    bypassAllFlag.store (anyInstanceHasBypassAllOn(), std::memory_order_release);
}

bool ZefBrightfellAudioProcessor::anyInstanceHasBypassAllOn() noexcept
{
    for (auto* p : instanceRegistry)
        if (p->getParam (bypassAll).getBoolValue())
            return true;
    return false;
}

void ZefBrightfellAudioProcessor::applySnapSpecs()
{
    controller.applySnapConfig (freq, defaultSnapSpec (freq));
    controller.applySnapConfig (slope, defaultSnapSpec (slope));
    controller.storeDefaultSnapSpecs();
}

//==============================================================================================
// Fixed answers

bool ZefBrightfellAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

bool ZefBrightfellAudioProcessor::hasMonoInput() const
{
    auto* input = getBus (true, 0);
    return input != nullptr && input->getCurrentLayout() == juce::AudioChannelSet::mono();
}

void ZefBrightfellAudioProcessor::processorLayoutsChanged()
{
    // Hosts change the layout while they do not process: the engine it needs takes its buffers
    // now, the other one gives them back. Under the callback lock all the same, so that a host
    // that did process meanwhile waits rather than runs an engine whose buffers are going.
    const juce::ScopedLock sl (getCallbackLock());
    engines.allocateFor (! hasMonoInput());
}

double ZefBrightfellAudioProcessor::getTailLengthSeconds() const
{
    return sampleRate > 0.0 ? engines.getLatencySamples() / sampleRate : 0.0;
}

//==============================================================================================
// Preparation and state

void ZefBrightfellAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    VeskoRiltLabsAudioProcessor::prepareToPlay (newSampleRate, maximumBlockSize);
    // A host that announced an offline render gets its first designs at once too, so that two
    // renders of the same session are identical from the first sample.
    offline = isNonRealtime();
    engines.prepare (newSampleRate);

    const bool mono = hasMonoInput();
    engines.allocateFor (! mono);
    setMonoLayout (mono);

    {
        const juce::ScopedLock sl (getCallbackLock());
        juce::ScopedNoDenormals noDenormals;
        // Designs wait for the rate the host plays at (see requestDesign): one follows now.
        getParam (freq).setChangeFlags (Parameter::applyToEngine);
        applyPriorityParameters();
        for (int i = 0; i < getParamCount(); ++i)
        {
            if (getParam (i).testChangeFlags (Parameter::applyToEngine))
            {
                parameterChanged (i);
                getParam (i).consumeChangeFlags (Parameter::applyToEngine);
            }
        }
        controller.clearChangeFlags();
        // Storage for the data channel, so the audio thread only ever copies into it.
        engines.getStereoEngine().getAnalyserData (analyserRecords);
        engines.getMonoEngine().getAnalyserData (analyserRecords);
    }

    // False once our deletion has begun, before the call or within it (the host may have deleted
    // us from within it): touch nothing more.
    if (! setLatencyAtPrepare (engines.getLatencySamples()))
        return;

    engines.reset();
}

void ZefBrightfellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    VeskoRiltLabsAudioProcessor::setStateInformation (data, sizeInBytes);

    if (auto state = StateXml::fromBinary (data, sizeInBytes))
        migrateOldEnergyFactor (*state);
}

bool ZefBrightfellAudioProcessor::applyPastedState (const juce::XmlElement& state, juce::String& refusedAttribute)
{
    if (! VeskoRiltLabsAudioProcessor::applyPastedState (state, refusedAttribute))
        return false;
    migrateOldEnergyFactor (state);
    return true;
}

void ZefBrightfellAudioProcessor::migrateOldEnergyFactor (const juce::XmlElement& state)
{
    if (! ParamManager::needsEnergyFactorMigration (state))
        return;

    const int i = juce::jlimit (0, 11, controller.getManager().getParameterValueAsInt (filterEnergyFactor));
    auto& energy = getParam (filterEnergyFactorNew);
    controller.setMigratedEnergyFactor (energy.valueToNormalised (100.0 * oldEnergyFactors[i]));
    energy.setChangeFlags (Parameter::applyToEngine);
}

//==============================================================================================
// Audio

void ZefBrightfellAudioProcessor::setMonoLayout (bool mono)
{
    monoLayout = mono;
    if (engines.isStereoActive() == mono)
    {
        engines.setStereoActive (! mono);
        controller.getManager().flagAllParameters (Parameter::applyToEngine);
    }
}

void ZefBrightfellAudioProcessor::processDoubleBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    // Known before the host's writes are applied, so that in an offline render they design at
    // once too.
    const bool wasOffline = offline;
    offline = isNonRealtime();
    if (offline && ! wasOffline)
    {
        // Prepared for real time, now rendering offline: a design may still wait for the design
        // thread. Design the present settings here, so the render does not depend on when that
        // thread gets to run (the engine drops the superseded request).
        requestDesign();
    }

    applyHostWritesOnAudioThread();
    if (bypassAllRetry.exchange (false))
        evaluateBypassAll();

    bypassedCall = bypassed;
    // JUCE 7's VST3 wrapper never calls the bypassed callback while we publish a bypass
    // parameter: the host's bypass arrives as that parameter's value instead.
    const bool bypass = bypassed || isHostBypassed() || bypassAllFlag.load (std::memory_order_acquire);

    bool noAnalyser = offline || ! isEditorOpen();
    if (! getParam (analyserIn).getBoolValue() && ! getParam (analyserOut).getBoolValue())
        noAnalyser = true;

    auto* inputBus = getBus (true, 0);
    if (inputBus == nullptr || ! inputBus->isEnabled())
        return;
    const auto layout = inputBus->getCurrentLayout();
    if (layout != juce::AudioChannelSet::stereo() && layout != juce::AudioChannelSet::mono())
        return;

    auto in = getBusBuffer (buffer, true, 0);
    auto out = getBusBuffer (buffer, false, 0);
    if (in.getNumChannels() == 0 || out.getNumChannels() == 0)
        return;
    const int total = juce::jmin (in.getNumSamples(), buffer.getNumSamples());

    if (layout == juce::AudioChannelSet::stereo())
    {
        setMonoLayout (false);
        const double* left = in.getReadPointer (0);
        const double* right = in.getReadPointer (in.getNumChannels() > 1 ? 1 : 0);
        double* outLeft = out.getWritePointer (0);
        double* outRight = out.getNumChannels() > 1 ? out.getWritePointer (1) : nullptr;

        for (int i = 0; i < total; i += 32)
        {
            const int n = juce::jmin (32, total - i);
            SampleChunk<S_Sample> chunk;
            chunk.count = n;
            packStereoChunk (chunk, left + i, right + i);
            engines.processStereo (chunk, bypass, noAnalyser);
            for (int k = 0; k < n; ++k)
            {
                outLeft[i + k] = chunk.samples[k].a;
                if (outRight != nullptr)
                    outRight[i + k] = chunk.samples[k].b;
            }
            processBlockHousekeeping (n);
        }
    }
    else
    {
        setMonoLayout (true);
        const double* samples = in.getReadPointer (0);
        double* output = out.getWritePointer (0);

        for (int i = 0; i < total; i += 32)
        {
            const int n = juce::jmin (32, total - i);
            SampleChunk<double> chunk;
            chunk.count = n;
            packMonoChunk (chunk, samples + i);
            engines.processMono (chunk, bypass, noAnalyser);
            std::copy (chunk.samples, chunk.samples + n, output + i);
            processBlockHousekeeping (n);
        }
    }
}

//==============================================================================================
// Parameter application

void ZefBrightfellAudioProcessor::parameterChanged (int index)
{
    // The engines' setters must not overlap a chunk.
    MURKHOLLOW_ASSERT_CALLBACK_LOCK_HELD (getCallbackLock());
    switch (index)
    {
        case freq:
        case slope:
        case mix:
            requestDesign();
            break;
        case bypass:
            engines.setBypass (getParam (bypass).getBoolValue());
            break;
        case bypassAll:
            evaluateBypassAll();
            break;
        case dynamic:
        case sub:
        case even:
        case odd:
        case filterEnergyFactorNew:
            applyDynamics();
            break;
        case phase:
        case fixedLatency:
            applyPhase();
            break;
        default:
            break;
    }
}

void ZefBrightfellAudioProcessor::requestDesign()
{
    const auto& mixParam = getParam (mix);
    const double m = mixParam.getNormalisedValue();
    const double floor = mixParam.getValue() >= mixParam.getMaximum() ? 0.0 : dbToGain (-80.0 * m);
    const double slopeFraction = getParam (slope).getRoundedValue() / 100.0;
    const double frequency = getParam (freq).getRoundedValue();
    getParam (slope).consumeChangeFlags (Parameter::applyToEngine);
    getParam (freq).consumeChangeFlags (Parameter::applyToEngine);

    // Before the host prepares us (or after it released us) a design would be made for a rate
    // nobody plays at and could still arrive after the next prepareToPlay, making an offline
    // render depend on thread timing; prepareToPlay asks for the design instead. The editor
    // still draws the present settings meanwhile.
    if (! isPrepared())
    {
        engines.describeFilter (frequency, slopeFraction, floor);
        return;
    }
    engines.setFilter (frequency, slopeFraction, floor, ! offline);
}

void ZefBrightfellAudioProcessor::applyDynamics()
{
    engines.setDynamics (getParam (dynamic).getBoolValue(), getParam (sub).getBoolValue(), getParam (even).getBoolValue(),
                         getParam (odd).getBoolValue(), getParam (filterEnergyFactorNew).getRoundedValue() / 100.0);
    for (const int i : { (int) dynamic, (int) sub, (int) even, (int) odd, (int) filterEnergyFactorNew })
        getParam (i).consumeChangeFlags (Parameter::applyToEngine);
}

void ZefBrightfellAudioProcessor::applyPhase()
{
    engines.setFixedLatency (getParam (fixedLatency).getBoolValue());
    engines.setMixedPhase (getParam (phase).getValueAsInt() != 0);
    getParam (phase).consumeChangeFlags (Parameter::applyToEngine);
    getParam (fixedLatency).consumeChangeFlags (Parameter::applyToEngine);
    // A new design in the new phase mode follows through the frequency.
    getParam (freq).setChangeFlags (Parameter::applyToEngine);
    reportLatencyFromAnyThread (engines.getLatencySamples());
}

void ZefBrightfellAudioProcessor::evaluateBypassAll()
{
    // The registry is held only briefly (instances come and go, names change), but the audio
    // thread must not wait for it: when busy, the next block looks again.
    if (! instanceRegistryLock.tryEnter())
    {
        bypassAllRetry = true;
        return;
    }
    // Stored before the lock is released: a later evaluation by another instance must not be
    // overwritten by this one's older result.
    bypassAllFlag.store (anyInstanceHasBypassAllOn(), std::memory_order_release);
    instanceRegistryLock.exit();
}

//==============================================================================================
// Data channel

bool ZefBrightfellAudioProcessor::captureData (int item)
{
    switch (item)
    {
        case monoLayoutItem: capturedFlags[0] = monoLayout; return true;
        case bypassedCallItem: capturedFlags[1] = bypassedCall; return true;
        case bypassAllItem: capturedFlags[2] = bypassAllFlag.load(); return true;
        case analyserItem:
            // The analyser thread holds its lock for several frames of work, and the audio thread
            // must not wait for it: while it is busy the records stay as the last capture left
            // them, so the display gets that frame again rather than a torn one.
            engines.tryGetAnalyserData (analyserRecords);
            return true;
        case filterModelItem:
            if (! engines.fetchAndClearChanged())
                return false;
            capturedModel = engines.getFilterModel();
            return true;
        default: return false;
    }
}

juce::var ZefBrightfellAudioProcessor::buildData (int item)
{
    switch (item)
    {
        case monoLayoutItem:
        case bypassedCallItem:
        case bypassAllItem: return juce::var (capturedFlags[item]);
        case analyserItem: return toVarArray (analyserRecords);
        case filterModelItem: return capturedModel.toVar();
        default: return {};
    }
}

void ZefBrightfellAudioProcessor::handleControl (int code, const juce::var&)
{
    if (code == 0)
        engines.markChanged();
}
