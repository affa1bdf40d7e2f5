/*
 * Tests LocalDataManager's export, import, deletion and viewing of a data folder using real files
 * in a fresh temporary folder. FakeUi stands in for every dialog: it answers choosers and
 * confirmations from a Shared record that the fixture fills in, and it records each message,
 * question and opened folder. Each test builds a tree with writeTree and drives the manager either
 * through its dialog-led calls or directly through exportTo and importFrom. It then compares the
 * data, staging and backup folders with what was there before. readTree compares content, listTree
 * compares sizes, and checksumTree walks through directory handles so that links and over-long
 * paths are seen as they are. Packages come from makeZip or from patched zip bytes, so that each
 * refusal path can be reached.
 */
#include <gtest/gtest.h>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/LocalDataManager.h"
#include "processor/ConfigStore.h"

namespace
{
// One dialog's title and text, as showMessage received them.
struct Message
{
    juce::String title, text;
};

// Answers for the manager's dialogs, recorded for the test.
struct FakeUi : LocalDataUi
{
    // Held through a shared_ptr by both the fixture and the FakeUi that the manager owns. The test
    // can set answers and read records even after the manager, and the UI with it, has been
    // destroyed.
    struct Shared
    {
        // The file that every immediate chooseFile call hands back; it is a default File unless
        // the test sets one.
        juce::File chooserAnswer;
        // Consumed front first, one per askOkCancel call; once the list is empty, every further
        // question is answered no.
        std::vector<bool> confirmAnswers;
        std::vector<Message> messages;
        std::vector<juce::String> questions;
        // Folders passed to openFolder, in call order.
        std::vector<juce::File> opened;
        std::function<void (const juce::File&)> pendingChooser; // when deferChooser
        // When true, chooseFile stores its callback in pendingChooser instead of calling it. A
        // test can then check whether a file was asked for at all, or answer later.
        bool deferChooser = false;
    };

    explicit FakeUi (std::shared_ptr<Shared> s) : shared (std::move (s)) {}

    // The save flag and the title are ignored; only the callback matters to the tests.
    void chooseFile (bool, const juce::String&, std::function<void (const juce::File&)> chosen) override
    {
        if (shared->deferChooser)
            shared->pendingChooser = std::move (chosen);
        else
            chosen (shared->chooserAnswer);
    }

    // Both button labels are ignored, and the question is kept as "title: text" so tests can
    // search it for substrings.
    void askOkCancel (const juce::String& title, const juce::String& text, const juce::String&,
                      const juce::String&, std::function<void (bool)> answered) override
    {
        shared->questions.push_back (title + ": " + text);
        // The answer is read before anything is erased, so an empty list yields false without
        // calling front() on it.
        const auto answer = ! shared->confirmAnswers.empty() && shared->confirmAnswers.front();
        if (! shared->confirmAnswers.empty())
            shared->confirmAnswers.erase (shared->confirmAnswers.begin());
        // The answer arrives synchronously, so whatever the manager does after a confirmation runs
        // inside this call.
        answered (answer);
    }

    // The last argument is ignored; only the title and text are compared by tests.
    void showMessage (const juce::String& title, const juce::String& text, const juce::String&, bool) override
    {
        shared->messages.push_back ({ title, text });
    }

    void openFolder (const juce::File& f) override { shared->opened.push_back (f); }
    // A fixed name that DeletionNeedsBothConfirmations expects to find quoted in the first
    // question.
    juce::String getUserName() override { return "tester"; }

    std::shared_ptr<Shared> shared;
};

// Fails the copy whose number (counted from 1) is failOn.
struct FaultyManager : LocalDataManager
{
    using LocalDataManager::LocalDataManager;
    // calls is incremented before the comparison, so the first copy is number 1 and failOn 0 never
    // matches, leaving the manager unchanged. With failOn 2, the first copy succeeds and the
    // second fails.
    int failOn = 0, calls = 0;

    bool copyFolderContents (const juce::File& s, const juce::File& t) override
    {
        if (++calls == failOn)
        {
            // The real copy runs first, so the manager must clean up the content that already
            // landed, not just an empty target.
            LocalDataManager::copyFolderContents (s, t); // part of it lands, then it "fails"
            return false;
        }
        return LocalDataManager::copyFolderContents (s, t);
    }
};

using Tree = std::map<juce::String, juce::String>; // relative path -> content

// Lists files only, recursing into subfolders, keyed by their path relative to folder. Empty
// folders, and a missing folder, contribute nothing.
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
    // Unlike readTree, folders are listed too, so an empty folder left behind or removed is
    // noticed.
    std::map<juce::String, juce::int64> listing;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        listing[e.getFile().getRelativePathFrom (folder)] = e.isDirectory() ? -1 : e.getFileSize();
    return listing;
}

// Creates each missing parent folder. ASSERT_TRUE inside this void helper only returns from the
// helper: the calling test goes on but is marked failed.
void writeTree (const juce::File& folder, const Tree& tree)
{
    for (const auto& [path, content] : tree)
    {
        const auto f = folder.getChildFile (path);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (content));
    }
}

// The tree below a folder is walked through directory handles (openat and friends), so that
// entries whose whole path is longer than the system lets one call name are reached as well.
using Checksums = std::map<std::string, std::string>; // relative path -> what it is and holds

