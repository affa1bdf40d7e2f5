/*
 * Tests how ParamManager reads and writes preset entries in an XML configuration file. The fixture
 * builds a fresh three-parameter manager for each test and gives each test its own file name; the
 * file is deleted before the test and removed recursively after it. The expectations fix the
 * numbering: a _No_ of 1 is slot 0, _No_ 1000 is slot 9 and 1003 is slot 12, so a user slot's _No_
 * is slot + 991. Saved files nest "preset" elements in "presets" under a VeskoRiltLabs root, with
 * a "logical" child holding the numbers.
 */
#include <gtest/gtest.h>

#include "processor/ParamManager.h"
#include "processor/Parameter.h"
#include "processor/XmlFiles.h"

// User presets in the product configuration file, against the test process's temporary HOME.
namespace
{
// These indices serve both as parameter slots in the manager and as positions in each
// PresetEntry's values, and numParameters sizes both.
enum : int
{
    level = 0,
    toggle,
    amount,
    numParameters
};

std::unique_ptr<ParamManager> makeManager()
{
    auto m = std::make_unique<ParamManager> (numParameters);
    // "lvl" after the bar is accepted as an alternative id when reading, as the partial entry test
    // shows; the range 0..100 clamps read values and 50 is the value an empty user slot restores
    // to.
    m->set (level, new Parameter ("level|lvl", "Level", "%", 0.0, 100.0, 50.0, 1, "", 0));
    // "Off|On" are the texts written for the toggle on save ("Off" for 0), and a matching text
    // such as "on" is read back as 1.
    m->set (toggle, new Parameter ("toggle", "Toggle", "", 0.0, 1.0, 0.0, 0, "Off|On", 0));
    m->set (amount, new Parameter ("amount", "Amount", "", -10.0, 10.0, 0.0, 1, "", 0));
    m->initBank();
    return m;
}

class PresetFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own file name, and any leftover is deleted so that every test starts
        // with no file, which the no-file cases rely on.
        fileName = juce::String ("presets-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".conf";
        file().deleteFile();
    }
    // Recursive because the failed-save test leaves a folder with a child at the file's path.
    void TearDown() override { file().deleteRecursively(); }

    juce::File file() const { return xmlfiles::dataFile (fileName); }
    void writeText (const juce::String& text)
    {
        // The data folder may not exist yet under the temporary HOME, so it is created before
        // writing.
        ASSERT_TRUE (xmlfiles::ensureDataFolder());
        ASSERT_TRUE (file().replaceWithText (text));
    }
    // Gives null for a missing or unparsable file, which is why callers assert on the result.
    std::unique_ptr<juce::XmlElement> readBack() const { return juce::parseXML (file()); }

    // A file holding "preset" elements with the given attributes inside "presets".
    void writePresets (std::initializer_list<juce::String> presetElements)
    {
        // Same root and "presets" layout that savePresetToFile writes, so the manager finds these
        // elements.
        juce::String text ("<VeskoRiltLabs><presets>");
        for (auto& p : presetElements)
            text << p;
        writeText (text + "</presets></VeskoRiltLabs>");
    }

    // Current parameter values in index order, compared with expected vectors such as { 50, 0, 0
    // }.
    std::vector<double> live() const
    {
        std::vector<double> v;
        for (int i = 0; i < m->size(); ++i)
            v.push_back (m->getParameter (i).getValue());
        return v;
    }

    juce::String fileName;
    std::unique_ptr<ParamManager> m = makeManager();
};
} // namespace

