#pragma once

#include <atomic>
#include <vector>

#include "dsp/EngineHolder.h"
#include "dsp/FilterModel.h"
#include "processor/VeskoRiltLabsAudioProcessor.h"

// The product's processor: the sixteen parameters, the factory bank, the two engines and the
// audio path that feeds them in chunks of at most 32 samples.
class ZefBrightfellAudioProcessor : public VeskoRiltLabsAudioProcessor
{
public:
    ZefBrightfellAudioProcessor();
    ~ZefBrightfellAudioProcessor() override;

    // The sixteen parameters with the factory bank loaded.
    static std::unique_ptr<ParamManager> createParams();

    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    double getTailLengthSeconds() const override;
    // Defined with the editor (editor/CreateEditor.cpp): the processor knows nothing of it.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool applyPastedState (const juce::XmlElement& state, juce::String& refusedAttribute) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processorLayoutsChanged() override;

    void processDoubleBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi, bool bypassed) override;
    void parameterChanged (int index) override;

    // Data channel.
    bool captureData (int item) override;
    juce::var buildData (int item) override;
    void handleControl (int code, const juce::var& value) override;

    enum DataItem
    {
        monoLayoutItem = 0,
        bypassedCallItem,
        bypassAllItem,
        analyserItem,
        filterModelItem
    };

    void setMonoLayout (bool mono);
    bool isMonoLayout() const noexcept { return monoLayout; }
    bool wasBypassedCall() const noexcept { return bypassedCall; }
    bool isOffline() const noexcept { return offline; }
    EngineHolder& getEngines() noexcept { return engines; }

    // Whether Bypass All is on in any instance of this plug-in in the process.
    static bool isBypassAllActive() noexcept;

private:
    void requestDesign();
    void applyDynamics();
    void applyPhase();
    void evaluateBypassAll();
    // Over every registered instance; the caller holds the registry lock.
    static bool anyInstanceHasBypassAllOn() noexcept;
    void applySnapSpecs();
    // A state written before the energy factor became continuous carries only its old index.
    void migrateOldEnergyFactor (const juce::XmlElement& state);
    // Whether the main input bus is mono now.
    bool hasMonoInput() const;

    EngineHolder engines;
    bool monoLayout = false;
    bool bypassedCall = false;
    bool offline = false;
    std::vector<double> analyserRecords;

    // What captureData copied, for buildData on the message thread.
    bool capturedFlags[3] {};
    FilterModel capturedModel;

    // Bypass All could not look at the other instances (their registry was busy): look again.
    std::atomic<bool> bypassAllRetry { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZefBrightfellAudioProcessor)
};
