#pragma once

#include "processor/ParamList.h"
#include "processor/PresetEntry.h"

#include <juce_core/juce_core.h>

// The product's host parameters together with the preset bank (factory entries first, then the
// user slots), the bank's initial copy and the two A/B states.
//
// Nothing here locks: the state controller calls every operation under its own lock, and the
// operations that touch the product configuration file with the preset-file lock held as well.
class ParamManager : public ParamList
{
public:
    static constexpr int defaultFactoryPresetCount = 9;
    static constexpr int defaultUserPresetCount = 30;

    explicit ParamManager (int parameterCount,
                           int factoryPresets = defaultFactoryPresetCount,
                           int userPresets = defaultUserPresetCount);

    // ---- fields the editor and the state controller read directly (message thread) ----------
    std::vector<PresetEntry> bank;
    std::vector<PresetEntry> initialBank; // source of reverts and resets
    int factoryPresetCount;
    int userPresetCount;
    int currentIndex = 0;
    bool presetSelected = false;
    PresetEntry slotA, slotB;
    juce::uint8 activeSlot = 0; // 0 = A, 1 = B
    bool slotsLinked = true;
    bool bankChanged = false;
    bool currentIndexChanged = true; // so that the first poll shows the preset

    int getBankSize() const noexcept { return (int) bank.size(); }
    bool isBankIndex (int index) const noexcept { return index >= 0 && index < getBankSize(); }
    PresetEntry& currentEntry() { return bank[(size_t) currentIndex]; }

    // ---- capture, apply, select ------------------------------------------------------------
    void readValuesInto (PresetEntry& entry) const;
    void captureCurrentValues();
    void applyEntry (const PresetEntry& entry, bool respectFlags, bool force);
    void selectPreset (int index, bool respectFlags);
    void selectAbSlot (bool toB);
    void copyBToA();
    void copyAToB();
    bool resetCurrentToInitial();
    void resetBank();
    bool selectPrevious();
    bool selectNext();
    int previousAvailableIndex() const;
    int nextAvailableIndex() const;
    bool isAvailable (int index) const;
    bool isEmptyUserSlot (int index) const;
    bool isPresetModified() const;
    bool matchesInactiveSlot() const;
    juce::String getEntryName (int index) const;
    bool renameEntry (int index, const juce::String& text);
    bool takeBankChanged();
    bool takeCurrentIndexChanged();
    int indexToProgramNumber (int index) const;
    int programNumberToIndex (int number) const;

    // ---- bank content and XML forms -------------------------------------------------------
    // Provisional names, live values into every entry, initial copy, both slots = entry 0.
    void initBank();
    // Reads the factory bank, makes it the initial copy and applies entry 0; entry 0's values
    // become the parameters' defaults.
    void loadBankFromXml (const juce::XmlElement& presets);
    // Fills bank entries from the "preset" children, in order (numbered by "_No_" or running).
    void readPresetsElement (const juce::XmlElement& presets);
    void readEntryFromXml (PresetEntry& entry, const juce::XmlElement& element) const;
    void writeEntryToXml (const PresetEntry& entry, juce::XmlElement& element, bool withLogical) const;
    void getStateAsXml (juce::XmlElement& element) const;
    void applyStateXml (const juce::XmlElement& element);
    // The first attribute the element carries for a parameter (named by its id or alternative
    // id, on the element or in a "logical" child) whose value that parameter refuses; empty when
    // every parameter reads every value carried for it. Other attributes do not count.
    juce::String findRefusedValue (const juce::XmlElement& element) const;

    // ---- user presets in the product configuration file (caller holds the preset-file lock) --
    int findFreeUserPresetSlot (const juce::String& configFileName) const;
    // Returns false when the file could not be written; the entry then does not become stored.
    bool savePresetToFile (const juce::String& configFileName);
    void restorePresetFromFile (const juce::String& configFileName);
    bool markPresetDeletedInFile (const juce::String& configFileName, int index);
    // Start-up: fills the user slots from the presets saved in the file and remembers the file,
    // so that resetBank brings the saved user presets back with the rest of the bank. Returns
    // the number of user presets read.
    int loadUserPresetsFromFile (const juce::String& configFileName);

    // ---- old sessions -----------------------------------------------------------------------
    // A state saved before filterEnergyFactorNew existed: the old attribute only.
    static bool needsEnergyFactorMigration (const juce::XmlElement& state);
    // filterEnergyFactorNew's position for the old index-based energy factor now in the list.
    float migratedEnergyFactorPosition() const;

    // Parameter indices the old-session conversion refers to.
    static constexpr int oldEnergyFactorIndex = 13;
    static constexpr int energyFactorIndex = 15;

private:
    int readSavedUserPresets (const juce::String& configFileName);
    std::unique_ptr<juce::XmlElement> readConfigFile (const juce::String& configFileName) const;
    bool readValueForId (const juce::String& id, const juce::XmlElement& element,
                         const juce::XmlElement* logical, const Parameter& parameter, double& value) const;

    juce::String userPresetFileName;
};
