/*
 * Keeps a ring of undo steps, each holding the state to return to, and lets a controller swap
 * steps in place as it undoes and redoes. Every push goes through makeStep, which stamps the step
 * with the injected clock, and then through push, which discards any redo range before writing.
 * recordParameterEdit uses the newest step's kind and the clock time since its stamp to decide
 * whether an edit extends that step or starts a new one. forgetPreset rewrites the ring and
 * repacks it from slot 0 when a preset disappears.
 */
#include "ParamHistory.h"

#include <algorithm>

ParamHistoryEntry::ParamHistoryEntry()
    : timeStamp (juce::Time::getMillisecondCounter())
{
}

void ParamHistoryEntry::clear (juce::uint32 now)
{
    parameterIndex = 0;
    oldValue = 0.0f;
    oldPlain = unknownPlain();
    values.clear();
    presetIndex = 0;
    abSlot = 0;
    abLinked = false;
    parameterValues.clear();
    kind = None;
    timeStamp = now;
}

// An edit of the same index in a single step returns at once, so the first recorded value
// survives. A second index turns the step into a ParameterChanges map seeded with the first
// parameter's value. For any other kind the call changes nothing.
void ParamHistoryEntry::mergeParameterChange (int index, float value, double plain)
{
    if (kind == ParameterChange)
    {
        if (parameterIndex == index)
            return;

        kind = ParameterChanges;
        parameterValues.clear();
        parameterValues[parameterIndex] = { oldValue, oldPlain };
        parameterIndex = 0;
        oldValue = 0.0f;
        oldPlain = unknownPlain();
    }

    if (kind == ParameterChanges)
    {
        // Both keep an earlier value of the same parameter.
        parameterValues.emplace (index, RecordedValue { value, plain });
    }
}

bool ParamHistoryEntry::concernsParameter (int index) const
{
    if (kind == ParameterChange)
        return parameterIndex == index;
    if (kind == ParameterChanges)
        return parameterValues.count (index) != 0;
    return false;
}

//==============================================================================
ParamHistory::ParamHistory (int numParameters, Clock clockToUse)
    : parameterCount (numParameters),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounter(); })),
      steps ((size_t) capacity)
{
}

// The step is stamped with the injected clock, not the constructor's millisecond counter, so
// recordParameterEdit compares times from one clock.
ParamHistoryEntry ParamHistory::makeStep (int kind) const
{
    ParamHistoryEntry step;
    step.clear (clock());
    step.kind = kind;
    return step;
}

void ParamHistory::push (const ParamHistoryEntry& step)
{
    top = current;
    steps[(size_t) top] = step;
    top = wrap (top + 1);
    current = top;
    if (current == bottom)
        bottom = wrap (bottom + 1);
}

void ParamHistory::pushParameterChange (int index, float normalised, double plain)
{
    auto step = makeStep (ParamHistoryEntry::ParameterChange);
    step.parameterIndex = index;
    step.oldValue = normalised;
    step.oldPlain = plain;
    push (step);
}

void ParamHistory::pushPresetSelection (int previousIndex)
{
    auto step = makeStep (ParamHistoryEntry::PresetSelection);
    step.presetIndex = previousIndex;
    push (step);
}

void ParamHistory::pushPresetValues (const juce::String& name, const std::vector<double>& currentValues)
{
    auto step = makeStep (ParamHistoryEntry::PresetValues);
    step.name = name;
    step.values = currentValues;
    push (step);
}

void ParamHistory::pushAbSwitch (int previousSlot)
{
    auto step = makeStep (ParamHistoryEntry::AbSwitch);
    step.abSlot = previousSlot;
    push (step);
}

void ParamHistory::pushCopyAToB (const std::vector<double>& valuesOfB, bool linked)
{
    auto step = makeStep (ParamHistoryEntry::CopyAToB);
    step.abLinked = linked;
    if (! linked)
        step.values = valuesOfB;
    push (step);
}

void ParamHistory::pushCopyBToA (const std::vector<double>& valuesOfA, bool linked)
{
    auto step = makeStep (ParamHistoryEntry::CopyBToA);
    step.abLinked = linked;
    if (! linked)
        step.values = valuesOfA;
    push (step);
}

void ParamHistory::pushRename (const juce::String& oldName)
{
    auto step = makeStep (ParamHistoryEntry::PresetRename);
    step.name = oldName;
    push (step);
}

// Moves back from top, not from current, and then puts current there; the slot keeps its content
// until it is overwritten.
void ParamHistory::dropNewest()
{
    if (top == bottom)
        return;
    top = wrap (top - 1);
    current = top;
}

bool ParamHistory::peekUndo (ParamHistoryEntry& out) const
{
    if (! canUndo())
        return false;
    out = undoEntry();
    return true;
}

bool ParamHistory::peekRedo (ParamHistoryEntry& out) const
{
    if (! canRedo())
        return false;
    out = redoEntry();
    return true;
}

// Used by undo: the step passed in redoes what was just undone, and it replaces the step that was
// carried out.
bool ParamHistory::stepBackAndStore (const ParamHistoryEntry& step)
{
    if (current == bottom)
        return false;
    current = wrap (current - 1);
    steps[(size_t) current] = step;
    return true;
}

