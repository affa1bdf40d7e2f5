/*
 * Serialises every edit of the parameter state behind one lock and turns each action into a
 * ParamManager call plus an undo-history step. The actions are preset selection, rename, save,
 * revert, delete, A/B switch or copy, and single edits or gestures. Most actions first run the
 * pending-edit recorder, so edits applied elsewhere enter history before the action's own step.
 * Operations that touch the configuration file take the preset-file lock after the main lock. Undo
 * and redo build each step's inverse from the live state before applying the step, then store that
 * inverse in its place. The abStatesEqual and presetModified flags are refreshed along the way,
 * and changes are signalled through historyChanged and changeFlags. Configuration access is
 * forwarded to a ConfigStore.
 */
#include "processor/ParamStateController.h"

#include <cmath>

#include "processor/Parameter.h"
#include "processor/ProductConfig.h"
#include "processor/SnapConfig.h"
#include "processor/XmlFiles.h"

namespace
{
using Step = ParamHistoryEntry;

const juce::String quote ("\"");

// "Name" to value[ unit]: the parameter as the history texts show it.
juce::String valueWithUnit (const Parameter& parameter, float normalised)
{
    // Example: a parameter whose text is "250" and whose unit is "ms" shows as "250 ms". Without a
    // unit, only the text is shown.
    auto text = parameter.normalisedToText (normalised);
    if (parameter.getUnit().isNotEmpty())
        text << " " << parameter.getUnit();
    return text;
}

// A position read back through a parameter's range rarely gives the value that was set, so a
// step takes the plain value it recorded whenever that value still lies at the step's position.
void restoreRecordedValue (Parameter& parameter, float position, double plain)
{
    // The comparison is exact. A NaN plain value, or one that maps even slightly off the position,
    // falls back to setting the position with every change bit.
    if (std::isfinite (plain) && parameter.valueToNormalised (plain) == position)
        parameter.setValue (plain, true);
    else
        parameter.setNormalisedValue (position, true, Parameter::allChangeBits);
}

} // namespace

// With no store given, the shared productConfig is used. The initialisers dereference manager, so
// it must be non-null and declared before gestureActive and history, since members initialise in
// declaration order.
ParamStateController::ParamStateController (std::unique_ptr<ParamManager> managerToUse,
                                            const juce::String& fileName, ParamHistory::Clock clock,
                                            ConfigStore* configToUse)
    : manager (std::move (managerToUse)),
      configFileName (fileName),
      config (configToUse != nullptr ? *configToUse : productConfig),
      gestureActive ((size_t) manager->size(), false),
      history (manager->size(), std::move (clock))
{
    // The user presets saved in earlier sessions belong in the bank from the start, or a
    // restarted host would show their slots empty.
    manager->loadUserPresetsFromFile (configFileName);
}

ParamStateController::~ParamStateController() = default;

//==============================================================================
std::vector<double> ParamStateController::currentValues() const
{
    // Plain values in parameter-index order, as the PresetValues steps store them.
    std::vector<double> values ((size_t) manager->size());
    for (int i = 0; i < manager->size(); ++i)
        values[(size_t) i] = manager->getParameter (i).getValue();
    return values;
}

void ParamStateController::recordPendingEdits() const
{
    // The recorder is optional. With none set this does nothing.
    if (pendingEditRecorder)
        pendingEditRecorder();
}

void ParamStateController::refreshFlags()
{
    // Both flags are recomputed from the manager instead of being tracked, after actions that may
    // change the live values wholesale.
    abStatesEqual = manager->matchesInactiveSlot();
    presetModified = manager->isPresetModified();
}

bool ParamStateController::isUserSlot (int index) const
{
    // True only for indices past the factory entries and inside the bank, so -1 and out-of-range
    // slots are refused.
    return index >= manager->factoryPresetCount && manager->isBankIndex (index);
}

