#include "overlays/LocalDataManager.h"

#include "processor/ConfigStore.h"

namespace
{
const juce::String globalConfName { "global.conf" };

const juce::String invalidPackageTitle { "Invalid local data package" };
const juce::String invalidPackageText {
    "The file doesn't appear to be a valid local data package. Only packages created via the "
    "export function can be imported." };

// The parts of an entry name; a backslash counts as a separator, as a package made on Windows
// uses it.
juce::StringArray entryNameParts (const juce::String& name)
{
    return juce::StringArray::fromTokens (name.replaceCharacter ('\\', '/'), "/", {});
}

// Every real file under folder (hidden ones included), never through a link. Stops at the
// first folder nested deeper than a package may hold and answers why.
juce::String collectFiles (const juce::File& root, const juce::File& folder, int depth, juce::Array<juce::File>& files)
{
    if (depth > LocalDataManager::maxFolderDepth)
        return "The folder \"" + folder.getRelativePathFrom (root) + "\" is nested deeper than "
               + juce::String (LocalDataManager::maxFolderDepth) + " folders.";

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                            juce::File::findFilesAndDirectories))
    {
        const auto f = entry.getFile();
        if (f.isSymbolicLink())
            continue;
        if (f.isDirectory())
        {
            if (auto problem = collectFiles (root, f, depth + 1, files); problem.isNotEmpty())
                return problem;
        }
        else if (f.existsAsFile())
        {
            files.add (f);
        }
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
        fail ("Local data export failed",
              problem + "\nSuch a package could not be imported again, so nothing has been exported.");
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
                           + " files; a package holds at most " + juce::String (maxPackageEntries) + ".";
        return contents;
    }

    std::int64_t bytes = 0;
    for (const auto& f : contents.files)
    {
        const auto relative = f.getRelativePathFrom (dataFolder);
        // A backslash inside a file name would read as a folder separator on import.
        if (juce::File::getSeparatorChar() != '\\' && relative.containsChar ('\\'))
        {
            contents.problem = "The name \"" + relative + "\" holds a backslash, which a package cannot keep.";
            return contents;
        }
        const auto name = relative.replaceCharacter ('\\', '/');
        if (auto problem = checkEntryName (name); problem.isNotEmpty())
        {
            contents.problem = problem;
            return contents;
        }
        contents.names.add (name);

        bytes += juce::jmax<std::int64_t> (0, f.getSize());
        if (bytes > maxPackageBytes)
        {
            contents.problem = "The files of the data folder are larger than "
                               + juce::String (maxPackageBytes / (1024 * 1024)) + " MB together.";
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
        fail ("Local data export failed",
              contents.problem + "\nSuch a package could not be imported again, so nothing has been exported.");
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
                                                         const juce::File& staging)
{
    if (! package.existsAsFile())
        return UnpackResult::invalid;

    juce::ZipFile zip (package);
    if (checkPackageEntries (zip).isNotEmpty())
        return UnpackResult::invalid;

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

        for (;;)
        {
            const auto n = in->read (buffer.get(), 65536);
            if (n <= 0)
                break;
            written += n;
            if (written > maxPackageBytes)
                return UnpackResult::invalid;
            if (! out.write (buffer.get(), (size_t) n))
                return UnpackResult::failed;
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

bool LocalDataManager::replaceData (const juce::File& staging)
{
    // A data folder that is a link belongs to the user's own arrangement: leave it alone.
    if (dataFolder.isSymbolicLink())
        return false;

    const auto hadData = dataFolder.isDirectory();
    if (getBackupFolder().isSymbolicLink())
        getBackupFolder().deleteFile();

    // The previous data must be safe in ".old" before anything of it is removed.
    if (hadData && ! copyFolderContents (dataFolder, getBackupFolder()))
        return false;

    // The live folder moves aside rather than being deleted, so that a failed copy of the new
    // data can put it back exactly as it was.
    const auto aside = dataFolder.getSiblingFile (dataFolder.getFileName() + ".previous");
    removeFolder (aside);

    if (hadData && ! dataFolder.moveFileTo (aside))
        return false;

    if (makeEmptyFolder (dataFolder) && copyFolderContents (staging, dataFolder))
    {
        removeFolder (aside);
        return true;
    }

    removeFolder (dataFolder);
    if (hadData)
        aside.moveFileTo (dataFolder);
    return false;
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

    const auto result = unpack (package, staging);

    if (result == UnpackResult::failed)
        fail ("Opening file failed", "Failed to unzip the provided file.");
    else if (result == UnpackResult::invalid
             || ! staging.getChildFile (globalConfName).existsAsFile()
             || staging.getChildFile (globalConfName).isSymbolicLink())
        fail (invalidPackageTitle, invalidPackageText);
    else if (! replaceData (staging))
        fail ("Local data import failed",
              "The local data could not be replaced. The previous local data has been kept.");
    else
        ui->showMessage ("Local data import complete",
                         "The local data package has been imported. Note that the previous local data "
                         "can be recovered by clicking the \"revert\" button.",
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
