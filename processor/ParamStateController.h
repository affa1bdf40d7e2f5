#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "processor/ParamHistory.h"
#include "processor/ParamManager.h"

#include "processor/ConfigStore.h"

// The one entry point through which the editor and the host change the preset state: presets,
// A/B states, undo/redo and parameter edits all run here under one recursive lock, and every
// edit that the user can take back is recorded in the history.
//
// Nothing here calls the editor or the audio path. Applied values travel through the parameters'
// change bits; the editor polls the flags below on its tick. Locks: this controller's lock first,
// then the process-wide preset-file lock; both are re-entered by nested operations.
class ParamStateController
{
public:
    // Bit of the change word: a parameter was set through setParameter since the processor last
    // applied the changed parameters.
    static constexpr juce::uint32 parameterSetFlag = 0x10;

    // The configuration store is the process-wide product configuration unless one is given.
    ParamStateController (std::unique_ptr<ParamManager> manager, const juce::String& configFileName,
                          ParamHistory::Clock clock = {}, ConfigStore* config = nullptr);
    ~ParamStateController();

    ParamStateController (const ParamStateController&) = delete;
    ParamStateController& operator= (const ParamStateController&) = delete;

    // ---- presets ------------------------------------------------------------------------------
    void selectPreset (int index);
    // For host program changes: factory entries and stored user slots only.
    void selectPresetIfAvailable (int index);
    bool selectPrevious();
    bool selectNext();
    void renamePreset (int index, const juce::String& name);
    void renameCurrentPreset (const juce::String& name);
    void revertPreset();
    void revertDefaultPreset();
    // The save operations answer false when the configuration file could not be written; the
    // entry is then not marked as stored and the caller tells the user.
    bool saveAsDefaultState();
    bool saveAsUserPreset (int slot, const juce::String& name);
    bool saveCurrentPreset();
    void deleteCurrentUserPreset();
    void resetBank();

    juce::String getPresetName (int index) const;
    juce::String getCurrentPresetName() const;
    bool hasPresetNamed (const juce::String& name) const;
    // The first free user slot, or -1 when all are in use.
    int findFreeUserPresetSlot() const;
    int getUserPresetCount() const;

    // ---- A/B ------------------------------------------------------------------------------------
    void selectA();
    void selectB();
    void copyAToB();
    void copyBToA();

    // ---- undo / redo ---------------------------------------------------------------------------
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    juce::String describeUndoStep() const;
    juce::String describeRedoStep() const;
    // Whether the history changed since the last call (the editor then refreshes its tooltips).
    bool takeHistoryChanged();

    // ---- parameter edits -----------------------------------------------------------------------
    void setParameter (int index, float normalised);
    // Records an edit whose value is already in effect (a host write the audio thread applied):
    // the history gets `before` (beforePlain: the plain value then), every change bit except
    // applyToEngine and reportToHost is raised, and the parameter's value is not written, so a
    // newer write is never undone.
    void recordAppliedEdit (int index, float before, double beforePlain = ParamHistoryEntry::unknownPlain());
    // Edits already in effect that are still waiting to be recorded (host writes taken on a
    // thread that may not lock this controller) are recorded through this, under this
    // controller's lock, at the start of every operation that replaces the values or stores
    // them: a restore, a preset or A/B switch, undo and redo, a save. So no edit made before one
    // of them is recorded after it, where it would mark the restored state modified or become
    // an undo step on top of it. Set once, before other threads use the controller.
    void setPendingEditRecorder (std::function<void()> recorder);
    void beginParameterGesture (int index);
    void endParameterGesture (int index);

    // ---- state ---------------------------------------------------------------------------------
    void getStateAsXml (juce::XmlElement& element) const;
    void applyStateXml (const juce::XmlElement& element);
    // As applyStateXml, but all or nothing: when the element carries a value a parameter refuses,
    // nothing changes, the answer is false and refusedAttribute names the first such attribute.
    bool applyCompleteStateXml (const juce::XmlElement& element, juce::String& refusedAttribute);
    // Raises every change bit of the sample-rate dependent parameters when the rate changed.
    void setSampleRate (double rate);
    // Sets the converted energy factor of an old session (the caller applies it to the engine).
    void setMigratedEnergyFactor (float position);

    // ---- product configuration ---------------------------------------------------------------
    bool getConfigValue (const juce::String& section, const juce::String& key, juce::String& value);
    bool getConfigValue (const juce::String& section, const juce::String& key,
                         const juce::String& alternativeKey, juce::String& value);
    void setConfigValue (const juce::String& section, const juce::String& key, const juce::String& value);
    bool getConfigValue (ConfigKey k, juce::String& value) { return getConfigValue (k.section, k.key, value); }
    void setConfigValue (ConfigKey k, const juce::String& value) { setConfigValue (k.section, k.key, value); }
    void reloadConfigIfChanged();
    // True once after every change of the configuration since this controller last asked.
    bool configChanged();
    void freeConfig();
    // Gives the parameter the snap spec kept in the configuration (under its id or alternative
    // id), or defaultSpec when there is none.
    void applySnapConfig (int index, const juce::String& defaultSpec);
    // Writes the snap spec of every parameter that has a snap list but no key yet; the file is
    // written once and one change is counted when anything was added.
    void storeDefaultSnapSpecs();
    ConfigStore& getConfigStore() const noexcept { return config; }

    // ---- flags the editor and the processor poll ------------------------------------------------
    bool getAbStatesEqual() const noexcept { return abStatesEqual; }
    bool getPresetModified() const noexcept { return presetModified; }
    juce::uint32 getChangeFlags() const noexcept { return changeFlags.load(); }
    void clearChangeFlags() noexcept { changeFlags.store (0); }

    // The manager's fields are read by the editor on the message thread; changes go through the
    // operations above.
    ParamManager& getManager() noexcept { return *manager; }
    const ParamManager& getManager() const noexcept { return *manager; }
    const ParamHistory& getHistory() const noexcept { return history; }
    juce::CriticalSection& getLock() const noexcept { return lock; }
    const juce::String& getConfigFileName() const noexcept { return configFileName; }

    // ---- history steps ----------------------------------------------------------------------
    // The step that undoes carrying out the given one, built from the present state.
    ParamHistoryEntry makeInverseEntry (const ParamHistoryEntry& step) const;
    void applyHistoryEntry (const ParamHistoryEntry& step);
    juce::String describeHistoryEntry (const ParamHistoryEntry& step) const;

private:
    std::vector<double> currentValues() const;
    // Records the pending edits (see setPendingEditRecorder); the caller holds the lock.
    void recordPendingEdits() const;
    void refreshFlags();
    void makeCurrentEntryZero();
    void setCurrentName (const juce::String& name);
    bool isUserSlot (int index) const;

    std::unique_ptr<ParamManager> manager;
    mutable juce::CriticalSection lock;
    juce::String configFileName;
    ConfigStore& config;
    ConfigChangeWatcher configWatcher;
    double knownSampleRate = 0.0;
    // The editor polls these without the lock while a host thread may change them under it.
    std::atomic<bool> abStatesEqual { false };
    std::atomic<bool> presetModified { false };
    std::vector<bool> gestureActive;
    std::atomic<bool> historyChanged { false };
    ParamHistory history;
    std::atomic<juce::uint32> changeFlags { 0 };
    std::function<void()> pendingEditRecorder;
};
