#include "processor/VeskoRiltLabsAudioProcessor.h"

#include <cmath>
#include <cstring>

#include "formats/aax/AaxSwitches.h"
#include "formats/vst3/Vst3FactoryHostContext.h"
#include "hosts/ReaperHost.h"
#include "lookandfeel/EmbeddedFontSet.h"
#include "processor/NumberText.h"
#include "processor/ProductConfig.h"
#include "processor/StateXml.h"
#include "processor/StatePrecision.h"
#include "processor/ThreadChecks.h"

namespace
{
const juce::String pluginName ("ZEF Murkhollow");

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

} // namespace

std::set<VeskoRiltLabsAudioProcessor*> instanceRegistry;
juce::CriticalSection instanceRegistryLock;

//==============================================================================================
// Construction and destruction

VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessor (std::unique_ptr<ParamManager> manager, const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      DataInterface (const_cast<juce::CriticalSection&> (getCallbackLock())), // JUCE hands the lock out as const only
      controller (std::move (manager), productConfigFileName)
{
    globalSettings.buildAllDefaultSnapValues();
    globalSettings.loadGlobalSettings();

    const int count = getParamCount();
    adapters.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto adapter = std::make_unique<VeskoRiltLabsAudioProcessorParameter> (*this, i);
        auto* raw = adapter.get();
        addParameter (adapter.release());
        adapters.push_back (raw);
        if ((getParam (i).getFlags() & Parameter::hostBypass) != 0)
            bypassAdapter = raw;
    }
    jassert (count <= 32); // the pending-write mask has one bit per parameter

    for (int i = 0; i < count; ++i)
        if ((getParam (i).getFlags() & Parameter::meta) != 0)
            priorityParameters.push_back (i);

    // Host writes still queued when the controller restores or saves are recorded first.
    controller.setPendingEditRecorder ([this] { recordQueuedHostWrites(); });

    readAlwaysHighestQuality (true);
    registerInstanceName ({}, true);

    // Only the AAX build takes the switches; every build keeps the keys in the file.
    readAaxSwitch (configkeys::aaxForceOldStepMode, aaxForceOldStepMode);
    readAaxSwitch (configkeys::aaxUseLegacyPluginId, aaxUseLegacyPluginId);

    floatScratch.setSize (2, 1024);

    {
        const juce::ScopedLock sl (instanceRegistryLock);
        instanceRegistry.insert (this);
    }

    timer.start (30);
}

VeskoRiltLabsAudioProcessor::~VeskoRiltLabsAudioProcessor()
{
    beginTeardown();
    {
        const juce::ScopedLock sl (instanceRegistryLock);
        instanceRegistry.erase (this);
        if (instanceRegistry.empty())
        {
            // The last instance: free the shared typefaces while the module is still loaded.
            // Lock order: registry, font set, configuration.
            EmbeddedFontSet::deleteInstance();
            const juce::ScopedLock cl (configLock);
            productConfig.free();
        }
    }
    if (auto* record = reaperHost.exchange (nullptr, std::memory_order_acq_rel))
        destroyReaperHostRecord (record);

    // JUCE's play head must not point at a wrapper we are about to free.
    juce::AudioProcessor::setPlayHead (nullptr);
}

void VeskoRiltLabsAudioProcessor::beginTeardown()
{
    if (tearingDown.exchange (true, std::memory_order_acq_rel))
        return;
    timer.stop();

    // A timer callback may be under way on the message thread, or about to begin, and with it a
    // call into the host (a latency report, a parameter report). The host lets go of what such a
    // call reaches once it has deleted us, so none may outlive this destructor: wait for the
    // calls of ours under way, timer callbacks included, and only for them (the message thread
    // may be inside another instance's call into a host that waits for this thread). None
    // opens, and no timer callback reaches us, from here on.
    hostCalls.closeAndWait (deletionWaitLimitMs.load (std::memory_order_acquire));

    if (wrapperType == wrapperType_VST3)
        releaseVst3FactoryHostContext();
}

void VeskoRiltLabsAudioProcessor::readAaxSwitch (ConfigKey key, std::atomic<bool>& flag)
{
    juce::String value;
    if (! productConfig.getValue (key, value))
    {
        productConfig.setValue (key, "0");
        return;
    }
    if (wrapperType == juce::AudioProcessor::wrapperType_AAX)
        flag.store (value.getIntValue() != 0, std::memory_order_release);
}

void VeskoRiltLabsAudioProcessor::readAlwaysHighestQuality (bool writeDefault)
{
    juce::String value;
    const bool found = productConfig.getValue (configkeys::alwaysHighestQuality, value);
    if (writeDefault && (! found || value.isEmpty()))
    {
        productConfig.setValue (configkeys::alwaysHighestQuality, "no");
        alwaysHighestQuality = false;
        return;
    }
    alwaysHighestQuality = found && value == "yes";
}

void VeskoRiltLabsAudioProcessor::setAlwaysHighestQuality (bool on)
{
    alwaysHighestQuality = on;
    productConfig.setValue (configkeys::alwaysHighestQuality, on ? "yes" : "no");
}