void ParamStateController::makeCurrentEntryZero()
{
    // currentIndexChanged is raised only on an actual move, so polling does not redraw for
    // nothing. presetSelected is set either way.
    if (manager->currentIndex != 0)
    {
        manager->currentIndex = 0;
        manager->currentIndexChanged = true;
    }
    manager->presetSelected = true;
}

void ParamStateController::setCurrentName (const juce::String& name)
{
    // Entry 0 keeps its name until the user has chosen a preset, as renaming does.
    if (manager->currentIndex == 0 && ! manager->presetSelected)
        return;
    // bankChanged follows setName's report, so setting the same name raises nothing.
    if (manager->currentEntry().setName (name))
        manager->bankChanged = true;
}

//==============================================================================
void ParamStateController::selectPreset (int index)
{
    const juce::ScopedLock sl (lock);
    // Pending edits are recorded even when the index turns out invalid, but no selection step is
    // pushed then.
    recordPendingEdits();
    if (! manager->isBankIndex (index))
        return;

    // The step holds the index being left, which undo returns to.
    history.pushPresetSelection (manager->currentIndex);
    historyChanged = true;
    manager->selectPreset (index, true);
    refreshFlags();
}

void ParamStateController::selectPresetIfAvailable (int index)
{
    const juce::ScopedLock sl (lock);
    // Factory entries are always available, user slots only once stored. The nested call takes the
    // same lock again, which relies on the lock being re-entrant.
    if (manager->isBankIndex (index) && (index < manager->factoryPresetCount || manager->bank[(size_t) index].stored))
        selectPreset (index);
}

bool ParamStateController::selectPrevious()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    // The index being left is pushed before moving, and the step is dropped again when the manager
    // could not move. historyChanged is still raised.
    history.pushPresetSelection (manager->currentIndex);
    const bool moved = manager->selectPrevious();
    if (! moved)
        history.dropNewest();
    historyChanged = true;
    refreshFlags();
    return moved;
}

bool ParamStateController::selectNext()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    history.pushPresetSelection (manager->currentIndex);
    const bool moved = manager->selectNext();
    if (! moved)
        history.dropNewest();
    historyChanged = true;
    refreshFlags();
    return moved;
}

void ParamStateController::renamePreset (int index, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    if (! manager->isBankIndex (index))
        return;

    // Only a rename of the current entry is recorded. The step holds the old name and is dropped
    // if nothing changed.
    const bool isCurrent = index == manager->currentIndex;
    if (isCurrent)
        history.pushRename (manager->currentEntry().name);

    bool changed = false;
    // Entry 0 cannot be renamed until a preset has been chosen, matching setCurrentName.
    if (! (index == 0 && ! manager->presetSelected))
        changed = manager->renameEntry (index, name);

    if (changed)
        presetModified = true;
    else if (isCurrent)
        history.dropNewest();

    if (isCurrent)
        historyChanged = true;
}

void ParamStateController::renameCurrentPreset (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    renamePreset (manager->currentIndex, name);
}

void ParamStateController::revertPreset()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    // The whole live state and name are recorded, so undo restores edits that the revert discards.
    history.pushPresetValues (manager->currentEntry().name, currentValues());
    historyChanged = true;

    const int index = manager->currentIndex;
    // User slots, and entry 0 once saved as default, revert to their saved version in the file.
    // Every other entry reverts to its initial copy.
    if (isUserSlot (index) || (index == 0 && manager->bank[0].stored))
    {
        const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
        manager->restorePresetFromFile (configFileName);
    }
    else
    {
        manager->resetCurrentToInitial();
    }

    // The revert leaves the entry matching its stored form, so presetModified is cleared directly
    // instead of being recomputed.
    abStatesEqual = manager->matchesInactiveSlot();
    presetModified = false;
}

