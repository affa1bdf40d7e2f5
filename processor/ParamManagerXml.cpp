// The XML forms of the bank: the factory bank, preset elements, the state XML and the user
// presets kept in the product configuration file.

#include "processor/ParamManager.h"

#include "processor/NumberText.h"
#include "processor/Parameter.h"
#include "processor/XmlFiles.h"

#include <cmath>
#include <set>

namespace
{
// Tag and attribute names shared by the factory bank, the state XML and the configuration file.
// "_No_" numbers a preset, "_Name_" names it, "_Deleted_" marks a saved preset as removed without
// erasing its element, and "_Partial_" marks an element that need not carry every parameter.
const juce::String presetTag ("preset");
const juce::String presetsTag ("presets");
const juce::String logicalTag ("logical");
const juce::String makerTag ("VeskoRiltLabs");
const juce::Identifier numberAttribute ("_No_");
const juce::Identifier nameAttribute ("_Name_");
const juce::Identifier deletedAttribute ("_Deleted_");
const juce::Identifier partialAttribute ("_Partial_");

// "_No_": a leading decimal integer, 0 when the text does not begin with one. Saturates instead
// of overflowing, so a huge number simply lands outside the bank.
int readPresetNumber (const juce::String& text)
{
    // Example: "  +42abc" gives 42 and "-7" gives -7. "x12" and "" give 0, because no digit
    // follows.
    auto t = text.trimStart().getCharPointer();
    bool negative = false;
    if (*t == '-' || *t == '+')
        negative = (t.getAndAdvance() == '-');

    juce::int64 n = 0;
    while (t.isDigit())
    {
        // Clamping at every digit keeps n within int64, so "99999999999" gives 1000000000 instead
        // of wrapping round.
        n = juce::jmin<juce::int64> (n * 10 + (t.getAndAdvance() - '0'), 1000000000);
    }
    return (int) (negative ? -n : n);
}

// "_Deleted_" and "_Partial_": true when the first non-blank character is 1, t, y, T or Y.
bool readFlag (const juce::XmlElement& element, const juce::Identifier& attribute)
{
    // A missing or blank attribute yields the terminating character here, so the flag reads false.
    const auto first = element.getStringAttribute (attribute).trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

// A plain number written by setAttribute(double); anything else, "nan" and "inf" included, is
// refused.
bool readFiniteNumber (const juce::String& text, double& out)
{
    return NumberText::parseExact (text, out);
}

// Returns the first "preset" child whose "_No_" reads as the number, deleted or not. Children
// without "_No_" are never matched.
juce::XmlElement* findPresetByNumber (juce::XmlElement& presets, int number)
{
    for (auto* preset : presets.getChildWithTagNameIterator (presetTag))
        if (preset->hasAttribute (numberAttribute) && readPresetNumber (preset->getStringAttribute (numberAttribute)) == number)
            return preset;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Bank content

void ParamManager::initBank()
{
    // Snap defaults are built before any values are read, and each entry's live-value copy becomes
    // its own defaults.
    buildAllDefaultSnapValues();

    for (int a = 0; a < getBankSize(); ++a)
    {
        auto& entry = bank[(size_t) a];
        // Example with a factory count of 9: index 0 is "Default", 1 to 8 are "PRST001" to
        // "PRST008", and index 9 becomes "USER001".
        if (a == 0)
            entry.name = "Default";
        else if (a < factoryPresetCount)
            entry.name = juce::String::formatted ("PRST%03d", a);
        else
            entry.name = juce::String::formatted ("USER%03d", a - factoryPresetCount + 1);
        readValuesInto (entry);
        entry.defaultValues = entry.values;
    }
    // Reverts and resets later copy from initialBank, and both A/B slots start as entry 0.
    initialBank = bank;
    slotA = bank[0];
    slotB = bank[0];
}

void ParamManager::readPresetsElement (const juce::XmlElement& presets)
{
    // The running number advances only for elements that land in the bank. Non-preset children,
    // deleted presets and out-of-range numbers leave the count unchanged for the next unnumbered
    // element.
    int running = 1;
    for (auto* preset : presets.getChildIterator())
    {
        if (! preset->hasTagName (presetTag) || readFlag (*preset, deletedAttribute))
            continue;

        const int number = preset->hasAttribute (numberAttribute)
                               ? readPresetNumber (preset->getStringAttribute (numberAttribute))
                               : running;
        const int index = programNumberToIndex (number);
        if (! isBankIndex (index))
            continue;

        auto& entry = bank[(size_t) index];
        // bankChanged is raised only when setName reports a change, so an unchanged name does not
        // trigger a refresh.
        if (entry.setName (preset->getStringAttribute (nameAttribute)))
            bankChanged = true;

        // The values sit in a child named by the maker tag when one is present, otherwise in the
        // preset element's own attributes.
        const auto* values = preset->getChildByName (makerTag);
        readEntryFromXml (entry, values != nullptr ? *values : *preset);
        ++running;
    }
}

void ParamManager::loadBankFromXml (const juce::XmlElement& presets)
{
    readPresetsElement (presets);
    // Whatever the XML set becomes each entry's defaults and the initial copy, so a revert returns
    // to the factory bank as loaded.
    for (auto& entry : bank)
        entry.defaultValues = entry.values;
    initialBank = bank;

    // Applied with force at currentIndex, which is 0 unless it was changed before loading. Both
    // slots start equal to it.
    applyEntry (bank[(size_t) currentIndex], false, true);
    slotA = bank[(size_t) currentIndex];
    slotB = bank[(size_t) currentIndex];

    // From here on "Default" holds the defaults the widgets and the host return to.
    for (int i = 0; i < size(); ++i)
        getParameter (i).setDefaultValue (bank[0].getValue (i));
}

bool ParamManager::readValueForId (const juce::String& id, const juce::XmlElement& element,
                                   const juce::XmlElement* logical, const Parameter& parameter, double& value) const
{
    // Every accepted value is clamped to the parameter's range, from either source.
    const auto limit = [&parameter] (double v) { return juce::jlimit (parameter.getMinimum(), parameter.getMaximum(), v); };

    if (element.hasAttribute (id))
    {
        double parsed = value;
        // The text form is tried first through the parameter's own parser. A finite result is
        // clamped and accepted.
        if (parameter.textToValue (element.getStringAttribute (id), parsed) && std::isfinite (parsed))
        {
            value = limit (parsed);
            return true;
        }
        // A refused text leaves what the parser leaves on failure: the parameter's own value.
        value = std::isfinite (parsed) ? parsed : parameter.getValue();
    }

    // The "logical" child is the fallback and holds plain numbers written by setAttribute(double).
    // It is consulted only when the text form is absent or refused.
    if (logical != nullptr && logical->hasAttribute (id))
    {
        double number = 0.0;
        if (readFiniteNumber (logical->getStringAttribute (id), number))
        {
            value = limit (number);
            return true;
        }
    }
    return false;
}

void ParamManager::readEntryFromXml (PresetEntry& entry, const juce::XmlElement& element) const
{
    const auto* logical = element.getChildByName (logicalTag);
    entry.partial = readFlag (element, partialAttribute);

    for (int i = 0; i < size(); ++i)
    {
        const auto& parameter = getParameter (i);
        // Starts from the entry's current value, so a parameter the element does not carry keeps
        // it, unless a refused text overwrote it in readValueForId.
        double value = entry.getValue (i);
        bool found = readValueForId (parameter.getID(), element, logical, parameter, value);
        // The alternative ID is read only when the main ID yields no accepted value.
        if (! found && parameter.hasAlternativeID())
            found = readValueForId (parameter.getAlternativeID(), element, logical, parameter, value);
        // For a non-partial element the flag is true for every parameter. For a partial one it is
        // true only for parameters that were actually found.
        entry.setValue (i, value, ! entry.partial || found);
    }
    // The entry counts as stored even if the element carried no parameter at all.
    entry.stored = true;
}

void ParamManager::writeEntryToXml (const PresetEntry& entry, juce::XmlElement& element, bool withLogical) const
{
    juce::XmlElement* logical = nullptr;
    if (withLogical)
    {
        // An existing "logical" child is reused, so saving over a preset updates its numbers
        // instead of adding a second child.
        logical = element.getChildByName (logicalTag);
        if (logical == nullptr)
            logical = element.createNewChildElement (logicalTag);
    }

    for (int i = 0; i < size(); ++i)
    {
        const auto& parameter = getParameter (i);
        // Parameters flagged notInXml are never written. When read back they keep whatever value
        // the reading entry already holds.
        if ((parameter.getFlags() & Parameter::notInXml) != 0)
            continue;
        const double value = entry.getValue (i);
        element.setAttribute (parameter.getID(), parameter.valueToText (value));
        if (logical != nullptr)
            logical->setAttribute (parameter.getID(), value);
    }
}

void ParamManager::getStateAsXml (juce::XmlElement& element) const
{
    // The state form carries the live values as text only, with no "logical" child.
    PresetEntry working (size());
    readValuesInto (working);
    writeEntryToXml (working, element, false);
}

juce::String ParamManager::findRefusedValue (const juce::XmlElement& element) const
{
    const auto* logical = element.getChildByName (logicalTag);
    for (int i = 0; i < size(); ++i)
    {
        const auto& parameter = getParameter (i);
        // An empty alternative ID is skipped, so a parameter without one is checked by its main ID
        // alone.
        for (const auto& id : { parameter.getID(), parameter.getAlternativeID() })
        {
            if (id.isEmpty())
                continue;
            // Only carried IDs count. An absent attribute is never a refusal, and a text refused
            // on the element but accepted in "logical" passes.
            const bool carried = element.hasAttribute (id) || (logical != nullptr && logical->hasAttribute (id));
            double value = parameter.getValue();
            if (carried && ! readValueForId (id, element, logical, parameter, value))
                return id;
        }
    }
    return {};
}

void ParamManager::applyStateXml (const juce::XmlElement& element)
{
    // Starting from the live values means any parameter the state does not carry keeps its current
    // value. The result is then applied with force.
    PresetEntry working (size());
    readValuesInto (working);
    readEntryFromXml (working, element);
    applyEntry (working, false, true);
}

// ---------------------------------------------------------------------------------------------
// User presets in the product configuration file

std::unique_ptr<juce::XmlElement> ParamManager::readConfigFile (const juce::String& configFileName) const
{
    return xmlfiles::readFile (xmlfiles::dataFile (configFileName));
}

int ParamManager::findFreeUserPresetSlot (const juce::String& configFileName) const
{
    std::set<int> used;
    // A missing or unreadable file, or one without "presets", leaves every user slot free. Unlike
    // the loaders, the root tag is not checked here.
    if (auto root = readConfigFile (configFileName))
        if (auto* presets = root->getChildByName (presetsTag))
            for (auto* preset : presets->getChildWithTagNameIterator (presetTag))
                if (preset->hasAttribute (numberAttribute) && ! readFlag (*preset, deletedAttribute))
                    used.insert (programNumberToIndex (readPresetNumber (preset->getStringAttribute (numberAttribute))));

    for (int index = factoryPresetCount; index < getBankSize(); ++index)
        if (used.count (index) == 0)
            return index;
    // -1 when every user slot is taken.
    return -1;
}

bool ParamManager::markPresetDeletedInFile (const juce::String& configFileName, int index)
{
    const auto file = xmlfiles::dataFile (configFileName);
    auto root = xmlfiles::readFile (file);
    if (root == nullptr)
        return false;
    auto* presets = root->getChildByName (presetsTag);
    if (presets == nullptr)
        return false;

    // Only the first element with the entry's number is marked. The file is rewritten even when no
    // element matched, and the result is that of the write.
    if (auto* preset = findPresetByNumber (*presets, indexToProgramNumber (index)))
        preset->setAttribute (deletedAttribute, "1");
    return xmlfiles::writeFile (*root, file);
}

bool ParamManager::savePresetToFile (const juce::String& configFileName)
{
    if (! xmlfiles::ensureDataFolder())
        return false;

    // The live values go into the current entry first, so the file receives what is heard rather
    // than a stale copy.
    captureCurrentValues();
    auto& entry = currentEntry();
    const int number = indexToProgramNumber (currentIndex);
    const auto file = xmlfiles::dataFile (configFileName);

    std::unique_ptr<juce::XmlElement> root;
    if (file.existsAsFile())
    {
        root = xmlfiles::readFile (file);
        if (root == nullptr)
            return false; // never overwrite a file we cannot read: it may hold other presets
    }
    else
    {
        root = std::make_unique<juce::XmlElement> (makerTag);
    }

    auto* presets = root->getChildByName (presetsTag);
    if (presets == nullptr)
        presets = root->createNewChildElement (presetsTag);

    // Saving over an existing element, even a deleted one, revives it and keeps its position and
    // any other attributes it carries.
    if (auto* existing = findPresetByNumber (*presets, number))
    {
        if (readFlag (*existing, deletedAttribute))
            existing->setAttribute (deletedAttribute, "0");
        existing->setAttribute (nameAttribute, entry.name);
        writeEntryToXml (entry, *existing, true);
    }
    else
    {
        auto* preset = presets->createNewChildElement (presetTag);
        preset->setAttribute (numberAttribute, number);
        preset->setAttribute (nameAttribute, entry.name);
        writeEntryToXml (entry, *preset, true);
    }

    if (! xmlfiles::writeFile (*root, file))
        return false;

    // stored and bankChanged change only after a successful write, and bankChanged only the first
    // time the entry becomes stored.
    if (! entry.stored)
    {
        entry.stored = true;
        bankChanged = true;
    }
    return true;
}

void ParamManager::restorePresetFromFile (const juce::String& configFileName)
{
    // The reset comes first, so when the file holds no live preset for this number, the entry
    // stays at its initial state.
    resetCurrentToInitial();

    auto root = readConfigFile (configFileName);
    // A file whose root is not the maker tag, compared case-insensitively, is ignored.
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (makerTag))
        return;
    auto* presets = root->getChildByName (presetsTag);
    if (presets == nullptr)
        return;

    const int number = indexToProgramNumber (currentIndex);
    for (auto* preset : presets->getChildWithTagNameIterator (presetTag))
    {
        // The first non-deleted element with the current number wins, matching
        // readSavedUserPresets. Here the values are read from the preset element itself.
        if (! preset->hasAttribute (numberAttribute)
            || readPresetNumber (preset->getStringAttribute (numberAttribute)) != number
            || readFlag (*preset, deletedAttribute))
            continue;

        auto& entry = currentEntry();
        if (entry.setName (preset->getStringAttribute (nameAttribute)))
            bankChanged = true;
        readEntryFromXml (entry, *preset);
        applyEntry (entry, false, true);
        return;
    }
}

int ParamManager::loadUserPresetsFromFile (const juce::String& configFileName)
{
    // The name is kept even when nothing can be read from the file.
    userPresetFileName = configFileName;
    return readSavedUserPresets (configFileName);
}

int ParamManager::readSavedUserPresets (const juce::String& configFileName)
{
    // This path takes the preset-file lock itself, unlike the other file operations, whose callers
    // hold it.
    const juce::ScopedLock fileLock (xmlfiles::presetFileLock());

    auto root = readConfigFile (configFileName);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (makerTag))
        return 0;
    auto* presets = root->getChildByName (presetsTag);
    if (presets == nullptr)
        return 0;

    // The first saved element of a number counts, as when a single preset is restored.
    std::set<int> loaded;
    for (auto* preset : presets->getChildWithTagNameIterator (presetTag))
    {
        if (! preset->hasAttribute (numberAttribute) || readFlag (*preset, deletedAttribute))
            continue;
        const int index = programNumberToIndex (readPresetNumber (preset->getStringAttribute (numberAttribute)));
        // Only user slots are filled. Numbers mapping into the factory range or past the bank are
        // skipped, and a repeated index keeps its first element.
        if (index < factoryPresetCount || ! isBankIndex (index) || ! loaded.insert (index).second)
            continue;

        auto& entry = bank[(size_t) index];
        // Starting from the initial copy means parameters the saved element lacks take their
        // initial values. The values read then become this entry's defaults.
        entry = initialBank[(size_t) index];
        entry.setName (preset->getStringAttribute (nameAttribute));
        const auto* values = preset->getChildByName (makerTag);
        readEntryFromXml (entry, values != nullptr ? *values : *preset);
        entry.defaultValues = entry.values;
        bankChanged = true;
    }
    // Counts distinct slots filled, not elements read.
    return (int) loaded.size();
}

// ---------------------------------------------------------------------------------------------
// Old sessions

bool ParamManager::needsEnergyFactorMigration (const juce::XmlElement& state)
{
    // Only a state that carries the old attribute without the new one needs conversion.
    return state.hasAttribute ("filterEnergyFactor") && ! state.hasAttribute ("filterEnergyFactorNew");
}

float ParamManager::migratedEnergyFactorPosition() const
{
    // The old parameter chose one of these factors by index.
    static constexpr double factors[] = { 0.02, 0.05, 0.1, 0.15, 0.2, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
    // The old stored index is clamped into the table. Example: index 2 gives 0.1, so 10.0 is
    // converted to a position, while an out-of-range 20 is clamped to 11, giving 2.0 and then
    // 200.0.
    const int i = juce::jlimit (0, (int) std::size (factors) - 1, getParameterValueAsInt (oldEnergyFactorIndex));
    return getParameter (energyFactorIndex).valueToNormalised (100.0 * factors[i]);
}
