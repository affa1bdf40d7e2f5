/*
 * Exercises ParamHistory, the ring of ParamHistoryEntry steps behind undo and redo. The tests
 * cover its 255-step capacity, the way a push discards the redo range, dropNewest, the copy steps,
 * the timing rules that merge parameter edits into one step, and forgetPreset. undoRange reads the
 * undo range by unwinding a copy of the history, so the history under test keeps its state between
 * checks. The merge tests inject a clock that is moved by hand, which makes the gaps exact and
 * lets a run cross the 32-bit wrap of the millisecond counter.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "processor/ParamHistory.h"

namespace
{
using Kind = ParamHistoryEntry;

// A clock the test moves by hand.
struct ManualClock
{
    // Milliseconds. Tests add to it directly before recording each edit.
    juce::uint32 now = 1000;
    ParamHistory::Clock function()
    {
        // The lambda captures this, so the ManualClock must outlive every ParamHistory that holds
        // the returned function.
        return [this] { return now; };
    }
};

// The undo range, newest first, as (kind, index -> value to go back to).
struct StepView
{
    int kind;
    // For a single change this holds oldValue under the parameter index. For a merged change it
    // holds each parameter's recorded position. For a preset selection it maps the preset index to
    // 0. For any other kind it stays empty, so only the kind is compared.
    std::map<int, float> values;
    bool operator== (const StepView& o) const { return kind == o.kind && values == o.values; }
};

// Lets gtest print StepView values when a comparison of two vectors fails.
std::ostream& operator<< (std::ostream& os, const StepView& s)
{
    os << "{kind " << s.kind << ":";
    for (auto& [i, v] : s.values)
        os << " " << i << "=" << v;
    return os << "}";
}

// Because the history is taken by value, the caller's history keeps its undo and redo ranges while
// this copy is unwound step by step.
std::vector<StepView> undoRange (ParamHistory history) // by value: unwinds a copy
{
    std::vector<StepView> out;
    ParamHistoryEntry step;
    // peekUndo fills step with the newest undoable entry and returns false once nothing is left,
    // which ends the loop.
    while (history.peekUndo (step))
    {
        StepView view { step.kind, {} };
        if (step.kind == Kind::ParameterChange)
            view.values[step.parameterIndex] = step.oldValue;
        else if (step.kind == Kind::ParameterChanges)
            for (const auto& [index, recorded] : step.parameterValues)
                view.values[index] = recorded.position;
        else if (step.kind == Kind::PresetSelection)
            view.values[step.presetIndex] = 0.0f;
        out.push_back (view);
        // stepBackAndStore takes an entry to keep for redo. An empty one is enough here because
        // the copy is thrown away. Each call moves one step back, so the loop terminates.
        ParamHistoryEntry none;
        history.stepBackAndStore (none);
    }
    return out;
}

// Kind-2 steps in the undo range, oldest first, as the preset each returns to.
std::vector<int> selections (const ParamHistory& history)
{
    std::vector<int> out;
    // undoRange yields steps newest first, so inserting each one at the front leaves the list
    // oldest first.
    for (auto& v : undoRange (history))
    {
        EXPECT_EQ (v.kind, Kind::PresetSelection);
        out.insert (out.begin(), v.values.begin()->first);
    }
    return out;
}
} // namespace

TEST (ParamHistory, KeepsAtMost255StepsOfTheLast300)
{
    // 300 pushes overrun the ring, so only the newest 255 selections remain.
    ParamHistory history (16);
    for (int i = 0; i < 300; ++i)
        history.pushPresetSelection (i);

    // 255 of the 300 pushes are kept, and the newest one, preset 299, is the next to undo.
    EXPECT_EQ (history.undoCount(), 255);
    EXPECT_EQ (history.redoCount(), 0);
    EXPECT_EQ (history.undoEntry().presetIndex, 299);

    ParamHistoryEntry inverse;
    int undone = 0;
    int oldest = -1;
    while (history.canUndo())
    {
        oldest = history.undoEntry().presetIndex;
        ASSERT_TRUE (history.stepBackAndStore (inverse));
        ++undone;
    }
    EXPECT_EQ (undone, 255);
    // Pushes 0 to 44 were overwritten, so the last step undone is preset 45, which is 300 - 255.
    EXPECT_EQ (oldest, 300 - 255) << "the oldest steps are the ones lost";
    // With nothing left to undo, the call fails and leaves all 255 redo steps in place.
    EXPECT_FALSE (history.stepBackAndStore (inverse));
    EXPECT_EQ (history.redoCount(), 255);

    int redone = 0;
    // storeAndStepForward is the redo counterpart. It returns false once the redo range is used
    // up, which ends the loop after exactly 255 steps.
    while (history.storeAndStepForward (inverse))
        ++redone;
    EXPECT_EQ (redone, 255);
    EXPECT_FALSE (history.canRedo());
}

TEST (ParamHistory, PushAfterUndoDropsTheRedoRange)
{
    ParamHistory history (16);
    for (int i = 0; i < 5; ++i)
        history.pushPresetSelection (i);

    ParamHistoryEntry inverse;
    history.stepBackAndStore (inverse);
    history.stepBackAndStore (inverse);
    EXPECT_EQ (history.redoCount(), 2);

    // Two of the five steps were undone, leaving 3. The new push discards both redo steps and
    // brings the undo range to 4.
    history.pushAbSwitch (1);
    EXPECT_EQ (history.redoCount(), 0);
    EXPECT_EQ (history.undoCount(), 4);
    EXPECT_EQ (history.undoEntry().kind, Kind::AbSwitch);
}

TEST (ParamHistory, DropNewestTakesBackTheLastPush)
{
    ParamHistory history (16);
    history.dropNewest(); // nothing to drop: stays empty
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    history.pushPresetSelection (3);
    history.pushRename ("Old");
    // Removes the rename that was just pushed. The selection below it becomes the newest step
    // again, and the rename is not moved into a redo range.
    history.dropNewest();
    EXPECT_EQ (history.undoCount(), 1);
    EXPECT_EQ (history.undoEntry().kind, Kind::PresetSelection);
    EXPECT_FALSE (history.canRedo());

    // Around the ring's seam as well.
    for (int i = 0; i < 400; ++i)
        history.pushPresetSelection (i);
    // After 400 pushes the ring holds presets 145 to 399. Dropping the newest leaves 254 steps
    // with 398 on top, even though the newest slot now lies past the ring's wrap point.
    history.dropNewest();
    EXPECT_EQ (history.undoCount(), 254);
    EXPECT_EQ (history.undoEntry().presetIndex, 398);
}

TEST (ParamHistory, CopyStepsKeepTheOverwrittenValuesOnlyWhenUnlinked)
{
    // With linked slots a copy step keeps no values, because undoing it only has to link the slots
    // again. When the slots are unlinked, the values passed in are stored so that the undo can
    // write them back.
    ParamHistory history (3);
    const std::vector<double> values { 1.0, 2.0, 3.0 };
    history.pushCopyAToB (values, true);
    EXPECT_EQ (history.undoEntry().kind, Kind::CopyAToB);
    EXPECT_TRUE (history.undoEntry().abLinked);
    EXPECT_TRUE (history.undoEntry().values.empty());

    history.pushCopyBToA (values, false);
    EXPECT_EQ (history.undoEntry().kind, Kind::CopyBToA);
    EXPECT_FALSE (history.undoEntry().abLinked);
    EXPECT_EQ (history.undoEntry().values, values);
}

struct Edit
{
    juce::uint32 delay; // milliseconds after the previous edit
    int index;
    // The value the parameter had before this edit. recordParameterEdit receives it as the value
    // to go back to.
    float oldValue;
};

struct MergeCase
{
    // Printed when the case fails, to name which timing rule broke.
    const char* what;
    std::vector<Edit> edits;
    // The expected undo range as undoRange reports it, newest step first.
    std::vector<StepView> expectedNewestFirst;
};

class ParamHistoryMerge : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P (ParamHistoryMerge, GroupsEditsByTiming)
{
    const auto& c = GetParam();
    ManualClock clock;
    // This is 256 ms below the 32-bit limit, so any case running longer than that crosses the
    // wrap. Gaps must still be measured correctly across it.
    clock.now = 0xffffff00u; // the 32-bit counter wraps during the longer runs
    ParamHistory history (16, clock.function());
    for (auto& e : c.edits)
    {
        // Delays accumulate: each edit is stamped with the previous edit's time plus its own
        // delay.
        clock.now += e.delay;
        history.recordParameterEdit (e.index, e.oldValue);
    }
    EXPECT_EQ (undoRange (history), c.expectedNewestFirst) << c.what;
}

// The cases pin down the following rules. Edits of different parameters merge into one
// ParameterChanges step when each follows the previous edit within about 50 ms, measured from the
// latest edit, so steps 40 ms apart keep chaining. Edits of a parameter already in the newest step
// merge while each comes within a second of the one before, and the oldest value to go back to is
// kept. A merged step does not take a new parameter after the short window.
INSTANTIATE_TEST_SUITE_P (
    Timing, ParamHistoryMerge,
    ::testing::Values (
        MergeCase { "two parameters 10 ms apart: one merged step, both old values",
                    { { 0, 5, 0.5f }, { 10, 3, 0.25f } },
                    { { Kind::ParameterChanges, { { 3, 0.25f }, { 5, 0.5f } } } } },
        MergeCase { "two parameters 60 ms apart: two steps",
                    { { 0, 5, 0.5f }, { 60, 3, 0.25f } },
                    { { Kind::ParameterChange, { { 3, 0.25f } } }, { Kind::ParameterChange, { { 5, 0.5f } } } } },
        MergeCase { "a burst chains from the last stamp, not the first",
                    { { 0, 1, 0.1f }, { 40, 2, 0.2f }, { 40, 3, 0.3f }, { 40, 4, 0.4f } },
                    { { Kind::ParameterChanges, { { 1, 0.1f }, { 2, 0.2f }, { 3, 0.3f }, { 4, 0.4f } } } } },
        MergeCase { "the same parameter 600 ms apart keeps the first old value",
                    { { 0, 7, 0.7f }, { 600, 7, 0.9f } },
                    { { Kind::ParameterChange, { { 7, 0.7f } } } } },
        MergeCase { "the same parameter 1200 ms apart: two steps",
                    { { 0, 7, 0.7f }, { 1200, 7, 0.9f } },
                    { { Kind::ParameterChange, { { 7, 0.9f } } }, { Kind::ParameterChange, { { 7, 0.7f } } } } },
        MergeCase { "a stream with gaps below a second stays one step however long it runs",
                    { { 0, 2, 0.1f }, { 900, 2, 0.2f }, { 900, 2, 0.3f }, { 900, 2, 0.4f }, { 900, 2, 0.5f } },
                    { { Kind::ParameterChange, { { 2, 0.1f } } } } },
        MergeCase { "a merged step is extended by a later edit of one of its parameters",
                    { { 0, 1, 0.1f }, { 10, 2, 0.2f }, { 500, 2, 0.25f }, { 500, 1, 0.15f } },
                    { { Kind::ParameterChanges, { { 1, 0.1f }, { 2, 0.2f } } } } },
        MergeCase { "a merged step does not take another parameter after 50 ms",
                    { { 0, 1, 0.1f }, { 10, 2, 0.2f }, { 300, 3, 0.3f } },
                    { { Kind::ParameterChange, { { 3, 0.3f } } }, { Kind::ParameterChanges, { { 1, 0.1f }, { 2, 0.2f } } } } },
        MergeCase { "a repeated parameter inside a burst keeps its oldest value",
                    { { 0, 4, 0.4f }, { 10, 6, 0.6f }, { 10, 4, 0.45f }, { 10, 6, 0.65f } },
                    { { Kind::ParameterChanges, { { 4, 0.4f }, { 6, 0.6f } } } } }));

TEST (ParamHistory, EditsDoNotMergeIntoOtherKindsOfStep)
{
    ManualClock clock;
    ParamHistory history (16, clock.function());
    history.pushPresetSelection (2);
    clock.now += 5;
    // The edit comes only 5 ms after a preset selection, inside the short window, yet it forms its
    // own step. A selection step never takes an edit.
    history.recordParameterEdit (1, 0.5f);
    const auto steps = undoRange (history);
    ASSERT_EQ (steps.size(), 2u);
    EXPECT_EQ (steps[0], (StepView { Kind::ParameterChange, { { 1, 0.5f } } }));
}

TEST (ParamHistory, AnEditAfterAnUndoStartsANewStepAndEndsRedo)
{
    ManualClock clock;
    ParamHistory history (16, clock.function());
    history.recordParameterEdit (1, 0.1f);
    clock.now += 100;
    history.recordParameterEdit (2, 0.2f);
    clock.now += 10;

    ParamHistoryEntry inverse;
    inverse.kind = Kind::ParameterChange;
    inverse.parameterIndex = 2;
    inverse.oldValue = 0.3f;
    // The caller supplies the inverse kept for redo: here it is the value parameter 2 had just
    // before the undo, which a redo would write back.
    ASSERT_TRUE (history.stepBackAndStore (inverse));
    clock.now += 10;

    // Within 50 ms of the remaining parameter step, yet it must not be merged into it: a redo
    // would otherwise re-apply the undone edit over the new one.
    history.recordParameterEdit (1, 0.15f);
    EXPECT_FALSE (history.canRedo());
    // The step for parameter 1 is still there, and the new edit adds a second step next to it
    // instead of merging into it.
    EXPECT_EQ (history.undoCount(), 2);
    EXPECT_EQ (undoRange (history)[0], (StepView { Kind::ParameterChange, { { 1, 0.15f } } }));
}

TEST (ParamHistory, ForgetPresetAfterLeavingAndReturning)
{
    // From preset 2: select user preset 10, edit, select 3, select 10 again, then 10 is deleted
    // (the deletion's revert records a values step while 10 is current).
    ParamHistory history (16);
    history.pushPresetSelection (2);
    history.pushParameterChange (0, 0.5f);
    history.pushPresetSelection (10);
    history.pushPresetSelection (3);
    history.pushPresetValues ("My preset", std::vector<double> (16, 1.0));

    // Returns the preset to make current once 10 is gone: 3, the preset that was left when 10 was
    // selected the second time. Of the five steps, only the first selection survives, and undoing
    // it still goes back to 2.
    EXPECT_EQ (history.forgetPreset (10), 3);
    EXPECT_EQ (selections (history), std::vector<int> { 2 });
    EXPECT_FALSE (history.canRedo());
}

TEST (ParamHistory, ForgetPresetSelectedOnceFromAFactoryPreset)
{
    ParamHistory history (16);
    history.pushAbSwitch (0);
    history.pushPresetSelection (2);
    history.pushParameterChange (4, 0.25f);
    history.pushPresetValues ("User", std::vector<double> (16, 0.0));

    // Preset 10 was selected only once, from preset 2. The return value is 2, and that selection
    // goes together with the edit and the values step made on 10.
    EXPECT_EQ (history.forgetPreset (10), 2);
    ASSERT_EQ (history.undoCount(), 1) << "only the A/B switch made before stays";
    EXPECT_EQ (history.undoEntry().kind, Kind::AbSwitch);
}

TEST (ParamHistory, ForgetPresetKeepsWhatHappenedElsewhere)
{
    ParamHistory history (16);
    history.pushParameterChange (1, 0.1f);   // on preset 0
    history.pushPresetSelection (0);         // 0 -> 4
    history.pushRename ("Four");             // on 4
    history.pushPresetSelection (4);         // 4 -> 12
    history.pushCopyAToB ({}, true);         // on 12, kept: A/B steps are not the preset's
    history.pushParameterChange (2, 0.2f);   // on 12

    ParamHistoryEntry inverse;
    history.pushPresetSelection (12);        // 12 -> 5, then undone: the redo range goes
    history.stepBackAndStore (inverse);

    // Returns 4, the preset that 12 was chosen from. The edit made on 12 and the undone selection
    // in the redo range are removed. The copy made on 12 stays as the newest step, and the steps
    // made before 12 keep their order.
    EXPECT_EQ (history.forgetPreset (12), 4);
    const auto steps = undoRange (history);
    ASSERT_EQ (steps.size(), 5u);
    EXPECT_EQ (steps[0].kind, Kind::CopyAToB);
    EXPECT_EQ (steps[1], (StepView { Kind::PresetSelection, { { 4, 0.0f } } }));
    EXPECT_EQ (steps[2].kind, Kind::PresetRename);
    EXPECT_EQ (steps[3], (StepView { Kind::PresetSelection, { { 0, 0.0f } } }));
    EXPECT_EQ (steps[4], (StepView { Kind::ParameterChange, { { 1, 0.1f } } }));
    EXPECT_FALSE (history.canRedo());
}

TEST (ParamHistory, ForgetPresetWithoutAnySelectionReturnsToTheDefault)
{
    ParamHistory history (16);
    history.pushParameterChange (1, 0.1f);
    // With no preset selection in the history, forgetPreset returns 0 and clears the whole undo
    // range, including the edit.
    EXPECT_EQ (history.forgetPreset (9), 0);
    EXPECT_FALSE (history.canUndo());

    // A full ring packs from the start again and can be filled anew.
    for (int i = 0; i < 300; ++i)
        history.pushAbSwitch (i & 1);
    // None of the 300 A/B switches selects a preset, so forgetting keeps the newest 255. A further
    // push still evicts the oldest step rather than growing the count past 255.
    EXPECT_EQ (history.forgetPreset (9), 0);
    EXPECT_EQ (history.undoCount(), 255);
    history.pushAbSwitch (0);
    EXPECT_EQ (history.undoCount(), 255);
}