TEST_F (PresetFileTest, ReadingNumbersTheEntriesByNoOrByRunningNumber)
{
    // Trace: "first" has no _No_ and lands in slot 0; _No_ 1000 lands in slot 9; "third" lands in
    // slot 2 because the running number also counts the numbered preset before it. The deleted
    // entry, the one whose number is not numeric, the other tag and 1030 (outside the bank) leave
    // slots 3 and 4 with their factory names.
    auto presets = juce::parseXML (R"(<presets>
        <preset _Name_="first"><VeskoRiltLabs level="11.0"/></preset>
        <preset _No_="1000" _Name_="user"><VeskoRiltLabs level="22.0"/></preset>
        <preset _Name_="third" level="33.0"/>
        <preset _No_="5" _Deleted_="yes" _Name_="deleted" level="44.0"/>
        <preset _No_="abc" _Name_="no number" level="55.0"/>
        <notapreset _No_="4" _Name_="other tag"/>
        <preset _No_="1030" _Name_="beyond the bank"/>
        </presets>)");
    ASSERT_NE (presets, nullptr);
    m->loadBankFromXml (*presets);

    EXPECT_EQ (m->getEntryName (0), "first");
    EXPECT_EQ (m->bank[0].getValue (level), 11.0);
    EXPECT_EQ (m->getEntryName (9), "user");
    EXPECT_TRUE (m->bank[9].stored);
    EXPECT_EQ (m->getEntryName (2), "third") << "the running number counts only presets read";
    EXPECT_EQ (m->bank[2].getValue (level), 33.0) << "values on the preset element itself";
    EXPECT_EQ (m->getEntryName (4), "PRST004");
    EXPECT_EQ (m->getEntryName (3), "PRST003");
    // Entries read here also go into initialBank, so a later resetBank keeps them.
    EXPECT_EQ (m->initialBank[9].name, "user");
    // Slot 0's values become the parameter defaults and the live values; toggle and amount are
    // absent there and stay 0.
    EXPECT_EQ (m->getParameter (level).getDefaultValue(), 11.0) << "Default's values become the defaults";
    EXPECT_EQ (live(), (std::vector<double> { 11.0, 0.0, 0.0 }));
}

TEST_F (PresetFileTest, TruthOfDeletedAndPartial)
{
    // Only texts that begin with 1, t or y, in either case and after leading spaces, count as
    // true; "2" and " x1" do not.
    struct Case { const char* text; bool truth; };
    const Case cases[] = { { "1", true }, { "t", true }, { "TRUE", true }, { "y", true }, { "Yes", true },
                           { "  1", true }, { "0", false }, { "false", false }, { "no", false }, { "", false },
                           { "2", false }, { " x1", false } };
    for (auto c : cases)
    {
        auto presets = makeManager();
        auto xml = juce::parseXML (juce::String ("<presets><preset _Name_=\"p\" _Deleted_=\"") + c.text
                                   + "\" level=\"1.0\"/></presets>");
        presets->loadBankFromXml (*xml);
        // A deleted preset is not read, so slot 0 keeps a name other than "p".
        EXPECT_EQ (presets->getEntryName (0) != "p", c.truth) << "_Deleted_=" << c.text;

        // The same texts are checked for _Partial_, here through a single entry read.
        PresetEntry entry (numParameters);
        auto element = juce::parseXML (juce::String ("<x _Partial_=\"") + c.text + "\" level=\"1.0\"/>");
        m->readEntryFromXml (entry, *element);
        EXPECT_EQ (entry.partial, c.truth) << "_Partial_=" << c.text;
    }
}

