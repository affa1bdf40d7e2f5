/*
 * Holds a bank of preset entries, factory ones first and user ones after, a copy to reset to, and
 * two A/B slots that may be linked. Every switch of preset or slot first captures the live
 * parameter values into the current entry and the active slot (both slots when linked), then
 * applies the target entry. Changes the editor must redraw are kept in bankChanged and
 * currentIndexChanged, which the take methods read and clear.
 */
#include "processor/ParamManager.h"

#include "processor/Parameter.h"

#include <cmath>

#include <utility>

// The bank keeps at least one entry, and index 0 always counts as factory, even when zero factory
// presets are asked for.
ParamManager::ParamManager (int parameterCount, int factoryPresets, int userPresets)
    : ParamList (parameterCount),
      bank ((size_t) juce::jmax (1, factoryPresets + userPresets), PresetEntry (parameterCount)),
      initialBank (bank),
      factoryPresetCount (juce::jmax (1, factoryPresets)),
      userPresetCount (juce::jmax (0, userPresets)),
      slotA (parameterCount),
      slotB (parameterCount)
{
}

// ---------------------------------------------------------------------------------------------
// Capture, apply, select

void ParamManager::readValuesInto (PresetEntry& entry) const
{
    for (int i = 0; i < size(); ++i)
        entry.setValue (i, getParameter (i).getValue(), true);
}

void ParamManager::captureCurrentValues()
{
    readValuesInto (currentEntry());
    if (slotsLinked)
    {
        readValuesInto (slotA);
        readValuesInto (slotB);
    }
    else
    {
        readValuesInto (activeSlot == 0 ? slotA : slotB);
    }
}

// With respectFlags, parameters flagged notInPresets are left alone and a partial entry only sets
// its masked parameters. An entry with fewer defaults than parameters gives the rest a default of
// 0.0.
void ParamManager::applyEntry (const PresetEntry& entry, bool respectFlags, bool force)
{
    for (int i = 0; i < size(); ++i)
    {
        auto& parameter = getParameter (i);
        if (respectFlags)
        {
            if ((parameter.getFlags() & Parameter::notInPresets) != 0)
                continue;
            if (entry.partial && ! entry.isMasked (i))
                continue;
        }
        parameter.setValue (entry.getValue (i), force);
        parameter.setDefaultValue (i < (int) entry.defaultValues.size() ? entry.defaultValues[(size_t) i] : 0.0);
    }
}

void ParamManager::selectPreset (int index, bool respectFlags)
{
    if (! isBankIndex (index))
        return;

    // Capturing before applying keeps edits to the preset being left in its bank entry.
    // Reselecting the current index reapplies its values without flagging an index change.
    captureCurrentValues();
    applyEntry (bank[(size_t) index], respectFlags, true);
    if (index != currentIndex)
    {
        currentIndex = index;
        currentIndexChanged = true;
    }
    presetSelected = true;
}

void ParamManager::selectAbSlot (bool toB)
{
    captureCurrentValues();
    applyEntry (toB ? slotB : slotA, false, false);
    activeSlot = toB ? 1 : 0;
}

void ParamManager::copyBToA()
{
    // Capturing first means edits in the active slot are copied too; the live parameters change
    // only when A is the active slot.
    captureCurrentValues();
    slotA = slotB;
    if (activeSlot == 0)
        applyEntry (slotA, false, true);
    slotsLinked = false;
}

void ParamManager::copyAToB()
{
    captureCurrentValues();
    slotB = slotA;
    if (activeSlot == 1)
        applyEntry (slotB, false, true);
    slotsLinked = false;
}

bool ParamManager::resetCurrentToInitial()
{
    auto& entry = currentEntry();
    const auto previousName = entry.name;
    entry = initialBank[(size_t) currentIndex];
    const bool nameChanged = entry.name != previousName;
    if (nameChanged)
        bankChanged = true;
    applyEntry (entry, false, true);

    // Index 0 and user slots are marked not stored and report true; other factory presets report
    // true only when the name changed.
    if (currentIndex == 0 || currentIndex >= factoryPresetCount)
    {
        entry.stored = false;
        return true;
    }
    return nameChanged;
}

