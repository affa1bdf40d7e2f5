#include "overlays/LocalDataManager.h"

#include <array>
#include <climits>
#include <set>
#include <vector>

#include "processor/ConfigStore.h"

namespace
{
const juce::String globalConfName { "global.conf" };

const juce::String invalidPackageTitle { "Invalid local data package" };
const juce::String invalidPackageText {
    "The file doesn't appear to be a valid local data package. Only packages created via the "
    "export function can be imported." };

const juce::String notImportable { "\nSuch a package could not be imported again, so nothing has been exported." };
const juce::String leftOut { "\nThe package would leave it out, so nothing has been exported." };
const juce::String damagedPackage { "\nThe package is damaged, so nothing has been imported." };
const juce::String listDamaged { "The package's list of entries is damaged." + damagedPackage };

// A name as a message shows it: a path too long to read in a message box keeps its start and
// its last part (whole when it is no longer than a file name may be).
juce::String shownName (const juce::String& name)
{
    constexpr int longest = 160, longestPart = 255;
    if (name.length() <= longest)
        return name;

    const auto slash = name.lastIndexOfChar ('/');
    auto last = name.substring (slash + 1);
    if (last.length() > longestPart)
        last = last.substring (0, longestPart - 3) + "...";
    return slash < 0 ? last : name.substring (0, juce::jmin (40, slash)) + ".../" + last;
}

// The parts of an entry name; a backslash counts as a separator, as a package made on Windows
// uses it.
juce::StringArray entryNameParts (const juce::String& name)
{
    return juce::StringArray::fromTokens (name.replaceCharacter ('\\', '/'), "/", {});
}

// Every file under folder (hidden ones included). The package must hold everything the folder
// does, so this stops, answering why (the whole message), at the first thing it could not hold:
// a link (which import refuses), something that cannot be read by its path, or a folder nested
// deeper than a package may hold.
juce::String collectFiles (const juce::File& root, const juce::File& folder, int depth, juce::Array<juce::File>& files)
{
    if (depth > LocalDataManager::maxFolderDepth)
        return "The folder \"" + folder.getRelativePathFrom (root) + "\" is nested deeper than "
               + juce::String (LocalDataManager::maxFolderDepth) + " folders." + notImportable;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                            juce::File::findFilesAndDirectories))
    {
        const auto f = entry.getFile();
        const auto relative = shownName (f.getRelativePathFrom (root));
        if (f.isSymbolicLink())
            return "The data folder holds a symbolic link, \"" + relative + "\", which a package cannot keep."
                   + notImportable;

        if (f.isDirectory())
        {
            if (auto problem = collectFiles (root, f, depth + 1, files); problem.isNotEmpty())
                return problem;
        }
        else if (f.existsAsFile())
        {
            files.add (f);
        }
        else
        {
            // Listed by its folder, yet neither a file nor a folder by its own path: nothing can
            // open it, and a path beyond the system's limit is the usual reason.
           #ifdef PATH_MAX
            if (f.getFullPathName().getNumBytesAsUTF8() >= (size_t) PATH_MAX)
                return "The path of \"" + relative + "\" is longer than the system allows, so it cannot be read."
                       + leftOut;
           #endif
            return "\"" + relative + "\" in the data folder cannot be read." + leftOut;
        }
    }
    return {};
}

//==============================================================================
// The zip reader takes a package's list of entries on trust: it checks no CRC-32, reads an entry
// whose local header is broken as empty, and stops quietly where the list runs out. So before
// an import uses a package, the list is read here as well and must agree with itself, with
// every entry's local header and with what the reader found; then every entry's content is
// checked against its size and CRC-32 as it is unpacked.