// Records each entry below the already open directory dir under prefix + name, recursing into
// subfolders by handle. dir stays owned by the caller.
void checksumAt (int dir, const std::string& prefix, Checksums& sums)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given, and closedir closes it. A duplicate is
    // passed so that dir stays usable for the fstatat and openat calls below.
    if (auto* d = ::fdopendir (::dup (dir)))
    {
        while (auto* e = ::readdir (d))
            if (std::string (e->d_name) != "." && std::string (e->d_name) != "..")
                names.push_back (e->d_name);
        ::closedir (d);
    }

    // Names are gathered and the listing closed before any entry is examined, so no listing stays
    // open while the recursion descends.
    for (const auto& name : names)
    {
        const auto rel = prefix + name;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW stats a link itself. A link is therefore recorded as a link with its
        // target, never as what it points at.
        if (::fstatat (dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            sums[rel] = "unreadable";
        }
        else if (S_ISLNK (st.st_mode))
        {
            char target[PATH_MAX] {};
            // readlinkat writes no terminator and returns -1 on failure. The length is clamped to
            // 0, so a failed read gives "link to " with an empty target.
            const auto n = ::readlinkat (dir, name.c_str(), target, sizeof (target) - 1);
            sums[rel] = "link to " + std::string (target, (size_t) std::max<ssize_t> (0, n));
        }
        else if (S_ISDIR (st.st_mode))
        {
            sums[rel] = "folder";
            // O_NOFOLLOW keeps the walk from entering anything through a link. A folder that
            // cannot be opened is still recorded as "folder", but its contents are not.
            const int sub = ::openat (dir, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
            if (sub >= 0)
            {
                checksumAt (sub, rel + "/", sums);
                ::close (sub);
            }
        }
        else
        {
            juce::MemoryBlock content;
            // The file is opened and read in 8 KB chunks through the directory handle, so a file
            // whose full path exceeds PATH_MAX is still hashed.
            const int fd = ::openat (dir, name.c_str(), O_RDONLY | O_NOFOLLOW);
            char buffer[8192];
            for (ssize_t n; fd >= 0 && (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
                content.append (buffer, (size_t) n);
            if (fd >= 0)
                ::close (fd);
            // The kind prefix means that replacing a file with a folder or link of the same name
            // changes the value for that path.
            sums[rel] = "file " + juce::SHA256 (content).toHexString().toStdString();
        }
    }
}

// Every file, folder and link below folder with a checksum of each file's content.
Checksums checksumTree (const juce::File& folder)
{
    Checksums sums;
    // A folder that cannot be opened, such as a missing one, gives an empty map, so comparing two
    // missing folders passes.
    const int dir = ::open (folder.getFullPathName().toRawUTF8(), O_DIRECTORY | O_RDONLY);
    if (dir >= 0)
    {
        checksumAt (dir, {}, sums);
        ::close (dir);
    }
    return sums;
}

// Works depth-first, removing a folder's entries before the folder itself, since AT_REMOVEDIR only
// removes an empty folder. A link is removed as a link with its target untouched, and a name that
// is already gone is ignored.
void removeAt (int dir, const std::string& name)
{
    struct stat st {};
    if (::fstatat (dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR (st.st_mode))
    {
        const int sub = ::openat (dir, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
        if (sub >= 0)
        {
            std::vector<std::string> names;
            if (auto* d = ::fdopendir (::dup (sub)))
            {
                while (auto* e = ::readdir (d))
                    if (std::string (e->d_name) != "." && std::string (e->d_name) != "..")
                        names.push_back (e->d_name);
                ::closedir (d);
            }
            // Each level recurses through the subfolder's own handle, so every call names just one
            // path component.
            for (const auto& n : names)
                removeAt (sub, n);
            ::close (sub);
        }
        ::unlinkat (dir, name.c_str(), AT_REMOVEDIR);
    }
    else
    {
        ::unlinkat (dir, name.c_str(), 0);
    }
}

// Removes folder with everything in it, also what lies deeper than a whole path can name.
void removeTree (const juce::File& folder)
{
    // Works from the parent's handle, so only the parent's path has to fit in one call. If the
    // parent cannot be opened, nothing is removed.
    const int parent = ::open (folder.getParentDirectory().getFullPathName().toRawUTF8(), O_DIRECTORY | O_RDONLY);
    if (parent >= 0)
    {
        removeAt (parent, folder.getFileName().toStdString());
        ::close (parent);
    }
}

// Makes the folders (each inside the one before) below folder and a file in the last one,
// step by step through directory handles: the whole path may be too long for one call.
bool makeDeepFile (const juce::File& folder, const std::vector<std::string>& folders,
                   const std::string& fileName, const std::string& content)
{
    // Each step opens the new folder relative to the previous handle and then closes that handle,
    // so at most one folder handle is open at a time. The first failing mkdirat or open stops the
    // descent.
    int dir = ::open (folder.getFullPathName().toRawUTF8(), O_DIRECTORY | O_RDONLY);
    for (const auto& name : folders)
    {
        if (dir < 0 || ::mkdirat (dir, name.c_str(), 0755) != 0)
            break;
        const int next = ::openat (dir, name.c_str(), O_DIRECTORY | O_RDONLY);
        ::close (dir);
        dir = next;
    }
    if (dir < 0)
        return false;
    // O_TRUNC makes a repeated call with the same name replace the content rather than add to it.
    const int fd = ::openat (dir, fileName.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ::close (dir);
    if (fd < 0)
        return false;
    // Succeeds only if the whole content was written by this single write.
    const auto ok = ::write (fd, content.data(), content.size()) == (ssize_t) content.size();
    ::close (fd);
    return ok;
}

class LocalDataTest : public ::testing::Test
{
protected:
    // Each test gets its own randomly named folder under the temp directory, so runs do not see
    // each other's files. data is only named here, not created, so every test starts without a
    // data folder.
    void SetUp() override
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("ldm-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        base.createDirectory();
        data = base.getChildFile ("Vesko Rilt Labs");
        // outside is created empty. It serves as the target for links and as the place where an
        // escaping entry would land; tests check that it stays empty.
        outside = base.getChildFile ("outside");
        outside.createDirectory();
        shared = std::make_shared<FakeUi::Shared>();
    }

    void TearDown() override
    {
        // removeTree first removes entries too deep for a path-based delete, and deleteRecursively
        // then removes whatever is left.
        removeTree (base);
        base.deleteRecursively();
    }

    // The template argument lets a test build a FaultyManager. Each manager gets its own FakeUi,
    // but all of them share the fixture's Shared.
    template <typename M = LocalDataManager>
    std::unique_ptr<M> makeManager()
    {
        return std::make_unique<M> (std::make_unique<FakeUi> (shared), data);
    }

    // Returns an empty title when nothing was shown, so a test expecting a title fails instead of
    // reading past an empty vector.
    juce::String lastTitle() const { return shared->messages.empty() ? juce::String() : shared->messages.back().title; }

    // Exports the data folder as it is and expects the export refused, before a file is asked
    // for and again when a target is given, each time naming every part of `reason`; no package
    // and no partial file are written.
    void expectExportRefused (const std::vector<juce::String>& reason)
    {
        // Starting with no messages and a deferred chooser means the two refusals are the only
        // messages, and any chooser request would show up in pendingChooser.
        shared->messages.clear();
        shared->deferChooser = true;
        shared->pendingChooser = nullptr;

        auto manager = makeManager();
        manager->exportLocalData();
        // exportLocalData must refuse before asking for a target. With deferChooser set, a request
        // would have set pendingChooser.
        EXPECT_TRUE (shared->pendingChooser == nullptr) << "no file is asked for";

        const auto target = base.getChildFile ("refused.zip");
        // exportTo skips the chooser, so the same check must happen once a target is known. The
        // two calls together account for exactly two messages.
        manager->exportTo (target);
        EXPECT_EQ (shared->messages.size(), 2u);
        for (const auto& m : shared->messages)
        {
            EXPECT_EQ (m.title, "Local data export failed");
            for (const auto& part : reason)
                EXPECT_TRUE (m.text.contains (part)) << m.text;
            EXPECT_TRUE (m.text.contains ("nothing has been exported")) << m.text;
        }
        EXPECT_FALSE (target.exists());
        // In the tests that call this helper, base holds only folders, so any file here is a
        // package or a leftover temporary file.
        EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findFiles), 0) << "no package, no partial file";
        // Removed even though it is expected to be absent, so a failing case does not spoil the
        // file count of the next one.
        target.deleteFile();
    }

    // A zip built entry by entry: (stored name, content).
    juce::File makeZip (const std::vector<std::pair<juce::String, juce::String>>& entries, int level = 0)
    {
        // Level 0 stores entries uncompressed, as export writes them; level 9 lets long runs of
        // zeros shrink to a small file. Entries are added in vector order, so duplicates and odd
        // names go in exactly as given.
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true),
                              level, name, juce::Time::getCurrentTime());
        // zipCount names the files p1.zip, p2.zip and so on, so several packages in one test never
        // overwrite each other.
        auto zip = base.getChildFile ("p" + juce::String (++zipCount) + ".zip");
        juce::FileOutputStream out (zip);
        EXPECT_TRUE (builder.writeToStream (out, nullptr));
        return zip;
    }

    // Four files plus the two folders "Other Plugin" and "Other Plugin/sub", which is why checksum
    // counts add 2 for folders. The hidden file checks that names starting with a dot are carried
    // too.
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

    // A file already at the target checks that export replaces it rather than refusing.
    const auto package = base.getChildFile ("export.zip");
    package.replaceWithText ("an older file of that name");
    shared->chooserAnswer = package;
    manager->exportLocalData();
    ASSERT_EQ (lastTitle(), "Local data export complete");

    // Only stored entries, relative paths, no folders of their own.
    {
        juce::ZipFile zip (package);
        // The entry count equals the four sample files, so folders get no entries of their own.
        ASSERT_EQ (zip.getNumEntries(), (int) sample.size());
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            EXPECT_EQ (sample.count (zip.getEntry (i)->filename), 1u) << zip.getEntry (i)->filename;
            EXPECT_FALSE (zip.getEntry (i)->filename.startsWithChar ('/'));
        }
    }

    // Change the live data, then import the package back.
    data.getChildFile ("global.conf").replaceWithText ("changed");
    // new.txt is not in the package, so after import it may exist only in the backup.
    data.getChildFile ("new.txt").replaceWithText ("new");
    shared->chooserAnswer = package;
    manager->importLocalData();

    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (shared->messages.back().text,
               "The local data package has been imported. The previous local data has been kept in \""
                   + manager->getBackupFolder().getFullPathName() + "\".");
    // The data is exactly the sample again: global.conf is restored and new.txt is gone.
    EXPECT_EQ (readTree (data), sample);
    auto backup = readTree (manager->getBackupFolder());
    EXPECT_EQ (backup["global.conf"], "changed");
    EXPECT_EQ (backup["new.txt"], "new");
    // Staging exists only during an import and must be removed once it succeeds.
    EXPECT_FALSE (manager->getStagingFolder().exists());
    // Nothing but the three folders, the package and the test's own folder.
    EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
}

// With no data folder there is nothing to back up, so the message stops after its first sentence
// and no backup folder appears.
TEST_F (LocalDataTest, ImportIntoAMissingDataFolderCreatesItWithoutBackup)
{
    writeTree (data, sample);
    auto manager = makeManager();
    manager->exportTo (base.getChildFile ("a.zip"));
    data.deleteRecursively();

    manager->importFrom (base.getChildFile ("a.zip"));
    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (shared->messages.back().text, "The local data package has been imported.") << "no previous data to keep";
    EXPECT_EQ (readTree (data), sample);
    EXPECT_FALSE (manager->getBackupFolder().exists());
}

// Without global.conf the folder does not count as local data: export stops before writing, even
// though a target was supplied.
TEST_F (LocalDataTest, ExportWithoutGlobalConfWritesNothing)
{
    writeTree (data, { { "ZEF Murkhollow.conf", "x" } });
    auto manager = makeManager();
    shared->chooserAnswer = base.getChildFile ("never.zip");
    manager->exportLocalData();
    EXPECT_EQ (lastTitle(), "Can't find local data");
    EXPECT_FALSE (base.getChildFile ("never.zip").exists());
}

// A package must hold every file of the folder it claims to hold: what export cannot put into
// it (a link, which import refuses, or a file whose path is too long to be opened) stops the
// export, with the reason and the file's name, before anything is written.
TEST_F (LocalDataTest, ExportRefusesFilesItWouldLeaveOut)
{
    // foldersAdded counts the folders that make() creates, for the entry-count check before
    // export.
    struct Case
    {
        const char* name;
        std::function<void()> make;
        std::vector<juce::String> reason;
        int foldersAdded = 0;
    };

    // Folders each nearly as long as a name may be, below which the file's path exceeds what the
    // system lets one call name while the folders themselves can still be listed.
    const std::string folderName (200, 'd');
    // The path length is counted in UTF-8 bytes, since that is what the system limits apply to.
    const auto dataPathLength = (int) data.getFullPathName().getNumBytesAsUTF8();
    // Worked example with a PATH_MAX of 4096 and a 50-byte data path: folderCount = (4096 - 100 -
    // 50) / 201 = 19, deepest = 50 + 19 * 201 = 3869, and the file name has 4096 + 4 - 3869 = 231
    // bytes. The file's full path of 3869 + 1 + 231 = 4101 bytes exceeds PATH_MAX, while the
    // deepest folder stays at least 100 bytes below it.
    const auto folderCount = (PATH_MAX - 100 - dataPathLength) / (int) (folderName.size() + 1);
    const auto deepest = dataPathLength + folderCount * (int) (folderName.size() + 1);
    const std::string longFileName ((size_t) (PATH_MAX + 4 - deepest), 'f');
    // The deep case must stay within the depth a package may hold, so that the refusal comes from
    // path length and not depth. The file name must also remain a legal single name.
    ASSERT_LT (folderCount, LocalDataManager::maxFolderDepth);
    ASSERT_LE (longFileName.size(), (size_t) NAME_MAX);

    const Case cases[] = {
        { "link to a file",
          [this]
          {
              outside.getChildFile ("secret.txt").replaceWithText ("secret");
              // Creates data/link.txt as a link to outside/secret.txt, with overwriting allowed.
              ASSERT_TRUE (outside.getChildFile ("secret.txt").createSymbolicLink (data.getChildFile ("link.txt"), true));
          },
          { "\"link.txt\"", "symbolic link" } },
        { "link to a folder",
          [this]
          {
              outside.getChildFile ("inside.xml").replaceWithText ("inside");
              // Creates "Other Plugin/linkdir" inside the data folder as a link to the outside
              // folder.
              ASSERT_TRUE (outside.createSymbolicLink (data.getChildFile ("Other Plugin/linkdir"), true));
          },
          { "\"Other Plugin/linkdir\"", "symbolic link" } },
        { "path longer than the system allows",
          [&]
          {
              ASSERT_TRUE (makeDeepFile (data, std::vector<std::string> ((size_t) folderCount, folderName),
                                         longFileName, "far down"));
              // The folders can be listed, the file cannot be opened by its path.
              auto folder = data;
              for (int i = 0; i < folderCount; ++i)
                  folder = folder.getChildFile (folderName);
              ASSERT_TRUE (folder.isDirectory());
              ASSERT_GE (folder.getChildFile (longFileName).getFullPathName().getNumBytesAsUTF8(), (size_t) PATH_MAX);
              // The folder path still fits in one call, but the file's path does not, so looking
              // the file up by path fails.
              ASSERT_FALSE (folder.getChildFile (longFileName).existsAsFile());
          },
          { juce::String (longFileName), "longer than the system allows" },
          folderCount },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // removeTree is used instead of deleteRecursively because the previous case may have left
        // a path too long to delete by name. outside is emptied so each case gets fresh link
        // targets.
        removeTree (data);
        removeTree (outside);
        outside.createDirectory();
        writeTree (data, sample);
        c.make();
        const auto before = checksumTree (data);
        // The sample's files and two folders, the one added file or link and its folders.
        ASSERT_EQ (before.size(), sample.size() + 2 + 1 + (size_t) c.foldersAdded);
        expectExportRefused (c.reason);
        // The refused export must leave every file, folder and link of the data exactly as it was.
        EXPECT_EQ (checksumTree (data), before);
    }
}

// A failed export says so, keeps the file that was there and leaves no partial file behind.
TEST_F (LocalDataTest, FailedExportIsReportedAndKeepsAnExistingFile)
{
    writeTree (data, sample);
    auto manager = makeManager();

    // A target inside a missing folder fails, and the missing folder must not be created as a side
    // effect.
    manager->exportTo (base.getChildFile ("missing folder/a.zip"));
    EXPECT_EQ (lastTitle(), "Local data export failed");
    EXPECT_FALSE (base.getChildFile ("missing folder").exists());

    // A target whose replacement cannot happen: a folder stands where the package should go.
    const auto blocked = base.getChildFile ("blocked.zip");
    // The file inside shows that the folder at the target was left alone rather than removed to
    // make room.
    blocked.createDirectory();
    blocked.getChildFile ("keep").replaceWithText ("keep");
    manager->exportTo (blocked);
    EXPECT_EQ (lastTitle(), "Local data export failed");
    EXPECT_EQ (blocked.getChildFile ("keep").loadFileAsString(), "keep");
    // base holds only folders here, so this catches a temporary file left by either failed export.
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

    // Not a zip, a missing file, global.conf present only in a subfolder, and no global.conf at
    // all: each must be refused.
    for (const auto& package : { notAZip,
                                 base.getChildFile ("does not exist.zip"),
                                 makeZip ({ { "sub/global.conf", "x" } }),
                                 makeZip ({ { "ZEF Murkhollow.conf", "x" } }) })
    {
        shared->messages.clear();
        manager->importFrom (package);
        EXPECT_EQ (lastTitle(), "Invalid local data package") << package.getFileName();
        EXPECT_EQ (readTree (data), before);
        // Staging is removed after a refusal too, including the stale global.conf written into it
        // before the loop.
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
    // addFile on the link stores "escape" as a link to outside. "escape/planted.txt" would then
    // land in outside if that link were extracted and written through.
    juce::ZipFile::Builder linkBuilder;
    linkBuilder.addFile (base.getChildFile ("srclink"), 0, "escape");
    linkBuilder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "global.conf", {});
    linkBuilder.addEntry (new juce::MemoryInputStream ("pwned", 5, true), 0, "escape/planted.txt", {});
    const auto linkZip = base.getChildFile ("link.zip");
    {
        juce::FileOutputStream out (linkZip);
        ASSERT_TRUE (linkBuilder.writeToStream (out, nullptr));
    }
    // The source link is removed, so only the package still holds it.
    base.getChildFile ("srclink").deleteFile();

    // global.conf plus maxPackageEntries files is exactly one entry over the limit.
    std::vector<std::pair<juce::String, juce::String>> many;
    many.push_back ({ "global.conf", "x" });
    for (int i = 0; i < LocalDataManager::maxPackageEntries; ++i)
        many.push_back ({ "f" + juce::String (i), "" });

    // 1 MiB of '0'. 65 copies make 65 MiB of unpacked content, more than 64 MB, while level 9
    // keeps the package itself small.
    const juce::String zeros (juce::String::repeatedString ("0", 1 << 20));
    std::vector<std::pair<juce::String, juce::String>> bomb { { "global.conf", "x" } };
    for (int i = 0; i < 65; ++i)
        bomb.push_back ({ "zeros" + juce::String (i), zeros });

    // The absolute entry names a path inside outside. The backslash entry would leave staging only
    // if backslashes were treated as separators.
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
        // outside stays empty, so no entry was written outside staging.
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

    // The same 65 MiB of zeros as in the size test above, in 65 entries after global.conf.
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
    // Scans for the central directory signature PK 01 02. In the zip format, a 46-byte header
    // holds the 4-byte uncompressed size at offset 24, and the loop bound keeps the whole header
    // inside the buffer.
    for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
        if (p[i] == 0x50 && p[i + 1] == 0x4b && p[i + 2] == 0x01 && p[i + 3] == 0x02)
        {
            // A little-endian 1: each of the 66 entries now declares one byte, far below the cap.
            p[i + 24] = 1; p[i + 25] = 0; p[i + 26] = 0; p[i + 27] = 0;
            ++patched;
        }
    // There is one central header per entry, 66 in all; fewer would mean the scan missed a header.
    ASSERT_EQ (patched, (int) entries.size());
    ASSERT_TRUE (zip.replaceWithData (bytes.getData(), bytes.getSize()));
    {
        juce::ZipFile check (zip);
        // With the understated sizes, the entry list alone passes the checks, so only counting the
        // bytes actually unpacked can refuse this package.
        ASSERT_TRUE (LocalDataManager::checkPackageEntries (check).isEmpty());
    }

    manager->importFrom (zip);
    EXPECT_EQ (lastTitle(), "Invalid local data package");
    EXPECT_EQ (readTree (data), before);
    EXPECT_FALSE (manager->getStagingFolder().exists());
}

// A damaged package is refused as a whole, with the damaged entry named, and every file of the
// data folder stays as it was: the zip reader itself checks no CRC-32 and reads an entry whose
// local header is broken as empty.
TEST_F (LocalDataTest, DamagedPackagesAreRefusedAndTheDataStays)
{
    // A stored package as export writes it.
    const auto global = juce::String::repeatedString ("g", 93);
    // The content is 15 + 200 + 16 = 231 bytes, long enough that byte 20 of it lies within the run
    // of 'p'.
    const auto conf = "<VeskoRiltLabs>" + juce::String::repeatedString ("p", 200) + "</VeskoRiltLabs>";
    const auto intact = makeZip ({ { "global.conf", global }, { "ZEF Murkhollow.conf", conf } });
    juce::MemoryBlock intactBytes;
    ASSERT_TRUE (intact.loadFileAsData (intactBytes));
    const std::string bytes (static_cast<const char*> (intactBytes.getData()), intactBytes.getSize());

    // A local header is 30 fixed bytes followed by the name, so the header starts 30 bytes before
    // the name and the content starts 30 + 19 bytes after it, 19 being the name's length. This
    // assumes no extra field, which the signature checks below confirm.
    const auto confHeader = bytes.find ("ZEF Murkhollow.conf") - 30; // the second entry's local header
    const auto confData = confHeader + 30 + 19;
    // The entry is stored, so its content is exactly conf.length() bytes and the central directory
    // follows directly.
    const auto directory = confData + (size_t) conf.length();
    // Without a zip comment, the end record is the last 22 bytes.
    const auto endRecord = bytes.size() - 22;
    ASSERT_EQ (bytes.compare (confHeader, 4, "PK\x03\x04"), 0);
    ASSERT_EQ (bytes.compare (directory, 4, "PK\x01\x02"), 0);
    ASSERT_EQ (bytes.compare (endRecord, 4, "PK\x05\x06"), 0);

    // A sound zip (sizes and CRC-32s right) of other entries.
    const auto zipBytes = [this] (const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (makeZip (entries).loadFileAsData (block));
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    };

    struct Case
    {
        const char* name;
        std::function<void (std::string&)> damage;
        juce::String named;
    };
    const Case cases[] = {
        { "a second global.conf after the first",
          [&] (std::string& b)
          { b = zipBytes ({ { "global.conf", global }, { "ZEF Murkhollow.conf", conf }, { "global.conf", "<VeskoRiltLabs/>" } }); },
          "\"global.conf\" more than once" },
        { "an empty copy of a preset after it",
          [&] (std::string& b) { b = zipBytes ({ { "global.conf", global }, { "ZEF Murkhollow.conf", conf }, { "ZEF Murkhollow.conf", "" } }); },
          "\"ZEF Murkhollow.conf\" more than once" },
        { "the same name with backslashes",
          [&] (std::string& b)
          { b = zipBytes ({ { "global.conf", global }, { "Other Plugin/sub/deep.xml", "a" }, { "Other Plugin\\sub\\deep.xml", "" } }); },
          "\"Other Plugin\\sub\\deep.xml\" more than once" },
        { "the same file through \"./\"",
          [&] (std::string& b) { b = zipBytes ({ { "global.conf", global }, { "./global.conf", "" } }); },
          "\"./global.conf\" more than once" },
        { "content that no longer matches its CRC-32", [&] (std::string& b) { b[confData + 20] ^= 1; },
          "\"ZEF Murkhollow.conf\"" },
        { "broken local header", [&] (std::string& b) { b[confHeader] = 'X'; }, "\"ZEF Murkhollow.conf\"" },
        { "bytes 40 to 199 overwritten",
          [] (std::string& b)
          {
              // A fixed seed gives the same bytes on every run. The overwrite starts at the last
              // byte of the first entry's name, which ends at 30 + 11 = 41, runs through its 93
              // bytes of content, and continues past the start of the second entry.
              juce::Random random (26);
              for (size_t i = 40; i < 200; ++i)
                  b[i] = (char) random.nextInt (256);
          },
          "\"global.conf\"" },
        { "entry cut short",
          [&] (std::string& b)
          {
              // Its last 10 bytes are gone; the directory behind it moves up, and the end record
              // says where it now starts.
              b.erase (directory - 10, 10);
              // The end record also moved up by 10 bytes. At its offset 16 the zip format keeps
              // the central directory's start, rewritten here little-endian so the directory is
              // found again and only the entry is short.
              const auto start = (juce::uint32) (directory - 10);
              for (int i = 0; i < 4; ++i)
                  b[endRecord - 10 + 16 + (size_t) i] = (char) ((start >> (8 * i)) & 0xff);
          },
          "\"ZEF Murkhollow.conf\"" },
        { "end record claiming 65535 entries for two",
          [&] (std::string& b)
          {
              // End-record bytes 8 to 11 hold two 2-byte entry counts; setting all of them to 0xff
              // makes each count 65535 while the package holds two entries.
              for (size_t i = 8; i < 12; ++i)
                  b[endRecord + i] = (char) 0xff;
          },
          "65535" },
    };

    auto manager = makeManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        removeTree (data);
        // The backup is cleared so each case can check that a refused import creates none.
        removeTree (manager->getBackupFolder());
        writeTree (data, sample);
        const auto before = checksumTree (data);
        ASSERT_EQ (before.size(), sample.size() + 2); // and the two folders

        auto damaged = bytes;
        c.damage (damaged);
        const auto package = base.getChildFile ("damaged.zip");
        ASSERT_TRUE (package.replaceWithData (damaged.data(), damaged.size()));

        shared->messages.clear();
        manager->importFrom (package);
        // Exactly one message, so the refusal is not followed by a second report.
        EXPECT_EQ (shared->messages.size(), 1u);
        EXPECT_EQ (lastTitle(), "Invalid local data package");
        EXPECT_TRUE (shared->messages.back().text.contains (c.named)) << shared->messages.back().text;
        EXPECT_TRUE (shared->messages.back().text.contains ("nothing has been imported")) << shared->messages.back().text;
        EXPECT_EQ (checksumTree (data), before);
        EXPECT_FALSE (manager->getStagingFolder().exists());
        EXPECT_FALSE (manager->getBackupFolder().exists());
    }

    // The package they were made from is sound.
    shared->messages.clear();
    // The undamaged package imports, so each refusal above was caused by its damage alone.
    manager->importFrom (intact);
    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (readTree (data), (Tree { { "global.conf", global }, { "ZEF Murkhollow.conf", conf } }));
}

