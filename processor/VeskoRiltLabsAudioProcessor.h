#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ConfigKeys.h"
#include "processor/DataInterface.h"
#include "processor/GlobalParamList.h"
#include "processor/HostCalls.h"
#include "processor/ParamManager.h"
#include "processor/ParamStateController.h"
#include "processor/Parameter.h"

struct ReaperHostRecord;
namespace reaper
{
struct Api;
}

// What must outlive every other part of a processor, the juce::AudioProcessor base included.
// The first base of the processor, and so the last part of it destroyed.
struct ProcessorLastToGo
{
    std::shared_ptr<void> keptUntilDestroyed;
};

// The maker's processor base: everything of a plug-in that is not signal processing. It owns the
// state controller with the parameters and the preset bank, the maker-wide settings, one host
// parameter per parameter, the play-head wrapper, the instance name and the latency bookkeeping,
// turns JUCE's four block callbacks into one double-precision entry point and maps programs and
// state onto the bank and the state XML.
//
// Threads. The JUCE wrapper holds the callback lock around every block. The message thread only
// try-locks it, except in prepareToPlay, notifyHostOfChangedParameters and after
// the data channel's bounded waits. Host parameter writes that arrive on any other thread than
// the message thread (hosts deliver automation on the audio thread) never touch the state
// controller: they set the parameter directly, are applied at the start of the next block and
// are queued, without a lock or an allocation, for the message thread, which records them in
// the controller. A restore or a save records the queued writes first, on whichever thread the
// host calls it: hosts call from threads of their own, so a write queued on one thread may
// precede a restore on another. Reports to the host (parameter values) and restores and saves
// are ordered by one lock, never taken on the audio thread and never held while the host is
// called; host program changes are never reported back, and a VST3 host's program change off
// the message thread is applied, with its report, by the timer, unless a restore or a save comes
// first and drops it. The deletion waits for our calls into the host under way (HostCalls).
class VeskoRiltLabsAudioProcessor : private ProcessorLastToGo,
                                    public juce::AudioProcessor,
                                    public DataInterface,
                                    public juce::VSTCallbackHandler,
                                    public juce::VST3ClientExtensions
{
public:
    class VeskoRiltLabsAudioProcessorParameter;
    class VeskoRiltLabsAudioPlayHead;

    VeskoRiltLabsAudioProcessor (std::unique_ptr<ParamManager> manager, const BusesProperties& buses);
    ~VeskoRiltLabsAudioProcessor() override;

    // ---- JUCE -------------------------------------------------------------------------------
    const juce::String getName() const override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void setPlayHead (juce::AudioPlayHead* hostPlayHead) override;
    void updateTrackProperties (const TrackProperties& properties) override;

    // ---- REAPER -------------------------------------------------------------------------------
    // The VST3 wrapper hands us the host context (REAPER's offers its host-application
    // interface), the VST2 wrapper a forwarder to the host callback (REAPER answers its vendor
    // opcode). Either binds the instance to REAPER once; later calls change nothing.
    void setIHostApplication (Steinberg::FUnknown* context) override;
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;
    // The VST3 host's component handler, as the wrapper hands it over (null in other formats, or
    // before). Not a reference of ours: the host keeps it while the instance lives, and JUCE holds
    // one until the controller is terminated, after every editor of the instance has closed.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { hostComponentHandler.store (handler); }
    Steinberg::FUnknown* getHostComponentHandler() const noexcept { return hostComponentHandler.load(); }
    // REAPER's vendor requests 8 (is the parameter stepped) and 27 (parse a parameter text).
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                           void* ptr, float opt) override;
    // While bound and still named automatically: takes the name of the take or track that hosts
    // the instance. Nothing happens otherwise.
    void refreshInstanceName();
    bool isBoundToReaper() const noexcept { return reaperHost.load (std::memory_order_acquire) != nullptr; }
    // REAPER's API while this instance is bound, otherwise null.
    const reaper::Api* getBoundReaperApi() const noexcept;

    // ---- own block entry points -----------------------------------------------------------
    virtual void processFloatBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    virtual void processDoubleBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed);
    // Hands parameter index to the engines. Always called with the callback lock held.
    virtual void parameterChanged (int index) = 0;

    // After every processed chunk (audio thread, callback lock held).
    void processBlockHousekeeping (int numSamples) noexcept;

    // ---- parameters --------------------------------------------------------------------------
    void applyPriorityParameters();
    // The bounded apply pass; the caller holds the callback lock.
    void applyChangedParameters();
    void tryApplyChangedParameters();
    // The apply pass, when the callback lock is free; answers whether it ran. A latency change
    // it made is told after the lock is let go. Message thread (or a host's thread).
    bool tryApplyNow();
    void setParameterFromEditor (int index, float normalised);
    void notifyHostOfChangedParameters();
    // Open and close the host's gesture on a parameter. Answer false when the instance's deletion
    // has begun, before or during the call: the host may have deleted it from within the call,
    // and the caller must then touch nothing of it (nor of its editor).
    bool beginHostGesture (int index);
    bool endHostGesture (int index);
    // Records a new latency and tells the host while it plays us. Before the host prepares us,
    // after it released us and once we are being destroyed the host is not called: prepareToPlay
    // tells it then (see setLatencyAtPrepare).
    void reportLatency (int samples);
    // As reportLatency, but told once no lock is held: by the message thread's apply pass when
    // it lets go of the callback lock, otherwise by the timer (telling the host makes its
    // wrapper post messages, which the audio thread must not do).
    void reportLatencyFromAnyThread (int samples);
    // Whether a latency change is told to the host now: between prepareToPlay and
    // releaseResources, and not once destruction has begun.
    bool isLatencyReportOpen() const noexcept;
    // How long the deletion waits for our calls into the host under way (HostCalls::waitLimitMs,
    // unless a test has it give up sooner).
    void setDeletionWaitLimit (int ms) noexcept { deletionWaitLimitMs.store (ms, std::memory_order_release); }
    bool isAudioRunning() const;

    // Host writes that arrived off the message thread, recorded in the state controller. Runs on
    // the message thread (a timer calls it); tests call it directly.
    void processQueuedHostChanges();
    // Records the queued host writes in the state controller, under its lock; answers whether
    // there were any. Any thread but the audio thread: the controller calls it at the start of
    // every restore and save, from whichever thread the host called on.
    bool recordQueuedHostWrites();

    Parameter& getParam (int index) const { return controller.getManager().getParameter (index); }
    int getParamCount() const noexcept { return controller.getManager().size(); }
    ParamStateController& getController() noexcept { return controller; }
    GlobalParamList& getGlobalSettings() noexcept { return globalSettings; }
    VeskoRiltLabsAudioProcessorParameter* getAdapter (int index) const;

    // Whether the host's bypass is on (the host parameter of the bypass adapter).
    bool isHostBypassed() const noexcept { return hostBypassFlag.load (std::memory_order_acquire); }

    // ---- instance name ----------------------------------------------------------------------
    void registerInstanceName (const juce::String& name, bool makeUnique);
    bool isInstanceNameFree (const juce::String& name) const;
    juce::String getInstanceName() const;
    bool getTrackNaming() const;

    bool consumeLatencyChanged (bool clear);
    int getWantedLatency() const noexcept { return wantedLatency.load(); }
    double getSampleRateValue() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared.load(); }
    bool getAlwaysHighestQuality() const noexcept { return alwaysHighestQuality; }
    // Stores the switch and writes rendering/always_highest_quality ("yes" or "no").
    void setAlwaysHighestQuality (bool on);
    bool consumeEditorOpenAtPrepare() noexcept { return editorOpenAtPrepare.exchange (false); }
    // Whether an editor of this processor is open. The editor counts itself in and out, so that
    // the audio thread can ask without JUCE's editor lock: the message thread holds that lock
    // while it builds an editor, and the editor's construction may wait for the callback lock.
    void editorOpened() noexcept { openEditors.fetch_add (1, std::memory_order_acq_rel); }
    void editorClosed() noexcept { openEditors.fetch_sub (1, std::memory_order_acq_rel); }
    // Something a closing editor needs kept until this processor has gone entirely (message
    // thread): it is let go after the juce::AudioProcessor base.
    void keepUntilDestroyed (std::shared_ptr<void> held) { keptUntilDestroyed = std::move (held); }
    bool isEditorOpen() const noexcept { return openEditors.load (std::memory_order_acquire) > 0; }
    const juce::String& getVersion() const noexcept { return version; }
    juce::XmlElement& getEditorProperties() noexcept { return editorProperties; }
    const juce::CriticalSection& getProcessorCallbackLock() const noexcept { return getCallbackLock(); }

    // The state as the host saves it: every parameter at full precision (see StateXml).
    std::unique_ptr<juce::XmlElement> createStateXml() const;
    // Applies a state element that came from outside the host (Paste State) as a restore
    // applies it, but keeps the bank as it is, and only as a whole: an element carrying a value
    // a parameter refuses changes nothing, answers false and names the first such attribute in
    // refusedAttribute. Message thread.
    virtual bool applyPastedState (const juce::XmlElement& state, juce::String& refusedAttribute);

    // The play head the host gave us, wrapped; null before the host gave one.
    VeskoRiltLabsAudioPlayHead* getPlayHeadWrapper() const noexcept;