void ParamStateController::revertDefaultPreset()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    // Reverting from another preset also moves to entry 0: undo then goes back to that preset
    // with its edits (which the capture below keeps in its entry). A values step would instead
    // give entry 0 the other preset's name.
    if (manager->currentIndex != 0)
        history.pushPresetSelection (manager->currentIndex);
    else
        history.pushPresetValues (manager->currentEntry().name, currentValues());
    historyChanged = true;

    // Order matters. The capture keeps the edits in the entry being left, entry 0 is applied and
    // becomes current, its saved copy is marked deleted, and the final reset returns it to its
    // initial values. The file results are ignored.
    const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
    manager->captureCurrentValues();
    manager->applyEntry (manager->bank[0], false, true);
    makeCurrentEntryZero();
    manager->markPresetDeletedInFile (configFileName, 0);
    manager->resetCurrentToInitial();
}

bool ParamStateController::saveAsDefaultState()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
    // The live values go into entry 0 and, through the capture, into the entry being left. Entry 0
    // is then applied and made current, so the save below writes entry 0.
    manager->readValuesInto (manager->bank[0]);
    manager->captureCurrentValues();
    manager->applyEntry (manager->bank[0], false, true);
    makeCurrentEntryZero();
    // Marks entry 0 as stored only when the file was written.
    return manager->savePresetToFile (configFileName);
}

bool ParamStateController::saveAsUserPreset (int slot, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    if (! isUserSlot (slot))
        return false;

    const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
    // The live values are copied into the target slot before the revert below replaces them with
    // the edited preset's stored state.
    auto& entry = manager->bank[(size_t) slot];
    manager->readValuesInto (entry);
    entry.setName (name);

    // The preset the edits were made on goes back to its stored state: they now belong to the
    // new preset.
    if (isUserSlot (manager->currentIndex))
        manager->restorePresetFromFile (configFileName);
    else
        manager->resetCurrentToInitial();

    // Selecting the slot without respecting flags applies its new values, and the save then writes
    // them with the name set above. bankChanged is raised even when the write fails.
    manager->selectPreset (slot, false);
    const bool saved = manager->savePresetToFile (configFileName);
    manager->bankChanged = true;
    return saved;
}

bool ParamStateController::saveCurrentPreset()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
    const bool saved = manager->savePresetToFile (configFileName);
    // presetModified stays set when the write fails, so the unsaved state still shows.
    if (saved)
        presetModified = false;
    return saved;
}

void ParamStateController::deleteCurrentUserPreset()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    const int index = manager->currentIndex;
    if (! isUserSlot (index))
        return;

    const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
    // The saved copy is marked deleted first, so the nested revertPreset restores nothing from the
    // file. That call takes both locks again and pushes its own values step.
    manager->markPresetDeletedInFile (configFileName, index);
    revertPreset(); // empties the slot: its saved version is now marked deleted
    // History drops its references to the deleted slot and returns the index to show instead,
    // which is then selected.
    const int returnTo = history.forgetPreset (index);
    historyChanged = true;
    manager->selectPreset (returnTo, true);
}

void ParamStateController::resetBank()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    // The reset pushes no history step and refreshes no flags here.
    manager->resetBank();
}

juce::String ParamStateController::getPresetName (int index) const
{
    const juce::ScopedLock sl (lock);
    // "N/A" stands for both an out-of-range index and an unnamed entry.
    if (! manager->isBankIndex (index))
        return "N/A";
    const auto& name = manager->bank[(size_t) index].name;
    return name.isEmpty() ? juce::String ("N/A") : name;
}

juce::String ParamStateController::getCurrentPresetName() const
{
    const juce::ScopedLock sl (lock);
    return manager->currentEntry().name;
}

bool ParamStateController::hasPresetNamed (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);
    // The comparison is case-insensitive over the whole bank, factory entries included, so
    // "Default" matches "default".
    const auto wanted = name.toLowerCase();
    for (const auto& entry : manager->bank)
        if (entry.name.toLowerCase() == wanted)
            return true;
    return false;
}

int ParamStateController::findFreeUserPresetSlot() const
{
    // Only the preset-file lock is taken, as this reads the file and not the live state.
    const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
    return manager->findFreeUserPresetSlot (configFileName);
}

