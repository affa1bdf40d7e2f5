/*
 * Tests ParamManager's preset bank in memory. The bank holds entry 0 as the default, eight factory
 * entries and thirty user slots. The tests cover selection and stepping, the A/B slots, partial
 * entries and forced change flags, modified detection, resets, renaming and program numbers, plus
 * the bounds checks of PresetEntry and ParamList. Each BankTest builds a fresh manager over four
 * plain parameters, one of which is marked notInPresets. fillEntry writes directly into bank and
 * initialBank, so a test can give an entry stored values without reading any file.
 */
#include <gtest/gtest.h>

#include "processor/ParamManager.h"
#include "processor/Parameter.h"

// In-memory bank operations, on a small list of plain parameters so that each flag is visible.
namespace
{
// Indices into the manager's parameter list; numParameters is the list's size.
enum : int
{
    level = 0,    // 0..100
    toggle,       // 0..1, "Off|On"
    sticky,       // 0..10, left alone by presets
    amount,       // -10..10
    numParameters
};

std::unique_ptr<ParamManager> makeManager()
{
    auto m = std::make_unique<ParamManager> (numParameters);
    m->set (level, new Parameter ("level", "Level", "%", 0.0, 100.0, 50.0, 1, "", 0));
    m->set (toggle, new Parameter ("toggle", "Toggle", "", 0.0, 1.0, 0.0, 0, "Off|On", 0));
    m->set (sticky, new Parameter ("sticky", "Sticky", "", 0.0, 10.0, 5.0, 0, "", Parameter::notInPresets));
    m->set (amount, new Parameter ("amount", "Amount", "", -10.0, 10.0, 0.0, 1, "", 0));
    // initBank fills every entry with the parameters' defaults, which is why entry 20 and slot A
    // start out as 50, 0, 5, 0.
    m->initBank();
    return m;
}

// Reads the live parameter values in index order, so whole states can be compared in one check.
std::vector<double> liveValues (const ParamManager& m)
{
    std::vector<double> v;
    for (int i = 0; i < m.size(); ++i)
        v.push_back (m.getParameter (i).getValue());
    return v;
}

// Gives bank entry index its own values, as a loaded preset would hold them.
void fillEntry (ParamManager& m, int index, std::vector<double> values, bool stored = true)
{
    // Writing with true also sets the value's mask bit, which isMasked reports.
    auto& e = m.bank[(size_t) index];
    for (int i = 0; i < (int) values.size(); ++i)
        e.setValue (i, values[(size_t) i], true);
    // The loaded values also become the entry's defaults, which applying the entry hands on to the
    // parameters.
    e.defaultValues = e.values;
    e.stored = stored;
    // The copy in initialBank is what resets return to and what modified checks compare against.
    m.initialBank[(size_t) index] = e;
}

class BankTest : public ::testing::Test
{
protected:
    std::unique_ptr<ParamManager> m = makeManager();
    Parameter& p (int i) { return m->getParameter (i); }
};
} // namespace

TEST_F (BankTest, ProvisionalNamesAndInitialState)
{
    // The bank has 39 entries: 0 is named Default, 1 to 8 PRST001 to PRST008, and 9 to 38 USER001
    // to USER030. An index outside the bank gives an empty name.
    ASSERT_EQ (m->getBankSize(), 39);
    EXPECT_EQ (m->getEntryName (0), "Default");
    EXPECT_EQ (m->getEntryName (1), "PRST001");
    EXPECT_EQ (m->getEntryName (8), "PRST008");
    EXPECT_EQ (m->getEntryName (9), "USER001");
    EXPECT_EQ (m->getEntryName (38), "USER030");
    EXPECT_EQ (m->getEntryName (39), "");
    EXPECT_EQ (m->bank[20].values, (std::vector<double> { 50.0, 0.0, 5.0, 0.0 }));
    EXPECT_EQ (m->slotA.values, m->bank[0].values);
    EXPECT_TRUE (m->slotsLinked);
    EXPECT_FALSE (m->presetSelected);
    // Each take function reports a pending change once and clears it. After initBank the index
    // flag is raised but the bank flag is not.
    EXPECT_TRUE (m->takeCurrentIndexChanged());
    EXPECT_FALSE (m->takeCurrentIndexChanged());
    EXPECT_FALSE (m->takeBankChanged());
}