protected:
    // Sets the latency the host is to know from prepareToPlay on, inside prepareToPlay: the
    // wrappers hand it to the host as part of preparing (VST2 reads it when prepareToPlay returns,
    // a VST3 host asks once it has activated us). A report still waiting for the timer is settled
    // by it.
    // Answers false when the deletion began during the call: the host may have deleted us from
    // within it, and the caller must then touch nothing of the instance.
    [[nodiscard]] bool setLatencyAtPrepare (int samples);
    // The first thing every destructor of the chain does: no timer callback and no report to the
    // host from here on, and none still under way when it returns. A host deleting us may already
    // have let go of what such a call reaches.
    void beginTeardown();

    // Ids of the host writes queued for the message thread.
    struct HostWrite
    {
        int index = 0;
        float before = 0.0f;
        double beforePlain = 0.0;
        float value = 0.0f;
    };

    // Applies at once, on the audio thread, the parameters the host set off the message thread.
    void applyHostWritesOnAudioThread();

    ParamStateController controller;
    GlobalParamList globalSettings;
    VeskoRiltLabsAudioProcessorParameter* bypassAdapter = nullptr;
    std::vector<VeskoRiltLabsAudioProcessorParameter*> adapters;
    double sampleRate = 44100.0;
    std::atomic<bool> prepared { false };
    std::atomic<bool> editorOpenAtPrepare { false };
    std::atomic<int> openEditors { 0 };
    const juce::String version { "1.0.9" };
    juce::int32 sampleCounter = 0;
    std::vector<int> priorityParameters;
    std::atomic<int> wantedLatency { 0 };
    std::atomic<bool> latencyChanged { false };
    bool alwaysHighestQuality = false;
    // Set once, by the first binding; freed by the destructor.
    std::atomic<ReaperHostRecord*> reaperHost { nullptr };
    std::atomic<Steinberg::FUnknown*> hostComponentHandler { nullptr };
    std::atomic<bool> hostBypassFlag { false };
    juce::XmlElement editorProperties { "param" };

    // Double scratch space of the float path, sized in prepareToPlay.
    juce::AudioBuffer<double> floatScratch;