int ParamStateController::getUserPresetCount() const
{
    const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
    // The count is read under the preset-file lock, not the main lock.
    return manager->userPresetCount;
}

//==============================================================================
void ParamStateController::selectA()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    // The slot being left is recorded. Only presetModified is refreshed, since the slots
    // themselves do not change.
    history.pushAbSwitch (manager->activeSlot);
    historyChanged = true;
    manager->selectAbSlot (false);
    presetModified = manager->isPresetModified();
}

void ParamStateController::selectB()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    history.pushAbSwitch (manager->activeSlot);
    historyChanged = true;
    manager->selectAbSlot (true);
    presetModified = manager->isPresetModified();
}

void ParamStateController::copyAToB()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    // The live values go into the active slot first, so that the step keeps what the copy
    // really overwrites, an edit made just before included.
    manager->captureCurrentValues();
    // The step keeps B's values and the link state before the copy, which undo needs to restore B.
    history.pushCopyAToB (manager->slotB.values, manager->slotsLinked);
    historyChanged = true;
    manager->copyAToB();
    abStatesEqual = true;
}

void ParamStateController::copyBToA()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    manager->captureCurrentValues(); // see copyAToB
    history.pushCopyBToA (manager->slotA.values, manager->slotsLinked);
    historyChanged = true;
    manager->copyBToA();
    abStatesEqual = true;
}

//==============================================================================
bool ParamStateController::undo()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    if (! history.canUndo())
        return false;

    // The inverse must be built before the step is applied, because it reads the live state the
    // step will overwrite. stepBackAndStore then puts the inverse in the step's place so redo can
    // replay it.
    const Step step = history.undoEntry();
    const Step inverse = makeInverseEntry (step);
    applyHistoryEntry (step);
    history.stepBackAndStore (inverse);
    refreshFlags();
    historyChanged = true;
    return true;
}

bool ParamStateController::redo()
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    if (! history.canRedo())
        return false;

    // The mirror of undo: the redo step's inverse is captured first and stored as the new undo
    // step.
    const Step step = history.redoEntry();
    const Step inverse = makeInverseEntry (step);
    applyHistoryEntry (step);
    history.storeAndStepForward (inverse);
    refreshFlags();
    historyChanged = true;
    return true;
}

bool ParamStateController::canUndo() const
{
    const juce::ScopedLock sl (lock);
    return history.canUndo();
}

bool ParamStateController::canRedo() const
{
    const juce::ScopedLock sl (lock);
    return history.canRedo();
}

juce::String ParamStateController::describeUndoStep() const
{
    const juce::ScopedLock sl (lock);
    // An empty text when there is nothing to undo.
    return history.canUndo() ? describeHistoryEntry (history.undoEntry()) : juce::String();
}

juce::String ParamStateController::describeRedoStep() const
{
    const juce::ScopedLock sl (lock);
    return history.canRedo() ? describeHistoryEntry (history.redoEntry()) : juce::String();
}

bool ParamStateController::takeHistoryChanged()
{
    // Reading clears the flag atomically, so each change is reported to one poll only.
    return historyChanged.exchange (false);
}

//==============================================================================
void ParamStateController::setParameter (int index, float normalised)
{
    const juce::ScopedLock sl (lock);
    // Out-of-range indices and non-finite positions are ignored without any effect.
    if (! manager->isValidIndex (index) || ! std::isfinite (normalised))
        return;

    auto& parameter = manager->getParameter (index);
    const float before = parameter.getNormalisedValue();
    // During a gesture the step pushed at its start covers every move. Outside one, each real
    // change becomes a step holding the old position and plain value.
    if (! gestureActive[(size_t) index] && (parameter.getFlags() & Parameter::notInHistory) == 0
        && before != normalised)
    {
        history.recordParameterEdit (index, before, parameter.getValue());
        historyChanged = true;
    }

    // The default's own position (a reset to the default) sets the default itself, not the
    // value the position reads back as.
    restoreRecordedValue (parameter, normalised, parameter.getDefaultValue());
    abStatesEqual = false;
    presetModified = true;
    // The bit is OR-ed in, so bits set earlier survive until read.
    changeFlags.fetch_or (parameterSetFlag);
}