void ParamManager::resetBank()
{
    std::vector<std::pair<juce::String, bool>> before;
    for (const auto& entry : bank)
        before.emplace_back (entry.name, entry.stored);

    // Current values are discarded without a capture. Afterwards index 0 is applied, both slots
    // hold it and they are linked.
    bank = initialBank;
    if (userPresetFileName.isNotEmpty())
        readSavedUserPresets (userPresetFileName);

    // The editor rebuilds its preset list and shows the current preset only when told.
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name != before[i].first || bank[i].stored != before[i].second)
            bankChanged = true;
    if (currentIndex != 0)
        currentIndexChanged = true;
    currentIndex = 0;
    activeSlot = 0;
    applyEntry (bank[0], false, true);
    slotA = bank[0];
    slotB = bank[0];
    slotsLinked = true;
}

bool ParamManager::isAvailable (int index) const
{
    return isBankIndex (index) && (index < factoryPresetCount || bank[(size_t) index].stored);
}

bool ParamManager::isEmptyUserSlot (int index) const
{
    return isBankIndex (index) && index >= factoryPresetCount && ! bank[(size_t) index].stored;
}

int ParamManager::previousAvailableIndex() const
{
    for (int i = currentIndex - 1; i >= 0; --i)
        if (isAvailable (i))
            return i;
    return -1;
}

// Empty user slots are skipped: with 3 factory presets and only user slot 5 stored, next from
// index 2 gives 5; -1 when none remains.
int ParamManager::nextAvailableIndex() const
{
    for (int i = currentIndex + 1; i < getBankSize(); ++i)
        if (isAvailable (i))
            return i;
    return -1;
}

bool ParamManager::selectPrevious()
{
    const int index = previousAvailableIndex();
    if (index < 0)
        return false;
    selectPreset (index, true);
    return true;
}

bool ParamManager::selectNext()
{
    const int index = nextAvailableIndex();
    if (index < 0)
        return false;
    selectPreset (index, true);
    return true;
}

bool ParamManager::isPresetModified() const
{
    const auto& initial = initialBank[(size_t) currentIndex];
    if (bank[(size_t) currentIndex].name != initial.name)
        return true;

    for (int i = 0; i < size(); ++i)
        if (! (getParameter (i).getValue() == initial.getValue (i))) // a NaN counts as different
            return true;
    return false;
}

bool ParamManager::matchesInactiveSlot() const
{
    const auto& inactive = activeSlot == 0 ? slotB : slotA;
    for (int i = 0; i < size(); ++i)
        if (! (getParameter (i).getValue() == inactive.getValue (i)))
            return false;
    return true;
}

juce::String ParamManager::getEntryName (int index) const
{
    return isBankIndex (index) ? bank[(size_t) index].name : juce::String();
}

bool ParamManager::renameEntry (int index, const juce::String& text)
{
    // Index 0 can be renamed only once a preset has been selected.
    if (! isBankIndex (index) || (index == 0 && ! presetSelected))
        return false;

    const bool changed = bank[(size_t) index].setName (text);
    if (changed)
        bankChanged = true;
    return changed;
}

bool ParamManager::takeBankChanged()
{
    return std::exchange (bankChanged, false);
}

bool ParamManager::takeCurrentIndexChanged()
{
    return std::exchange (currentIndexChanged, false);
}

int ParamManager::indexToProgramNumber (int index) const
{
    // Factory presets number from 1, user presets from 1000. With 8 factory presets, index 7 is 8
    // and index 8 is 1000; programNumberToIndex maps 1000 back to 8 and 0 to -1.
    return index < factoryPresetCount ? index + 1 : index - factoryPresetCount + 1000;
}

int ParamManager::programNumberToIndex (int number) const
{
    return number > 999 ? factoryPresetCount + number - 1000 : number - 1;
}
