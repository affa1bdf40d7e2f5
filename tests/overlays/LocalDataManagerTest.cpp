#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/LocalDataManager.h"
#include "processor/ConfigStore.h"

namespace
{
struct Message
{
    juce::String title, text;
};

// Answers for the manager's dialogs, recorded for the test.
struct FakeUi : LocalDataUi
{
    struct Shared
    {
        juce::File chooserAnswer;
        std::vector<bool> confirmAnswers;
        std::vector<Message> messages;
        std::vector<juce::String> questions;
        std::vector<juce::File> opened;
        std::function<void (const juce::File&)> pendingChooser; // when deferChooser
        bool deferChooser = false;
    };

    explicit FakeUi (std::shared_ptr<Shared> s) : shared (std::move (s)) {}

    void chooseFile (bool, const juce::String&, std::function<void (const juce::File&)> chosen) override
    {
        if (shared->deferChooser)
            shared->pendingChooser = std::move (chosen);
        else
            chosen (shared->chooserAnswer);
    }

    void askOkCancel (const juce::String& title, const juce::String& text, const juce::String&,
                      const juce::String&, std::function<void (bool)> answered) override
    {
        shared->questions.push_back (title + ": " + text);
        const auto answer = ! shared->confirmAnswers.empty() && shared->confirmAnswers.front();
        if (! shared->confirmAnswers.empty())
            shared->confirmAnswers.erase (shared->confirmAnswers.begin());
        answered (answer);
    }

    void showMessage (const juce::String& title, const juce::String& text, const juce::String&, bool) override
    {
        shared->messages.push_back ({ title, text });
    }

    void openFolder (const juce::File& f) override { shared->opened.push_back (f); }
    juce::String getUserName() override { return "tester"; }

    std::shared_ptr<Shared> shared;
};

// Fails the copy whose number (counted from 1) is failOn.
struct FaultyManager : LocalDataManager
{
    using LocalDataManager::LocalDataManager;
    int failOn = 0, calls = 0;

    bool copyFolderContents (const juce::File& s, const juce::File& t) override
    {
        if (++calls == failOn)
        {
            LocalDataManager::copyFolderContents (s, t); // part of it lands, then it "fails"
            return false;
        }
        return LocalDataManager::copyFolderContents (s, t);
    }
};

using Tree = std::map<juce::String, juce::String>; // relative path -> content

Tree readTree (const juce::File& folder)
{
    Tree tree;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        tree[e.getFile().getRelativePathFrom (folder)] = e.getFile().loadFileAsString();
    return tree;
}

// Relative path -> size, folders included: cheap enough for a folder of 64 MB.
std::map<juce::String, juce::int64> listTree (const juce::File& folder)
{
    std::map<juce::String, juce::int64> listing;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        listing[e.getFile().getRelativePathFrom (folder)] = e.isDirectory() ? -1 : e.getFileSize();
    return listing;
}

void writeTree (const juce::File& folder, const Tree& tree)
{
    for (const auto& [path, content] : tree)
    {
        const auto f = folder.getChildFile (path);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (content));
    }
}

class LocalDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("ldm-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        base.createDirectory();
        data = base.getChildFile ("Vesko Rilt Labs");
        outside = base.getChildFile ("outside");
        outside.createDirectory();
        shared = std::make_shared<FakeUi::Shared>();
    }

    void TearDown() override { base.deleteRecursively(); }

    template <typename M = LocalDataManager>
    std::unique_ptr<M> makeManager()
    {
        return std::make_unique<M> (std::make_unique<FakeUi> (shared), data);
    }

    juce::String lastTitle() const { return shared->messages.empty() ? juce::String() : shared->messages.back().title; }

    // A zip built entry by entry: (stored name, content).
    juce::File makeZip (const std::vector<std::pair<juce::String, juce::String>>& entries, int level = 0)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true),
                              level, name, juce::Time::getCurrentTime());
        auto zip = base.getChildFile ("p" + juce::String (++zipCount) + ".zip");
        juce::FileOutputStream out (zip);
        EXPECT_TRUE (builder.writeToStream (out, nullptr));
        return zip;
    }

    const Tree sample { { "global.conf", "<VeskoRiltLabs/>" },
                        { "ZEF Murkhollow.conf", "<VeskoRiltLabs><presets/></VeskoRiltLabs>" },
                        { ".hidden", "h" },
                        { "Other Plugin/sub/deep.xml", "deep" } };

    juce::File base, data, outside;
    std::shared_ptr<FakeUi::Shared> shared;
    int zipCount = 0;
};
} // namespace