//==============================================================================================
// Fixed answers

const juce::String VeskoRiltLabsAudioProcessor::getName() const
{
    return pluginName;
}

juce::AudioProcessorParameter* VeskoRiltLabsAudioProcessor::getBypassParameter() const
{
    return bypassAdapter;
}

VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter* VeskoRiltLabsAudioProcessor::getAdapter (int index) const
{
    return index >= 0 && index < (int) adapters.size() ? adapters[(size_t) index] : nullptr;
}

//==============================================================================================
// Blocks

void VeskoRiltLabsAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    MURKHOLLOW_BLOCK_SCOPE (getCallbackLock());
    processFloatBlock (buffer, midi, false);
}

void VeskoRiltLabsAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    MURKHOLLOW_BLOCK_SCOPE (getCallbackLock());
    processFloatBlock (buffer, midi, true);
}

void VeskoRiltLabsAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    MURKHOLLOW_BLOCK_SCOPE (getCallbackLock());
    processDoubleBlock (buffer, midi, false);
}

void VeskoRiltLabsAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    MURKHOLLOW_BLOCK_SCOPE (getCallbackLock());
    processDoubleBlock (buffer, midi, true);
}

void VeskoRiltLabsAudioProcessor::processDoubleBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&, bool)
{
}

void VeskoRiltLabsAudioProcessor::processFloatBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    // The scratch space is sized in prepareToPlay. A host that sends a longer block than it
    // announced gets it processed in pieces that fit, so this thread never allocates.
    const int channels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    const int scratchChannels = juce::jmin (channels, floatScratch.getNumChannels());
    const int capacity = floatScratch.getNumSamples();
    const int total = buffer.getNumSamples();
    if (scratchChannels <= 0 || capacity <= 0)
        return;

    for (int start = 0; start < total; start += capacity)
    {
        const int n = juce::jmin (capacity, total - start);
        for (int c = 0; c < scratchChannels; ++c)
        {
            auto* dest = floatScratch.getWritePointer (c);
            if (c < buffer.getNumChannels())
            {
                const auto* src = buffer.getReadPointer (c, start);
                for (int i = 0; i < n; ++i)
                    dest[i] = static_cast<double> (src[i]);
            }
            else
            {
                std::fill (dest, dest + n, 0.0);
            }
        }

        juce::AudioBuffer<double> piece (floatScratch.getArrayOfWritePointers(), scratchChannels, 0, n);
        processDoubleBlock (piece, midi, bypassed);

        for (int c = 0; c < juce::jmin (scratchChannels, buffer.getNumChannels()); ++c)
        {
            const auto* src = floatScratch.getReadPointer (c);
            auto* dest = buffer.getWritePointer (c, start);
            for (int i = 0; i < n; ++i)
                dest[i] = static_cast<float> (src[i]);
        }
    }
}

void VeskoRiltLabsAudioProcessor::processBlockHousekeeping (int numSamples) noexcept
{
    applyPriorityParameters();

    sampleCounter += numSamples;
    if (sampleCounter > 1000000000)
        sampleCounter = 0;

    const int count = getParamCount();
    if (count > 0)
    {
        const int index = (sampleCounter / 32) % count;
        if (getParam (index).testChangeFlags (Parameter::applyToEngine))
        {
            parameterChanged (index);
            getParam (index).consumeChangeFlags (Parameter::applyToEngine);
        }
    }

    serviceControl();
    if (isGuiWaiting())
        serviceAtChunkBoundary();
}

void VeskoRiltLabsAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    refreshInstanceName();
    prepared = false;
    sampleRate = newSampleRate;
    controller.setSampleRate (newSampleRate);
    editorOpenAtPrepare = isEditorOpen();
    readAlwaysHighestQuality (false);

    {
        // The float path's scratch space: never resized on the audio thread.
        const juce::ScopedLock sl (getCallbackLock());
        const int samples = juce::jmax (32, maximumBlockSize);
        if (floatScratch.getNumSamples() < samples)
            floatScratch.setSize (2, samples);
        sampleCounter = 0;
    }
    prepared = true;
}

void VeskoRiltLabsAudioProcessor::releaseResources()
{
    // Also closes latency reports to the host: hosts release us before they delete us, and a
    // report made from our message thread while the host tears the instance down reaches a host
    // object that is going away. A change from now on is told by the next prepareToPlay.
    prepared = false;
}

//==============================================================================================
// Parameters

void VeskoRiltLabsAudioProcessor::applyPriorityParameters()
{
    for (int index : priorityParameters)
    {
        if (getParam (index).testChangeFlags (Parameter::applyToEngine))
        {
            parameterChanged (index);
            getParam (index).consumeChangeFlags (Parameter::applyToEngine);
        }
    }
}