// For a change already applied elsewhere, before and beforePlain are the values prior to it. The
// history check compares them with the parameter's current position.
void ParamStateController::recordAppliedEdit (int index, float before, double beforePlain)
{
    const juce::ScopedLock sl (lock);
    if (! manager->isValidIndex (index) || ! std::isfinite (before))
        return;

    auto& parameter = manager->getParameter (index);
    if (! gestureActive[(size_t) index] && (parameter.getFlags() & Parameter::notInHistory) == 0
        && before != parameter.getNormalisedValue())
    {
        history.recordParameterEdit (index, before, beforePlain);
        historyChanged = true;
    }

    // Every change bit is raised except applyToEngine and reportToHost, which stay clear for an
    // edit that has already taken effect.
    parameter.setChangeFlags (Parameter::allChangeBits & ~(Parameter::applyToEngine | Parameter::reportToHost));
    abStatesEqual = false;
    presetModified = true;
    changeFlags.fetch_or (parameterSetFlag);
}

void ParamStateController::setPendingEditRecorder (std::function<void()> recorder)
{
    const juce::ScopedLock sl (lock);
    pendingEditRecorder = std::move (recorder);
}

void ParamStateController::beginParameterGesture (int index)
{
    const juce::ScopedLock sl (lock);
    if (! manager->isValidIndex (index))
        return;

    const auto& parameter = manager->getParameter (index);
    if ((parameter.getFlags() & Parameter::notInHistory) == 0)
    {
        // One step with the start position covers the whole gesture, as setParameter records
        // nothing while gestureActive is set.
        history.pushParameterChange (index, parameter.getNormalisedValue(), parameter.getValue());
        historyChanged = true;
    }
    gestureActive[(size_t) index] = true;
}

void ParamStateController::endParameterGesture (int index)
{
    const juce::ScopedLock sl (lock);
    if (! manager->isValidIndex (index))
        return;

    const auto& parameter = manager->getParameter (index);
    // Only the newest step is checked. If it is this parameter's step and the gesture ended at its
    // old position, the step is dropped.
    if (history.canUndo() && (parameter.getFlags() & Parameter::notInHistory) == 0)
    {
        const auto& newest = history.undoEntry();
        if (newest.kind == Step::ParameterChange && newest.parameterIndex == index
            && newest.oldValue == parameter.getNormalisedValue())
        {
            // The gesture ended where it started: nothing to undo.
            history.dropNewest();
            // A gesture that returns to its start may have left the slots equal again, so
            // abStatesEqual is recomputed.
            abStatesEqual = manager->matchesInactiveSlot();
            historyChanged = true;
        }
    }
    gestureActive[(size_t) index] = false;
}

//==============================================================================
void ParamStateController::getStateAsXml (juce::XmlElement& element) const
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    manager->getStateAsXml (element);
}

void ParamStateController::applyStateXml (const juce::XmlElement& element)
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    manager->applyStateXml (element);
}

bool ParamStateController::applyCompleteStateXml (const juce::XmlElement& element, juce::String& refusedAttribute)
{
    const juce::ScopedLock sl (lock);
    recordPendingEdits();
    // All or nothing: if any carried value is refused, nothing is applied and refusedAttribute
    // names the first refused ID. Otherwise it is left empty.
    refusedAttribute = manager->findRefusedValue (element);
    if (refusedAttribute.isNotEmpty())
        return false;
    manager->applyStateXml (element);
    return true;
}