TEST_F (PresetFileTest, AnEntryReadsAttributesThenLogicalThenTheAlternativeId)
{
    PresetEntry entry (numParameters);
    entry.values = { 7.0, 1.0, 3.0 };

    // level: refused text, number in logical; toggle: text; amount: absent, keeps 3.0.
    auto element = juce::parseXML (R"(<x level="loud" toggle="on"><logical level="42.5" amount="nan"/></x>)");
    // "loud" is refused, so the number in "logical" gives 42.5. "on" matches the toggle's text and
    // gives 1. The "nan" in logical is refused, so amount keeps 3.0.
    m->readEntryFromXml (entry, *element);
    EXPECT_EQ (entry.values, (std::vector<double> { 42.5, 1.0, 3.0 }));
    EXPECT_TRUE (entry.stored);
    EXPECT_TRUE (entry.isMasked (amount)) << "not partial: every value counts as held";

    // Only the alternative id; values outside the range are clamped.
    element = juce::parseXML (R"(<x _Partial_="1" lvl="250" amount="-99"/>)");
    // With _Partial_ set, only the values actually read are masked: level (through "lvl", 250
    // clamped to 100) and amount (-99 clamped to -10), not toggle.
    m->readEntryFromXml (entry, *element);
    EXPECT_EQ (entry.getValue (level), 100.0);
    EXPECT_EQ (entry.getValue (amount), -10.0);
    EXPECT_TRUE (entry.isMasked (level));
    EXPECT_FALSE (entry.isMasked (toggle));

    // A refused text without a logical number takes the parameter's own value.
    m->getParameter (toggle).setValue (1.0, false);
    // "Lin. Phase" is none of the toggle's texts and has no logical fallback, so it takes the live
    // value 1.0; "inf" gives level its live 50.
    element = juce::parseXML (R"(<x toggle="Lin. Phase" level="inf"/>)");
    entry.values = { 7.0, 0.0, 3.0 };
    m->readEntryFromXml (entry, *element);
    EXPECT_EQ (entry.getValue (toggle), 1.0);
    EXPECT_EQ (entry.getValue (level), 50.0) << "a non-finite text is refused";
}

TEST_F (PresetFileTest, FreeSlotSearch)
{
    // With no file, the first user slot, 9, is free.
    EXPECT_EQ (m->findFreeUserPresetSlot (fileName), 9) << "no file";

    writeText ("<VeskoRiltLabs><presets");
    EXPECT_EQ (m->findFreeUserPresetSlot (fileName), 9) << "unparsable file";

    // 1000 and 1001 take slots 9 and 10; the deleted 1002 frees slot 11 again, and neither the
    // unnumbered preset nor the factory _No_ 1 occupies a user slot, so 11 is found.
    writePresets ({ "<preset _No_=\"1000\"/>", "<preset _No_=\"1001\"/>", "<preset _No_=\"1002\" _Deleted_=\"1\"/>",
                    "<preset _Name_=\"unnumbered\"/>", "<preset _No_=\"1\"/>" });
    EXPECT_EQ (m->findFreeUserPresetSlot (fileName), 11);

    // All thirty numbers from 1000 to 1029 fill every user slot, so no free slot remains.
    juce::String all ("<VeskoRiltLabs><presets>");
    for (int n = 1000; n < 1030; ++n)
        all << "<preset _No_=\"" << n << "\"/>";
    writeText (all + "</presets></VeskoRiltLabs>");
    EXPECT_EQ (m->findFreeUserPresetSlot (fileName), -1);
}

