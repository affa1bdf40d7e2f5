/*
 * Tests ParamStateController, which connects editor, host and audio-thread calls to a ParamManager
 * bank, a ParamHistory undo ring and a configuration file. The fixture builds a manager with eight
 * parameters and nine factory presets from XML, then hands it to the controller together with the
 * config file name and an injected millisecond clock. The file is deleted before and after each
 * test, so every save starts from nothing. Edits go through setParameter with normalised
 * positions, as a widget sends them, and pause() moves the clock so the merge window does not join
 * unrelated steps. The later groups cover step texts, presets and saving, A/B slots, a two-thread
 * run, snap specs, and the product's real parameter set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>
#include <memory>
#include <vector>

#include "processor/FactoryBank.h"
#include "processor/ParamStateController.h"
#include "processor/Parameter.h"
#include "processor/ParameterTypes.h"
#include "processor/ProductParameters.h"
#include "processor/XmlFiles.h"

namespace
{
using Step = ParamHistoryEntry;

// The order must match the set calls in makeManager, because these values are positions in the
// manager's list.
enum Index
{
    freq,
    slope,
    mix,
    dynamic,
    sub,
    even,
    odd,
    analyser, // kept out of the history and of presets
    parameterCount
};

// A file name in the data folder. The fixture deletes it around each test, so no presets from an
// earlier run leak in.
const char* const configName = "ControllerTest.conf";

// Values set through a normalised position come back within float precision of the plain value.
constexpr double tolerance = 1.0e-4;

// A small parameter set with the shapes the product uses: a frequency with unit and decimals,
// percentages, switches, and one setting that neither history nor presets touch.
std::unique_ptr<ParamManager> makeManager()
{
    auto manager = std::make_unique<ParamManager> ((int) parameterCount);
    manager->set (freq, new Parameter ("freq", "Frequency", "Hz", 5.0, 50.0, 20.0, 1, {}, Parameter::sampleRateDependent));
    manager->set (slope, new Parameter ("slope", "Slope", "%", 0.0, 100.0, 50.0, 1, {}, 0));
    manager->set (mix, new Parameter ("mix", "Mix", "%", 0.0, 100.0, 100.0, 1, {}, 0));
    manager->set (dynamic, new Parameter ("dynamic", "Dynamic", "", 0.0, 1.0, 0.0, 0, "Off|On", 0));
    manager->set (sub, new Parameter ("sub", "Sub", "", 0.0, 1.0, 0.0, 0, "Off|On", 0));
    manager->set (even, new Parameter ("even", "Even", "", 0.0, 1.0, 0.0, 0, "Off|On", 0));
    manager->set (odd, new Parameter ("odd", "Odd", "", 0.0, 1.0, 0.0, 0, "Off|On", 0));
    // analyser carries both notInHistory and notInPresets. freq is sampleRateDependent, which the
    // sample rate test relies on.
    manager->set (analyser, new Parameter ("analyserIn", "Analyser", "", 0.0, 1.0, 1.0, 0, "Off|On",
                                           Parameter::notInHistory | Parameter::notInPresets));

    // Nine factory presets differing in frequency and mix.
    juce::XmlElement presets ("presets");
    const char* const names[] = { "Default", "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta" };
    // Preset i has freq 20 + i and mix 100 - 10i, with dynamic On for odd i. For example, Beta (2)
    // is 22 Hz and 80 %, and Gamma (3) is 23 Hz and 70 %, which later tests expect.
    for (int i = 0; i < 9; ++i)
    {
        auto* preset = presets.createNewChildElement ("preset");
        preset->setAttribute ("_Name_", names[i]);
        auto* values = preset->createNewChildElement ("VeskoRiltLabs");
        values->setAttribute ("freq", juce::String (20.0 + i, 1));
        values->setAttribute ("mix", juce::String (100.0 - 10 * i, 1));
        values->setAttribute ("dynamic", i % 2 == 1 ? "On" : "Off");
    }
    // initBank runs first so that all 39 entries exist. loadBankFromXml then fills entries 0 to 8
    // from the presets in document order.
    manager->initBank();
    manager->loadBankFromXml (presets);
    return manager;
}

juce::File configFile()
{
    return xmlfiles::dataFile (configName);
}

class ParamStateControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removes whatever a previous test wrote, so the new controller finds no user presets and
        // no stored default.
        configFile().deleteFile();
        // The clock lambda reads now, so tests move time by adding to now. The controller is
        // created after the delete, so it loads from a clean state.
        controller = std::make_unique<ParamStateController> (makeManager(), configName, [this] { return now.load(); });
    }

    void TearDown() override
    {
        // The controller is destroyed first and the file deleted afterwards, so nothing the
        // controller wrote survives into the next test.
        controller.reset();
        configFile().deleteFile();
    }

    ParamManager& manager() { return controller->getManager(); }
    Parameter& parameter (int i) { return manager().getParameter (i); }
    double value (int i) { return parameter (i).getValue(); }
    float position (int i) { return parameter (i).getNormalisedValue(); }

    // Sets a plain value the way an editor widget does, outside a gesture.
    void edit (int i, double plain) { controller->setParameter (i, parameter (i).valueToNormalised (plain)); }

    // A gesture from the first value to the last.
    void drag (int i, std::vector<double> plains)
    {
        // Bracketing the edits as a gesture lets the controller treat the whole drag as a single
        // change. Each value arrives 16 ms after the previous one.
        controller->beginParameterGesture (i);
        for (double v : plains)
        {
            now += 16;
            edit (i, v);
        }
        controller->endParameterGesture (i);
    }

    int undoCount() { return controller->getHistory().undoCount(); }

    // Keeps the merge rule out of the way between unrelated edits.
    void pause() { now += 5000; }

    // Stores a user preset in slot `slot` holding the given frequency, then goes back to `back`.
    void storeUserPreset (int slot, const juce::String& name, double frequency, int back)
    {
        edit (freq, frequency);
        // After saving, the slot is the current preset. Selecting back then leaves it, and the
        // pause keeps later edits from merging with the selection step.
        ASSERT_TRUE (controller->saveAsUserPreset (slot, name));
        controller->selectPreset (back);
        pause();
    }

    // Starts well above zero. It is atomic because the clock may be read on a thread other than
    // the one advancing it.
    std::atomic<juce::uint32> now { 100000 };
    std::unique_ptr<ParamStateController> controller;
};

// Tests that drive the controller from more than one thread; they also run under ThreadSanitizer.
class ParamStateControllerThreaded : public ParamStateControllerTest
{
};
} // namespace

// ---- parameter edits and gestures -----------------------------------------------------------

TEST_F (ParamStateControllerTest, GestureEndingAtItsStartValueLeavesNoStep)
{
    edit (mix, 50.0);
    pause();
    const int before = undoCount();
    controller->takeHistoryChanged();

    drag (freq, { 25.0, 31.0, 20.0 }); // back to where it started
    EXPECT_EQ (undoCount(), before);
    EXPECT_EQ (controller->getHistory().undoEntry().parameterIndex, (int) mix);
    // A gesture that ends where it started adds no step, yet the history still reports a change,
    // and the mix edit stays the newest step.
    EXPECT_TRUE (controller->takeHistoryChanged());

    drag (freq, { 25.0, 31.0 });
    ASSERT_EQ (undoCount(), before + 1) << "a gesture that moved the value is one step";
    EXPECT_EQ (controller->getHistory().undoEntry().kind, Step::ParameterChange);

    ASSERT_TRUE (controller->undo());
    // Undoing the drag restores the value from before the gesture, not any of the values in
    // between.
    EXPECT_NEAR (value (freq), 20.0, tolerance);
}

TEST_F (ParamStateControllerTest, EditsOfTwoParameters20msApartAreOneStep)
{
    edit (freq, 30.0);
    now += 20;
    edit (mix, 40.0);
    // The two edits are 20 ms apart, within the short window, so they form one ParameterChanges
    // step. Its text lists the values that undo returns to.
    ASSERT_EQ (undoCount(), 1);
    EXPECT_EQ (controller->describeUndoStep(),
               "Change \"Frequency\" to 20.0 Hz and \"Mix\" to 100.0 %");

    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    EXPECT_NEAR (value (mix), 100.0, tolerance);
    // After the undo, the same step's redo text names the edited values, 30 Hz and 40 %.
    EXPECT_EQ (controller->describeRedoStep(), "Change \"Frequency\" to 30.0 Hz and \"Mix\" to 40.0 %");

    ASSERT_TRUE (controller->redo());
    EXPECT_NEAR (value (freq), 30.0, tolerance);
    EXPECT_NEAR (value (mix), 40.0, tolerance);
}

TEST_F (ParamStateControllerTest, UndoThenRedoOfOneEditNamesTheEditedValue)
{
    edit (freq, 35.0);
    // The text shows the old value with the parameter's decimals and unit. With nothing undone
    // yet, the redo text is empty.
    EXPECT_EQ (controller->describeUndoStep(), "Change \"Frequency\" parameter value back to 20.0 Hz");
    EXPECT_EQ (controller->describeRedoStep(), "");

    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    EXPECT_EQ (controller->describeRedoStep(), "Change \"Frequency\" parameter value back to 35.0 Hz");
    EXPECT_EQ (controller->describeUndoStep(), "");
    // undo returns false once the range is empty, so callers can loop until it fails.
    EXPECT_FALSE (controller->undo());

    ASSERT_TRUE (controller->redo());
    EXPECT_NEAR (value (freq), 35.0, tolerance);
    EXPECT_FALSE (controller->redo());
}

TEST_F (ParamStateControllerTest, SetParameterRaisesFlagsAndSkipsWhatIsNotRecorded)
{
    controller->clearChangeFlags();
    // Clears pending flags and the history notice, so the checks below see only what these calls
    // raise.
    controller->takeHistoryChanged();

    // Outside the list: nothing at all.
    controller->setParameter (-1, 0.5f);
    controller->setParameter (parameterCount, 0.5f);
    controller->beginParameterGesture (parameterCount);
    controller->endParameterGesture (-1);
    EXPECT_EQ (controller->getChangeFlags(), 0u);
    EXPECT_FALSE (controller->takeHistoryChanged());

    // A setting kept out of the history changes but records nothing.
    parameter (analyser).consumeChangeFlags (Parameter::allChangeBits);
    // analyser is notInHistory: the value changes and the engine bit is raised, but no step is
    // recorded.
    controller->setParameter (analyser, 0.0f);
    EXPECT_NEAR (value (analyser), 0.0, tolerance);
    EXPECT_FALSE (controller->canUndo());
    EXPECT_TRUE (parameter (analyser).testChangeFlags (Parameter::applyToEngine));
    EXPECT_EQ (controller->getChangeFlags() & ParamStateController::parameterSetFlag, ParamStateController::parameterSetFlag);
    // The preset reads as modified after this set, even though analyser is kept out of presets.
    EXPECT_TRUE (controller->getPresetModified());

    // Setting the value a parameter already has records nothing either, but still tells everyone.
    parameter (freq).consumeChangeFlags (Parameter::allChangeBits);
    // Setting the current position again records nothing, but reportToHost is still raised.
    controller->setParameter (freq, position (freq));
    EXPECT_FALSE (controller->canUndo());
    EXPECT_TRUE (parameter (freq).testChangeFlags (Parameter::reportToHost));

    // A gesture on it opens no step either.
    controller->beginParameterGesture (analyser);
    controller->setParameter (analyser, 1.0f);
    controller->endParameterGesture (analyser);
    EXPECT_FALSE (controller->canUndo());

    // A value the host cannot mean is refused.
    controller->setParameter (freq, std::numeric_limits<float>::quiet_NaN());
    // A NaN position is refused: freq stays at its 20 Hz default and no step appears.
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    EXPECT_FALSE (controller->canUndo());
}

TEST_F (ParamStateControllerTest, EditsDuringAGestureAreNotMergedOrPushed)
{
    controller->beginParameterGesture (freq);
    for (int i = 0; i < 10; ++i)
    {
        // Rounds are 200 ms apart, far beyond the short window, so mix edits do not merge with one
        // another.
        now += 200;
        edit (freq, 21.0 + i);
        edit (mix, 90.0 - i); // another widget moved by the same code path during the drag
    }
    controller->endParameterGesture (freq);

    // The drag's step plus the separate steps of mix; undoing all returns both to the start.
    while (controller->undo()) {}
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    EXPECT_NEAR (value (mix), 100.0, tolerance);
}

TEST_F (ParamStateControllerTest, ANewSampleRateMakesTheEngineTakeDependentValuesAgain)
{
    // Clears every parameter's change bits, so each round sees only the bits that setSampleRate
    // raises.
    auto consumeAll = [this]
    {
        for (int i = 0; i < parameterCount; ++i)
            parameter (i).consumeChangeFlags (Parameter::allChangeBits);
    };

    struct Case { double rate; bool raised; };
    // A new rate raises applyToEngine on freq, which is sampleRateDependent. Repeating the same
    // rate raises nothing. mix is not rate dependent, so it never gets a bit.
    for (auto c : { Case { 44100.0, true }, Case { 44100.0, false }, Case { 48000.0, true }, Case { 48000.0, false } })
    {
        consumeAll();
        controller->setSampleRate (c.rate);
        EXPECT_EQ (parameter (freq).testChangeFlags (Parameter::applyToEngine), c.raised) << c.rate;
        EXPECT_FALSE (parameter (mix).testChangeFlags (Parameter::allChangeBits));
    }
}

// ---- step texts -----------------------------------------------------------------------------

struct DescriptionCase
{
    const char* expected;
    // Builds the step to describe when the case runs.
    std::function<Step()> make;
};

TEST_F (ParamStateControllerTest, DescribesEveryKindOfStep)
{
    auto step = [] (int kind)
    {
        Step s;
        // clear() resets the entry before the kind is set, so fields a case leaves alone hold
        // their cleared values.
        s.clear();
        s.kind = kind;
        return s;
    };
    auto changes = [&] (std::vector<std::pair<int, float>> pairs)
    {
        auto s = step (Step::ParameterChanges);
        for (auto& [i, v] : pairs)
            s.parameterValues[i].position = v;
        return s;
    };

    // oldValue is also a position: 1.0 names freq's 50.0 Hz maximum and dynamic's On label.
    // Selecting index 10 names the empty slot by its provisional name. From six parameters on, the
    // merged text stops after the sixth and adds <...>. A None step gives empty text.
    const std::vector<DescriptionCase> cases {
        { "Change \"Frequency\" parameter value back to 50.0 Hz",
          [&] { auto s = step (Step::ParameterChange); s.parameterIndex = freq; s.oldValue = 1.0f; return s; } },
        { "Change \"Dynamic\" parameter value back to On", // no unit: no blank at the end
          [&] { auto s = step (Step::ParameterChange); s.parameterIndex = dynamic; s.oldValue = 1.0f; return s; } },
        { "Change the current preset back to \"Gamma\"",
          [&] { auto s = step (Step::PresetSelection); s.presetIndex = 3; return s; } },
        { "Change the current preset back to \"USER002\"",
          [&] { auto s = step (Step::PresetSelection); s.presetIndex = 10; return s; } },
        { "Restore \"My Sound\" preset values",
          [&] { auto s = step (Step::PresetValues); s.name = "My Sound"; return s; } },
        { "Restore A/B back to A", [&] { auto s = step (Step::AbSwitch); s.abSlot = 0; return s; } },
        { "Restore A/B back to B", [&] { auto s = step (Step::AbSwitch); s.abSlot = 1; return s; } },
        { "Revert A>B to initial state", [&] { auto s = step (Step::CopyAToB); s.abLinked = true; return s; } },
        { "Restore overwritten values by copy A>B operation", [&] { return step (Step::CopyAToB); } },
        { "Revert B>A to initial state", [&] { auto s = step (Step::CopyBToA); s.abLinked = true; return s; } },
        { "Restore overwritten values by copy B>A operation", [&] { return step (Step::CopyBToA); } },
        { "Restore the preset name back to \"Old Name\"",
          [&] { auto s = step (Step::PresetRename); s.name = "Old Name"; return s; } },
        { "Change \"Slope\" to 25.0 % and \"Sub\" to Off",
          [&] { return changes ({ { sub, 0.0f }, { slope, 0.25f } }); } }, // ascending index order
        { "Change \"Frequency\" to 5.0 Hz and \"Slope\" to 0.0 % and \"Mix\" to 0.0 % and \"Dynamic\" to Off"
          " and \"Sub\" to Off and \"Even\" to On <...>",
          [&] { return changes ({ { freq, 0.0f }, { slope, 0.0f }, { mix, 0.0f }, { dynamic, 0.0f }, { sub, 0.0f }, { even, 1.0f } }); } },
        { "Change \"Frequency\" to 5.0 Hz and \"Slope\" to 0.0 % and \"Mix\" to 0.0 % and \"Dynamic\" to Off"
          " and \"Sub\" to Off and \"Even\" to On <...>",
          [&] { return changes ({ { freq, 0.0f }, { slope, 0.0f }, { mix, 0.0f }, { dynamic, 0.0f }, { sub, 0.0f }, { even, 1.0f }, { odd, 1.0f } }); } },
        { "", [&] { return step (Step::None); } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (controller->describeHistoryEntry (c.make()), juce::String (c.expected));
}

// ---- presets ----------------------------------------------------------------------------------

TEST_F (ParamStateControllerTest, UndoAndRedoAcrossPresetSelections)
{
    controller->selectPreset (1);
    pause();
    edit (freq, 40.0);
    pause();
    controller->selectPreset (2);
    // Three steps so far: the selection of Alpha, the edit, and the selection of Beta, whose
    // factory freq is 22.
    ASSERT_EQ (undoCount(), 3);
    EXPECT_EQ (controller->describeUndoStep(), "Change the current preset back to \"Alpha\"");
    EXPECT_NEAR (value (freq), 22.0, tolerance);

    ASSERT_TRUE (controller->undo()); // back to Alpha, with its edit
    EXPECT_EQ (manager().currentIndex, 1);
    // Alpha comes back with its edited 40 Hz, because leaving it captured the live values into its
    // entry.
    EXPECT_NEAR (value (freq), 40.0, tolerance);
    EXPECT_EQ (controller->describeRedoStep(), "Change the current preset back to \"Beta\"");

    ASSERT_TRUE (controller->undo()); // the edit
    EXPECT_NEAR (value (freq), 21.0, tolerance);

    ASSERT_TRUE (controller->undo()); // back to Default
    EXPECT_EQ (manager().currentIndex, 0);
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    EXPECT_NEAR (value (mix), 100.0, tolerance);
    EXPECT_FALSE (controller->undo());

    ASSERT_TRUE (controller->redo());
    EXPECT_EQ (manager().currentIndex, 1);
    EXPECT_NEAR (value (freq), 21.0, tolerance);
    ASSERT_TRUE (controller->redo());
    EXPECT_NEAR (value (freq), 40.0, tolerance);
    // Alpha at 40 Hz differs from its stored 21 Hz, so the preset reads as modified.
    EXPECT_TRUE (controller->getPresetModified());
    ASSERT_TRUE (controller->redo());
    EXPECT_EQ (manager().currentIndex, 2);
    EXPECT_NEAR (value (freq), 22.0, tolerance);
    EXPECT_NEAR (value (mix), 80.0, tolerance);
    EXPECT_FALSE (controller->redo());
}

TEST_F (ParamStateControllerTest, RestoringAStateLeavesTheHistoryAlone)
{
    edit (freq, 33.0);
    juce::XmlElement state ("ZEFMurkhollow");
    // Each value is written as an attribute named by the parameter id, with the parameter's
    // decimals.
    controller->getStateAsXml (state);
    EXPECT_EQ (state.getStringAttribute ("freq"), "33.0");

    state.setAttribute ("freq", "45.0");
    controller->applyStateXml (state);
    EXPECT_NEAR (value (freq), 45.0, tolerance);
    // applyStateXml records no step, so the earlier edit is still the only step. Undoing it goes
    // back to the 20 Hz default, not to the 33 from before the restore.
    EXPECT_EQ (undoCount(), 1);

    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (freq), 20.0, tolerance);
}

TEST_F (ParamStateControllerTest, StepsThroughAvailablePresetsOnly)
{
    controller->takeHistoryChanged();
    EXPECT_FALSE (controller->selectPrevious());
    EXPECT_FALSE (controller->canUndo()) << "a step that selected nothing is taken back";
    // The history still reports a change, because a step was pushed for the attempt and then
    // dropped.
    EXPECT_TRUE (controller->takeHistoryChanged());

    controller->selectPreset (8);
    pause();
    EXPECT_FALSE (controller->selectNext()) << "every user slot is empty";
    EXPECT_EQ (undoCount(), 1);
    // Entry 7 lies below, so the step succeeds and adds a second selection step, which undo
    // reverses.
    EXPECT_TRUE (controller->selectPrevious());
    EXPECT_EQ (manager().currentIndex, 7);
    EXPECT_EQ (undoCount(), 2);
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (manager().currentIndex, 8);
}

TEST_F (ParamStateControllerTest, HostProgramChangesSkipEmptyUserSlots)
{
    controller->selectPresetIfAvailable (12);
    controller->selectPresetIfAvailable (39);
    controller->selectPresetIfAvailable (-1);
    // Empty user slot 12 and the two indices outside the bank are ignored, and none of them
    // records a step.
    EXPECT_EQ (manager().currentIndex, 0);
    EXPECT_FALSE (controller->canUndo());

    controller->selectPresetIfAvailable (4);
    EXPECT_EQ (manager().currentIndex, 4);
    // Entry 4 exists, so it is selected and its factory 24 Hz applied.
    EXPECT_NEAR (value (freq), 24.0, tolerance);
}

TEST_F (ParamStateControllerTest, RenamingRecordsOnlyRealChangesOfTheCurrentPreset)
{
    // Entry 0 cannot be renamed before any preset was chosen.
    controller->renameCurrentPreset ("Mine");
    // The rename is refused while no preset has been chosen, so entry 0 keeps its name and no step
    // appears.
    EXPECT_EQ (controller->getCurrentPresetName(), "Default");
    EXPECT_FALSE (controller->canUndo());

    controller->selectPreset (3);
    pause();
    const int before = undoCount();
    controller->renamePreset (3, "Gamma");
    EXPECT_EQ (undoCount(), before) << "renaming to its own name records nothing";

    controller->renamePreset (3, "Gamma Ray");
    EXPECT_EQ (controller->getPresetName (3), "Gamma Ray");
    EXPECT_TRUE (controller->getPresetModified());
    EXPECT_EQ (controller->describeUndoStep(), "Restore the preset name back to \"Gamma\"");

    controller->renamePreset (5, "Other"); // not current: no step
    EXPECT_EQ (controller->getPresetName (5), "Other");
    // Entry 5 took its new name but added no step, so the count still includes only the Gamma
    // rename.
    EXPECT_EQ (undoCount(), before + 1);

    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (controller->getPresetName (3), "Gamma");
    EXPECT_EQ (controller->describeRedoStep(), "Restore the preset name back to \"Gamma Ray\"");
    ASSERT_TRUE (controller->redo());
    EXPECT_EQ (controller->getCurrentPresetName(), "Gamma Ray");
}

TEST_F (ParamStateControllerTest, PresetNamesAndLookUp)
{
    manager().bank[12].name = {};
    // An empty name and an index outside the bank both read as N/A.
    EXPECT_EQ (controller->getPresetName (12), "N/A");
    EXPECT_EQ (controller->getPresetName (2), "Beta");
    EXPECT_EQ (controller->getPresetName (39), "N/A");
    // The lookup ignores case and needs the whole name. The provisional names of empty user slots
    // count as well.
    EXPECT_TRUE (controller->hasPresetNamed ("bEtA"));
    EXPECT_TRUE (controller->hasPresetNamed ("user030")) << "empty user slots count too";
    EXPECT_FALSE (controller->hasPresetNamed ("Bet"));
    // All thirty user slots are counted, even though none of them holds a preset.
    EXPECT_EQ (controller->getUserPresetCount(), 30);
}

TEST_F (ParamStateControllerTest, RevertPresetRestoresItsStoredValues)
{
    controller->selectPreset (2);
    pause();
    edit (freq, 45.0);
    controller->renameCurrentPreset ("Changed");
    pause();
    EXPECT_TRUE (controller->getPresetModified());

    controller->revertPreset();
    EXPECT_NEAR (value (freq), 22.0, tolerance);
    EXPECT_EQ (controller->getCurrentPresetName(), "Beta");
    EXPECT_FALSE (controller->getPresetModified());
    // The revert restores Beta's stored values and name as one PresetValues step, whose text names
    // the state being restored, "Changed".
    EXPECT_EQ (controller->describeUndoStep(), "Restore \"Changed\" preset values");

    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (freq), 45.0, tolerance);
    EXPECT_EQ (controller->getCurrentPresetName(), "Changed");
}

TEST_F (ParamStateControllerTest, SavingFromAModifiedFactoryPresetMakesANewUserPreset)
{
    controller->selectPreset (3);
    pause();
    edit (freq, 44.0);
    edit (mix, 12.0);
    const int slot = controller->findFreeUserPresetSlot();
    // The file was deleted in SetUp, so the first user slot, 9, is free.
    ASSERT_EQ (slot, 9);

    // Saving makes slot 9 current with the live values and writes it to the config file.
    ASSERT_TRUE (controller->saveAsUserPreset (slot, "Deep Cut"));
    EXPECT_EQ (manager().currentIndex, 9);
    EXPECT_TRUE (manager().bank[9].stored);
    EXPECT_EQ (manager().bank[9].name, "Deep Cut");
    EXPECT_NEAR (manager().bank[9].getValue (freq), 44.0, tolerance);
    EXPECT_NEAR (value (freq), 44.0, tolerance);
    EXPECT_NEAR (value (mix), 12.0, tolerance);

    // The factory preset the edits were made on is back to its own values.
    EXPECT_NEAR (manager().bank[3].getValue (freq), 23.0, tolerance);
    EXPECT_NEAR (manager().bank[3].getValue (mix), 70.0, tolerance);

    auto root = xmlfiles::readFile (configFile());
    ASSERT_NE (root, nullptr);
    auto* presets = root->getChildByName ("presets");
    ASSERT_NE (presets, nullptr);
    // Only the user preset is in the file. It is numbered with program number 1000 for slot 9, and
    // its values are attributes.
    ASSERT_EQ (presets->getNumChildElements(), 1);
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("_No_"), "1000");
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("_Name_"), "Deep Cut");
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("freq"), "44.0");
    // Slot 9 is taken now, so the next free slot is 10.
    EXPECT_EQ (controller->findFreeUserPresetSlot(), 10);

    // Leaving and coming back shows the saved preset.
    controller->selectPreset (3);
    EXPECT_NEAR (value (freq), 23.0, tolerance);
    controller->selectPreset (9);
    EXPECT_NEAR (value (freq), 44.0, tolerance);
}

TEST_F (ParamStateControllerTest, SavingFromAModifiedUserPresetKeepsTheSavedOne)
{
    storeUserPreset (9, "First", 30.0, 9);
    edit (freq, 41.0);
    ASSERT_TRUE (controller->saveAsUserPreset (10, "Second"));
    // Saving from a user preset leaves slot 9 with its stored 30 Hz. The later edit goes only into
    // slot 10.
    EXPECT_NEAR (manager().bank[9].getValue (freq), 30.0, tolerance);
    EXPECT_NEAR (manager().bank[10].getValue (freq), 41.0, tolerance);
    EXPECT_EQ (manager().currentIndex, 10);
}

TEST_F (ParamStateControllerTest, OverwritingTheCurrentUserPreset)
{
    storeUserPreset (9, "Mine", 30.0, 9);
    edit (freq, 36.0);
    controller->renameCurrentPreset ("Mine Too");
    EXPECT_TRUE (controller->getPresetModified());
    // saveCurrentPreset overwrites the current user slot with the live values and the new name,
    // which clears the modified state.
    ASSERT_TRUE (controller->saveCurrentPreset());
    EXPECT_FALSE (controller->getPresetModified());

    auto root = xmlfiles::readFile (configFile());
    ASSERT_NE (root, nullptr);
    auto* presets = root->getChildByName ("presets");
    ASSERT_EQ (presets->getNumChildElements(), 1) << "the same number is updated, not added";
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("_Name_"), "Mine Too");
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("freq"), "36.0");
}

TEST_F (ParamStateControllerTest, AFailedSaveIsReportedAndMarksNothingStored)
{
    // A file that cannot be read is never overwritten, so the save cannot happen.
    ASSERT_TRUE (xmlfiles::ensureDataFolder());
    // The document is left unterminated, so the file cannot be read as XML.
    ASSERT_TRUE (configFile().replaceWithText ("<VeskoRiltLabs><presets>"));

    edit (freq, 44.0);
    EXPECT_FALSE (controller->saveAsUserPreset (9, "Lost"));
    EXPECT_FALSE (manager().bank[9].stored);

    EXPECT_FALSE (controller->saveAsDefaultState());
    EXPECT_FALSE (manager().bank[0].stored);

    controller->setParameter (freq, 0.9f);
    EXPECT_FALSE (controller->saveCurrentPreset());
    EXPECT_TRUE (controller->getPresetModified()) << "an unsaved preset still reads as modified";
    // Each save returns false, leaves the bank entry unstored, and leaves the broken file exactly
    // as it was.
    EXPECT_EQ (configFile().loadFileAsString(), "<VeskoRiltLabs><presets>");
}

TEST_F (ParamStateControllerTest, RevertingAUserSlotWhoseSavedVersionWasDeletedEmptiesIt)
{
    storeUserPreset (9, "Gone", 30.0, 9);
    {
        // The lock is taken around the direct file call.
        const juce::ScopedLock fileLock (xmlfiles::presetFileLock());
        manager().markPresetDeletedInFile (configName, 9);
    }
    controller->revertPreset();
    // Once the file marks slot 9 as deleted, revertPreset finds no saved version and empties the
    // slot: USER001 and the default values return.
    EXPECT_FALSE (manager().bank[9].stored);
    EXPECT_EQ (manager().bank[9].name, "USER001");
    EXPECT_NEAR (value (freq), 20.0, tolerance);
}

TEST_F (ParamStateControllerTest, UserPresetsOfAnEarlierSessionAreInTheBankAtStart)
{
    storeUserPreset (10, "Kept", 31.0, 2);
    controller.reset();

    // A new controller over a fresh manager reads the user presets from the file that the previous
    // controller wrote.
    controller = std::make_unique<ParamStateController> (makeManager(), configName, [this] { return now.load(); });
    ASSERT_TRUE (manager().bank[10].stored);
    EXPECT_EQ (manager().bank[10].name, "Kept");
    EXPECT_EQ (controller->getPresetName (10), "Kept");
    controller->selectPreset (10);
    EXPECT_NEAR (value (freq), 31.0, tolerance);
}

TEST_F (ParamStateControllerTest, DeletingAUserPresetLeavesNoTrace)
{
    // User preset 1001 (slot 10) saved in an earlier session; factory preset 2 current.
    ASSERT_TRUE (xmlfiles::ensureDataFolder());
    ASSERT_TRUE (configFile().replaceWithText (
        "<VeskoRiltLabs><presets><preset _No_=\"1001\" _Name_=\"Doomed\" freq=\"33.0\"/></presets></VeskoRiltLabs>"));
    // The file holds one preset, program number 1001, which the load places in slot 10.
    ASSERT_EQ (manager().loadUserPresetsFromFile (configName), 1);
    controller->selectPreset (2);
    pause();
    controller->selectB();
    // An A/B round trip on Beta records steps that do not belong to preset 10, so they must
    // survive its deletion.
    controller->selectA();
    pause();
    const int before = undoCount();
    const auto stepBefore = controller->describeUndoStep();

    controller->selectPreset (10);
    EXPECT_NEAR (value (freq), 33.0, tolerance);
    pause();
    edit (mix, 5.0);
    pause();
    // The delete reverts the slot, marks it deleted in the file and forgets preset 10 in the
    // history, returning to Beta, the preset it was chosen from.
    controller->deleteCurrentUserPreset();

    EXPECT_FALSE (manager().bank[10].stored);
    EXPECT_EQ (manager().bank[10].name, "USER002");
    EXPECT_EQ (manager().currentIndex, 2);
    EXPECT_NEAR (value (freq), 22.0, tolerance);
    EXPECT_EQ (undoCount(), before) << "neither the selection, the edit nor the revert remains";
    EXPECT_EQ (controller->describeUndoStep(), stepBefore);
    EXPECT_FALSE (controller->canRedo());

    auto root = xmlfiles::readFile (configFile());
    ASSERT_NE (root, nullptr);
    // The entry is kept in the file but flagged with _Deleted_.
    EXPECT_EQ (root->getChildByName ("presets")->getChildElement (0)->getStringAttribute ("_Deleted_"), "1");

    // Undoing what is left never brings the deleted preset back.
    while (controller->undo())
        EXPECT_NE (manager().currentIndex, 10);
    // The remaining steps lead back to entry 0.
    EXPECT_EQ (manager().currentIndex, 0);

    // Deleting a factory preset does nothing.
    controller->selectPreset (4);
    const int steps = undoCount();
    // Entry 4 is a factory preset, so the delete changes neither the selection nor the history.
    controller->deleteCurrentUserPreset();
    EXPECT_EQ (manager().currentIndex, 4);
    EXPECT_EQ (undoCount(), steps);
}

TEST_F (ParamStateControllerTest, DefaultStateIsSavedAndRevertedToTheFactoryDefault)
{
    controller->selectPreset (5);
    pause();
    edit (freq, 31.0);
    // Saving the default stores the live values in entry 0, selects it and writes program number 1
    // to the file.
    ASSERT_TRUE (controller->saveAsDefaultState());
    EXPECT_EQ (manager().currentIndex, 0);
    EXPECT_TRUE (manager().bank[0].stored);
    EXPECT_NEAR (manager().bank[0].getValue (freq), 31.0, tolerance);
    EXPECT_NEAR (value (freq), 31.0, tolerance);

    auto root = xmlfiles::readFile (configFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("presets")->getChildElement (0)->getStringAttribute ("_No_"), "1");

    // Reverted while entry 0 is current: undo brings the saved default's values back.
    pause();
    // The revert clears entry 0's stored mark, marks it deleted in the file and applies the
    // factory values, all recorded as one values step.
    controller->revertDefaultPreset();
    EXPECT_FALSE (manager().bank[0].stored);
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    EXPECT_EQ (controller->getCurrentPresetName(), "Default");
    root = xmlfiles::readFile (configFile());
    EXPECT_EQ (root->getChildByName ("presets")->getChildElement (0)->getStringAttribute ("_Deleted_"), "1");
    EXPECT_EQ (controller->describeUndoStep(), "Restore \"Default\" preset values");
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (freq), 31.0, tolerance);
}

TEST_F (ParamStateControllerTest, RevertingTheDefaultFromAnotherPresetSelectsIt)
{
    controller->selectPreset (6);
    pause();
    edit (mix, 15.0);
    pause();
    manager().takeCurrentIndexChanged();

    // From preset 6 the revert also selects entry 0, so the step recorded is a preset selection.
    controller->revertDefaultPreset();
    EXPECT_EQ (manager().currentIndex, 0);
    EXPECT_TRUE (manager().takeCurrentIndexChanged());
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    EXPECT_NEAR (value (mix), 100.0, tolerance);

    // Undo returns to the preset with its edit, and entry 0 keeps its own name.
    EXPECT_EQ (controller->describeUndoStep(), "Change the current preset back to \"Zeta\"");
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (manager().currentIndex, 6);
    EXPECT_NEAR (value (mix), 15.0, tolerance);
    EXPECT_EQ (controller->getPresetName (0), "Default");
    ASSERT_TRUE (controller->redo());
    EXPECT_EQ (manager().currentIndex, 0);
    EXPECT_NEAR (value (mix), 100.0, tolerance);
}

// ---- A/B ----------------------------------------------------------------------------------

TEST_F (ParamStateControllerTest, SelectingBTwiceRecordsTwoSwitches)
{
    controller->selectB();
    // Selecting B while B is already active still records a switch, so two steps result.
    controller->selectB();
    ASSERT_EQ (undoCount(), 2);
    EXPECT_EQ (controller->describeUndoStep(), "Restore A/B back to B");
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (manager().activeSlot, 1);
    EXPECT_EQ (controller->describeUndoStep(), "Restore A/B back to A");
    ASSERT_TRUE (controller->undo());
    EXPECT_EQ (manager().activeSlot, 0);
}

TEST_F (ParamStateControllerTest, UndoAndRedoAcrossAbSwitches)
{
    controller->copyAToB(); // unlink: A and B now differ when edited
    // Right after the copy both slots hold the same state.
    EXPECT_TRUE (controller->getAbStatesEqual());
    pause();
    edit (freq, 30.0); // on A
    EXPECT_FALSE (controller->getAbStatesEqual());
    pause();
    controller->selectB();
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    pause();
    edit (freq, 40.0); // on B
    pause();
    controller->selectA();
    EXPECT_NEAR (value (freq), 30.0, tolerance);
    EXPECT_FALSE (controller->getAbStatesEqual());

    ASSERT_TRUE (controller->undo()); // back to B with its edit
    EXPECT_EQ (manager().activeSlot, 1);
    EXPECT_NEAR (value (freq), 40.0, tolerance);
    ASSERT_TRUE (controller->undo()); // B's edit
    EXPECT_NEAR (value (freq), 20.0, tolerance);
    ASSERT_TRUE (controller->undo()); // back to A
    EXPECT_EQ (manager().activeSlot, 0);
    EXPECT_NEAR (value (freq), 30.0, tolerance);

    ASSERT_TRUE (controller->redo());
    ASSERT_TRUE (controller->redo());
    ASSERT_TRUE (controller->redo());
    EXPECT_EQ (manager().activeSlot, 0);
    EXPECT_NEAR (value (freq), 30.0, tolerance);
    // After three redos A is active at 30 Hz, and B holds the 40 Hz it captured when it was left.
    EXPECT_NEAR (manager().slotB.getValue (freq), 40.0, tolerance);
}

TEST_F (ParamStateControllerTest, UndoingACopyRestoresWhatItOverwrote)
{
    // Linked at first: undoing the copy only links the slots again.
    controller->copyAToB();
    EXPECT_FALSE (manager().slotsLinked);
    EXPECT_EQ (controller->describeUndoStep(), "Revert A>B to initial state");
    // A copy made while the slots were linked is undone by linking them again, and redo breaks the
    // link once more.
    ASSERT_TRUE (controller->undo());
    EXPECT_TRUE (manager().slotsLinked);
    ASSERT_TRUE (controller->redo());
    EXPECT_FALSE (manager().slotsLinked);
    pause();

    // B gets its own value, then A is copied over it while A is live.
    controller->selectB();
    pause();
    edit (mix, 60.0);
    pause();
    controller->selectA();
    pause();
    // With A live, the copy overwrites only B's stored 60 %. The step keeps that value, so undo
    // puts it back into slot B.
    controller->copyAToB();
    EXPECT_NEAR (manager().slotB.getValue (mix), 100.0, tolerance);
    EXPECT_EQ (controller->describeUndoStep(), "Restore overwritten values by copy A>B operation");
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (manager().slotB.getValue (mix), 60.0, tolerance);
    EXPECT_NEAR (value (mix), 100.0, tolerance) << "A is live and stays";

    // Copied onto the live slot: undo sets the parameters back.
    controller->selectB();
    pause();
    EXPECT_NEAR (value (mix), 60.0, tolerance);
    // With B live the copy changes the live value, and undo writes B's old 60 % back to the
    // parameters.
    controller->copyAToB();
    EXPECT_NEAR (value (mix), 100.0, tolerance);
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (mix), 60.0, tolerance);

    // The mirror: B copied onto the live A.
    controller->selectA();
    pause();
    controller->copyBToA();
    EXPECT_NEAR (value (mix), 60.0, tolerance);
    EXPECT_EQ (controller->describeUndoStep(), "Restore overwritten values by copy B>A operation");
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (mix), 100.0, tolerance);
}

TEST_F (ParamStateControllerTest, UndoingACopyBringsBackAnEditMadeJustBefore)
{
    controller->copyAToB();
    pause();
    controller->selectB();
    pause();
    edit (mix, 60.0);
    pause();
    controller->selectA();
    pause();
    edit (mix, 70.0); // live on A, not yet captured into slot A
    pause();
    // The step must record the live 70 rather than the older value held in slot A, or undo would
    // not bring the edit back.
    controller->copyBToA();
    EXPECT_NEAR (value (mix), 60.0, tolerance);
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (mix), 70.0, tolerance);

    // And the mirror with B live.
    controller->selectB();
    pause();
    edit (mix, 40.0);
    pause();
    controller->copyAToB();
    EXPECT_NEAR (value (mix), 70.0, tolerance);
    ASSERT_TRUE (controller->undo());
    EXPECT_NEAR (value (mix), 40.0, tolerance);
}

// ---- threads ----------------------------------------------------------------------------

TEST_F (ParamStateControllerThreaded, HostProgramCallsFromAnotherThreadSerialise)
{
    std::atomic<bool> done { false };
    // The host thread selects factory presets and reads names while the main thread edits and
    // undoes. The controller has to serialise these calls.
    std::thread host ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            controller->selectPresetIfAvailable (i % 9);
            juce::ignoreUnused (controller->getPresetName (i % 39));
        }
        done = true;
    });

    int edits = 0;
    while (! done)
    {
        now += 3;
        // Each pass adds 3 ms, inside the short window, so successive edits may fold into one step
        // before undo takes it away.
        controller->setParameter (mix, (float) (edits++ % 100) / 100.0f);
        controller->undo();
    }
    host.join();

    // Whatever interleaving happened, the history is still a consistent ring.
    const auto& history = controller->getHistory();
    // Undo and redo together never exceed the ring's 255 steps.
    EXPECT_LE (history.undoCount() + history.redoCount(), 255);
    // Draining undo has to finish with nothing left to undo.
    while (controller->undo()) {}
    EXPECT_FALSE (controller->canUndo());
}

// ---- snap specs in the configuration --------------------------------------------------------

namespace
{
struct SnapFixture
{
    SnapFixture()
    {
        file().deleteFile();
        auto manager = std::make_unique<ParamManager> (3);
        manager->set (0, new Parameter ("freq", "Frequency", "Hz", 5.0, 50.0, 20.0, 1, {}, 0));
        // The id lists an alternative, oldMix, after the bar, and the snap spec is looked up under
        // it as well.
        manager->set (1, new Parameter ("mix|oldMix", "Mix", "%", 0.0, 100.0, 100.0, 1, {}, 0));
        manager->set (2, new BooleanParameter ("dynamic", "Dynamic", "", false, "Off|On", 0)); // no snap list
        manager->initBank();
        // The controller gets its own ConfigStore over SnapTest.conf and a default-constructed
        // clock.
        controller = std::make_unique<ParamStateController> (std::move (manager), configName, ParamHistory::Clock(), &store);
    }

    ~SnapFixture() { file().deleteFile(); }

    static juce::File file() { return xmlfiles::dataFile ("SnapTest.conf"); }

    std::vector<double> snaps (int index) { return controller->getManager().getParameter (index).getSnapValues(); }

    juce::CriticalSection fileLock, documentLock;
    // The locks are declared before store, which is constructed from them.
    ConfigStore store { "SnapTest.conf", [] { return getDataFolder(); }, fileLock, documentLock };
    std::unique_ptr<ParamStateController> controller;
};
} // namespace

TEST (ParamStateControllerSnaps, ReadsAndWritesItsOwnConfiguration)
{
    SnapFixture f;
    ASSERT_TRUE (xmlfiles::ensureDataFolder());
    // The file supplies a snap list for mix under its alternative id and nothing for freq.
    ASSERT_TRUE (SnapFixture::file().replaceWithText ("<VeskoRiltLabs><snap oldMix=\"0,50,100\"/></VeskoRiltLabs>"));

    // Each parameter takes the spec found in the file, or else the default spec passed here.
    f.controller->applySnapConfig (0, "5,25,50");
    f.controller->applySnapConfig (1, "0,100");
    EXPECT_EQ (f.snaps (0), (std::vector<double> { 5.0, 25.0, 50.0 })) << "missing key: the default spec";
    EXPECT_EQ (f.snaps (1), (std::vector<double> { 0.0, 50.0, 100.0 })) << "found under the alternative id";

    EXPECT_TRUE (f.controller->configChanged()); // the load above
    EXPECT_FALSE (f.controller->configChanged());
    // Only freq gets its default written, formatted with its decimals. mix already has a spec
    // under oldMix, and dynamic has no snap list.
    f.controller->storeDefaultSnapSpecs();
    EXPECT_TRUE (f.controller->configChanged());

    auto root = xmlfiles::readFile (SnapFixture::file());
    ASSERT_NE (root, nullptr);
    auto* snap = root->getChildByName ("snap");
    ASSERT_NE (snap, nullptr);
    EXPECT_EQ (snap->getStringAttribute ("freq"), "5.0,25.0,50.0");
    EXPECT_FALSE (snap->hasAttribute ("mix"));
    EXPECT_FALSE (snap->hasAttribute ("dynamic"));

    f.controller->setConfigValue ("ui_scale", "scale", "1.25");
    juce::String scale;
    // Section and key lookup ignore case, so ui_scale is found as UI_Scale.
    EXPECT_TRUE (f.controller->getConfigValue ("UI_Scale", "scale", scale));
    EXPECT_EQ (scale, "1.25");
    EXPECT_TRUE (f.controller->configChanged());
}

// ---- with the product's parameters and factory bank -------------------------------------------

namespace
{
struct ProductFixture
{
    ProductFixture() { xmlfiles::dataFile (configName).deleteFile(); }
    ~ProductFixture() { xmlfiles::dataFile (configName).deleteFile(); }

    Parameter& parameter (int i) { return controller.getManager().getParameter (i); }

    juce::uint32 now = 5000;
    // The product's own parameters and factory bank, saved under the same config file name as the
    // other tests.
    ParamStateController controller { FactoryBank::createProductParamManager(), configName, [this] { return now; } };
};
} // namespace

TEST (ParamStateControllerProduct, OnlyTheUsersSoundSettingsEnterTheHistory)
{
    ProductFixture f;
    namespace P = ProductParams;
    struct Case { int index; bool recorded; };
    // The analyser, phase and latency settings are kept out of the history, while bypass, mix,
    // dynamic and freq are recorded.
    for (auto c : { Case { P::analyserIn, false }, Case { P::analyserOut, false }, Case { P::phase, false },
                    Case { P::fixedLatency, false }, Case { P::bypass, true }, Case { P::mix, true },
                    Case { P::dynamic, true }, Case { P::freq, true } })
    {
        // Five seconds between edits make each recorded edit its own step.
        f.now += 5000;
        const int before = f.controller.getHistory().undoCount();
        const float position = f.parameter (c.index).getNormalisedValue();
        // Moves each parameter to the far end of its range from where it currently is.
        f.controller.setParameter (c.index, position > 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (f.controller.getHistory().undoCount(), before + (c.recorded ? 1 : 0)) << f.parameter (c.index).getID();
    }

    // The undo texts come back newest first: freq, then dynamic, mix and bypass.
    EXPECT_TRUE (f.controller.describeUndoStep().startsWith ("Change \"Frequency\" parameter value back to 20"));
    EXPECT_TRUE (f.controller.describeUndoStep().endsWith (" Hz"));
    ASSERT_TRUE (f.controller.undo());
    EXPECT_EQ (f.controller.describeUndoStep(), "Change \"Dynamic\" parameter value back to Off");
    ASSERT_TRUE (f.controller.undo());
    EXPECT_EQ (f.controller.describeUndoStep(), "Change \"Mix\" parameter value back to 100.0 %");
    ASSERT_TRUE (f.controller.undo());
    EXPECT_EQ (f.controller.describeUndoStep(), "Change \"Bypass\" parameter value back to Off");
    ASSERT_TRUE (f.controller.undo());
    EXPECT_FALSE (f.controller.canUndo());
    EXPECT_DOUBLE_EQ (f.parameter (P::mix).getValue(), 100.0);
    EXPECT_FALSE (f.parameter (P::bypass).getBoolValue());
}

TEST (ParamStateControllerProduct, FactoryPresetSelectionIsUndone)
{
    ProductFixture f;
    namespace P = ProductParams;
    f.controller.selectPreset (2); // "Hot Butter"
    // Factory preset 2 sets freq to 40 and turns even on. A selection alone does not mark the
    // preset modified.
    EXPECT_DOUBLE_EQ (f.parameter (P::freq).getValue(), 40.0);
    EXPECT_TRUE (f.parameter (P::even).getBoolValue());
    EXPECT_FALSE (f.controller.getPresetModified());
    EXPECT_EQ (f.controller.describeUndoStep(), "Change the current preset back to \"Default\"");

    ASSERT_TRUE (f.controller.undo());
    EXPECT_EQ (f.controller.getCurrentPresetName(), "Default");
    EXPECT_DOUBLE_EQ (f.parameter (P::freq).getValue(), 20.0);
    EXPECT_FALSE (f.parameter (P::even).getBoolValue());
    EXPECT_EQ (f.controller.describeRedoStep(), "Change the current preset back to \"Hot Butter\"");
}

TEST (ParamStateControllerProduct, MigratedEnergyFactorIsSetWithoutTheEngineBit)
{
    ProductFixture f;
    auto& factor = f.parameter (ProductParams::filterEnergyFactorNew);
    factor.consumeChangeFlags (Parameter::allChangeBits);

    f.controller.setMigratedEnergyFactor (factor.getNormalisedValue());
    // Setting the position the parameter already has raises no flag and leaves the preset
    // unmodified.
    EXPECT_FALSE (factor.testChangeFlags (Parameter::allChangeBits)) << "same position: nothing happens";
    EXPECT_FALSE (f.controller.getPresetModified());

    f.controller.setMigratedEnergyFactor (0.25f);
    // Position 0.25 maps to 50 on this parameter's range. Editor and host are told, but the engine
    // bit stays down and no step is recorded.
    EXPECT_DOUBLE_EQ (factor.getValue(), 50.0);
    EXPECT_TRUE (factor.testChangeFlags (Parameter::refreshEditor | Parameter::reportToHost));
    EXPECT_FALSE (factor.testChangeFlags (Parameter::applyToEngine));
    EXPECT_TRUE (f.controller.getPresetModified());
    EXPECT_FALSE (f.controller.canUndo());
}

// A position read back through the range is not the value that was set (20 Hz comes back as
// 20.0000013): an undo, a redo and a reset must give back the plain values themselves.
TEST (ParamStateControllerProduct, UndoRedoAndResetGiveBackExactValues)
{
    namespace P = ProductParams;
    struct Case
    {
        int index;
        double start;  // set exactly, as a restore or a typed text sets it
        double edited; // then moved to by a widget
    };
    const Case cases[] = {
        { P::freq, 20.0, 31.0 },    { P::freq, 15.8149, 44.4 },   { P::freq, 47.3, 5.0 },
        { P::slope, 50.0, 80.0 },   { P::slope, 33.33333, 12.5 }, { P::mix, 70.0, 12.0 },
        { P::mix, 33.3, 0.1 },      { P::filterEnergyFactorNew, 37.5, 150.0 },
    };

    // Counts the starts whose position does not convert back to the same plain value.
    int lossy = 0;
    for (const auto& c : cases)
    {
        ProductFixture f;
        auto& p = f.parameter (c.index);
        const auto label = p.getID() + " " + juce::String (c.start);
        p.setValue (c.start, true);
        if (p.normalisedToValue (p.valueToNormalised (c.start)) != c.start)
            ++lossy;

        // One edit outside a gesture, undone and redone.
        f.controller.setParameter (c.index, p.valueToNormalised (c.edited));
        // Whatever the edit's position maps back to is the value that redo must give back exactly.
        const double editedValue = p.getValue();
        ASSERT_TRUE (f.controller.undo()) << label;
        EXPECT_EQ (p.getValue(), c.start) << label;
        // The position after undo is the one the start converts to, while the value is the start
        // itself.
        EXPECT_EQ (p.getNormalisedValue(), p.valueToNormalised (c.start)) << label;
        ASSERT_TRUE (f.controller.redo()) << label;
        EXPECT_EQ (p.getValue(), editedValue) << label;
        ASSERT_TRUE (f.controller.undo()) << label;
        EXPECT_EQ (p.getValue(), c.start) << label;

        // A drag (a gesture).
        f.now += 5000;
        f.controller.beginParameterGesture (c.index);
        f.controller.setParameter (c.index, p.valueToNormalised (c.edited));
        f.controller.endParameterGesture (c.index);
        ASSERT_TRUE (f.controller.undo()) << label;
        EXPECT_EQ (p.getValue(), c.start) << label;

        // Two parameters within one burst make one step; both come back exactly.
        const int other = c.index == P::mix ? (int) P::freq : (int) P::mix;
        auto& q = f.parameter (other);
        // Its start is one of the table's own starts for that parameter.
        q.setValue (other == P::freq ? 15.8149 : 33.3, true);
        const double otherStart = q.getValue();
        f.now += 5000;
        f.controller.setParameter (c.index, p.valueToNormalised (c.edited));
        f.now += 10;
        // Ten milliseconds later, so both edits merge into one ParameterChanges step.
        f.controller.setParameter (other, 0.9f);
        ASSERT_EQ (f.controller.getHistory().undoEntry().kind, Step::ParameterChanges) << label;
        ASSERT_TRUE (f.controller.undo()) << label;
        EXPECT_EQ (p.getValue(), c.start) << label;
        EXPECT_EQ (q.getValue(), otherStart) << label;
        ASSERT_TRUE (f.controller.redo()) << label;
        ASSERT_TRUE (f.controller.undo()) << label;
        EXPECT_EQ (p.getValue(), c.start) << label;
        EXPECT_EQ (q.getValue(), otherStart) << label;

        // A host write the audio thread applied, recorded afterwards.
        f.now += 5000;
        const float before = p.getNormalisedValue();
        p.setNormalisedValue (p.valueToNormalised (c.edited), false, Parameter::allChangeBits);
        // The write was applied directly on the parameter. recordAppliedEdit receives the position
        // from before it and the plain start, which lets the step restore the start exactly.
        f.controller.recordAppliedEdit (c.index, before, c.start);
        ASSERT_TRUE (f.controller.undo()) << label;
        EXPECT_EQ (p.getValue(), c.start) << label;

        // A reset writes the default's position: the parameter takes the default itself.
        f.now += 5000;
        f.controller.setParameter (c.index, p.valueToNormalised (c.edited));
        f.now += 5000;
        p.consumeChangeFlags (Parameter::allChangeBits);
        // Writing the default's position makes the parameter take the default value exactly, and
        // applyToEngine is raised.
        f.controller.setParameter (c.index, p.valueToNormalised (p.getDefaultValue()));
        EXPECT_EQ (p.getValue(), p.getDefaultValue()) << label;
        EXPECT_TRUE (p.testChangeFlags (Parameter::applyToEngine)) << label;
        ASSERT_TRUE (f.controller.undo()) << label;
        // Undoing the reset returns to editedValue, the value set just before it.
        EXPECT_EQ (p.getValue(), editedValue) << label;
        ASSERT_TRUE (f.controller.redo()) << label;
        EXPECT_EQ (p.getValue(), p.getDefaultValue()) << label;
    }
    // The table is only worth something while most of its values do not survive the round trip.
    EXPECT_GE (lossy, 5);
}