TEST_F (BankTest, SelectionOutsideTheBankChangesNothing)
{
    // Clears the flag that initBank raised, so any raise below must come from a selection.
    m->takeCurrentIndexChanged();
    p (level).setValue (70.0, false);
    for (int index : { -1, 39, 1000 })
    {
        // Out-of-range indices are refused before anything happens, including the capture of the
        // live values into the current entry, which is why entry 0 still holds 50.
        m->selectPreset (index, true);
        EXPECT_EQ (m->currentIndex, 0) << index;
        EXPECT_FALSE (m->presetSelected) << index;
        EXPECT_FALSE (m->takeCurrentIndexChanged()) << index;
        EXPECT_EQ (m->bank[0].getValue (level), 50.0) << "no capture for " << index;
    }
}

TEST_F (BankTest, EachEntryKeepsItsEditsWhileTheBankIsInUse)
{
    fillEntry (*m, 2, { 10.0, 1.0, 9.0, -5.0 });
    m->selectPreset (2, true);
    // sticky is marked notInPresets, so selecting entry 2 leaves it at 5 instead of the entry's 9.
    EXPECT_EQ (liveValues (*m), (std::vector<double> { 10.0, 1.0, 5.0, -5.0 })) << "sticky keeps its own value";
    EXPECT_TRUE (m->presetSelected);
    EXPECT_TRUE (m->takeCurrentIndexChanged());

    p (level).setValue (33.0, false);
    // Leaving entry 2 captures the live values into it, which is how the 33 is found again on
    // returning.
    m->selectPreset (0, true);
    EXPECT_EQ (p (level).getValue(), 50.0);
    m->selectPreset (2, true);
    EXPECT_EQ (p (level).getValue(), 33.0) << "returning to an entry shows its edits again";

    // Selecting the current entry again re-applies what the capture just stored.
    p (amount).setValue (2.5, false);
    m->takeCurrentIndexChanged();
    // Reselecting the current entry captures the live values and applies them straight back, so
    // nothing moves and the index flag stays down.
    m->selectPreset (2, true);
    EXPECT_EQ (p (amount).getValue(), 2.5);
    EXPECT_FALSE (m->takeCurrentIndexChanged());
}

TEST_F (BankTest, ApplyingAnEntryMakesItsLoadedValuesTheDefaults)
{
    fillEntry (*m, 3, { 80.0, 1.0, 1.0, 4.0 });
    m->bank[3].setValue (level, 90.0, true); // edited after loading: the default stays 80
    // Clears defaultChanged, so the check below sees only the raise caused by applying the entry.
    p (level).consumeChangeFlags (Parameter::defaultChanged);
    m->selectPreset (3, true);
    // The live value comes from the entry's values (90), while the default comes from its
    // defaultValues (80).
    EXPECT_EQ (p (level).getValue(), 90.0);
    EXPECT_EQ (p (level).getDefaultValue(), 80.0);
    EXPECT_TRUE (p (level).consumeChangeFlags (Parameter::defaultChanged));
    EXPECT_EQ (p (sticky).getDefaultValue(), 5.0) << "presets leave a notInPresets parameter alone";
}

TEST_F (BankTest, SteppingSkipsEmptyUserSlotsAndNeverWraps)
{
    // Entry 0 has nothing below it, so the step reports -1 and false without selecting anything.
    EXPECT_EQ (m->previousAvailableIndex(), -1);
    EXPECT_FALSE (m->selectPrevious());
    EXPECT_FALSE (m->presetSelected) << "a failed step changes nothing";

    m->selectPreset (8, true);
    EXPECT_EQ (m->nextAvailableIndex(), -1) << "only empty user slots above";
    EXPECT_FALSE (m->selectNext());
    EXPECT_EQ (m->currentIndex, 8);

    // Filling slots 12 and 38 makes them reachable. selectNext from 8 passes over empty slots 9 to
    // 11, and selecting 12 applies its level of 1.
    fillEntry (*m, 12, { 1.0, 0.0, 0.0, 0.0 });
    fillEntry (*m, 38, { 2.0, 0.0, 0.0, 0.0 });
    EXPECT_TRUE (m->selectNext());
    EXPECT_EQ (m->currentIndex, 12);
    EXPECT_EQ (p (level).getValue(), 1.0);
    EXPECT_TRUE (m->selectPrevious());
    EXPECT_EQ (m->currentIndex, 8) << "slots 9 to 11 are empty";

    m->selectPreset (38, true);
    // Stepping stops at the last entry instead of wrapping around to entry 0.
    EXPECT_FALSE (m->selectNext());
    EXPECT_EQ (m->currentIndex, 38);
    EXPECT_TRUE (m->selectPrevious());
    EXPECT_EQ (m->currentIndex, 12);
}