TEST_F (PresetFileTest, SavingASlotTwiceKeepsOneElement)
{
    m->selectPreset (9, true);
    m->getParameter (level).setValue (12.5, false);
    // Slot 9 is written as _No_ 1000, and saving marks the entry stored and flags the bank as
    // changed.
    ASSERT_TRUE (m->savePresetToFile (fileName));
    EXPECT_TRUE (m->bank[9].stored);
    EXPECT_TRUE (m->takeBankChanged());

    m->getParameter (level).setValue (13.5, false);
    m->renameEntry (9, "Second");
    // A second save of the same slot replaces its element rather than adding another, so the
    // renamed values and name appear in the one child.
    ASSERT_TRUE (m->savePresetToFile (fileName));

    auto root = readBack();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VeskoRiltLabs");
    auto* presets = root->getChildByName ("presets");
    ASSERT_NE (presets, nullptr);
    ASSERT_EQ (presets->getNumChildElements(), 1);
    auto* preset = presets->getChildElement (0);
    EXPECT_EQ (preset->getStringAttribute ("_No_"), "1000");
    EXPECT_EQ (preset->getStringAttribute ("_Name_"), "Second");
    EXPECT_EQ (preset->getStringAttribute ("level"), "13.5");
    EXPECT_EQ (preset->getStringAttribute ("toggle"), "Off");
    ASSERT_NE (preset->getChildByName ("logical"), nullptr);
    EXPECT_EQ (preset->getChildByName ("logical")->getDoubleAttribute ("level"), 13.5);
    EXPECT_FALSE (preset->hasAttribute ("_Deleted_"));
    EXPECT_FALSE (preset->hasAttribute ("_Partial_"));

    // Deleted, then saved again: the same element comes back to life.
    EXPECT_TRUE (m->markPresetDeletedInFile (fileName, 9));
    EXPECT_EQ (m->findFreeUserPresetSlot (fileName), 9);
    ASSERT_TRUE (m->savePresetToFile (fileName));
    root = readBack();
    presets = root->getChildByName ("presets");
    ASSERT_EQ (presets->getNumChildElements(), 1);
    EXPECT_EQ (presets->getChildElement (0)->getStringAttribute ("_Deleted_"), "0");
}

TEST_F (PresetFileTest, SavingKeepsTheRestOfTheFile)
{
    // Other children of the root survive a save; slot 12 is written as _No_ 1003.
    writeText ("<VeskoRiltLabs><ui_scale scale=\"1.25\"/></VeskoRiltLabs>");
    m->selectPreset (12, true);
    ASSERT_TRUE (m->savePresetToFile (fileName));
    auto root = readBack();
    ASSERT_NE (root->getChildByName ("ui_scale"), nullptr);
    EXPECT_EQ (root->getChildByName ("ui_scale")->getStringAttribute ("scale"), "1.25");
    EXPECT_EQ (root->getChildByName ("presets")->getChildElement (0)->getStringAttribute ("_No_"), "1003");
}

TEST_F (PresetFileTest, AFailedSaveLeavesTheEntryUnstored)
{
    // An unparsable file is never overwritten.
    writeText ("<VeskoRiltLabs><presets>");
    m->selectPreset (10, true);
    // The changed flag is cleared first so the check below sees only what the failing save did.
    m->takeBankChanged();
    EXPECT_FALSE (m->savePresetToFile (fileName));
    EXPECT_FALSE (m->bank[10].stored);
    EXPECT_FALSE (m->takeBankChanged());
    // The unparsable text is left exactly as it was.
    EXPECT_EQ (file().loadFileAsString(), "<VeskoRiltLabs><presets>");

    // A file that cannot be written: a folder stands where the file should be.
    file().deleteFile();
    // A non-empty folder at the file's path makes the write fail.
    ASSERT_TRUE (file().createDirectory());
    ASSERT_TRUE (file().getChildFile ("keeps the folder").replaceWithText ("x"));
    EXPECT_FALSE (m->savePresetToFile (fileName));
    EXPECT_FALSE (m->bank[10].stored);
    EXPECT_FALSE (m->takeBankChanged());
    file().deleteRecursively();
}

TEST_F (PresetFileTest, RestoreReadsTheSavedVersionOrFallsBackToTheEmptySlot)
{
    // Slot 10 matches _No_ 1001. Slot 11 matches the deleted 1002, so it falls back to the empty
    // slot's name, USER003, and the defaults 50, 0, 0.
    writePresets ({ R"(<preset _No_="1001" _Name_="Saved" level="61.0" toggle="On" amount="2.0"/>)",
                    R"(<preset _No_="1002" _Deleted_="1" _Name_="Gone" level="62.0"/>)" });
    m->selectPreset (10, true);
    m->restorePresetFromFile (fileName);
    EXPECT_EQ (m->getEntryName (10), "Saved");
    EXPECT_TRUE (m->bank[10].stored);
    EXPECT_EQ (live(), (std::vector<double> { 61.0, 1.0, 2.0 }));

    m->selectPreset (11, true);
    m->restorePresetFromFile (fileName);
    EXPECT_EQ (m->getEntryName (11), "USER003");
    EXPECT_FALSE (m->bank[11].stored);
    EXPECT_EQ (live(), (std::vector<double> { 50.0, 0.0, 0.0 }));

    // A root with another tag is ignored here.
    writeText (R"(<Other><presets><preset _No_="1001" _Name_="Wrong root" level="1.0"/></presets></Other>)");
    m->selectPreset (10, true);
    m->restorePresetFromFile (fileName);
    EXPECT_EQ (m->getEntryName (10), "USER002");
}