void VeskoRiltLabsAudioProcessor::applyChangedParameters()
{
    MURKHOLLOW_ASSERT_CALLBACK_LOCK_HELD (getCallbackLock());
    // Flush-to-zero while the apply pass may run filter code, restored afterwards: the thread
    // belongs to the host, whose own arithmetic must not change behind its back.
    const juce::ScopedNoDenormals noDenormals;
    applyPriorityParameters();

    const int count = getParamCount();
    int limit = getBlockSize() / 32;
    if (limit == 0 || ! isAudioRunning())
        limit = count;

    int applied = 0;
    for (int sweep = 0; sweep < 3 && applied < limit; ++sweep)
    {
        int appliedThisSweep = 0;
        for (int i = 0; i < count && applied < limit; ++i)
        {
            if (getParam (i).testChangeFlags (Parameter::applyToEngine))
            {
                parameterChanged (i);
                getParam (i).consumeChangeFlags (Parameter::applyToEngine);
                ++applied;
                ++appliedThisSweep;
            }
        }
        if (appliedThisSweep == 0)
            break;
    }

    controller.clearChangeFlags();
}

bool VeskoRiltLabsAudioProcessor::tryApplyNow()
{
    if (! getCallbackLock().tryEnter())
        return false;
    applyChangedParameters();
    getCallbackLock().exit();
    // A latency change the pass made is told now that the lock is free again.
    reportPendingLatency();
    return true;
}

void VeskoRiltLabsAudioProcessor::tryApplyChangedParameters()
{
    // One run: the apply pass may tell the host a new latency, and the host may delete us then.
    const HostCallScope run { hostCalls };
    tryApplyNow();
    if (run.deletionBegan())
        return;
    updateHostDisplay();
}

void VeskoRiltLabsAudioProcessor::setParameterFromEditor (int index, float normalised)
{
    if (index < 0 || index >= getParamCount() || ! std::isfinite (normalised))
        return;

    // The host shows one bypass, on while either its own or ours is, and so does the editor's
    // button: switching it off there ends both, as switching the host's off does.
    if (getAdapter (index) == bypassAdapter && normalised == 0.0f)
        hostBypassFlag.store (false, std::memory_order_release);

    // One run: the apply pass may tell the host a new latency, and the host may delete us then.
    const HostCallScope run { hostCalls };
    controller.setParameter (index, normalised);
    tryApplyNow();
    if (run.deletionBegan())
        return;
    // The host hears of every edit made in the editor, even one to the value it already has.
    getParam (index).setChangeFlags (Parameter::reportToHost);
    reportToHost (index);
}

void VeskoRiltLabsAudioProcessor::hostSetValue (int index, float normalised)
{
    if (index < 0 || index >= getParamCount() || ! std::isfinite (normalised))
        return;

    if (isMessageThread())
    {
        // The host already has the value: report nothing back. One run: the apply pass may tell
        // the host a new latency, and the host may delete us then.
        const HostCallScope run { hostCalls };
        controller.setParameter (index, normalised);
        tryApplyNow();
        if (! run.deletionBegan())
            getParam (index).consumeChangeFlags (Parameter::reportToHost);
        return;
    }

    // Audio thread (or another host thread): no controller lock, no allocation. The parameter
    // takes the value now, the next block hands it to the engines, and the message thread
    // records it in the controller later.
    auto& p = getParam (index);
    const float before = p.getNormalisedValue();
    const double beforePlain = p.getValue();
    p.setNormalisedValue (normalised, false, Parameter::allChangeBits & ~Parameter::reportToHost);
    hostWritesPending.fetch_or (1u << (unsigned) index, std::memory_order_acq_rel);

    const juce::SpinLock::ScopedLockType sl (hostWriteProducerLock);
    const auto scope = hostWriteFifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        hostWritesOverflowed = true;
        return;
    }
    scope.forEach ([&] (int slot) { hostWrites[(size_t) slot] = { index, before, beforePlain, normalised }; });
}

void VeskoRiltLabsAudioProcessor::applyHostWritesOnAudioThread()
{
    auto pending = hostWritesPending.exchange (0, std::memory_order_acq_rel);
    for (int index = 0; pending != 0; ++index, pending >>= 1)
    {
        if ((pending & 1u) != 0 && getParam (index).testChangeFlags (Parameter::applyToEngine))
        {
            parameterChanged (index);
            getParam (index).consumeChangeFlags (Parameter::applyToEngine);
        }
    }
}

void VeskoRiltLabsAudioProcessor::processQueuedHostChanges()
{
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    if (! recordQueuedHostWrites())
        return;

    tryApplyNow();
}