juce::uint32 readLittleEndian32 (const juce::uint8* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

int readLittleEndian16 (const juce::uint8* p)
{
    return (int) p[0] | ((int) p[1] << 8);
}

// CRC-32 as zip files use it (the polynomial and the start of zlib's crc32); crc carries on from
// the bytes before.
juce::uint32 updateCrc32 (juce::uint32 crc, const void* data, size_t size)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};
        for (juce::uint32 i = 0; i < 256; ++i)
        {
            auto c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();

    crc = ~crc;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// What the package's list of entries says of one entry.
struct ListedEntry
{
    juce::MemoryBlock rawName;
    juce::String name;
    juce::uint32 crc = 0;
    juce::int64 size = 0, storedSize = 0, headerStart = 0;
};

juce::String entryUnreadable (const juce::String& name)
{
    return "The entry \"" + shownName (name) + "\" cannot be read." + damagedPackage;
}

// Reads the list of entries at the end of the package into entries, reading no more than the
// list's declared size, and checks each entry's local header. Why the package is damaged (the
// whole message); empty when the list is sound.
juce::String readEntryList (juce::InputStream& in, std::vector<ListedEntry>& entries)
{
    constexpr int endRecordSize = 22, listedHeaderSize = 46, localHeaderSize = 30;

    // The end record closes the file, followed by a comment of at most 65535 bytes.
    const auto total = in.getTotalLength();
    if (total < endRecordSize)
        return listDamaged;

    const auto tailSize = (int) juce::jmin<juce::int64> (total, endRecordSize + 0xffff);
    juce::HeapBlock<juce::uint8> tail ((size_t) tailSize);
    if (! in.setPosition (total - tailSize) || in.read (tail.get(), tailSize) != tailSize)
        return listDamaged;

    int endAt = tailSize - endRecordSize;
    while (endAt >= 0 && readLittleEndian32 (tail + endAt) != 0x06054b50)
        --endAt;
    if (endAt < 0)
        return listDamaged;

    const auto* end = tail + endAt;
    const auto endStart = total - tailSize + endAt;
    const auto countHere = readLittleEndian16 (end + 8), count = readLittleEndian16 (end + 10);
    const auto listSize = (juce::int64) readLittleEndian32 (end + 12);
    const auto listStart = (juce::int64) readLittleEndian32 (end + 16);
    if (countHere != count || listStart + listSize > endStart)
        return listDamaged;

    juce::int64 pos = 0;
    while (pos < listSize)
    {
        // More entries than any package may hold: no need to read on.
        if ((int) entries.size() > LocalDataManager::maxPackageEntries)
            break;

        juce::uint8 header[listedHeaderSize];
        if (listSize - pos < listedHeaderSize || ! in.setPosition (listStart + pos)
            || in.read (header, listedHeaderSize) != listedHeaderSize || readLittleEndian32 (header) != 0x02014b50)
            return listDamaged;

        const auto nameLength = readLittleEndian16 (header + 28);
        const auto recordSize = (juce::int64) listedHeaderSize + nameLength + readLittleEndian16 (header + 30)
                                + readLittleEndian16 (header + 32);
        if (pos + recordSize > listSize)
            return listDamaged;

        ListedEntry entry;
        if (in.readIntoMemoryBlock (entry.rawName, nameLength) != (size_t) nameLength)
            return listDamaged;
        entry.name = juce::String::fromUTF8 (static_cast<const char*> (entry.rawName.getData()), nameLength);
        entry.crc = readLittleEndian32 (header + 16);
        entry.storedSize = (juce::int64) readLittleEndian32 (header + 20);
        entry.size = (juce::int64) readLittleEndian32 (header + 24);
        entry.headerStart = (juce::int64) readLittleEndian32 (header + 42);
        entries.push_back (std::move (entry));
        pos += recordSize;
    }

    if (pos != listSize)
        return listDamaged;
    if ((int) entries.size() != count)
        return "The package's list of entries claims " + juce::String (count) + " entries but holds "
               + juce::String ((int) entries.size()) + "." + damagedPackage;

    // Each entry's own header must be there, under the same name, with its content ending
    // before the list begins.
    for (const auto& entry : entries)
    {
        juce::uint8 local[localHeaderSize];
        juce::MemoryBlock localName;
        if (entry.headerStart + localHeaderSize > listStart || ! in.setPosition (entry.headerStart)
            || in.read (local, localHeaderSize) != localHeaderSize || readLittleEndian32 (local) != 0x04034b50)
            return entryUnreadable (entry.name);

        const auto nameLength = readLittleEndian16 (local + 26);
        const auto contentStart = entry.headerStart + localHeaderSize + nameLength + readLittleEndian16 (local + 28);
        if (in.readIntoMemoryBlock (localName, nameLength) != (size_t) nameLength || localName != entry.rawName
            || contentStart + entry.storedSize > listStart)
            return entryUnreadable (entry.name);
    }
    return {};
}

// Makes folder an empty real folder: whatever is there (a folder, a file or a link) goes first.
bool makeEmptyFolder (const juce::File& folder)
{
    if (folder.isSymbolicLink())
        folder.deleteFile();
    else if (folder.exists())
        folder.deleteRecursively (false);

    return ! folder.exists() && folder.createDirectory().wasOk() && folder.isDirectory();
}

void removeFolder (const juce::File& folder)
{
    if (folder.isSymbolicLink())
        folder.deleteFile();
    else if (folder.exists())
        folder.deleteRecursively (false);
}

// Puts fresh in the place of backup. The backup it replaces moves aside first and goes only once
// fresh is in its place, so that a failed move leaves the backup as it was.
bool swapInBackup (const juce::File& fresh, const juce::File& backup)
{
    // A link there is none of our data: it goes, and nothing is written through it.
    if (backup.isSymbolicLink() && ! backup.deleteFile())
        return false;

    const auto displaced = backup.getSiblingFile (backup.getFileName() + ".previous");
    removeFolder (displaced);
    const auto hadBackup = backup.exists();
    if (hadBackup && ! backup.moveFileTo (displaced))
        return false;

    if (! fresh.moveFileTo (backup))
    {
        if (hadBackup)
            displaced.moveFileTo (backup);
        return false;
    }
    removeFolder (displaced);
    return true;
}
} // namespace