// The live data goes only after its backup succeeded; a failure restores it, leaves the backup
// of an earlier import as it was and says so.
TEST_F (LocalDataTest, FailedBackupOrCopyKeepsTheData)
{
    const auto package = makeZip ({ { "global.conf", "imported" } });
    // The backup is the data folder's sibling, named with ".old" added.
    const auto backupPath = data.getSiblingFile ("Vesko Rilt Labs.old").getFullPathName();

    struct Case
    {
        int failOn; // the copy that fails: 1 the backup, 2 the new data
        juce::String said;
    };
    const Case cases[] = {
        { 1, "The previous local data could not be copied, so nothing has been imported. The local data and \""
                 + backupPath + "\" are as they were." },
        { 2, "The local data could not be replaced. The previous local data has been kept." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.failOn);
        // A new manager for each case starts its copy count at zero, so failOn picks the same copy
        // every time.
        auto manager = makeManager<FaultyManager>();
        removeTree (data);
        removeTree (manager->getBackupFolder());
        writeTree (data, sample);
        // An earlier backup holding a plugin folder that the data lacks, so any merge into it or
        // partial overwrite of it would show.
        writeTree (manager->getBackupFolder(), { { "global.conf", "earlier" }, { "Gone Plugin/preset.xml", "gone" } });
        const auto before = checksumTree (data);
        const auto backupBefore = checksumTree (manager->getBackupFolder());

        manager->failOn = c.failOn;
        shared->messages.clear();
        manager->importFrom (package);
        ASSERT_EQ (shared->messages.size(), 1u);
        EXPECT_EQ (lastTitle(), "Local data import failed");
        EXPECT_EQ (shared->messages.back().text, c.said);
        EXPECT_EQ (checksumTree (data), before);
        EXPECT_EQ (checksumTree (manager->getBackupFolder()), backupBefore);
        // Nothing left beside them: the data, its backup, the package and the test's own folder.
        EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
    }
}