bool VeskoRiltLabsAudioProcessor::recordQueuedHostWrites()
{
    // Hosts restore, save and write from threads of their own, none of which need be ours: any
    // thread but the audio thread may get here. The controller's lock makes it the queue's only
    // reader meanwhile; the audio thread only ever writes to the queue and never waits here.
    const juce::ScopedLock sl (controller.getLock());
    if (hostWriteFifo.getNumReady() == 0 && ! hostWritesOverflowed.load())
        return false;

    // Coalesce per parameter: the value before the host's first write (the parameter itself
    // holds the newest).
    const int count = getParamCount();
    std::vector<bool> touched ((size_t) count, false);
    std::vector<float> before ((size_t) count, 0.0f);
    std::vector<double> beforePlain ((size_t) count, ParamHistoryEntry::unknownPlain());
    bool any = false;

    const auto scope = hostWriteFifo.read (hostWriteFifo.getNumReady());
    scope.forEach ([&] (int slot) {
        const auto& w = hostWrites[(size_t) slot];
        if (w.index < 0 || w.index >= count)
            return;
        if (! touched[(size_t) w.index])
        {
            before[(size_t) w.index] = w.before;
            beforePlain[(size_t) w.index] = w.beforePlain;
        }
        touched[(size_t) w.index] = true;
        any = true;
    });

    if (hostWritesOverflowed.exchange (false))
    {
        // Entries were lost: record the present values of every parameter instead.
        for (int i = 0; i < count; ++i)
        {
            if (! touched[(size_t) i])
            {
                before[(size_t) i] = getParam (i).getNormalisedValue();
                beforePlain[(size_t) i] = getParam (i).getValue();
            }
            touched[(size_t) i] = true;
        }
        any = true;
    }

    if (! any)
        return false;

    for (int i = 0; i < count; ++i)
    {
        // The audio thread has applied (or applies at its next block) the value the parameter
        // holds: record the edit against the value from before the host's first write, without
        // handing the value to the engines a second time at some later chunk and without ever
        // showing the older value to the audio thread meanwhile. Nothing here writes a value, so
        // an entry recorded late can never take back a value set after the write.
        if (touched[(size_t) i])
            controller.recordAppliedEdit (i, before[(size_t) i], beforePlain[(size_t) i]);
    }
    return true;
}

void VeskoRiltLabsAudioProcessor::timerCallback (const HostCallScope& run)
{
    // After each step that may call the host: a host that deleted us meanwhile (see HostCalls)
    // gets nothing more of this run.
    reportPendingLatency();
    if (run.deletionBegan())
        return;

    if (hostWriteFifo.getNumReady() > 0 || hostWritesOverflowed.load())
        processQueuedHostChanges();
    if (run.deletionBegan())
        return;

    if (int waiting = deferredProgram.load (std::memory_order_acquire); waiting >= 0)
    {
        // A change is taken up only by the tick after the one that first found it. A JUCE host
        // hands over a program change it queued just before it restores or saves us, in the
        // same call: taken up in between, its report would reach the host, and come back to us
        // from the host's audio thread, after the restore. One tick later the restore or save
        // has dropped it.
        const bool firstSeen = (waiting & deferredProgramSeen) == 0;
        if (firstSeen)
            deferredProgram.compare_exchange_strong (waiting, waiting | deferredProgramSeen, std::memory_order_acq_rel);

        // Taken under the report lock, so that a restore either dropped the change before this or
        // comes after it. Its values are told to the host once the lock is let go; a restore
        // in between leaves nothing to tell.
        bool selected = false;
        if (! firstSeen)
        {
            const juce::ScopedLock sl (hostReportLock);
            const int taken = deferredProgram.exchange (-1, std::memory_order_acq_rel);
            if (taken >= 0)
            {
                controller.selectPresetIfAvailable (taken >> 1);
                selected = true;
            }
        }
        if (selected)
        {
            tryApplyNow();
            if (run.deletionBegan())
                return;
            notifyHostOfChangedParameters();
            if (run.deletionBegan())
                return;
        }
    }

    if (parameterReportPending.exchange (false, std::memory_order_acq_rel))
        notifyHostOfChangedParameters();
}

void VeskoRiltLabsAudioProcessor::notifyHostOfChangedParameters()
{
    {
        const juce::ScopedLock sl (getCallbackLock());
        applyPriorityParameters();
    }
    const HostCallScope run { hostCalls };
    for (int i = 0; i < getParamCount(); ++i)
    {
        if (getParam (i).testChangeFlags (Parameter::reportToHost))
        {
            reportToHost (i);
            if (run.deletionBegan())
                return;
        }
    }
}

void VeskoRiltLabsAudioProcessor::reportToHost (int index)
{
    auto* adapter = getAdapter (index);
    if (adapter == nullptr)
        return;

    // Open until the re-tell below is settled, so that a deletion on another thread waits for
    // it too.
    const HostCallScope call { hostCalls };
    if (! call) // being deleted: nothing more is told
        return;

    // The value is read under the report lock, but the host is told without it: a host may take
    // a lock of its own in performEdit that its UI thread holds while it restores or saves us.
    // A restore that ran while the host was being told may have left the host holding the value
    // from before it, so the restored value is told once more.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        float value = 0.0f;
        juce::uint32 restoresBefore = 0;
        {
            const juce::ScopedLock sl (hostReportLock);
            if (! getParam (index).consumeChangeFlags (Parameter::reportToHost))
                return;
            value = adapter->getValue();
            restoresBefore = restoresBegun;
        }

        sendParamChangeMessageToListeners (adapter->getParameterIndex(), value);
        if (call.deletionBegan())
            return;

        const juce::ScopedLock sl (hostReportLock);
        if (restoresBegun == restoresBefore)
            return;
        getParam (index).setChangeFlags (Parameter::reportToHost);
    }
    // Restores keep coming while the host is told: the timer tells it what is current later.
    parameterReportPending.store (true, std::memory_order_release);
}