void ParamStateController::setSampleRate (double rate)
{
    const juce::ScopedLock sl (lock);
    // Repeating the same rate does nothing. Only a change calls raiseSampleRateDependent before
    // the rate is remembered.
    if (rate == knownSampleRate)
        return;
    manager->raiseSampleRateDependent();
    knownSampleRate = rate;
}

void ParamStateController::setMigratedEnergyFactor (float position)
{
    const juce::ScopedLock sl (lock);
    auto& parameter = manager->getParameter (ParamManager::energyFactorIndex);
    if (parameter.getNormalisedValue() == position)
        return;
    // Set without a history step and without applyToEngine. The flags are touched only when the
    // position actually changes.
    parameter.setNormalisedValue (position, false, Parameter::allButApplyToEngine);
    abStatesEqual = false;
    presetModified = true;
}

//==============================================================================
ParamHistoryEntry ParamStateController::makeInverseEntry (const Step& step) const
{
    Step inverse;
    // The inverse starts empty, stamped with the current time, and of the same kind. Each case
    // then records what applying the step will overwrite.
    inverse.clear (history.now());
    inverse.kind = step.kind;

    switch (step.kind)
    {
        case Step::ParameterChange:
            inverse.parameterIndex = step.parameterIndex;
            inverse.oldValue = manager->getParameter (step.parameterIndex).getNormalisedValue();
            inverse.oldPlain = manager->getParameter (step.parameterIndex).getValue();
            break;
        case Step::PresetSelection:
            inverse.presetIndex = manager->currentIndex;
            break;
        case Step::PresetValues:
            inverse.values = currentValues();
            inverse.name = manager->currentEntry().name;
            break;
        case Step::AbSwitch:
            inverse.abSlot = manager->activeSlot;
            break;
        case Step::CopyAToB:
            inverse.abLinked = manager->slotsLinked;
            // A linked copy's inverse carries no values. Only an unlinked one keeps the target
            // slot's values.
            if (! inverse.abLinked)
                inverse.values = manager->slotB.values;
            break;
        case Step::CopyBToA:
            inverse.abLinked = manager->slotsLinked;
            if (! inverse.abLinked)
                inverse.values = manager->slotA.values;
            break;
        case Step::PresetRename:
            inverse.name = manager->currentEntry().name;
            break;
        case Step::ParameterChanges:
            for (const auto& recorded : step.parameterValues)
            {
                const auto& parameter = manager->getParameter (recorded.first);
                // Only the parameters named in the step are captured, each with its current
                // position and plain value.
                inverse.parameterValues[recorded.first] = { parameter.getNormalisedValue(), parameter.getValue() };
            }
            break;
        default:
            break;
    }
    return inverse;
}

void ParamStateController::applyHistoryEntry (const Step& step)
{
    auto setAllValues = [this] (const std::vector<double>& values)
    {
        // Only the overlap is set, so a shorter vector leaves the remaining parameters unchanged.
        const int n = juce::jmin (manager->size(), (int) values.size());
        for (int i = 0; i < n; ++i)
            manager->getParameter (i).setValue (values[(size_t) i], true);
    };

    // The stored values of a slot that is not live.
    auto storeSlotValues = [] (PresetEntry& slot, const std::vector<double>& values)
    {
        // Writes the values into a slot entry without touching the live parameters.
        for (int i = 0; i < (int) values.size(); ++i)
            slot.setValue (i, values[(size_t) i], true);
    };

    switch (step.kind)
    {
        case Step::ParameterChange:
            restoreRecordedValue (manager->getParameter (step.parameterIndex), step.oldValue, step.oldPlain);
            break;
        case Step::PresetSelection:
            manager->selectPreset (step.presetIndex, true);
            break;
        case Step::PresetValues:
            setAllValues (step.values);
            setCurrentName (step.name);
            break;
        case Step::AbSwitch:
            manager->selectAbSlot (step.abSlot != 0);
            break;
        case Step::CopyAToB:
            // The link state is restored first. A linked step needs nothing more. Otherwise B's
            // values go into the stored slot when A is active, or into the live parameters when B
            // is.
            manager->slotsLinked = step.abLinked;
            if (step.abLinked)
                break;
            if (manager->activeSlot == 0)
                storeSlotValues (manager->slotB, step.values);
            else
                setAllValues (step.values);
            break;
        case Step::CopyBToA:
            manager->slotsLinked = step.abLinked;
            if (step.abLinked)
                break;
            // As CopyAToB with the roles swapped: A is the stored slot while B is active.
            if (manager->activeSlot != 0)
                storeSlotValues (manager->slotA, step.values);
            else
                setAllValues (step.values);
            break;
        case Step::PresetRename:
            setCurrentName (step.name);
            break;
        case Step::ParameterChanges:
            for (const auto& [index, recorded] : step.parameterValues)
                restoreRecordedValue (manager->getParameter (index), recorded.position, recorded.plain);
            break;
        default:
            break;
    }
}