// ".old" holds exactly the data the import replaced, whatever an earlier import or anything
// else left under that name: nothing of it is merged in, and nothing there blocks the import.
TEST_F (LocalDataTest, BackupHoldsExactlyTheReplacedData)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> leave;
    };
    const Case cases[] = {
        { "nothing", [] (const juce::File&) {} },
        { "the backup of an earlier import",
          [] (const juce::File& old)
          { writeTree (old, { { "global.conf", "earliest" }, { "ZEF Murkhollow.conf", "earliest" }, { "Gone Plugin/preset.xml", "gone" } }); } },
        { "a file where the data has a folder", [] (const juce::File& old) { writeTree (old, { { "Other Plugin", "a file" } }); } },
        { "a folder where the data has a file", [] (const juce::File& old) { writeTree (old, { { "global.conf/inner.xml", "x" } }); } },
        { "a plain file", [] (const juce::File& old) { ASSERT_TRUE (old.replaceWithText ("a plain file where the backup goes")); } },
    };

    const Tree imported { { "global.conf", "imported" }, { "New Plugin/p.xml", "new" } };
    // The map's pairs become the package entries, so the comparison after import is with exactly
    // what went in.
    std::vector<std::pair<juce::String, juce::String>> entries (imported.begin(), imported.end());
    const auto package = makeZip (entries);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto manager = makeManager();
        const auto old = manager->getBackupFolder();
        removeTree (data);
        removeTree (old);
        writeTree (data, sample);
        // The leftover is placed before the data is checksummed, so before describes only the live
        // data.
        c.leave (old);
        const auto before = checksumTree (data);

        shared->messages.clear();
        manager->importFrom (package);
        ASSERT_EQ (shared->messages.size(), 1u);
        EXPECT_EQ (lastTitle(), "Local data import complete") << shared->messages.back().text;
        EXPECT_TRUE (shared->messages.back().text.contains ("\"" + old.getFullPathName() + "\""))
            << shared->messages.back().text;
        EXPECT_EQ (readTree (data), imported);
        // The backup matches the replaced data exactly, so nothing the leftover held remains in
        // it.
        EXPECT_EQ (checksumTree (old), before);
        EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4) << "nothing left beside them";
    }
}