bool VeskoRiltLabsAudioProcessor::beginHostGesture (int index)
{
    return callHostGesture (index, &juce::AudioProcessorParameter::beginChangeGesture);
}

bool VeskoRiltLabsAudioProcessor::endHostGesture (int index)
{
    return callHostGesture (index, &juce::AudioProcessorParameter::endChangeGesture);
}

bool VeskoRiltLabsAudioProcessor::callHostGesture (int index, void (juce::AudioProcessorParameter::*gestureCall)())
{
    auto* adapter = getAdapter (index);
    if (adapter == nullptr)
        return true;
    const HostCallScope call { hostCalls };
    if (! call)
        return false;
    (adapter->*gestureCall)();
    return ! call.deletionBegan();
}

void VeskoRiltLabsAudioProcessor::reportLatency (int samples)
{
    reportLatency (samples, (controller.getChangeFlags() & ParamStateController::parameterSetFlag) != 0);
}

void VeskoRiltLabsAudioProcessor::reportLatency (int samples, bool parameterWasSet)
{
    // Telling the host makes a VST3 wrapper call the host's restartComponent from this thread,
    // which on Linux is often the wrapper's own message thread and not the host's; a JUCE host
    // then posts the call to its own message thread. So the host is told only while it plays
    // us; otherwise the change is only recorded and prepareToPlay tells the host.
    const bool tellHost = isLatencyReportOpen();
    if (samples == getLatencySamples() && (tellHost || samples == wantedLatency.load()))
        return;

    const bool changed = (samples != wantedLatency.exchange (samples));
    if (tellHost)
    {
        if (const HostCallScope call { hostCalls })
        {
            setLatencySamples (samples);
            if (call.deletionBegan())
                return;
        }
    }
    // A change that comes from a preset load, an undo or a restore shows no banner.
    if (parameterWasSet && changed)
        latencyChanged = true;
}

bool VeskoRiltLabsAudioProcessor::isLatencyReportOpen() const noexcept
{
    return prepared.load (std::memory_order_acquire) && ! tearingDown.load (std::memory_order_acquire);
}

bool VeskoRiltLabsAudioProcessor::setLatencyAtPrepare (int samples)
{
    // The apply pass of prepareToPlay may just have left a report for the timer, and one may be
    // left from the time before the host released us: both are settled by what is set here.
    pendingLatency.store (-1, std::memory_order_release);
    if (samples == getLatencySamples())
        return true;
    const HostCallScope call { hostCalls };
    if (call)
        setLatencySamples (samples);
    return ! call.deletionBegan();
}

void VeskoRiltLabsAudioProcessor::reportLatencyFromAnyThread (int samples)
{
    // Always left for later: the engines change their latency under the callback lock, and a
    // host may wait in restartComponent for its audio thread, which waits for that lock. The
    // message thread's apply pass tells it as soon as it lets go of the lock, the timer
    // otherwise.
    pendingLatencyFromParameter.store ((controller.getChangeFlags() & ParamStateController::parameterSetFlag) != 0);
    pendingLatency.store (samples, std::memory_order_release);
}

void VeskoRiltLabsAudioProcessor::reportPendingLatency()
{
    if (! isMessageThread())
        return;
    const int latency = pendingLatency.exchange (-1, std::memory_order_acq_rel);
    if (latency >= 0)
        reportLatency (latency, pendingLatencyFromParameter.load());
}

bool VeskoRiltLabsAudioProcessor::isAudioRunning() const
{
    // Inside REAPER its own audio engine tells; elsewhere being prepared is the best we know.
    if (const auto* api = getBoundReaperApi())
        if (api->Audio_IsRunning != nullptr)
            return api->Audio_IsRunning() != 0;
    return prepared.load();
}

bool VeskoRiltLabsAudioProcessor::consumeLatencyChanged (bool clear)
{
    return clear ? latencyChanged.exchange (false) : latencyChanged.load();
}

//==============================================================================================
// Programs

int VeskoRiltLabsAudioProcessor::getNumPrograms()
{
    return controller.getManager().getBankSize();
}

int VeskoRiltLabsAudioProcessor::getCurrentProgram()
{
    const juce::ScopedLock sl (controller.getLock());
    return controller.getManager().currentIndex;
}

void VeskoRiltLabsAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    // A VST3 host shows what the plug-in reported, and only the message thread can report at
    // once. A program change applied on a host thread leaves the host showing the old values for
    // a while, and a state saved meanwhile (a JUCE host delivers its pending program change
    // just before it saves) then holds values the host never showed. So there the message
    // thread applies the change and then reports its values, unless a restore or a save comes
    // first and drops it (see getStateInformation and timerCallback).
    if (wrapperType == wrapperType_VST3 && ! isMessageThread())
    {
        deferredProgram.store (index << 1, std::memory_order_release);
        return;
    }
    selectProgram (index);
}