//==============================================================================
juce::String LocalDataManager::checkEntryName (const juce::String& rawName)
{
    const auto name = rawName.replaceCharacter ('\\', '/');
    if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar (':'))
        return "The name \"" + rawName + "\" is not a path inside the data folder.";

    const auto parts = entryNameParts (name);
    if (parts.contains (".."))
        return "The name \"" + rawName + "\" leads outside the data folder.";
    if (parts.size() > maxFolderDepth + 1)
        return "The name \"" + rawName + "\" is nested deeper than " + juce::String (maxFolderDepth) + " folders.";
    return {};
}

LocalDataManager::LocalDataManager (std::unique_ptr<LocalDataUi> userInterface, juce::File folder)
    : ui (std::move (userInterface)),
      dataFolder (folder == juce::File() ? ::getDataFolder() : folder)
{
}

LocalDataManager::~LocalDataManager()
{
    masterReference.clear();
}

juce::File LocalDataManager::getStagingFolder() const
{
    return dataFolder.getSiblingFile (dataFolder.getFileName() + ".temp");
}

juce::File LocalDataManager::getBackupFolder() const
{
    return dataFolder.getSiblingFile (dataFolder.getFileName() + ".old");
}

void LocalDataManager::fail (const juce::String& title, const juce::String& text)
{
    ui->showMessage (title, text, "Ok", true);
}

//==============================================================================
void LocalDataManager::exportLocalData()
{
    if (! dataFolder.getChildFile (globalConfName).existsAsFile())
    {
        ui->showMessage ("Can't find local data", "Error: Invalid local data structure.", "Ok", true);
        return;
    }

    // A folder that cannot become a package is refused before the user picks a file for it.
    if (const auto problem = collectPackageContents().problem; problem.isNotEmpty())
    {
        fail ("Local data export failed", problem);
        return;
    }

    juce::WeakReference<LocalDataManager> self (this);
    ui->chooseFile (true, "File to be exported", [self] (const juce::File& target)
                    {
                        if (self != nullptr && target != juce::File())
                            self->exportTo (target);
                    });
}

