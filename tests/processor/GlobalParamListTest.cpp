/*
 * Tests how GlobalParamList loads, saves and reloads its settings file. Each test uses its own
 * file in the data folder, deleted before and after it runs. Loading writes a missing file with
 * the current values and matches element names to parameter ids ignoring case, and values it
 * cannot parse keep their defaults. Saving updates the existing document in place and keeps
 * foreign elements, while unreadable or foreign files are left untouched by loading and replaced
 * on saving. An injected clock lets a test step time for the once-per-second check of the file.
 */
#include <gtest/gtest.h>

#include "processor/GlobalParamList.h"
#include "processor/Parameter.h"
#include "processor/XmlFiles.h"

// Maker-wide settings and "global.conf", against the test process's temporary HOME.
namespace
{
class GlobalSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Naming the file after the test keeps tests from sharing one, and deleting it here clears
        // anything left by an earlier run.
        fileName = juce::String ("global-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".conf";
        file().deleteFile();
    }
    void TearDown() override { file().deleteFile(); }

    juce::File file() const { return xmlfiles::dataFile (fileName); }
    void writeText (const juce::String& text)
    {
        ASSERT_TRUE (xmlfiles::ensureDataFolder());
        ASSERT_TRUE (file().replaceWithText (text));
    }

    // The clock starts at 1'000'000 ms, and clock() returns a lambda reading this member, so a
    // test moves time by changing now.
    juce::int64 now = 1'000'000;
    GlobalParamList::Clock clock() { return [this] { return now; }; }
    juce::String fileName;
};

// Collects each parameter's value text in index order, for comparing whole lists at once.
std::vector<juce::String> texts (const GlobalParamList& list)
{
    std::vector<juce::String> out;
    for (int i = 0; i < list.size(); ++i)
        out.push_back (list.getParameter (i).getValueText());
    return out;
}
} // namespace

TEST_F (GlobalSettingsTest, DefaultsAndAFreshFile)
{
    GlobalParamList settings (clock());
    ASSERT_EQ (settings.size(), 6);
    const char* ids[] = { "sliderMode", "mouseSensitivity", "useOpenGL", "checkForUpdate",
                          "showUpdateNotifications", "cacheAnalyzedAudioFiles" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (settings.getParameter (i).getID(), ids[i]);
    EXPECT_EQ (texts (settings), (std::vector<juce::String> { "velocity", "100", "no", "no", "no", "no" }));
    EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivity).getMinimum(), 1.0);
    EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivity).getMaximum(), 200.0);

    // A missing file is written with the current values.
    settings.loadGlobalSettings (fileName);
    auto root = juce::parseXML (file());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VeskoRiltLabs");
    ASSERT_EQ (root->getNumChildElements(), 6);
    EXPECT_EQ (root->getChildByName ("sliderMode")->getAllSubText(), "velocity");
    EXPECT_EQ (root->getChildByName ("mouseSensitivity")->getAllSubText(), "100");
    EXPECT_EQ (settings.getFullPath(), file().getFullPathName());
}

TEST_F (GlobalSettingsTest, ReadingMatchesIdsIgnoringCaseAndKeepsUnreadableValues)
{
    writeText ("<?xml version=\"1.0\"?><VESKORILTLABS><MOUSESENSITIVITY>150</MOUSESENSITIVITY>"
               "<sliderMode>linear</sliderMode><useOpenGL>abc</useOpenGL><checkForUpdate>nan</checkForUpdate>"
               "<other keep=\"1\">text</other></VESKORILTLABS>");
    GlobalParamList settings (clock());
    settings.loadGlobalSettings (fileName);
    // "abc" and "nan" cannot be read as switches, so useOpenGL and checkForUpdate stay "no", while
    // MOUSESENSITIVITY still sets 150 despite its case.
    EXPECT_EQ (texts (settings), (std::vector<juce::String> { "linear", "150", "no", "no", "no", "no" }));

    // Writing updates the document in place; foreign elements stay.
    settings.getParameter (GlobalParamList::useOpenGL).setValue (1.0, false);
    ASSERT_TRUE (settings.saveGlobalSettings());
    auto root = juce::parseXML (file());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VESKORILTLABS");
    EXPECT_EQ (root->getChildByName ("MOUSESENSITIVITY")->getAllSubText(), "150");
    EXPECT_EQ (root->getChildByName ("useOpenGL")->getAllSubText(), "yes");
    ASSERT_NE (root->getChildByName ("other"), nullptr);
    EXPECT_EQ (root->getChildByName ("other")->getStringAttribute ("keep"), "1");
    // The file held 5 children (four settings and other), and saving adds the two missing
    // settings, giving 7.
    EXPECT_EQ (root->getNumChildElements(), 7) << "no duplicate for MOUSESENSITIVITY";

    GlobalParamList again (clock());
    again.loadGlobalSettings (fileName);
    EXPECT_EQ (texts (again), texts (settings));
}