TEST_F (LocalDataTest, RoundTripRestoresTheSameFilesAndKeepsThePreviousData)
{
    writeTree (data, sample);
    auto manager = makeManager();

    const auto package = base.getChildFile ("export.zip");
    package.replaceWithText ("an older file of that name");
    shared->chooserAnswer = package;
    manager->exportLocalData();
    ASSERT_EQ (lastTitle(), "Local data export complete");

    // Only stored entries, relative paths, no folders of their own.
    {
        juce::ZipFile zip (package);
        ASSERT_EQ (zip.getNumEntries(), (int) sample.size());
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            EXPECT_EQ (sample.count (zip.getEntry (i)->filename), 1u) << zip.getEntry (i)->filename;
            EXPECT_FALSE (zip.getEntry (i)->filename.startsWithChar ('/'));
        }
    }

    // Change the live data, then import the package back.
    data.getChildFile ("global.conf").replaceWithText ("changed");
    data.getChildFile ("new.txt").replaceWithText ("new");
    shared->chooserAnswer = package;
    manager->importLocalData();

    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (readTree (data), sample);
    auto backup = readTree (manager->getBackupFolder());
    EXPECT_EQ (backup["global.conf"], "changed");
    EXPECT_EQ (backup["new.txt"], "new");
    EXPECT_FALSE (manager->getStagingFolder().exists());
    // Nothing but the three folders, the package and the test's own folder.
    EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
}

TEST_F (LocalDataTest, ImportIntoAMissingDataFolderCreatesItWithoutBackup)
{
    writeTree (data, sample);
    auto manager = makeManager();
    manager->exportTo (base.getChildFile ("a.zip"));
    data.deleteRecursively();

    manager->importFrom (base.getChildFile ("a.zip"));
    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (readTree (data), sample);
    EXPECT_FALSE (manager->getBackupFolder().exists());
}

TEST_F (LocalDataTest, ExportWithoutGlobalConfWritesNothing)
{
    writeTree (data, { { "ZEF Murkhollow.conf", "x" } });
    auto manager = makeManager();
    shared->chooserAnswer = base.getChildFile ("never.zip");
    manager->exportLocalData();
    EXPECT_EQ (lastTitle(), "Can't find local data");
    EXPECT_FALSE (base.getChildFile ("never.zip").exists());
}

TEST_F (LocalDataTest, ExportSkipsLinks)
{
    writeTree (data, sample);
    outside.getChildFile ("secret.txt").replaceWithText ("secret");
    ASSERT_TRUE (outside.getChildFile ("secret.txt").createSymbolicLink (data.getChildFile ("link.txt"), true));
    ASSERT_TRUE (outside.createSymbolicLink (data.getChildFile ("linkdir"), true));

    auto manager = makeManager();
    manager->exportTo (base.getChildFile ("a.zip"));
    juce::ZipFile zip (base.getChildFile ("a.zip"));
    EXPECT_EQ (zip.getNumEntries(), (int) sample.size());
}

// A failed export says so, keeps the file that was there and leaves no partial file behind.
TEST_F (LocalDataTest, FailedExportIsReportedAndKeepsAnExistingFile)
{
    writeTree (data, sample);
    auto manager = makeManager();

    manager->exportTo (base.getChildFile ("missing folder/a.zip"));
    EXPECT_EQ (lastTitle(), "Local data export failed");
    EXPECT_FALSE (base.getChildFile ("missing folder").exists());

    // A target whose replacement cannot happen: a folder stands where the package should go.
    const auto blocked = base.getChildFile ("blocked.zip");
    blocked.createDirectory();
    blocked.getChildFile ("keep").replaceWithText ("keep");
    manager->exportTo (blocked);
    EXPECT_EQ (lastTitle(), "Local data export failed");
    EXPECT_EQ (blocked.getChildFile ("keep").loadFileAsString(), "keep");
    EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findFiles), 0) << "no partial package left";
}

TEST_F (LocalDataTest, InvalidPackagesAreRefusedAndTheDataStays)
{
    writeTree (data, sample);
    const auto before = readTree (data);
    auto manager = makeManager();

    const auto notAZip = base.getChildFile ("text.zip");
    notAZip.replaceWithText ("this is no zip");

    // A stale "global.conf" in staging must not validate a package without one.
    writeTree (manager->getStagingFolder(), { { "global.conf", "stale" } });

    for (const auto& package : { notAZip,
                                 base.getChildFile ("does not exist.zip"),
                                 makeZip ({ { "sub/global.conf", "x" } }),
                                 makeZip ({ { "ZEF Murkhollow.conf", "x" } }) })
    {
        shared->messages.clear();
        manager->importFrom (package);
        EXPECT_EQ (lastTitle(), "Invalid local data package") << package.getFileName();
        EXPECT_EQ (readTree (data), before);
        EXPECT_FALSE (manager->getStagingFolder().exists());
        EXPECT_FALSE (manager->getBackupFolder().exists());
    }
}

