#pragma once

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include <juce_core/juce_core.h>

// One undoable step. A step records the state to go back to; carrying it out stores in its place
// the step that returns to the state before (see ParamStateController::undo / redo).
struct ParamHistoryEntry
{
    enum Kind
    {
        None = 0,          // empty or neutralised step
        ParameterChange,   // parameterIndex, oldValue
        PresetSelection,   // presetIndex: the entry current before
        PresetValues,      // name and values of the state before a revert
        AbSwitch,          // abSlot: the slot active before
        CopyAToB,          // abLinked; values of B before the copy when it was not linked
        CopyBToA,          // abLinked; values of A before the copy when it was not linked
        PresetRename,      // name before
        ParameterChanges   // parameterValues: several parameters edited together
    };

    ParamHistoryEntry();

    // Empties the step (kind None, no values) and stamps it; the name is kept.
    void clear (juce::uint32 now = juce::Time::getMillisecondCounter());

    // Folds an edit of another parameter into a parameter step. Every parameter keeps the oldest
    // value of the merged run, so the step returns to the state before the whole burst. plain is
    // the parameter's value in its own unit at that position (not a number when unknown).
    void mergeParameterChange (int index, float value, double plain = unknownPlain());

    // True for a parameter step (single or merged) that holds the parameter.
    bool concernsParameter (int index) const;

    // A position read back through the parameter's range rarely gives the value that was set
    // (20 Hz comes back as 20.0000013), so parameter steps keep the plain value as well.
    static constexpr double unknownPlain() noexcept { return std::numeric_limits<double>::quiet_NaN(); }

    juce::String name;
    int parameterIndex = 0;
    float oldValue = 0.0f;
    double oldPlain = unknownPlain(); // the plain value at oldValue
    std::vector<double> values;
    int presetIndex = 0;
    int abSlot = 0;
    bool abLinked = false;
    // A parameter's recorded position with the plain value it had there.
    struct RecordedValue
    {
        float position = 0.0f;
        double plain = unknownPlain();
    };
    std::map<int, RecordedValue> parameterValues;
    int kind = None;
    juce::uint32 timeStamp = 0;
};

// The undo/redo history: a ring of 256 slots holding at most 255 steps. The undo range runs from
// bottom up to current, the redo range from current up to top; one slot always stays free.
class ParamHistory
{
public:
    using Clock = std::function<juce::uint32()>;

    static constexpr int capacity = 256;
    // Edits within this many milliseconds of the newest parameter step become one step.
    static constexpr juce::uint32 burstMergeMs = 50;
    // Further edits of the same parameter within this many milliseconds keep extending its step.
    static constexpr juce::uint32 streamMergeMs = 1000;

    // The clock gives milliseconds (wrapping 32-bit); by default juce's millisecond counter.
    explicit ParamHistory (int parameterCount, Clock clock = {});

    int getParameterCount() const noexcept { return parameterCount; }
    juce::uint32 now() const { return clock(); }

    void push (const ParamHistoryEntry& step);
    void pushParameterChange (int index, float normalised, double plain = ParamHistoryEntry::unknownPlain());
    void pushPresetSelection (int previousIndex);
    void pushPresetValues (const juce::String& name, const std::vector<double>& currentValues);
    void pushAbSwitch (int previousSlot);
    void pushCopyAToB (const std::vector<double>& valuesOfB, bool linked);
    void pushCopyBToA (const std::vector<double>& valuesOfA, bool linked);
    void pushRename (const juce::String& oldName);

    // Takes back the newest step (used right after a push that turned out to record nothing).
    void dropNewest();

    bool canUndo() const noexcept { return current != bottom; }
    bool canRedo() const noexcept { return current != top; }
    int undoCount() const noexcept { return wrap (current - bottom); }
    int redoCount() const noexcept { return wrap (top - current); }

    // The step undo / redo would carry out; only meaningful when canUndo / canRedo.
    const ParamHistoryEntry& undoEntry() const noexcept { return steps[(size_t) wrap (current - 1)]; }
    const ParamHistoryEntry& redoEntry() const noexcept { return steps[(size_t) current]; }
    bool peekUndo (ParamHistoryEntry& out) const;
    bool peekRedo (ParamHistoryEntry& out) const;

    // current := current - 1 and the slot there is overwritten; false when nothing is to undo.
    bool stepBackAndStore (const ParamHistoryEntry& step);
    // The slot at current is overwritten and current := current + 1; false when nothing is to redo.
    bool storeAndStepForward (const ParamHistoryEntry& step);

    bool mergeIntoNewest (int index, float normalised, double plain = ParamHistoryEntry::unknownPlain());
    bool touchNewest();

    // Records an edit of one parameter made outside a gesture; oldNormalised is its value before
    // the edit, oldPlain its plain value then. A burst of edits (each within 50 ms of the step's
    // last stamp) becomes one step, and a stream of edits of one parameter with gaps below one
    // second stays one step.
    void recordParameterEdit (int index, float oldNormalised, double oldPlain = ParamHistoryEntry::unknownPlain());

    // Neutralises every step of the deleted preset and packs the rest; returns the preset to
    // return to (0 when none is known).
    int forgetPreset (int deletedIndex);

private:
    static int wrap (int i) noexcept { return i & (capacity - 1); }
    ParamHistoryEntry& newest() noexcept { return steps[(size_t) wrap (current - 1)]; }
    ParamHistoryEntry makeStep (int kind) const;

    int parameterCount;
    Clock clock;
    std::vector<ParamHistoryEntry> steps;
    int bottom = 0;
    int current = 0;
    int top = 0;
};