TEST_F (LocalDataTest, LinksInStagingAndBackupAreNotFollowed)
{
    writeTree (data, sample);
    auto manager = makeManager();
    const auto package = makeZip ({ { "global.conf", "imported" } });

    // Staging and backup exist as links to outside before the import, so anything written through
    // them would appear in outside.
    ASSERT_TRUE (outside.createSymbolicLink (manager->getStagingFolder(), true));
    ASSERT_TRUE (outside.createSymbolicLink (manager->getBackupFolder(), true));
    data.getChildFile ("link-in-data").deleteFile();
    // A link inside the live data that points to outside.
    ASSERT_TRUE (outside.createSymbolicLink (data.getChildFile ("link-in-data"), true));

    manager->importFrom (package);
    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (data.getChildFile ("global.conf").loadFileAsString(), "imported");
    EXPECT_TRUE (manager->getBackupFolder().isDirectory());
    // The backup link was replaced by a real folder, not written through.
    EXPECT_FALSE (manager->getBackupFolder().isSymbolicLink());
    // The data's link is not carried into the backup, neither as a link nor as a copy.
    EXPECT_FALSE (manager->getBackupFolder().getChildFile ("link-in-data").exists());
}

// Export refuses a data folder that import would refuse as a package, before any file is chosen
// and with the reason; at the limits themselves the folder round-trips.
TEST_F (LocalDataTest, ExportRefusesWhatImportWouldRefuse)
{
    // deep holds maxFolderDepth folders, so deep + "file.xml" sits in the deepest folder allowed
    // and deep + "d/..." lies one level too deep.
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
              // f1 to f1000 plus global.conf make 1001 files, one over the limit.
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
              // global.conf's 16 bytes plus this size total exactly one byte over maxPackageBytes.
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
        // No case here creates paths too long to name, so deleteRecursively is enough.
        data.deleteRecursively();
        writeTree (data, { { "global.conf", "<VeskoRiltLabs/>" } });
        c.make (data);
        // listTree is used instead of checksumTree, so the sparse big.bin is compared by size and
        // not read in full.
        const auto before = listTree (data);
        expectExportRefused ({ c.reason });
        EXPECT_EQ (listTree (data), before);
    }

    // Exactly at the limits: 1000 files, one of them in the deepest folder a package may hold.
    data.deleteRecursively();
    Tree full { { "global.conf", "<VeskoRiltLabs/>" }, { deep + "file.xml", "deep" } };
    // f2 to f999 add 998 files to global.conf and the deep file, giving 1000 in all, the most a
    // package may hold.
    for (int i = 2; i < LocalDataManager::maxPackageEntries; ++i)
        full["f" + juce::String (i)] = juce::String (i);
    writeTree (data, full);
    ASSERT_EQ (readTree (data).size(), (size_t) LocalDataManager::maxPackageEntries);

    shared->messages.clear();
    auto manager = makeManager();
    const auto package = base.getChildFile ("full.zip");
    manager->exportTo (package);
    ASSERT_EQ (lastTitle(), "Local data export complete");
    // A change that the import must undo, so a successful import is visible in the data.
    data.getChildFile ("global.conf").replaceWithText ("changed");
    manager->importFrom (package);
    EXPECT_EQ (lastTitle(), "Local data import complete");
    EXPECT_EQ (readTree (data), full);
}