TEST_F (BankTest, AvailabilityOfEntries)
{
    fillEntry (*m, 10, { 1.0, 0.0, 0.0, 0.0 });
    struct Case { int index; bool emptyUserSlot; };
    // isEmptyUserSlot is true for user slots that hold no stored values. It is false for factory
    // entries, for a filled user slot and for indices outside the bank.
    for (auto c : { Case { 0, false }, Case { 8, false }, Case { 9, true }, Case { 10, false },
                    Case { 38, true }, Case { -1, false }, Case { 39, false } })
        EXPECT_EQ (m->isEmptyUserSlot (c.index), c.emptyUserSlot) << c.index;
}

TEST_F (BankTest, SwitchingLinkedSlotsChangesNoValue)
{
    p (level).setValue (12.0, false);
    p (amount).setValue (-3.0, false);
    const auto before = liveValues (*m);
    // While the slots are linked they hold the same state, so switching changes only activeSlot.
    m->selectAbSlot (true);
    EXPECT_EQ (liveValues (*m), before);
    EXPECT_EQ (m->activeSlot, 1);
    m->selectAbSlot (false);
    EXPECT_EQ (liveValues (*m), before);
    EXPECT_TRUE (m->slotsLinked);
}

TEST_F (BankTest, CopiesEndTheLinkAndApplyOnlyToTheActiveSlot)
{
    // A and B drift apart only once the link is broken.
    p (level).setValue (20.0, false);
    m->copyAToB(); // A active: B := A, nothing applied
    EXPECT_FALSE (m->slotsLinked);
    EXPECT_EQ (m->slotB.getValue (level), 20.0);

    m->selectAbSlot (true);
    p (level).setValue (90.0, false);
    m->selectAbSlot (false);
    EXPECT_EQ (p (level).getValue(), 20.0) << "A kept its own value";
    EXPECT_EQ (m->slotB.getValue (level), 90.0) << "B's edit was captured on leaving it";
    // matchesInactiveSlot compares the live values with the slot not in use: here B at 90 against
    // the live A at 20.
    EXPECT_FALSE (m->matchesInactiveSlot());

    m->copyBToA(); // A active: A := B and applied
    EXPECT_EQ (p (level).getValue(), 90.0);
    EXPECT_TRUE (m->matchesInactiveSlot());

    // With B active, copying B to A changes no live value, copying A to B does.
    m->selectAbSlot (true);
    p (level).setValue (40.0, false);
    // With B active, copyBToA writes the live B values into A. The live parameters already hold
    // those values, so none of them moves.
    m->copyBToA();
    EXPECT_EQ (p (level).getValue(), 40.0);
    EXPECT_EQ (m->slotA.getValue (level), 40.0);
    p (level).setValue (41.0, false);
    // Slot A still holds 40 from the copy above. Copying A over B and applying it replaces the 41
    // set on B.
    m->copyAToB();
    EXPECT_EQ (p (level).getValue(), 40.0) << "B was replaced by A and applied";
}

TEST_F (BankTest, NotInPresetsIsHonouredOnlyWithRespectFlags)
{
    fillEntry (*m, 4, { 60.0, 1.0, 9.0, 1.0 });
    m->selectPreset (4, true);
    EXPECT_EQ (p (sticky).getValue(), 5.0) << "preset selection";

    // A/B states and resets do set it.
    m->resetCurrentToInitial();
    // A reset applies the initial copy without honouring notInPresets, so sticky takes the stored
    // 9.
    EXPECT_EQ (p (sticky).getValue(), 9.0) << "reset to the initial copy";

    m->copyAToB();
    m->selectAbSlot (true);
    p (sticky).setValue (2.0, false);
    m->selectAbSlot (false);
    // Switching back to A applies A's state, sticky included, so the 2 set while on B is replaced
    // by A's 9.
    EXPECT_EQ (p (sticky).getValue(), 9.0) << "A/B switch";
}