// Hostile packages are refused before anything is written, and nothing appears outside staging.
TEST_F (LocalDataTest, HostilePackagesAreRefused)
{
    writeTree (data, sample);
    const auto before = readTree (data);
    auto manager = makeManager();

    // A link entry: JUCE's builder stores a link as a link.
    ASSERT_TRUE (outside.createSymbolicLink (base.getChildFile ("srclink"), true));
    juce::ZipFile::Builder linkBuilder;
    linkBuilder.addFile (base.getChildFile ("srclink"), 0, "escape");
    linkBuilder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "global.conf", {});
    linkBuilder.addEntry (new juce::MemoryInputStream ("pwned", 5, true), 0, "escape/planted.txt", {});
    const auto linkZip = base.getChildFile ("link.zip");
    {
        juce::FileOutputStream out (linkZip);
        ASSERT_TRUE (linkBuilder.writeToStream (out, nullptr));
    }
    base.getChildFile ("srclink").deleteFile();

    std::vector<std::pair<juce::String, juce::String>> many;
    many.push_back ({ "global.conf", "x" });
    for (int i = 0; i < LocalDataManager::maxPackageEntries; ++i)
        many.push_back ({ "f" + juce::String (i), "" });

    const juce::String zeros (juce::String::repeatedString ("0", 1 << 20));
    std::vector<std::pair<juce::String, juce::String>> bomb { { "global.conf", "x" } };
    for (int i = 0; i < 65; ++i)
        bomb.push_back ({ "zeros" + juce::String (i), zeros });

    const std::vector<std::pair<juce::String, juce::File>> cases {
        { "link", linkZip },
        { "parent", makeZip ({ { "global.conf", "x" }, { "../outside/planted.txt", "pwned" } }) },
        { "absolute", makeZip ({ { "global.conf", "x" }, { outside.getChildFile ("abs.txt").getFullPathName(), "pwned" } }) },
        { "backslash", makeZip ({ { "global.conf", "x" }, { "..\\outside\\bs.txt", "pwned" } }) },
        { "many", makeZip (many) },
        { "bomb", makeZip (bomb, 9) },
    };

    for (const auto& [name, package] : cases)
    {
        shared->messages.clear();
        manager->importFrom (package);
        EXPECT_EQ (lastTitle(), "Invalid local data package") << name;
        EXPECT_EQ (readTree (data), before) << name;
        EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << name;
        EXPECT_FALSE (manager->getStagingFolder().exists()) << name;
        EXPECT_FALSE (manager->getBackupFolder().exists()) << name;
    }
}

// An entry list that understates the sizes is caught by counting what is really unpacked.
TEST_F (LocalDataTest, BytesActuallyWrittenCountAgainstTheCap)
{
    writeTree (data, sample);
    const auto before = readTree (data);
    auto manager = makeManager();

    const juce::String zeros (juce::String::repeatedString ("0", 1 << 20));
    std::vector<std::pair<juce::String, juce::String>> entries { { "global.conf", "x" } };
    for (int i = 0; i < 65; ++i)
        entries.push_back ({ "z" + juce::String (i), zeros });
    const auto zip = makeZip (entries, 9);

    // Rewrite every central-directory size to 1 byte.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zip.loadFileAsData (bytes));
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    int patched = 0;
    for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
        if (p[i] == 0x50 && p[i + 1] == 0x4b && p[i + 2] == 0x01 && p[i + 3] == 0x02)
        {
            p[i + 24] = 1; p[i + 25] = 0; p[i + 26] = 0; p[i + 27] = 0;
            ++patched;
        }
    ASSERT_EQ (patched, (int) entries.size());
    ASSERT_TRUE (zip.replaceWithData (bytes.getData(), bytes.getSize()));
    {
        juce::ZipFile check (zip);
        ASSERT_TRUE (LocalDataManager::checkPackageEntries (check).isEmpty());
    }

    manager->importFrom (zip);
    EXPECT_EQ (lastTitle(), "Invalid local data package");
    EXPECT_EQ (readTree (data), before);
    EXPECT_FALSE (manager->getStagingFolder().exists());
}