juce::String ParamStateController::describeHistoryEntry (const Step& step) const
{
    switch (step.kind)
    {
        case Step::ParameterChange:
        {
            const auto& parameter = manager->getParameter (step.parameterIndex);
            return "Change " + quote + parameter.getName() + quote + " parameter value back to "
                 + valueWithUnit (parameter, step.oldValue);
        }
        case Step::PresetSelection:
            return "Change the current preset back to " + quote + manager->getEntryName (step.presetIndex) + quote;
        case Step::PresetValues:
            return "Restore " + quote + step.name + quote + " preset values";
        case Step::AbSwitch:
            return juce::String ("Restore A/B back to ") + (step.abSlot == 0 ? "A" : "B");
        case Step::CopyAToB:
            return step.abLinked ? "Revert A>B to initial state" : "Restore overwritten values by copy A>B operation";
        case Step::CopyBToA:
            return step.abLinked ? "Revert B>A to initial state" : "Restore overwritten values by copy B>A operation";
        case Step::PresetRename:
            return "Restore the preset name back to " + quote + step.name + quote;
        case Step::ParameterChanges:
        {
            // At most six parameters are named; the sixth always ends the text.
            juce::String text;
            int listed = 0;
            for (const auto& [index, recorded] : step.parameterValues)
            {
                const auto& parameter = manager->getParameter (index);
                // Example with eight parameters: the first six are joined by " and ", then "
                // <...>" is added, which also happens with exactly six.
                text << (listed == 0 ? "Change " : " and ") << quote << parameter.getName() << quote << " to "
                     << valueWithUnit (parameter, recorded.position);
                if (++listed == 6)
                {
                    text << " <...>";
                    break;
                }
            }
            return text;
        }
        default:
            return {};
    }
}

//==============================================================================
bool ParamStateController::getConfigValue (const juce::String& section, const juce::String& key, juce::String& value)
{
    // The config calls take neither lock and reach the store directly.
    return config.getValue (section, key, value);
}

bool ParamStateController::getConfigValue (const juce::String& section, const juce::String& key,
                                           const juce::String& alternativeKey, juce::String& value)
{
    return config.getValue (section, key, alternativeKey, value);
}

void ParamStateController::setConfigValue (const juce::String& section, const juce::String& key, const juce::String& value)
{
    config.setValue (section, key, value);
}

void ParamStateController::reloadConfigIfChanged()
{
    config.reloadIfChanged();
}

bool ParamStateController::configChanged()
{
    // The watcher decides whether the store changed since it last looked.
    return configWatcher.configChanged (config);
}

void ParamStateController::freeConfig()
{
    config.free();
}

void ParamStateController::applySnapConfig (int index, const juce::String& defaultSpec)
{
    const juce::ScopedLock sl (lock);
    // Snap settings change parameter state, so they are applied under the main lock.
    SnapConfig::apply (*manager, index, defaultSpec, config);
}

void ParamStateController::storeDefaultSnapSpecs()
{
    const juce::ScopedLock sl (lock);
    SnapConfig::storeDefaults (*manager, config);
}