TEST_F (PresetFileTest, MarkingDeletedTouchesOnlyTheMatchingElement)
{
    // With no file there is nothing to mark, and no file is created.
    EXPECT_FALSE (m->markPresetDeletedInFile (fileName, 9)) << "no file";
    EXPECT_FALSE (file().exists());

    writePresets ({ R"(<preset _No_="1000" _Name_="a"/>)", R"(<preset _No_="1" _Name_="default"/>)" });
    // Index 0 matches only the element with _No_ 1; the user preset 1000 is untouched.
    EXPECT_TRUE (m->markPresetDeletedInFile (fileName, 0));
    auto root = readBack();
    auto* presets = root->getChildByName ("presets");
    EXPECT_FALSE (presets->getChildElement (0)->hasAttribute ("_Deleted_"));
    EXPECT_EQ (presets->getChildElement (1)->getStringAttribute ("_Deleted_"), "1");
}

TEST_F (PresetFileTest, SavedUserPresetsAreThereAfterARestart)
{
    m->selectPreset (9, true);
    m->renameEntry (9, "Kept");
    m->getParameter (level).setValue (71.0, false);
    ASSERT_TRUE (m->savePresetToFile (fileName));
    m->selectPreset (14, true);
    m->getParameter (amount).setValue (-4.0, false);
    ASSERT_TRUE (m->savePresetToFile (fileName));
    m->selectPreset (15, true);
    ASSERT_TRUE (m->savePresetToFile (fileName));
    ASSERT_TRUE (m->markPresetDeletedInFile (fileName, 15));
    m->selectPreset (0, true);
    ASSERT_TRUE (m->savePresetToFile (fileName)); // a saved default is not a user preset

    // A new instance: factory bank first, then the saved user presets.
    auto restarted = makeManager();
    // Two presets are loaded: slot 15 is deleted and the saved default is not a user preset,
    // leaving slots 9 and 14.
    EXPECT_EQ (restarted->loadUserPresetsFromFile (fileName), 2);
    EXPECT_EQ (restarted->getEntryName (9), "Kept");
    EXPECT_TRUE (restarted->isAvailable (9));
    EXPECT_EQ (restarted->bank[9].getValue (level), 71.0);
    EXPECT_EQ (restarted->bank[14].getValue (amount), -4.0);
    EXPECT_TRUE (restarted->isEmptyUserSlot (15)) << "deleted";
    EXPECT_EQ (restarted->getEntryName (0), "Default");
    EXPECT_EQ (restarted->currentIndex, 0);

    restarted->selectNext();
    EXPECT_EQ (restarted->currentIndex, 1);
    restarted->selectPreset (8, true);
    // From slot 8, the next selection reaches the loaded user slot 9 and applies its level of 71.
    EXPECT_TRUE (restarted->selectNext());
    EXPECT_EQ (restarted->currentIndex, 9);
    EXPECT_EQ (restarted->getParameter (level).getValue(), 71.0);

    // Restoring a host state resets the bank: the saved presets stay selectable.
    restarted->resetBank();
    EXPECT_TRUE (restarted->isAvailable (9));
    EXPECT_TRUE (restarted->isAvailable (14));
    EXPECT_EQ (restarted->getEntryName (9), "Kept");
}