void VeskoRiltLabsAudioProcessor::selectProgram (int index)
{
    // The host chose the program and knows it: telling it back would only race with what the
    // host does next. A VST3 wrapper turns a program report into a change of its program
    // parameter, which the host then applies again, perhaps after a restore it made meanwhile,
    // and into a "parameter values changed" restart, on which a JUCE host replaces its view of
    // every parameter, writes of its own still on their way to us included, by the values our
    // edit controller held. The preset's values are reported, each as it is when it is sent.
    // Off the message thread JUCE's VST3 wrapper would keep a report for the host's next block,
    // so the timer sends them from the message thread.
    controller.selectPresetIfAvailable (index);
    if (! isMessageThread())
    {
        tryApplyNow();
        parameterReportPending.store (true, std::memory_order_release);
        return;
    }
    // One run: the apply pass may tell the host a new latency, and the host may delete us then.
    const HostCallScope run { hostCalls };
    tryApplyNow();
    if (run.deletionBegan())
        return;
    notifyHostOfChangedParameters();
}

const juce::String VeskoRiltLabsAudioProcessor::getProgramName (int index)
{
    return controller.getPresetName (index);
}

void VeskoRiltLabsAudioProcessor::changeProgramName (int index, const juce::String& name)
{
    controller.renamePreset (index, name);
}

//==============================================================================================
// State

std::unique_ptr<juce::XmlElement> VeskoRiltLabsAudioProcessor::createStateXml() const
{
    auto state = std::make_unique<juce::XmlElement> (StateXml::rootTag());
    controller.getStateAsXml (*state);
    StatePrecision::keepFullPrecision (controller.getManager(), *state);
    return state;
}

bool VeskoRiltLabsAudioProcessor::applyPastedState (const juce::XmlElement& state, juce::String& refusedAttribute)
{
    MURKHOLLOW_ASSERT_MESSAGE_THREAD;
    return controller.applyCompleteStateXml (state, refusedAttribute);
}

void VeskoRiltLabsAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // Naming after REAPER's track calls into the host: not under a lock of ours.
    refreshInstanceName();
    std::unique_ptr<juce::XmlElement> state;
    {
        // A save sees a program change the timer took over, or none; one still waiting for the
        // timer is dropped, as a restore drops it. A host takes what it shows when a save returns
        // to be what the save holds (a validator reads its view right away and later expects a
        // restore of the save to give it back), and a JUCE host hands over its queued writes, a
        // program change among them, just before it saves. Applied after the save, the change
        // would be reported after it and move the host's view away from the saved state; applied
        // before it, the state would hold values the host learns of only with the timer's report
        // (only the message thread tells a VST3 host at once). Dropped, the save, the host's
        // values and ours agree.
        const juce::ScopedLock sl (hostReportLock);
        deferredProgram.store (-1, std::memory_order_release);
        state = createStateXml();
        // The host keeps its bypass nowhere but in our state (JUCE's VST3 wrapper stores its
        // own bypass only when it owns one): without it a recalled session would play
        // unbypassed. Only the host's copy carries it, and only while on, so a state with the
        // bypass off is the same document as before and Copy State never carries the host's
        // switch.
        if (isHostBypassed())
            StateXml::setHostBypass (*state, true);
    }
    StateXml::toBinary (*state, destination);
}

void VeskoRiltLabsAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Naming after REAPER's track calls into the host: not under a lock of ours.
    refreshInstanceName();
    auto state = StateXml::fromBinary (data, sizeInBytes);

    // Nothing reported afterwards names a value from before: the host re-reads every value once
    // a restore returns, so what is left to report is dropped, and a report that was on its way
    // meanwhile is made again (see reportToHost).
    const juce::ScopedLock sl (hostReportLock);
    ++restoresBegun;
    deferredProgram.store (-1, std::memory_order_release);
    parameterReportPending.store (false, std::memory_order_release);
    controller.resetBank();
    if (state != nullptr)
    {
        controller.applyStateXml (*state);
        // A state saved with the host's bypass off, or before it was saved at all, turns it off.
        hostBypassFlag.store (StateXml::getHostBypass (*state), std::memory_order_release);
    }
    for (int i = 0; i < getParamCount(); ++i)
        getParam (i).consumeChangeFlags (Parameter::reportToHost);
}

//==============================================================================================
// Play head, track, host context