private:
    friend class VeskoRiltLabsAudioProcessorParameter;

    void hostSetValue (int index, float normalised);
    // Reports the parameter's value as it is now, when it has a report due.
    void reportToHost (int index);
    // One of the parameter's gesture calls into the host, as beginHostGesture answers.
    bool callHostGesture (int index, void (juce::AudioProcessorParameter::*gestureCall)());
    // Selects the bank entry, applies it and reports its values (at once on the message thread,
    // otherwise through the timer).
    void selectProgram (int index);
    // Every 30 ms on the message thread, as one run of calls into the host (see HostCalls).
    void timerCallback (const HostCallScope& run);
    void readAlwaysHighestQuality (bool writeDefault);
    void readAaxSwitch (ConfigKey key, std::atomic<bool>& flag);
    void reportLatency (int samples, bool parameterWasSet);
    // Tells the host a latency left for later, when on the message thread.
    void reportPendingLatency();
    void keepReaperBinding (std::unique_ptr<ReaperHostRecord> record);

    // A latency report waiting for the message thread (-1: none) and whether a parameter set
    // through the controller caused it.
    std::atomic<int> pendingLatency { -1 };
    std::atomic<bool> pendingLatencyFromParameter { false };
    std::atomic<bool> tearingDown { false };
    // Our calls into the host under way, which a deletion waits for. Every call into the host
    // runs inside a HostCallScope of it.
    HostCalls hostCalls;
    std::atomic<int> deletionWaitLimitMs { HostCalls::waitLimitMs };
    HostCalls::Timer timer { hostCalls, [this] (const HostCallScope& run) { timerCallback (run); } };
    // Parameter values a program change off the message thread left for the timer to report.
    std::atomic<bool> parameterReportPending { false };
    // A VST3 host's program change made off the message thread, waiting for the timer (-1: none):
    // the program shifted left by one, with deferredProgramSeen once a tick has found it.
    // Restores and saves drop it.
    std::atomic<int> deferredProgram { -1 };
    static constexpr int deferredProgramSeen = 1;
    // Held while a parameter's value is read for a report to the host, and for a whole restore:
    // orders every report against every restore, whichever threads they run on. Never held while
    // the host is called, nor taken on the audio thread.
    juce::CriticalSection hostReportLock;
    // Restores begun so far (under hostReportLock): a report that sees it move while the host was
    // being told tells the restored value again.
    juce::uint32 restoresBegun = 0;

    juce::String instanceName;
    bool trackNaming = true;

    // Lock-free single-producer queue of host writes from the audio thread; the pending mask
    // tells the next block which parameters to hand to the engines.
    static constexpr int hostWriteCapacity = 512;
    juce::AbstractFifo hostWriteFifo { hostWriteCapacity };
    std::array<HostWrite, hostWriteCapacity> hostWrites {};
    std::atomic<juce::uint32> hostWritesPending { 0 };
    std::atomic<bool> hostWritesOverflowed { false };
    juce::SpinLock hostWriteProducerLock; // hosts may write from more than one thread

    std::atomic<VeskoRiltLabsAudioPlayHead*> playHeadWrapper { nullptr };
    std::vector<std::unique_ptr<VeskoRiltLabsAudioPlayHead>> retiredPlayHeads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskoRiltLabsAudioProcessor)
};