// Used by redo: the step passed in undoes the redo, and current then moves past it.
bool ParamHistory::storeAndStepForward (const ParamHistoryEntry& step)
{
    if (current == top)
        return false;
    steps[(size_t) current] = step;
    current = wrap (current + 1);
    return true;
}

// Refreshing the stamp makes a burst last as long as each edit comes within burstMergeMs of the
// previous one, not of the first.
bool ParamHistory::mergeIntoNewest (int index, float normalised, double plain)
{
    if (! canUndo())
        return false;
    auto& step = newest();
    step.mergeParameterChange (index, normalised, plain);
    step.timeStamp = clock();
    return true;
}

bool ParamHistory::touchNewest()
{
    if (! canUndo())
        return false;
    newest().timeStamp = clock();
    return true;
}

void ParamHistory::recordParameterEdit (int index, float oldNormalised, double oldPlain)
{
    // A new edit after an undo starts a new step: merging it into an older step would keep the
    // redo range alive, and a redo would then overwrite the edit just made.
    if (canUndo() && ! canRedo())
    {
        const auto& step = newest();
        // Unsigned subtraction keeps the elapsed time right across the 32-bit counter's wrap: a
        // stamp of 4294967290 and a clock of 10 give 16.
        const auto elapsed = (juce::uint32) (clock() - step.timeStamp);
        const bool isParameterStep = step.kind == ParamHistoryEntry::ParameterChange
                                  || step.kind == ParamHistoryEntry::ParameterChanges;

        if (isParameterStep && elapsed < burstMergeMs)
        {
            mergeIntoNewest (index, oldNormalised, oldPlain);
            return;
        }

        // The step already holds an older value of this parameter, so this edit's old value is
        // dropped and only the stamp moves. concernsParameter is false for non-parameter steps.
        if (step.concernsParameter (index) && elapsed < streamMergeMs)
        {
            touchNewest();
            return;
        }
    }

    pushParameterChange (index, oldNormalised, oldPlain);
}

// p starts at d, so the walk treats d as the preset current at the call. Example: a selection that
// left preset 4 for 2, then an edit on 2, then 2 is deleted. The edit goes, r becomes 4, and the
// selection back to 4 is dropped at the end. The history ends empty and 4 is returned.
int ParamHistory::forgetPreset (int d)
{
    top = current; // the redo range is dropped

    const int count = wrap (top - bottom);
    auto at = [this] (int fromNewest) -> ParamHistoryEntry& { return steps[(size_t) wrap (top - 1 - fromNewest)]; };

    // Newest to oldest, tracking the preset that was current after each step: steps made while
    // the deleted preset was current go, and so do the selections that went away from it.
    int p = d;
    // r takes the presetIndex of the newest surviving selection, which is the preset returned to.
    int r = -1;
    for (int i = 0; i < count; ++i)
    {
        auto& step = at (i);
        switch (step.kind)
        {
            case ParamHistoryEntry::ParameterChange:
            case ParamHistoryEntry::PresetValues:
            case ParamHistoryEntry::PresetRename:
            case ParamHistoryEntry::ParameterChanges:
                if (p == d)
                    step.kind = ParamHistoryEntry::None;
                break;

            case ParamHistoryEntry::PresetSelection:
                // p is updated before the check, so steps older than this selection are judged
                // against the preset it left.
                p = step.presetIndex;
                if (step.presetIndex == d)
                    step.kind = ParamHistoryEntry::None;
                else if (r == -1)
                    r = step.presetIndex;
                break;

            default:
                break;
        }
    }

    // Selections that would return to the deleted preset go as well.
    int q = d;
    // q follows where undoing the newer kept selections would land, so an older selection whose
    // target equals q would reselect the preset already current. With d = 3 and targets 5, 5, 2
    // from newest, the second 5 goes and q ends at 2.
    for (int i = 0; i < count; ++i)
    {
        auto& step = at (i);
        if (step.kind != ParamHistoryEntry::PresetSelection)
            continue;
        if (step.presetIndex == q)
            step.kind = ParamHistoryEntry::None;
        else
            q = step.presetIndex;
    }

    // Kept steps are copied oldest first into a fresh ring starting at slot 0, so bottom can reset
    // to 0 and the kept count becomes both current and top.
    std::vector<ParamHistoryEntry> packed ((size_t) capacity);
    int kept = 0;
    for (int i = count - 1; i >= 0; --i)
        if (at (i).kind != ParamHistoryEntry::None)
            packed[(size_t) kept++] = at (i);

    // The controller selects r itself, so a final step back to r would record nothing.
    if (kept > 0 && packed[(size_t) kept - 1].kind == ParamHistoryEntry::PresetSelection
        && packed[(size_t) kept - 1].presetIndex == r)
        --kept;

    steps = std::move (packed);
    // Leftover slots are cleared to None with fresh stamps.
    for (int i = kept; i < capacity; ++i)
        steps[(size_t) i].clear (clock());
    bottom = 0;
    current = top = kept;

    return r == -1 ? 0 : r;
}