// Import applies the same name rule as export: a path nested deeper than the data folder may
// hold is an invalid package, not a failure halfway through the copy.
TEST_F (LocalDataTest, EntryNamesFollowOneRule)
{
    // tooDeep nests 33 folders and deepest nests 32, one each side of the limit.
    const juce::String tooDeep = juce::String::repeatedString ("d/", LocalDataManager::maxFolderDepth + 1) + "f";
    const juce::String deepest = juce::String::repeatedString ("d/", LocalDataManager::maxFolderDepth) + "f";
    // checkEntryName returns an empty string for an accepted name and a reason otherwise.
    EXPECT_TRUE (LocalDataManager::checkEntryName (deepest).isEmpty());
    // A parent step, an absolute path, a colon, a backslash and an empty name are each refused on
    // their own.
    for (const auto& refused : { tooDeep, juce::String ("a/../b"), juce::String ("/abs"), juce::String ("c:x"),
                                 juce::String ("..\\x"), juce::String() })
        EXPECT_FALSE (LocalDataManager::checkEntryName (refused).isEmpty()) << refused;

    writeTree (data, sample);
    const auto before = readTree (data);
    auto manager = makeManager();
    // A package whose only fault is a name one folder too deep must be refused as invalid before
    // any copying starts.
    manager->importFrom (makeZip ({ { "global.conf", "x" }, { tooDeep, "deep" } }));
    EXPECT_EQ (lastTitle(), "Invalid local data package");
    EXPECT_EQ (readTree (data), before);
}