LocalDataManager::PackageContents LocalDataManager::collectPackageContents() const
{
    PackageContents contents;
    contents.problem = collectFiles (dataFolder, dataFolder, 0, contents.files);
    if (contents.problem.isNotEmpty())
        return contents;

    // What import would refuse is refused here, before anything is written.
    if (contents.files.size() > maxPackageEntries)
    {
        contents.problem = "The data folder holds " + juce::String (contents.files.size())
                           + " files; a package holds at most " + juce::String (maxPackageEntries) + "."
                           + notImportable;
        return contents;
    }

    std::int64_t bytes = 0;
    for (const auto& f : contents.files)
    {
        const auto relative = f.getRelativePathFrom (dataFolder);
        // A backslash inside a file name would read as a folder separator on import.
        if (juce::File::getSeparatorChar() != '\\' && relative.containsChar ('\\'))
        {
            contents.problem = "The name \"" + relative + "\" holds a backslash, which a package cannot keep."
                               + notImportable;
            return contents;
        }
        const auto name = relative.replaceCharacter ('\\', '/');
        if (auto problem = checkEntryName (name); problem.isNotEmpty())
        {
            contents.problem = problem + notImportable;
            return contents;
        }
        contents.names.add (name);

        bytes += juce::jmax<std::int64_t> (0, f.getSize());
        if (bytes > maxPackageBytes)
        {
            contents.problem = "The files of the data folder are larger than "
                               + juce::String (maxPackageBytes / (1024 * 1024)) + " MB together." + notImportable;
            return contents;
        }
    }
    return contents;
}

bool LocalDataManager::writePackage (const juce::File& target, const PackageContents& contents)
{
    juce::ZipFile::Builder builder;
    for (int i = 0; i < contents.files.size(); ++i)
        builder.addFile (contents.files.getReference (i), 0, contents.names[i]);

    // The package goes to a file beside the target first: a failed write never leaves a broken
    // package, and an existing file of that name stays until the new one is complete.
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (out.failedToOpen() || ! builder.writeToStream (out, nullptr))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

void LocalDataManager::exportTo (const juce::File& target)
{
    const auto contents = collectPackageContents();
    if (contents.problem.isNotEmpty())
    {
        removeFolder (getStagingFolder());
        fail ("Local data export failed", contents.problem);
        return;
    }

    const auto written = writePackage (target, contents);
    removeFolder (getStagingFolder());

    if (! written)
    {
        fail ("Local data export failed",
              "The local data package could not be written to " + target.getFullPathName() + ".");
        return;
    }

    ui->showMessage ("Local data export complete", "The local data package has been exported.", "Ok", true);
}

//==============================================================================
void LocalDataManager::importLocalData()
{
    juce::WeakReference<LocalDataManager> self (this);
    ui->chooseFile (false, "Select local data package to be imported", [self] (const juce::File& package)
                    {
                        if (self != nullptr && package != juce::File())
                            self->importFrom (package);
                    });
}

juce::String LocalDataManager::checkPackageEntries (const juce::ZipFile& zip)
{
    const auto count = zip.getNumEntries();
    if (count <= 0)
        return "The package holds no files.";
    if (count > maxPackageEntries)
        return "The package holds more than " + juce::String (maxPackageEntries) + " entries.";

    std::int64_t declared = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr)
            return "The package cannot be read.";
        if (entry->isSymbolicLink)
            return "The package holds a link: " + entry->filename;
        if (auto problem = checkEntryName (entry->filename); problem.isNotEmpty())
            return problem;

        declared += juce::jmax<std::int64_t> (0, entry->uncompressedSize);
        if (declared > maxPackageBytes)
            return "The package is too large.";
    }
    return {};
}