// One host parameter: JUCE's view of the parameter at index.
class VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioProcessorParameter : public juce::AudioProcessorParameter
{
public:
    VeskoRiltLabsAudioProcessorParameter (VeskoRiltLabsAudioProcessor& owner, int parameterIndex);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    juce::String getCurrentValueAsText() const override;
    juce::StringArray getAllValueStrings() const override;

    int getIndex() const noexcept { return index; }

private:
    Parameter& param() const { return processor.getParam (index); }
    bool isBypassAdapter() const noexcept;

    VeskoRiltLabsAudioProcessor& processor;
    const int index;
};

// The play head the processor installs between JUCE and the host's play head. Hosts may replace
// their play head at any time; a wrapper once installed stays alive until the processor is
// destroyed, so a reader that fetched it a moment before a replacement never sees freed memory.
class VeskoRiltLabsAudioProcessor::VeskoRiltLabsAudioPlayHead : public juce::AudioPlayHead
{
public:
    VeskoRiltLabsAudioPlayHead (VeskoRiltLabsAudioProcessor& owner, juce::AudioPlayHead* host)
        : processor (owner), hostPlayHead (host) {}

    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;
    // Moves REAPER's edit cursor to the given project time; elsewhere nothing happens.
    void setEditCursorPosition (double seconds);

    juce::AudioPlayHead* getHostPlayHead() const noexcept { return hostPlayHead; }

private:
    VeskoRiltLabsAudioProcessor& processor;
    juce::AudioPlayHead* const hostPlayHead;
};

// Every live processor, ordered by address; touched only under instanceRegistryLock.
extern std::set<VeskoRiltLabsAudioProcessor*> instanceRegistry;
extern juce::CriticalSection instanceRegistryLock;