TEST_F (GlobalSettingsTest, UnreadableOrForeignFilesChangeNothingAndAreReplacedOnWriting)
{
    struct Case { const char* what; juce::String text; };
    // The unquoted attribute makes the first text unparsable, the second has another root, and the
    // third declares an entity. Each must leave mouseSensitivity at its default of 100.
    const Case cases[] = {
        { "unparsable", "<VeskoRiltLabs a=1><mouseSensitivity>150</mouseSensitivity></VeskoRiltLabs>" },
        { "other root", "<Other><mouseSensitivity>150</mouseSensitivity></Other>" },
        { "entities", "<!DOCTYPE x [<!ENTITY e \"150\">]><VeskoRiltLabs><mouseSensitivity>&e;</mouseSensitivity></VeskoRiltLabs>" },
    };
    for (const auto& c : cases)
    {
        writeText (c.text);
        GlobalParamList settings (clock());
        settings.loadGlobalSettings (fileName);
        EXPECT_EQ (settings.getParameter (GlobalParamList::mouseSensitivity).getValueAsInt(), 100) << c.what;
        EXPECT_EQ (file().loadFileAsString(), c.text) << c.what << ": reading never writes over it";

        ASSERT_TRUE (settings.saveGlobalSettings()) << c.what;
        auto root = juce::parseXML (file());
        ASSERT_NE (root, nullptr) << c.what;
        EXPECT_EQ (root->getTagName(), "VeskoRiltLabs") << c.what;
    }
}

TEST_F (GlobalSettingsTest, ChangesOfTheFileAreSeenAtMostOncePerSecond)
{
    GlobalParamList settings (clock());
    settings.loadGlobalSettings (fileName);
    auto& sensitivity = settings.getParameter (GlobalParamList::mouseSensitivity);

    // Another instance writes the file (within the same second as our own write).
    GlobalParamList other (clock());
    other.loadGlobalSettings (fileName);
    other.getParameter (GlobalParamList::mouseSensitivity).setValue (42.0, false);
    ASSERT_TRUE (other.saveGlobalSettings());

    // The first look is always due, so it sees the other instance's write even at the same clock
    // time.
    settings.reloadIfModified(); // first look
    EXPECT_EQ (sensitivity.getValueAsInt(), 42);

    other.getParameter (GlobalParamList::mouseSensitivity).setValue (43.0, false);
    ASSERT_TRUE (other.saveGlobalSettings());
    // 999 ms is under the one-second interval, so this look is skipped and 42 stays, and adding 1
    // ms makes the next look due.
    now += 999;
    settings.reloadIfModified();
    EXPECT_EQ (sensitivity.getValueAsInt(), 42) << "less than a second since the last look";
    now += 1;
    settings.reloadIfModified();
    EXPECT_EQ (sensitivity.getValueAsInt(), 43);

    // A removed file is written again with the current values.
    ASSERT_TRUE (file().deleteFile());
    // The next look finds the file missing, counts that as a change, and writes it again with the
    // current value of 43.
    now += 1000;
    settings.reloadIfModified();
    EXPECT_TRUE (file().existsAsFile());
    auto root = juce::parseXML (file());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("mouseSensitivity")->getAllSubText(), "43");
}