// The live data goes only after its backup succeeded; a failure restores it and says so.
TEST_F (LocalDataTest, FailedBackupOrCopyKeepsTheData)
{
    writeTree (data, sample);
    const auto before = readTree (data);
    const auto package = makeZip ({ { "global.conf", "imported" } });

    {
        auto manager = makeManager();
        manager->getBackupFolder().replaceWithText ("a plain file where the backup goes");
        manager->importFrom (package);
        EXPECT_EQ (lastTitle(), "Local data import failed");
        EXPECT_EQ (readTree (data), before);
        EXPECT_FALSE (manager->getStagingFolder().exists());
        manager->getBackupFolder().deleteFile();
    }

    for (int failOn : { 1, 2 }) // 1: the backup, 2: the copy of the new data
    {
        auto manager = makeManager<FaultyManager>();
        manager->failOn = failOn;
        shared->messages.clear();
        manager->importFrom (package);
        EXPECT_EQ (lastTitle(), "Local data import failed") << failOn;
        for (const auto& m : shared->messages)
            EXPECT_NE (m.title, "Local data import complete");
        EXPECT_EQ (readTree (data), before) << failOn;
        EXPECT_FALSE (manager->getStagingFolder().exists());
        EXPECT_EQ (base.getChildFile ("Vesko Rilt Labs.previous").exists(), false);
    }
}

TEST_F (LocalDataTest, LinksInStagingAndBackupAreNotFollowed)
{
    writeTree (data, sample);
    auto manager = makeManager();
    const auto package = makeZip ({ { "global.conf", "imported" } });

    ASSERT_TRUE (outside.createSymbolicLink (manager->getStagingFolder(), true));
    ASSERT_TRUE (outside.createSymbolicLink (manager->getBackupFolder(), true));
    data.getChildFile ("link-in-data").deleteFile();
    ASSERT_TRUE (outside.createSymbolicLink (data.getChildFile ("link-in-data"), true));

    manager->importFrom (package);
    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (data.getChildFile ("global.conf").loadFileAsString(), "imported");
    EXPECT_TRUE (manager->getBackupFolder().isDirectory());
    EXPECT_FALSE (manager->getBackupFolder().isSymbolicLink());
    EXPECT_FALSE (manager->getBackupFolder().getChildFile ("link-in-data").exists());
}

// Export refuses a data folder that import would refuse as a package, before any file is chosen
// and with the reason; at the limits themselves the folder round-trips.
TEST_F (LocalDataTest, ExportRefusesWhatImportWouldRefuse)
{
    const juce::String deep = juce::String::repeatedString ("d/", LocalDataManager::maxFolderDepth);

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* reason;
    };
    const Case cases[] = {
        { "one file too many",
          [] (const juce::File& d)
          {
              for (int i = 1; i < LocalDataManager::maxPackageEntries + 1; ++i)
                  d.getChildFile ("f" + juce::String (i)).replaceWithText ("");
          },
          "files; a package holds at most 1000" },
        { "one byte too large",
          [] (const juce::File& d)
          {
              // Sparse: the size counts, not the blocks on disk.
              const auto big = d.getChildFile ("big.bin");
              ASSERT_TRUE (big.create().wasOk());
              std::filesystem::resize_file (big.getFullPathName().toStdString(),
                                            (std::uintmax_t) LocalDataManager::maxPackageBytes + 1 - 16);
          },
          "larger than 64 MB" },
        { "colon", [] (const juce::File& d) { writeTree (d, { { "Other Plugin/a:b.xml", "x" } }); }, "a:b.xml" },
        { "backslash", [] (const juce::File& d) { d.getChildFile ("x\\..\\y.xml").replaceWithText ("x"); }, "backslash" },
        { "nested too deep",
          [deep] (const juce::File& d) { writeTree (d, { { deep + "d/file.xml", "x" } }); },
          "nested deeper than 32 folders" },
        { "empty folder nested too deep", [deep] (const juce::File& d) { d.getChildFile (deep + "d").createDirectory(); },
          "nested deeper than 32 folders" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        data.deleteRecursively();
        writeTree (data, { { "global.conf", "<VeskoRiltLabs/>" } });
        c.make (data);
        const auto before = listTree (data);
        shared->messages.clear();
        shared->deferChooser = true;
        shared->pendingChooser = nullptr;

        auto manager = makeManager();
        manager->exportLocalData();
        EXPECT_TRUE (shared->pendingChooser == nullptr) << "no file is asked for";

        const auto target = base.getChildFile ("refused.zip");
        manager->exportTo (target);
        ASSERT_EQ (shared->messages.size(), 2u);
        for (const auto& m : shared->messages)
        {
            EXPECT_EQ (m.title, "Local data export failed");
            EXPECT_TRUE (m.text.contains (c.reason)) << m.text;
            EXPECT_TRUE (m.text.contains ("nothing has been exported")) << m.text;
        }
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findFiles), 0) << "no package, no partial file";
        EXPECT_EQ (listTree (data), before);
    }

    // Exactly at the limits: 1000 files, one of them in the deepest folder a package may hold.
    data.deleteRecursively();
    Tree full { { "global.conf", "<VeskoRiltLabs/>" }, { deep + "file.xml", "deep" } };
    for (int i = 2; i < LocalDataManager::maxPackageEntries; ++i)
        full["f" + juce::String (i)] = juce::String (i);
    writeTree (data, full);
    ASSERT_EQ (readTree (data).size(), (size_t) LocalDataManager::maxPackageEntries);

    shared->messages.clear();
    auto manager = makeManager();
    const auto package = base.getChildFile ("full.zip");
    manager->exportTo (package);
    ASSERT_EQ (lastTitle(), "Local data export complete");
    data.getChildFile ("global.conf").replaceWithText ("changed");
    manager->importFrom (package);
    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (readTree (data), full);
}