TEST_F (BankTest, PartialEntriesApplyOnlyTheirMaskedValuesWhenFlagsAreRespected)
{
    PresetEntry partial (numParameters);
    partial.partial = true;
    partial.values = { 75.0, 1.0, 7.0, -7.0 };
    partial.defaultValues = partial.values;
    // Only level is written with the mask flag. The other values are assigned directly and stay
    // unmasked.
    partial.setValue (level, 75.0, true);

    // applyEntry's second argument says whether to honour flags and its third whether to force
    // change bits. Honouring flags, a partial entry applies only its masked value, level.
    m->applyEntry (partial, true, true);
    EXPECT_EQ (liveValues (*m), (std::vector<double> { 75.0, 0.0, 5.0, 0.0 }));

    // Without honouring flags every value is applied, including sticky despite notInPresets and
    // the unmasked values of the partial entry.
    m->applyEntry (partial, false, true);
    EXPECT_EQ (liveValues (*m), (std::vector<double> { 75.0, 1.0, 7.0, -7.0 }));
}

TEST_F (BankTest, ForcedApplyRaisesChangeBitsEvenForEqualValues)
{
    p (level).consumeChangeFlags (Parameter::allChangeBits);
    // Entry 0 holds exactly the live values, so nothing is flagged without forcing. A forced apply
    // raises applyToEngine even though no value changed.
    m->applyEntry (m->bank[0], false, false);
    EXPECT_FALSE (p (level).testChangeFlags (Parameter::applyToEngine));
    m->applyEntry (m->bank[0], false, true);
    EXPECT_TRUE (p (level).testChangeFlags (Parameter::applyToEngine));
}

TEST_F (BankTest, ModifiedDetectionComparesWithTheInitialCopy)
{
    fillEntry (*m, 5, { 30.0, 1.0, 5.0, 0.0 });
    m->selectPreset (5, true);
    // A freshly selected entry matches its initial copy.
    EXPECT_FALSE (m->isPresetModified());

    p (amount).setValue (0.1, false);
    EXPECT_TRUE (m->isPresetModified());
    p (amount).setValue (0.0, false);
    EXPECT_FALSE (m->isPresetModified()) << "back at the stored values";

    EXPECT_TRUE (m->renameEntry (5, "Renamed"));
    EXPECT_TRUE (m->isPresetModified()) << "a new name alone counts";
    m->resetCurrentToInitial();
    EXPECT_FALSE (m->isPresetModified());

    // Values outside the range read back clamped, and the comparison uses what reads back.
    p (level).setValue (130.0, false);
    // 130 reads back as 100, which differs from the stored 30, so the preset counts as modified.
    EXPECT_TRUE (m->isPresetModified());
}

TEST_F (BankTest, ResetToInitialResults)
{
    m->selectPreset (3, true);
    EXPECT_FALSE (m->resetCurrentToInitial()) << "factory entry, name unchanged";

    m->renameEntry (3, "Mine");
    m->takeBankChanged();
    // The rename gave the reset something to undo, so it returns true, brings back the factory
    // name and raises the bank flag.
    EXPECT_TRUE (m->resetCurrentToInitial());
    EXPECT_EQ (m->getEntryName (3), "PRST003");
    EXPECT_TRUE (m->takeBankChanged());

    for (int index : { 0, 15 })
    {
        fillEntry (*m, index, { 1.0, 1.0, 1.0, 1.0 });
        m->selectPreset (index, true);
        p (level).setValue (99.0, false);
        // For entry 0 and for user slot 15, each holding stored values, the reset returns true,
        // clears the stored mark and applies the initial level of 1 over the edited 99.
        EXPECT_TRUE (m->resetCurrentToInitial()) << index;
        EXPECT_FALSE (m->bank[(size_t) index].stored) << index;
        EXPECT_EQ (p (level).getValue(), 1.0) << index;
    }
}

TEST_F (BankTest, ResetBankRestoresEverything)
{
    fillEntry (*m, 6, { 10.0, 1.0, 1.0, 1.0 });
    m->selectPreset (6, true);
    m->renameEntry (6, "Changed");
    m->copyAToB();
    m->selectAbSlot (true);
    m->takeBankChanged();
    m->takeCurrentIndexChanged();

    // resetBank returns to entry 0 on slot A with the slots linked, and restores the factory names
    // and the default values.
    m->resetBank();
    EXPECT_EQ (m->currentIndex, 0);
    EXPECT_EQ (m->activeSlot, 0);
    EXPECT_TRUE (m->slotsLinked);
    EXPECT_EQ (m->getEntryName (6), "PRST006");
    EXPECT_EQ (liveValues (*m), (std::vector<double> { 50.0, 0.0, 5.0, 0.0 }));
    EXPECT_EQ (m->slotB.values, m->bank[0].values);
    EXPECT_TRUE (m->takeBankChanged()) << "the editor's preset list must be rebuilt";
    EXPECT_TRUE (m->takeCurrentIndexChanged()) << "the editor must show entry 0";
}