void VeskoRiltLabsAudioProcessor::setPlayHead (juce::AudioPlayHead* hostPlayHead)
{
    // Wrappers are kept until the processor goes: the audio thread may have fetched the current
    // one just before this call and still be reading it. One wrapper per distinct host play
    // head keeps the list short however often the host calls.
    VeskoRiltLabsAudioPlayHead* wrapper = nullptr;
    for (auto& retired : retiredPlayHeads)
        if (retired->getHostPlayHead() == hostPlayHead)
            wrapper = retired.get();
    if (wrapper == nullptr)
    {
        retiredPlayHeads.push_back (std::make_unique<VeskoRiltLabsAudioPlayHead> (*this, hostPlayHead));
        wrapper = retiredPlayHeads.back().get();
    }
    playHeadWrapper.store (wrapper);
    juce::AudioProcessor::setPlayHead (wrapper);
}

VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioPlayHead* VeskoRiltLabsAudioProcessor::getPlayHeadWrapper() const noexcept
{
    return playHeadWrapper.load();
}

void VeskoRiltLabsAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    if (getTrackNaming() && properties.name.isNotEmpty())
        registerInstanceName (properties.name, true);
}

void VeskoRiltLabsAudioProcessor::setIHostApplication (Steinberg::FUnknown* context)
{
    // A second call must neither leak a reference nor swap the record under a reader.
    if (! isBoundToReaper())
        keepReaperBinding (reaper::bindThroughHostContext (context));
}

void VeskoRiltLabsAudioProcessor::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    if (! isBoundToReaper())
        keepReaperBinding (reaper::bindThroughHostCallback (std::move (callback), reaper::hostExecutableIsReaper()));
}

void VeskoRiltLabsAudioProcessor::keepReaperBinding (std::unique_ptr<ReaperHostRecord> record)
{
    if (record == nullptr)
        return;
    ReaperHostRecord* none = nullptr;
    if (reaperHost.compare_exchange_strong (none, record.get(), std::memory_order_acq_rel))
        record.release();
}

const reaper::Api* VeskoRiltLabsAudioProcessor::getBoundReaperApi() const noexcept
{
    return isBoundToReaper() ? reaper::loadedApi() : nullptr;
}

void VeskoRiltLabsAudioProcessor::refreshInstanceName()
{
    const auto* record = reaperHost.load (std::memory_order_acquire);
    const auto* api = reaper::loadedApi();
    if (record == nullptr || api == nullptr || ! getTrackNaming())
        return;

    const auto hosted = reaper::hostedName (*record, *api);
    if (hosted.isNotEmpty())
        registerInstanceName (pluginName + " \"" + hosted + "\"", true);
}

juce::pointer_sized_int VeskoRiltLabsAudioProcessor::handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                                                    void* ptr, float)
{
    constexpr juce::pointer_sized_int understood = 0xbeef;
    // The host's texts for request 27 travel in a buffer of this size, zero included.
    constexpr std::size_t textLimit = 256;

    // value is pointer-sized: compare before narrowing, so 0x100000001 is no parameter 1.
    const bool inList = value >= 0 && value < (juce::pointer_sized_int) getParamCount();
    const int parameterIndex = inList ? (int) value : -1;

    if (index == 8)
        return getParam (parameterIndex).getNumSteps() > 0 ? understood : 0;

    if (index != 27)
        return 0;

    auto* text = static_cast<char*> (ptr);
    if (text == nullptr)
        return understood;

    juce::String reply;
    const auto length = strnlen (text, textLimit);
    if (inList && length < textLimit) // no zero within the buffer: not a text we can trust
    {
        const auto typed = juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
        float position = 0.0f;
        if (controller.getManager().parameterValueFromText (parameterIndex, typed, position))
            reply = NumberText::formatFixed (position, 6);
    }

    const auto utf8 = reply.toStdString();
    if (utf8.size() + 1 > textLimit)
    {
        text[0] = 0;
        return understood;
    }
    std::memcpy (text, utf8.c_str(), utf8.size() + 1);
    return understood;
}

//==============================================================================================
// Instance names

void VeskoRiltLabsAudioProcessor::registerInstanceName (const juce::String& name, bool makeUnique)
{
    const juce::ScopedLock sl (instanceRegistryLock);
    const auto isTaken = [this] (const juce::String& candidate) {
        for (auto* p : instanceRegistry)
            if (p != this && p->instanceName == candidate)
                return true;
        return false;
    };

    if (makeUnique)
    {
        const juce::String base = name.isNotEmpty() ? name : pluginName;
        for (int i = 1; i <= 999; ++i)
        {
            const auto candidate = base + " (" + juce::String (i) + ")";
            if (! isTaken (candidate))
            {
                instanceName = candidate;
                trackNaming = name.isEmpty();
                return;
            }
        }
        return;
    }

    if (! isTaken (name))
    {
        instanceName = name;
        trackNaming = false;
        return;
    }

    const auto lastChar = name.getLastCharacter();
    if (lastChar >= '0' && lastChar <= '9' && name.containsChar (' '))
        registerInstanceName (name.upToLastOccurrenceOf (" ", false, false), true);
}

bool VeskoRiltLabsAudioProcessor::isInstanceNameFree (const juce::String& name) const
{
    const juce::ScopedLock sl (instanceRegistryLock);
    for (auto* p : instanceRegistry)
        if (p->instanceName == name)
            return false;
    return true;
}