TEST_F (LocalDataTest, DeletionNeedsBothConfirmations)
{
    struct Case { std::vector<bool> answers; bool deleted; size_t questions; };
    // Saying no first stops after one question, yes then no stops after two, and only two yeses
    // delete.
    for (const auto& c : { Case { { false }, false, 1 }, Case { { true, false }, false, 2 }, Case { { true, true }, true, 2 } })
    {
        writeTree (data, sample);
        auto manager = makeManager();
        shared->questions.clear();
        shared->messages.clear();
        shared->confirmAnswers = c.answers;
        manager->deleteLocalData();
        EXPECT_EQ (shared->questions.size(), c.questions);
        // The data folder is gone exactly when the case expects deletion.
        EXPECT_NE (! data.exists(), ! c.deleted);
        if (c.deleted)
            EXPECT_EQ (lastTitle(), "Local data deleted");
        else
            EXPECT_TRUE (shared->messages.empty());
        // The first question names the user from getUserName in quotes and ends with the fixed
        // prompt.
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
    // Destroys the manager while its chooser callback is still held in Shared.
    manager.reset();
    // Answering now must neither write the package nor show any message.
    shared->pendingChooser (base.getChildFile ("late.zip"));
    EXPECT_FALSE (base.getChildFile ("late.zip").exists());
    EXPECT_TRUE (shared->messages.empty());
}

TEST_F (LocalDataTest, ViewOpensOnlyAnExistingFolder)
{
    auto manager = makeManager();
    // With no data folder yet, nothing is opened.
    manager->viewLocalData();
    EXPECT_TRUE (shared->opened.empty());
    data.createDirectory();
    manager->viewLocalData();
    ASSERT_EQ (shared->opened.size(), 1u);
    EXPECT_EQ (shared->opened[0], data);
}

TEST (LocalDataDefaults, DataFolderIsTheMakersFolder)
{
    // Built without a data folder, the manager falls back to its default one.
    LocalDataManager manager (std::make_unique<FakeUi> (std::make_shared<FakeUi::Shared>()));
    // The default data folder is whatever getDataFolder() returns.
    EXPECT_EQ (manager.getDataFolder(), getDataFolder());
    // Staging and backup are named after the data folder with ".temp" and ".old" added.
    EXPECT_EQ (manager.getStagingFolder().getFileName(), "Vesko Rilt Labs.temp");
    EXPECT_EQ (manager.getBackupFolder().getFileName(), "Vesko Rilt Labs.old");
}