TEST_F (BankTest, Renaming)
{
    // Entry 0 can be renamed only once a preset has been selected. Renaming to the same name, or
    // to an index outside the bank, returns false and raises no bank flag.
    EXPECT_FALSE (m->renameEntry (0, "First")) << "entry 0 before any selection";
    EXPECT_EQ (m->getEntryName (0), "Default");
    EXPECT_TRUE (m->renameEntry (4, "Four"));
    EXPECT_TRUE (m->takeBankChanged());
    EXPECT_FALSE (m->renameEntry (4, "Four"));
    EXPECT_FALSE (m->takeBankChanged());
    EXPECT_FALSE (m->renameEntry (39, "Nowhere"));

    m->selectPreset (0, true);
    EXPECT_TRUE (m->renameEntry (0, "First"));
    EXPECT_EQ (m->getEntryName (0), "First");
}

TEST_F (BankTest, ProgramNumbers)
{
    struct Case { int index, number; };
    // Entries 0 to 8 map to programs 1 to 9, and user slots 9 to 38 map to programs 1000 to 1029.
    // For example, slot 10 is program 1001, and program 1029 is slot 38.
    for (auto c : { Case { 0, 1 }, Case { 8, 9 }, Case { 9, 1000 }, Case { 10, 1001 }, Case { 38, 1029 } })
    {
        EXPECT_EQ (m->indexToProgramNumber (c.index), c.number);
        EXPECT_EQ (m->programNumberToIndex (c.number), c.index);
    }
    // Numbers below 1 give -1. 999 maps by the factory rule to 998, an index past the bank.
    EXPECT_EQ (m->programNumberToIndex (0), -1);
    EXPECT_EQ (m->programNumberToIndex (999), 998) << "outside the bank: callers check the index";
}

TEST (PresetEntry, ValuesOutsideTheEntryAreNeitherReadNorWritten)
{
    PresetEntry e (3);
    // Indices -1 and 3 lie outside a three-value entry, so those writes are dropped and the read
    // of index 3 gives 0.
    e.setValue (-1, 5.0, true);
    e.setValue (3, 5.0, true);
    EXPECT_EQ (e.values, (std::vector<double> { 0.0, 0.0, 0.0 }));
    EXPECT_EQ (e.getValue (3), 0.0);
    e.setValue (1, 2.0, true);
    EXPECT_TRUE (e.isMasked (1));
    // Writing with false clears that value's mask bit.
    e.setValue (1, 3.0, false);
    EXPECT_FALSE (e.isMasked (1));
    // setName refuses an empty name and reports success for a non-empty one.
    EXPECT_FALSE (e.setName (""));
    EXPECT_TRUE (e.setName ("x"));

    PresetEntry other (3);
    other.name = "other";
    other.values = { 1.0, 2.0, 3.0 };
    other.stored = true;
    other.partial = true;
    // copyFrom takes the name, values and stored mark from other, but e keeps its own partial
    // flag.
    e.copyFrom (other);
    EXPECT_EQ (e.name, "other");
    EXPECT_EQ (e.values, other.values);
    EXPECT_TRUE (e.stored);
    EXPECT_FALSE (e.partial) << "copyFrom keeps the partial flag";
}

TEST (ParamList, LookupsOutsideTheListGiveTheSentinel)
{
    ParamList list (2);
    auto* a = new Parameter ("a", "A", "", 0.0, 1.0, 0.0, 0, "", 0);
    list.set (0, a);
    EXPECT_EQ (&list.getParameter (0), a);
    // Both an empty slot and an index outside the list return the shared invalidParameter object
    // instead of failing.
    EXPECT_EQ (&list.getParameter (1), &invalidParameter()) << "empty slot";
    EXPECT_EQ (&list.getParameter (-1), &invalidParameter());
    EXPECT_EQ (&list.getParameter (2), &invalidParameter());

    Parameter outside ("b", "B", "", 0.0, 1.0, 0.0, 0, "", 0);
    list.set (2, &outside); // ignored: the caller keeps it
    list.set (-1, &outside);
    EXPECT_EQ (&list.getParameter (0), a);
    // Consuming flags at an index outside the list reports false.
    EXPECT_FALSE (list.consumeParameterFlags (5, 0xffff));
}
