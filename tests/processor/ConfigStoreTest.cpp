/*
 * Checks ConfigStore, which keeps an XML settings document for one file in a folder that a
 * callback supplies, and guards it with a file lock and a document lock. The fixture gives each
 * test a fresh folder under the home directory and deletes it afterwards; tests write raw text
 * into the file to act as other writers. The tests cover what reading and writing do to the file,
 * the case rules for section and key names, refusal of files that cannot be parsed or are too
 * large, how the change count moves on loads and sets, detection of another writer's changes,
 * per-watcher change reports, update and free, and whether the two locks can be taken in opposite
 * orders without a deadlock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "processor/ConfigKeys.h"
#include "processor/ConfigStore.h"
#include "processor/ProductConfig.h"
#include "processor/XmlGuard.h"

namespace
{
class ConfigStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getNonexistentChildFile picks a name that does not exist yet, so a run never sees a file
        // left by another run; nothing is created on disk here.
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getNonexistentChildFile ("config-test", {});
        folder = base.getChildFile ("Vesko Rilt Labs");
    }

    // Deletes everything below base, including the folder a store created.
    void TearDown() override { base.deleteRecursively(); }

    // The folder callback returns the same folder every time; the locks are fixture members, so
    // they outlive any store that a test body makes.
    std::unique_ptr<ConfigStore> makeStore (juce::File inFolder)
    {
        // The store receives only the file name; it asks the callback for the folder, which lets a
        // test point it at a folder that cannot exist.
        return std::make_unique<ConfigStore> ("ZEF Murkhollow.conf", [inFolder] { return inFolder; },
                                              fileLock, documentLock);
    }

    juce::File confFile() const { return folder.getChildFile ("ZEF Murkhollow.conf"); }

    void writeConf (const juce::String& text) const
    {
        folder.createDirectory();
        ASSERT_TRUE (confFile().replaceWithText (text));
    }

    juce::String fileText() const { return confFile().loadFileAsString(); }

    juce::File base, folder;
    juce::CriticalSection fileLock, documentLock;
};

// "<untouched>" is put in before the call, so the missing form also shows whether a failed
// getValue wrote to its output: "<missing:<untouched>>" means it left the output as it was.
juce::String get (ConfigStore& store, const juce::String& section, const juce::String& key)
{
    juce::String value ("<untouched>");
    return store.getValue (section, key, value) ? value : juce::String ("<missing:") + value + ">";
}

// Tests with more than one thread; they also run under ThreadSanitizer.
class ConfigStoreThreaded : public ConfigStoreTest
{
};
} // namespace

TEST (DataFolder, LiesInTheUsersConfigFolder)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config/Vesko Rilt Labs");
    // getDataFolderPath gives .config plus the folder name under the home directory, with no
    // trailing slash; a child name passed in is added as one more path element.
    EXPECT_EQ (getDataFolderPath(), expected.getFullPathName());
    EXPECT_EQ (getDataFolderPath (".tmp"), expected.getChildFile (".tmp").getFullPathName());
    EXPECT_FALSE (getDataFolderPath().endsWith ("/"));
}

TEST (DataFolder, ProductConfigurationLivesThereAndIsWritten)
{
    EXPECT_EQ (productConfig.getFile(), getDataFolder().getChildFile ("ZEF Murkhollow.conf"));
    // The product configuration shares the preset file lock, so preset code and settings code take
    // the same lock for the same file.
    EXPECT_EQ (&productConfig.getFileLock(), &presetFileLock);

    productConfig.setValue ("refreshRate", "fps", "25");
    auto onDisk = xmlguard::parseXmlFile (productConfig.getFile());
    ASSERT_NE (onDisk, nullptr);
    EXPECT_EQ (onDisk->getChildByName ("refreshRate")->getStringAttribute ("fps"), "25");

    // productConfig is shared by the whole process, so the test deletes its file and frees the
    // document, leaving nothing for later tests to see.
    productConfig.getFile().deleteFile();
    productConfig.free();
}

TEST_F (ConfigStoreTest, MissingFileGivesEmptyDocumentAndIsNotCreatedByReading)
{
    auto store = makeStore (folder);
    // Reading makes the folder and an empty document but writes no file, and loading that empty
    // document counts as one change.
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "<missing:<untouched>>");
    EXPECT_TRUE (store->hasDocument());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (confFile().exists());
    EXPECT_EQ (store->getChangeCount(), 1);
}

TEST_F (ConfigStoreTest, SetWritesAtOnceAndCountsOnlyRealChanges)
{
    auto store = makeStore (folder);
    store->setValue ("ui_scale", "scale", "1.25");
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "1.25");

    auto onDisk = xmlguard::parseXmlFile (confFile());
    ASSERT_NE (onDisk, nullptr);
    EXPECT_TRUE (onDisk->hasTagName ("VeskoRiltLabs"));
    EXPECT_EQ (onDisk->getChildByName ("ui_scale")->getStringAttribute ("scale"), "1.25");
    // The written file starts with an XML declaration ending in CRLF, and its root element is the
    // product root tag.
    EXPECT_TRUE (fileText().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto countAfterFirstSet = store->getChangeCount();

    // The same text again writes nothing: the deleted file stays deleted.
    ASSERT_TRUE (confFile().deleteFile());
    store->setValue ("ui_scale", "scale", "1.25");
    EXPECT_FALSE (confFile().exists());
    EXPECT_EQ (store->getChangeCount(), countAfterFirstSet);

    // A new text reloads first (the file is gone: an empty document, one change), then writes a
    // file holding only what was set since.
    store->setValue ("refreshRate", "fps", "30");
    // Setting a new value found the file gone: reloading it as an empty document is one change and
    // the set is another, so +2; the earlier ui_scale value is lost with the old document.
    EXPECT_EQ (store->getChangeCount(), countAfterFirstSet + 2);
    onDisk = xmlguard::parseXmlFile (confFile());
    ASSERT_NE (onDisk, nullptr);
    EXPECT_EQ (onDisk->getNumChildElements(), 1);
    EXPECT_EQ (onDisk->getChildByName ("refreshRate")->getStringAttribute ("fps"), "30");
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "<missing:<untouched>>");
}

TEST_F (ConfigStoreTest, SectionsIgnoreCaseKeysDoNot)
{
    // Two sections differ only in case; UI_SCALE comes first and has a capitalised Fps key, which
    // shows that key lookups respect case.
    writeConf ("<VeskoRiltLabs><UI_SCALE scale=\"1.5\" Fps=\"7\"/><ui_scale scale=\"9\"/>"
               "<snap freq=\"S10\" altFreq=\"S20\"/></VeskoRiltLabs>");
    auto store = makeStore (folder);

    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        { "ui_scale", "scale", "1.5" },      // first of two matching sections counts
        { "Ui_Scale", "scale", "1.5" },
        { "ui_scale", "Scale", "<missing:<untouched>>" },
        { "ui_scale", "Fps", "7" },
        { "ui_scale", "fps", "<missing:<untouched>>" },
        { "snap", "freq", "S10" },
        { "nosuch", "freq", "<missing:<untouched>>" },
        { "snap", "", "<missing:<untouched>>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.section) + "/" + c.key);
        EXPECT_EQ (get (*store, c.section, c.key), c.expected);
    }

    // Writing through another spelling of the section changes the first element, adds none.
    store->setValue ("ui_scale", "scale", "1.0");
    auto onDisk = xmlguard::parseXmlFile (confFile());
    ASSERT_NE (onDisk, nullptr);
    EXPECT_EQ (onDisk->getNumChildElements(), 3);
    EXPECT_EQ (onDisk->getChildElement (0)->getStringAttribute ("scale"), "1.0");
    EXPECT_EQ (onDisk->getChildElement (1)->getStringAttribute ("scale"), "9");

    // The alternative key is consulted only when the key is missing.
    juce::String value;
    // The four-argument getValue tries freq first, finds S10, and never looks at altFreq.
    EXPECT_TRUE (store->getValue ("snap", "freq", "altFreq", value));
    EXPECT_EQ (value, "S10");
    EXPECT_TRUE (store->getValue ("snap", "slope", "altFreq", value));
    EXPECT_EQ (value, "S20");
    value = "kept";
    // Neither slope nor altSlope exists, so the call returns false and value keeps "kept".
    EXPECT_FALSE (store->getValue ("snap", "slope", "altSlope", value));
    EXPECT_EQ (value, "kept");
}

TEST_F (ConfigStoreTest, MissingKeyIsWrittenBackWithItsDefault)
{
    writeConf ("<VeskoRiltLabs><rendering always_highest_quality=\"yes\"/></VeskoRiltLabs>");
    auto store = makeStore (folder);

    // An existing value is returned as it stands, and its default is not written.
    EXPECT_EQ (store->getValueOrWriteDefault ("rendering", "always_highest_quality", "no"), "yes");
    // A missing key returns its default and writes it into a new on_load section, which the disk
    // check below confirms.
    EXPECT_EQ (store->getValueOrWriteDefault ("on_load", "AAX_useLegacyPluginID", "0"), "0");

    auto onDisk = xmlguard::parseXmlFile (confFile());
    ASSERT_NE (onDisk, nullptr);
    EXPECT_EQ (onDisk->getChildByName ("rendering")->getStringAttribute ("always_highest_quality"), "yes");
    EXPECT_EQ (onDisk->getChildByName ("on_load")->getStringAttribute ("AAX_useLegacyPluginID"), "0");
}

// Files written by earlier versions name every key this way; a key spelt differently here would
// lose the user's setting.
TEST_F (ConfigStoreTest, ProductKeysAreStoredUnderTheirFileNames)
{
    // The 17 keys fall into 13 sections: custom_default_editor_size has two keys, on_load two and
    // last_update_check three, which leaves 13.
    const struct
    {
        ConfigKey key;
        const char* section;
        const char* attribute;
    } rows[] = {
        { configkeys::uiScale, "ui_scale", "scale" },
        { configkeys::frameRate, "refreshRate", "fps" },
        { configkeys::sliderIncrementMode, "sliderIncrement", "mode" },
        { configkeys::customDefaultWidth, "custom_default_editor_size", "w" },
        { configkeys::customDefaultHeight, "custom_default_editor_size", "h" },
        { configkeys::fastAnimations, "animations", "fast" },
        { configkeys::highContrast, "highcontrast", "active" },
        { configkeys::slopeInDecibels, "filterslope", "decibel" },
        { configkeys::freezeAnalyser, "plot", "freeze" },
        { configkeys::alwaysHighestQuality, "rendering", "always_highest_quality" },
        { configkeys::updateCheckBaseUrl, "update_check", "base_url" },
        { configkeys::lastUpdateCheckVersion, "last_update_check", "version" },
        { configkeys::lastUpdateCheckTime, "last_update_check", "time" },
        { configkeys::lastUpdatePopupTime, "last_update_check", "last_popup_time" },
        { configkeys::currentVersion, "current_version", "version" },
        { configkeys::aaxForceOldStepMode, "on_load", "AAX_stepped_force_old_behavior" },
        { configkeys::aaxUseLegacyPluginId, "on_load", "AAX_useLegacyPluginID" },
    };

    auto store = makeStore (folder);
    int n = 0;
    // Each key gets its own number from 1 to 17, so two keys swapped or sharing an attribute would
    // fail the check below.
    for (const auto& row : rows)
        store->setValue (row.key, juce::String (++n));

    auto onDisk = xmlguard::parseXmlFile (confFile());
    ASSERT_NE (onDisk, nullptr);
    n = 0;
    for (const auto& row : rows)
    {
        ++n;
        const auto* section = onDisk->getChildByName (row.section);
        ASSERT_NE (section, nullptr) << row.section;
        EXPECT_EQ (section->getStringAttribute (row.attribute, "<missing>"), juce::String (n))
            << row.section << "/" << row.attribute;
    }
    EXPECT_EQ (onDisk->getNumChildElements(), 13);
}

// Files we cannot or must not read: nothing is read from them, nothing written over them, and
// the change counter does not move however often we look.
TEST_F (ConfigStoreTest, UnreadableFilesAreLeftUntouched)
{
    // Entity a is 16 characters and each entity after it holds the one before it twice, so a39
    // would expand to 16 x 2^39 characters if the parser expanded it.
    juce::String bomb ("<?xml version=\"1.0\"?><!DOCTYPE v [<!ENTITY a \"aaaaaaaaaaaaaaaa\">");
    for (int i = 1; i < 40; ++i)
        bomb << "<!ENTITY a" << i << " \"&a" << (i > 1 ? juce::String (i - 1) : juce::String()) << ";&a"
             << (i > 1 ? juce::String (i - 1) : juce::String()) << ";\">";
    bomb << "]><VeskoRiltLabs><ui_scale scale=\"&a39;\"/></VeskoRiltLabs>";

    std::string deepText;
    // 300000 nested opening tags, none of them closed.
    for (int i = 0; i < 300000; ++i)
        deepText += "<VeskoRiltLabs>";
    const juce::String deep (deepText);

    // The pad attribute alone is maxXmlBytes long, so the whole file is larger than the cap.
    const juce::String huge = "<VeskoRiltLabs><ui_scale scale=\"1.25\" pad=\""
                              + juce::String::repeatedString ("x", (int) xmlguard::maxXmlBytes) + "\"/></VeskoRiltLabs>";

    const std::pair<const char*, juce::String> files[] = {
        { "not XML", "this is not <xml" },
        { "truncated", "<VeskoRiltLabs><ui_scale scale=\"1.25\"" },
        { "entity bomb", bomb },
        { "external entity", "<!DOCTYPE VeskoRiltLabs [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                             "<VeskoRiltLabs><ui_scale scale=\"&x;\"/></VeskoRiltLabs>" },
        { "deeply nested", deep },
        { "larger than the cap", huge },
    };

    // Each file gets a new store, so none of the cases depends on a document left by the case
    // before it.
    for (const auto& [name, text] : files)
    {
        SCOPED_TRACE (name);
        writeConf (text);
        auto store = makeStore (folder);

        EXPECT_EQ (get (*store, "ui_scale", "scale"), "<missing:<untouched>>");
        store->setValue ("ui_scale", "scale", "1.5");
        EXPECT_EQ (store->getValueOrWriteDefault ("refreshRate", "fps", "25"), "25");
        store->reloadIfChanged();

        // No call in this loop yields a document: the read misses, setValue writes nothing and
        // getValueOrWriteDefault returns its default without writing.
        EXPECT_FALSE (store->hasDocument());
        // Refused loads do not move the change count, however many calls try to load.
        EXPECT_EQ (store->getChangeCount(), 0);
        EXPECT_TRUE (fileText() == text);
        // The folder still holds only the configuration file, so no temporary or replacement file
        // is left beside it.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    // Once the file is mended, the next access loads it.
    writeConf ("<VeskoRiltLabs><ui_scale scale=\"1.25\"/></VeskoRiltLabs>");
    auto store = makeStore (folder);
    // A valid file is loaded on first access by a new store, and that load counts one change.
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "1.25");
    EXPECT_EQ (store->getChangeCount(), 1);
}

TEST_F (ConfigStoreTest, ForeignRootIsReadAndWrittenButNeverCountsAsLoaded)
{
    writeConf ("<SomethingElse><ui_scale scale=\"1.5\"/></SomethingElse>");
    auto store = makeStore (folder);

    // Values are read from a file whose root has another tag name.
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "1.5");
    store->reloadIfChanged();
    store->reloadIfChanged();
    // Reads and reloads of a foreign root never count as a load.
    EXPECT_EQ (store->getChangeCount(), 0);

    store->setValue ("ui_scale", "scale", "1.25");
    EXPECT_EQ (store->getChangeCount(), 1); // the write, and no load
    auto onDisk = xmlguard::parseXmlFile (confFile());
    ASSERT_NE (onDisk, nullptr);
    // The write keeps the foreign root tag and does not replace it with the product root.
    EXPECT_TRUE (onDisk->hasTagName ("SomethingElse"));
    EXPECT_EQ (onDisk->getChildByName ("ui_scale")->getStringAttribute ("scale"), "1.25");
}

TEST_F (ConfigStoreTest, MissingFolderThatCannotBeMadeCountsNothing)
{
    // A regular file where the folder's parent should be: the folder can never be created.
    ASSERT_TRUE (base.createDirectory());
    // A regular file sits where the parent folder should be, so the folder can never be created
    // and the file never read or written.
    const auto blocker = base.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    auto store = makeStore (blocker.getChildFile ("Vesko Rilt Labs"));

    // Three rounds of read, set and reload, to show that repeated failed attempts still count
    // nothing.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (get (*store, "ui_scale", "scale"), "<missing:<untouched>>");
        store->setValue ("ui_scale", "scale", "1.5");
        store->reloadIfChanged();
    }
    EXPECT_FALSE (store->hasDocument());
    EXPECT_EQ (store->getChangeCount(), 0);
}

TEST_F (ConfigStoreTest, FileThatStaysMissingCountsOnlyOnce)
{
    auto store = makeStore (folder);
    store->reloadIfChanged();
    // The first load of the missing file counts once; later reloads find it still missing and add
    // nothing.
    EXPECT_EQ (store->getChangeCount(), 1);
    store->reloadIfChanged();
    store->reloadIfChanged();
    EXPECT_EQ (store->getChangeCount(), 1);

    // The folder becomes unusable while a document is held: every write fails. Each set still
    // counts (it changed the settings in memory), but reloads in between count nothing.
    ASSERT_TRUE (folder.deleteRecursively());
    // A file now has the folder's path, so the write below cannot succeed.
    ASSERT_TRUE (folder.replaceWithText ("now a file"));
    store->setValue ("ui_scale", "scale", "1.5");
    EXPECT_EQ (store->getChangeCount(), 2);
    store->reloadIfChanged();
    store->reloadIfChanged();
    EXPECT_EQ (store->getChangeCount(), 2);
    // The failed write still leaves the new value in the in-memory document.
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "1.5");
}

TEST_F (ConfigStoreTest, NoticesAnotherWriterWithinTheSameSecond)
{
    // The 1.25 and 1.50 texts have the same length, so the rewrite below keeps the file size.
    writeConf ("<VeskoRiltLabs><ui_scale scale=\"1.25\"/></VeskoRiltLabs>");
    auto store = makeStore (folder);
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "1.25");
    const auto count = store->getChangeCount();
    const auto time = confFile().getLastModificationTime();

    // Same size, same modification time, different content.
    writeConf ("<VeskoRiltLabs><ui_scale scale=\"1.50\"/></VeskoRiltLabs>");
    // Same size and same modification time as before: only the content can show that the file
    // changed.
    ASSERT_TRUE (confFile().setLastModificationTime (time));

    store->reloadIfChanged();
    // The changed content is detected, reloaded and counted once.
    EXPECT_EQ (store->getChangeCount(), count + 1);
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "1.50");

    // Nothing changed since: no further count.
    store->reloadIfChanged();
    EXPECT_EQ (store->getChangeCount(), count + 1);

    // Our own write is not mistaken for someone else's.
    store->setValue ("refreshRate", "fps", "30");
    store->reloadIfChanged();
    // The set counts once and the reload after it adds nothing, so the store's own write is not
    // taken for an outside change.
    EXPECT_EQ (store->getChangeCount(), count + 2);
}

TEST_F (ConfigStoreTest, SetKeepsWhatAnotherWriterAddedJustBefore)
{
    auto store = makeStore (folder);
    store->setValue ("ui_scale", "scale", "1.25");
    const auto time = confFile().getLastModificationTime();

    // The preset code (or another process) adds its element within the same second.
    auto doc = xmlguard::parseXmlFile (confFile());
    ASSERT_NE (doc, nullptr);
    doc->createNewChildElement ("presets")->createNewChildElement ("preset")->setAttribute ("_Name_", "Mine");
    ASSERT_TRUE (xmlguard::writeXmlFile (*doc, confFile()));
    ASSERT_TRUE (confFile().setLastModificationTime (time));

    // The set must load the changed file before writing; writing the stale document would lose the
    // presets element.
    store->setValue ("refreshRate", "fps", "40");

    auto onDisk = xmlguard::parseXmlFile (confFile());
    ASSERT_NE (onDisk, nullptr);
    ASSERT_NE (onDisk->getChildByName ("presets"), nullptr);
    EXPECT_EQ (onDisk->getChildByName ("presets")->getChildByName ("preset")->getStringAttribute ("_Name_"), "Mine");
    EXPECT_EQ (onDisk->getChildByName ("refreshRate")->getStringAttribute ("fps"), "40");
    EXPECT_EQ (onDisk->getChildByName ("ui_scale")->getStringAttribute ("scale"), "1.25");
}

TEST_F (ConfigStoreTest, WatchersSeeEachChangeOnce)
{
    auto store = makeStore (folder);
    ConfigChangeWatcher first, second;

    // A new watcher reports no change before anything has been set.
    EXPECT_FALSE (first.configChanged (*store));
    store->setValue ("animations", "fast", "1");
    EXPECT_TRUE (first.configChanged (*store));
    // The same watcher reports a given change only once; the second watcher has its own record and
    // still sees it.
    EXPECT_FALSE (first.configChanged (*store));
    EXPECT_TRUE (second.configChanged (*store));

    // Another process rewrites the file: picked up on the next reload, seen once by each.
    writeConf ("<VeskoRiltLabs><animations fast=\"0\"/></VeskoRiltLabs>");
    // The outside rewrite is seen only once reloadIfChanged has run, and then each watcher reports
    // it once.
    store->reloadIfChanged();
    EXPECT_TRUE (first.configChanged (*store));
    EXPECT_TRUE (second.configChanged (*store));
    EXPECT_FALSE (second.configChanged (*store));
    EXPECT_EQ (get (*store, "animations", "fast"), "0");
}

TEST_F (ConfigStoreTest, UpdateWritesOnceOnlyWhenItChangedSomething)
{
    writeConf ("<VeskoRiltLabs><snap freq=\"S10\"/></VeskoRiltLabs>");
    auto store = makeStore (folder);
    store->reloadIfChanged();
    const auto count = store->getChangeCount();
    const auto before = fileText();

    // A function that returns false means it made no change: nothing is counted and the file text
    // stays the same.
    EXPECT_FALSE (store->update ([] (juce::XmlElement&) { return false; }));
    EXPECT_EQ (store->getChangeCount(), count);
    EXPECT_EQ (fileText(), before);

    // Two attributes set in one call give one change count, and the file holds them after that one
    // write.
    EXPECT_TRUE (store->update ([] (juce::XmlElement& root) {
        auto* snap = root.getChildByName ("snap");
        snap->setAttribute ("slope", "S20");
        snap->setAttribute ("mix", "S10");
        return true;
    }));
    EXPECT_EQ (store->getChangeCount(), count + 1);
    EXPECT_EQ (get (*store, "snap", "slope"), "S20");
    EXPECT_EQ (get (*store, "snap", "mix"), "S10");
    EXPECT_TRUE (fileText().contains ("slope=\"S20\""));
}

TEST_F (ConfigStoreTest, FreeDropsTheDocumentAndTheNextReadLoadsAgain)
{
    auto store = makeStore (folder);
    store->setValue ("plot", "freeze", "1");
    const auto count = store->getChangeCount();

    // free drops the in-memory document but keeps the file.
    store->free();
    EXPECT_FALSE (store->hasDocument());
    EXPECT_EQ (get (*store, "plot", "freeze"), "1");
    // The read after free loads the file again, and that load counts one change.
    EXPECT_EQ (store->getChangeCount(), count + 1);
}

// One thread holds the file lock (as the snap-spec reader and the preset code do) and then
// reads a value; another sets a value, which must load the file. Taking the two locks in
// opposite orders would deadlock here within a few rounds.
TEST_F (ConfigStoreThreaded, FileLockHolderAndWriterDoNotDeadlock)
{
    auto store = makeStore (folder);
    store->setValue ("snap", "freq", "S10");

    std::mutex m;
    std::condition_variable cv;
    bool finished = false;

    // The scenario runs in its own thread, so the main thread can give up after a timeout if the
    // threads deadlock.
    std::thread scenario ([&] {
        for (int round = 0; round < 50; ++round)
        {
            // Make every set find a changed file, so it has to take the file lock to load it.
            writeConf ("<VeskoRiltLabs><snap freq=\"S" + juce::String (round) + "\"/></VeskoRiltLabs>");

            std::atomic<bool> writerStarted { false };
            std::thread writer;
            {
                const juce::ScopedLock fl (store->getFileLock());
                // The writer starts while this thread holds the file lock; its setValue finds the
                // file changed and must load it.
                writer = std::thread ([&] {
                    writerStarted = true;
                    store->setValue ("ui_scale", "scale", juce::String (round));
                });
                // Waits until the writer thread is running, then gives it a millisecond to reach
                // setValue before this thread takes the document side.
                while (! writerStarted)
                    std::this_thread::yield();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

                juce::String value;
                // This read is made while the file lock is still held; if the writer took the
                // locks in the other order, both threads would wait on each other.
                store->getValue ("snap", "freq", "altFreq", value);
            }
            // Joined only after the file lock is released, which lets a writer that is blocked on
            // that lock finish.
            writer.join();
        }
        const std::lock_guard<std::mutex> lock (m);
        finished = true;
        cv.notify_all();
    });

    std::unique_lock<std::mutex> lock (m);
    if (! cv.wait_for (lock, std::chrono::seconds (60), [&] { return finished; }))
    {
        std::fprintf (stderr, "deadlock between the configuration's file lock and document lock\n");
        std::fflush (stderr);
        // _Exit stops the process at once, without destructors that would wait on the stuck
        // threads.
        std::_Exit (1); // the deadlocked threads can be neither joined nor stopped
    }
    lock.unlock();
    scenario.join();
    // Every round was joined in order, so the value left is the one from the last round, 49.
    EXPECT_EQ (get (*store, "ui_scale", "scale"), "49");
}