juce::String VeskoRiltLabsAudioProcessor::getInstanceName() const
{
    const juce::ScopedLock sl (instanceRegistryLock);
    return instanceName;
}

bool VeskoRiltLabsAudioProcessor::getTrackNaming() const
{
    const juce::ScopedLock sl (instanceRegistryLock);
    return trackNaming;
}

//==============================================================================================
// Host parameter adapter

VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::VeskoRiltLabsAudioProcessorParameter (VeskoRiltLabsAudioProcessor& owner,
                                                                                                      int indexInList)
    : processor (owner), index (indexInList)
{
}

bool VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::isBypassAdapter() const noexcept
{
    return processor.bypassAdapter == this;
}

float VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getValue() const
{
    if (isBypassAdapter())
        return (processor.isHostBypassed() || param().getNormalisedValue() != 0.0f) ? 1.0f : 0.0f;
    return param().getNormalisedValue();
}

void VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::setValue (float newValue)
{
    if (! isBypassAdapter())
    {
        processor.hostSetValue (index, newValue);
        return;
    }

    processor.hostBypassFlag.store (newValue != 0.0f, std::memory_order_release);
    // The host shows one bypass, which is on while either its own or the plug-in's is: switching
    // it off must switch both off, or the host could never leave bypass again.
    if (newValue == 0.0f && param().getNormalisedValue() != 0.0f)
        processor.hostSetValue (index, 0.0f);
}

float VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getDefaultValue() const
{
    return param().valueToNormalised (param().getDefaultValue());
}

juce::String VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getName (int) const
{
    return param().getName();
}

juce::String VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getLabel() const
{
    return param().getUnit();
}

int VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getNumSteps() const
{
    const int steps = param().getNumSteps();
    return steps != 0 ? steps : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::isDiscrete() const
{
    return param().getNumSteps() != 0;
}

bool VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::isBoolean() const
{
    return param().getNumSteps() == 2;
}

juce::String VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getText (float normalisedValue, int) const
{
    return param().normalisedToText (normalisedValue);
}

float VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    // Hosts take the answer as the new value whatever it is, so a text that does not parse
    // answers the present value and changes nothing.
    float position = 0.0f;
    if (param().textToNormalised (text, position) && std::isfinite (position))
        return juce::jlimit (0.0f, 1.0f, position);
    return getValue();
}

bool VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::isOrientationInverted() const
{
    return (param().getFlags() & Parameter::inverted) != 0;
}

bool VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::isAutomatable() const
{
    return (param().getFlags() & Parameter::notAutomatable) == 0;
}

bool VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::isMetaParameter() const
{
    return (param().getFlags() & Parameter::meta) != 0;
}

juce::String VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getCurrentValueAsText() const
{
    // The host's bypass shows what the host sees: on while either bypass is.
    if (isBypassAdapter())
        return param().normalisedToText (getValue());
    return param().getValueText();
}

juce::StringArray VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter::getAllValueStrings() const
{
    juce::StringArray texts;
    const auto& p = param();
    if (p.getNumSteps() != 0)
        for (int v = p.getMinimumAsInt(); v <= p.getMaximumAsInt(); ++v)
            texts.add (p.valueToText ((double) v));
    return texts;
}

//==============================================================================================
// Play head

juce::Optional<juce::AudioPlayHead::PositionInfo> VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioPlayHead::getPosition() const
{
    if (hostPlayHead == nullptr)
        return {};
    return hostPlayHead->getPosition();
}

bool VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioPlayHead::canControlTransport()
{
    return processor.isBoundToReaper();
}

void VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioPlayHead::transportPlay (bool shouldStartPlaying)
{
    if (const auto* api = processor.getBoundReaperApi())
        if (auto* button = shouldStartPlaying ? api->OnPlayButton : api->OnStopButton)
            button();
}

void VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioPlayHead::transportRecord (bool shouldStartRecording)
{
    // REAPER's record command toggles: press it only when recording is not already as asked.
    constexpr int recordingBit = 4;
    if (const auto* api = processor.getBoundReaperApi())
        if (api->CSurf_OnRecord != nullptr && api->GetPlayState != nullptr)
            if (((api->GetPlayState() & recordingBit) != 0) != shouldStartRecording)
                api->CSurf_OnRecord();
}

void VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioPlayHead::transportRewind()
{
    if (const auto* api = processor.getBoundReaperApi())
        if (api->CSurf_GoStart != nullptr)
            api->CSurf_GoStart();
}

void VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioPlayHead::setEditCursorPosition (double seconds)
{
    // The view follows the cursor, and a running playback jumps with it, as a click on REAPER's
    // timeline does. A time that is no number would put REAPER's cursor nowhere.
    if (! std::isfinite (seconds))
        return;
    if (const auto* api = processor.getBoundReaperApi())
        if (api->SetEditCurPos != nullptr)
            api->SetEditCurPos (seconds, true, true);
}