LocalDataManager::UnpackResult LocalDataManager::unpack (const juce::File& package,
                                                         const juce::File& staging, juce::String& damage)
{
    if (! package.existsAsFile())
        return UnpackResult::invalid;

    juce::ZipFile zip (package);
    if (checkPackageEntries (zip).isNotEmpty())
        return UnpackResult::invalid;

    std::vector<ListedEntry> listed;
    {
        juce::FileInputStream in (package);
        if (in.failedToOpen())
            return UnpackResult::failed;
        damage = readEntryList (in, listed);
    }
    // What the zip reader will hand out must be what was checked above.
    if (damage.isEmpty() && (int) listed.size() != zip.getNumEntries())
        damage = listDamaged;
    for (int i = 0; damage.isEmpty() && i < zip.getNumEntries(); ++i)
        if (zip.getEntry (i)->filename != listed[(size_t) i].name
            || zip.getEntry (i)->uncompressedSize != listed[(size_t) i].size)
            damage = listDamaged;
    if (damage.isNotEmpty())
        return UnpackResult::damaged;

    // Two entries that name one file would unpack into it one after the other, the later silently
    // replacing the earlier: such a package is not one the export made.
    std::set<juce::String> targets;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        juce::StringArray parts;
        for (const auto& part : entryNameParts (zip.getEntry (i)->filename))
            if (part.isNotEmpty() && part != ".")
                parts.add (part);
        if (! targets.insert (parts.joinIntoString ("/")).second)
        {
            damage = "The package holds the entry \"" + shownName (zip.getEntry (i)->filename) + "\" more than once."
                     + damagedPackage;
            return UnpackResult::damaged;
        }
    }

    // Sizes in the entry list are the sender's claim: count what is really written as well.
    std::int64_t written = 0;
    juce::HeapBlock<char> buffer (65536);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto name = entry->filename.replaceCharacter ('\\', '/');
        const auto target = staging.getChildFile (name);

        if (! target.isAChildOf (staging))
            return UnpackResult::invalid;

        if (name.endsWithChar ('/'))
        {
            if (! target.createDirectory().wasOk())
                return UnpackResult::failed;
            continue;
        }

        // Staging started empty and no entry is a link, so only a concurrent writer could have
        // put a link in the way; refuse to write through one.
        for (auto p = target.getParentDirectory(); p != staging && p.isAChildOf (staging);
             p = p.getParentDirectory())
            if (p.isSymbolicLink())
                return UnpackResult::failed;

        if (! target.getParentDirectory().createDirectory().wasOk())
            return UnpackResult::failed;
        if (target.isSymbolicLink() || target.isDirectory())
            return UnpackResult::failed;

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        if (in == nullptr)
            return UnpackResult::failed;

        juce::FileOutputStream out (target);
        if (out.failedToOpen() || ! out.setPosition (0) || ! out.truncate().wasOk())
            return UnpackResult::failed;

        // Every entry is read whole and checked: a damaged one refuses the whole package, and
        // the data folder is touched only after the last entry passed.
        const auto& expected = listed[(size_t) i];
        std::int64_t entryBytes = 0;
        juce::uint32 crc = 0;
        for (;;)
        {
            const auto n = in->read (buffer.get(), 65536);
            if (n <= 0)
                break;
            written += n;
            entryBytes += n;
            if (written > maxPackageBytes)
                return UnpackResult::invalid;
            if (entryBytes > expected.size)
                break;
            crc = updateCrc32 (crc, buffer.get(), (size_t) n);
            if (! out.write (buffer.get(), (size_t) n))
                return UnpackResult::failed;
        }

        if (entryBytes != expected.size)
        {
            damage = "The entry \"" + shownName (entry->filename)
                     + "\" does not have the size that the package's list of entries gives." + damagedPackage;
            return UnpackResult::damaged;
        }
        if (crc != expected.crc)
        {
            damage = "The entry \"" + shownName (entry->filename) + "\" fails its CRC-32 check." + damagedPackage;
            return UnpackResult::damaged;
        }

        out.flush();
        if (out.getStatus().failed())
            return UnpackResult::failed;
    }
    return UnpackResult::ok;
}

bool LocalDataManager::copyFolderContents (const juce::File& source, const juce::File& target)
{
    std::function<bool (const juce::File&, const juce::File&, int)> copy =
        [&copy] (const juce::File& from, const juce::File& to, int depth) -> bool
    {
        if (depth > maxFolderDepth)
            return false;
        if (to.isSymbolicLink() || (to.exists() && ! to.isDirectory()))
            return false;
        if (! to.createDirectory().wasOk())
            return false;

        bool ok = true;
        for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*",
                                                                juce::File::findFilesAndDirectories))
        {
            const auto f = entry.getFile();
            if (f.isSymbolicLink())
                continue;

            const auto dest = to.getChildFile (f.getFileName());
            if (f.isDirectory())
            {
                ok = copy (f, dest, depth + 1) && ok;
            }
            else
            {
                // Never write through a link that sits where the copy goes.
                if (dest.isSymbolicLink() && ! dest.deleteFile())
                    ok = false;
                else
                    ok = f.copyFileTo (dest) && ok;
            }
        }
        return ok;
    };

    return source.isDirectory() && ! source.isSymbolicLink() && copy (source, target, 0);
}