// Import applies the same name rule as export: a path nested deeper than the data folder may
// hold is an invalid package, not a failure halfway through the copy.
TEST_F (LocalDataTest, EntryNamesFollowOneRule)
{
    const juce::String tooDeep = juce::String::repeatedString ("d/", LocalDataManager::maxFolderDepth + 1) + "f";
    const juce::String deepest = juce::String::repeatedString ("d/", LocalDataManager::maxFolderDepth) + "f";
    EXPECT_TRUE (LocalDataManager::checkEntryName (deepest).isEmpty());
    for (const auto& refused : { tooDeep, juce::String ("a/../b"), juce::String ("/abs"), juce::String ("c:x"),
                                 juce::String ("..\\x"), juce::String() })
        EXPECT_FALSE (LocalDataManager::checkEntryName (refused).isEmpty()) << refused;

    writeTree (data, sample);
    const auto before = readTree (data);
    auto manager = makeManager();
    manager->importFrom (makeZip ({ { "global.conf", "x" }, { tooDeep, "deep" } }));
    EXPECT_EQ (lastTitle(), "Invalid local data package");
    EXPECT_EQ (readTree (data), before);
}

TEST_F (LocalDataTest, DeletionNeedsBothConfirmations)
{
    struct Case { std::vector<bool> answers; bool deleted; size_t questions; };
    for (const auto& c : { Case { { false }, false, 1 }, Case { { true, false }, false, 2 }, Case { { true, true }, true, 2 } })
    {
        writeTree (data, sample);
        auto manager = makeManager();
        shared->questions.clear();
        shared->messages.clear();
        shared->confirmAnswers = c.answers;
        manager->deleteLocalData();
        EXPECT_EQ (shared->questions.size(), c.questions);
        EXPECT_NE (! data.exists(), ! c.deleted);
        if (c.deleted)
            EXPECT_EQ (lastTitle(), "Local data deleted");
        else
            EXPECT_TRUE (shared->messages.empty());
        EXPECT_TRUE (shared->questions.front().contains ("\"tester\""));
        EXPECT_TRUE (shared->questions.front().endsWith (".\n\nDo you really want to proceed?"));
    }
}

// A chooser that answers after the manager was destroyed does nothing.
TEST_F (LocalDataTest, LateChooserAnswerIsIgnored)
{
    writeTree (data, sample);
    shared->deferChooser = true;
    auto manager = makeManager();
    manager->exportLocalData();
    ASSERT_TRUE (shared->pendingChooser != nullptr);
    manager.reset();
    shared->pendingChooser (base.getChildFile ("late.zip"));
    EXPECT_FALSE (base.getChildFile ("late.zip").exists());
    EXPECT_TRUE (shared->messages.empty());
}

TEST_F (LocalDataTest, ViewOpensOnlyAnExistingFolder)
{
    auto manager = makeManager();
    manager->viewLocalData();
    EXPECT_TRUE (shared->opened.empty());
    data.createDirectory();
    manager->viewLocalData();
    ASSERT_EQ (shared->opened.size(), 1u);
    EXPECT_EQ (shared->opened[0], data);
}

TEST (LocalDataDefaults, DataFolderIsTheMakersFolder)
{
    LocalDataManager manager (std::make_unique<FakeUi> (std::make_shared<FakeUi::Shared>()));
    EXPECT_EQ (manager.getDataFolder(), getDataFolder());
    EXPECT_EQ (manager.getStagingFolder().getFileName(), "Vesko Rilt Labs.temp");
    EXPECT_EQ (manager.getBackupFolder().getFileName(), "Vesko Rilt Labs.old");
}
