/*
 * Tests how SnapConfig reads snap lists from a configuration file and writes missing ones back. A
 * fixture builds a three-parameter list and a ConfigStore that reads test.conf from a fresh folder
 * under the home directory. Each test writes that file and then either applies the stored spec to
 * a parameter or asks for defaults to be stored. It then checks the parameter's snap values, the
 * file contents and the store's change count.
 */
#include <gtest/gtest.h>

#include "processor/ConfigStore.h"
#include "processor/ParamList.h"
#include "processor/Parameter.h"
#include "processor/SnapConfig.h"

// Snap lists read from and written to section "snap" of a configuration file.
namespace
{
class SnapConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getNonexistentChildFile gives a folder that does not exist yet, so each test starts
        // without a file, and TearDown removes whatever the test left.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("snap-test", {});
        list.set (0, new Parameter ("level", "Level", "", 0.0, 100.0, 0.0, 0, "", 0));
        // Two ids separated by a bar; the configuration may name this parameter under either of
        // them.
        list.set (1, new Parameter ("depth|olddepth", "Depth", "", 0.0, 100.0, 0.0, 0, "", 0));
        list.set (2, new Parameter ("switch", "Switch", "", 0.0, 1.0, 0.0, 0, "", 0));
    }
    void TearDown() override { folder.deleteRecursively(); }

    void writeConf (const juce::String& text)
    {
        folder.createDirectory();
        ASSERT_TRUE (file().replaceWithText (text));
    }
    juce::File file() const { return folder.getChildFile ("test.conf"); }

    juce::File folder;
    juce::CriticalSection fileLock, documentLock;
    ConfigStore store { "test.conf", [this] { return folder; }, fileLock, documentLock };
    ParamList list { 3 };
};
} // namespace

TEST_F (SnapConfigTest, TheConfigurationOverridesTheDefaultSpec)
{
    // The element is spelled SNAP here, yet its values are still used below.
    writeConf (R"(<VeskoRiltLabs><SNAP level="10,20" olddepth=":0:100:50"/></VeskoRiltLabs>)");
    SnapConfig::apply (list, 0, "1,2,3", store);
    // The configured 10 and 20 come back with the range ends 0 and 100 added, and the default spec
    // 1,2,3 is ignored.
    EXPECT_EQ (list.getParameter (0).getSnapValues(), (std::vector<double> { 0, 10, 20, 100 }));
    SnapConfig::apply (list, 1, "1,2,3", store);
    EXPECT_EQ (list.getParameter (1).getSnapValues(), (std::vector<double> { 0, 50, 100 })) << "under the alternative id";
    SnapConfig::apply (list, 2, "0.5", store);
    EXPECT_EQ (list.getParameter (2).getSnapValues(), (std::vector<double> { 0, 0.5, 1 })) << "default";
    SnapConfig::apply (list, 7, "0.5", store); // outside the list: nothing, no crash
}

TEST_F (SnapConfigTest, MissingKeysAreWrittenOnceInOneWrite)
{
    writeConf (R"(<VeskoRiltLabs><snap olddepth=":0:100:50"/></VeskoRiltLabs>)");
    list.getParameter (0).setSnapValues ("10,20");
    list.getParameter (1).setSnapValues ("30");
    // The switch has no snap list and gets no key.

    store.reloadIfChanged(); // a load counts as a change of its own
    const int before = store.getChangeCount();
    // Returns true when it wrote something; only level is missing, and the count rises by one for
    // the single save.
    EXPECT_TRUE (SnapConfig::storeDefaults (list, store));
    EXPECT_EQ (store.getChangeCount(), before + 1);

    auto root = juce::parseXML (file());
    ASSERT_NE (root, nullptr);
    auto* snap = root->getChildByName ("snap");
    ASSERT_NE (snap, nullptr);
    EXPECT_EQ (snap->getStringAttribute ("level"), list.getParameter (0).getSnapSpec());
    EXPECT_FALSE (snap->hasAttribute ("depth")) << "present under the alternative id";
    EXPECT_FALSE (snap->hasAttribute ("switch"));

    const auto written = file().loadFileAsString();
    // With nothing left missing, a second call returns false, leaves the count alone and writes
    // nothing, so the file stays byte for byte the same.
    EXPECT_FALSE (SnapConfig::storeDefaults (list, store));
    EXPECT_EQ (store.getChangeCount(), before + 1);
    EXPECT_EQ (file().loadFileAsString(), written);
}