juce::String LocalDataManager::replaceData (const juce::File& staging, bool& previousKept)
{
    previousKept = false;
    const juce::String notReplaced { "The local data could not be replaced. The previous local data has been kept." };

    // A data folder that is a link belongs to the user's own arrangement: leave it alone.
    if (dataFolder.isSymbolicLink())
        return notReplaced;

    const auto hadData = dataFolder.isDirectory();
    const auto backup = getBackupFolder();

    // The backup must hold exactly the data this import replaces, nothing of earlier imports: it
    // is made afresh beside the data folder, and the backup there stays until the data is
    // replaced.
    const auto freshBackup = dataFolder.getSiblingFile (dataFolder.getFileName() + ".old.new");
    if (hadData && ! (makeEmptyFolder (freshBackup) && copyFolderContents (dataFolder, freshBackup)))
    {
        removeFolder (freshBackup);
        return "The previous local data could not be copied, so nothing has been imported. The local data and \""
               + backup.getFullPathName() + "\" are as they were.";
    }

    // The live folder moves aside rather than being deleted, so that a failed copy of the new
    // data can put it back exactly as it was.
    const auto aside = dataFolder.getSiblingFile (dataFolder.getFileName() + ".previous");
    removeFolder (aside);

    if (hadData && ! dataFolder.moveFileTo (aside))
    {
        removeFolder (freshBackup);
        return notReplaced;
    }

    if (makeEmptyFolder (dataFolder) && copyFolderContents (staging, dataFolder)
        && (! hadData || swapInBackup (freshBackup, backup)))
    {
        removeFolder (aside);
        previousKept = hadData;
        return {};
    }

    removeFolder (dataFolder);
    if (hadData)
        aside.moveFileTo (dataFolder);
    removeFolder (freshBackup);
    return notReplaced;
}

void LocalDataManager::importFrom (const juce::File& package)
{
    const auto staging = getStagingFolder();

    // Start from an empty staging folder: files left by an earlier import must not count as
    // part of this package.
    if (! makeEmptyFolder (staging))
    {
        removeFolder (staging);
        fail ("Opening file failed", "Failed to unzip the provided file.");
        return;
    }

    juce::String damage;
    const auto result = unpack (package, staging, damage);
    bool previousKept = false;

    if (result == UnpackResult::failed)
        fail ("Opening file failed", "Failed to unzip the provided file.");
    else if (result == UnpackResult::damaged)
        fail (invalidPackageTitle, damage);
    else if (result == UnpackResult::invalid
             || ! staging.getChildFile (globalConfName).existsAsFile()
             || staging.getChildFile (globalConfName).isSymbolicLink())
        fail (invalidPackageTitle, invalidPackageText);
    else if (const auto problem = replaceData (staging, previousKept); problem.isNotEmpty())
        fail ("Local data import failed", problem);
    else
        ui->showMessage ("Local data import complete",
                         previousKept ? "The local data package has been imported. The previous local data has been kept in \""
                                            + getBackupFolder().getFullPathName() + "\"."
                                      : juce::String ("The local data package has been imported."),
                         "Ok", true);

    removeFolder (staging);
}

//==============================================================================
void LocalDataManager::deleteLocalData()
{
    const auto user = ui->getUserName().substring (0, 255);
    const auto text = "All settings and presets of every Vesko Rilt Labs plugin stored for the user \""
                      + user + "\" are about to be deleted.\n\nDo you really want to proceed?";

    juce::WeakReference<LocalDataManager> self (this);
    ui->askOkCancel ("Deletion of local data", text, "Yes", "Cancel", [self] (bool yes)
    {
        if (self == nullptr || ! yes)
            return;

        self->ui->askOkCancel ("Confirm deletion of local data", "You are absolutely sure?",
                               "Yes, totally!", "Cancel", [self] (bool sure)
        {
            if (self == nullptr || ! sure)
                return;

            removeFolder (self->dataFolder);
            self->ui->showMessage ("Local data deleted", "Local data has been deleted.", {}, false);
        });
    });
}

void LocalDataManager::viewLocalData()
{
    if (dataFolder.isDirectory())
        ui->openFolder (dataFolder);
}
