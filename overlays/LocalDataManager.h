#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/LocalDataUi.h"

// Export, import, deletion and viewing of the maker's data folder (the settings and presets of
// all of the maker's plug-ins). Packages are zip files of the folder's files under their
// relative paths, stored uncompressed; a package is valid when it holds "global.conf" at its
// root. Export refuses a folder that a package could not hold whole (a link, a file that cannot
// be read); import checks every entry against the package's list of entries (size and CRC-32)
// while it unpacks into the ".temp" folder beside the data folder, touches the data folder only
// once all of them passed, and keeps a copy of exactly the data it replaced in ".old" beside it.
// Message thread only.
class LocalDataManager
{
public:
    // Limits of a package, the same for what export writes and for what import accepts, so that
    // every package the export makes can be imported again.
    static constexpr int maxPackageEntries = 1000;
    static constexpr std::int64_t maxPackageBytes = 64 * 1024 * 1024;
    // Folders below the data folder nest at most this deep (a loop of folders cannot make us
    // recurse); a file inside the deepest one has a path of maxFolderDepth + 1 parts.
    static constexpr int maxFolderDepth = 32;

    // Why an entry name ("sub/file.xml", '/' between the parts) cannot be in a package; empty
    // when it can: not empty, relative, no ".." and no ':' in it, not nested too deep.
    static juce::String checkEntryName (const juce::String& name);

    explicit LocalDataManager (std::unique_ptr<LocalDataUi> ui, juce::File dataFolder = {});
    virtual ~LocalDataManager();

    // The four operations behind the buttons of the "Local Data" page.
    void exportLocalData();
    void importLocalData();
    void deleteLocalData();
    void viewLocalData();

    // The steps after the chooser, for a chosen file.
    void exportTo (const juce::File& target);
    void importFrom (const juce::File& package);

    juce::File getDataFolder() const { return dataFolder; }
    juce::File getStagingFolder() const;
    juce::File getBackupFolder() const;

    // Why a package is refused before anything is unpacked; empty when its entry list is sound.
    static juce::String checkPackageEntries (const juce::ZipFile& zip);

protected:
    // Copies every file and folder of source into target (created when missing), overwriting
    // files of the same name and keeping other files in target. Links are not followed: a link
    // in source is skipped. False when anything could not be copied. Virtual so that tests can
    // make a copy fail.
    virtual bool copyFolderContents (const juce::File& source, const juce::File& target);

private:
    enum class UnpackResult { ok, invalid, damaged, failed };
    // damage: why a damaged package is refused, as the message says it.
    UnpackResult unpack (const juce::File& package, const juce::File& staging, juce::String& damage);
    // Why the data could not be replaced, as the message says it; empty when it was.
    // previousKept: the data it replaced is now in the backup folder.
    juce::String replaceData (const juce::File& staging, bool& previousKept);
    struct PackageContents
    {
        juce::Array<juce::File> files;
        juce::StringArray names;
        juce::String problem; // why the data folder cannot be packed, as the message says it; empty when it can
    };
    PackageContents collectPackageContents() const;
    bool writePackage (const juce::File& target, const PackageContents& contents);
    void fail (const juce::String& title, const juce::String& text);

    std::unique_ptr<LocalDataUi> ui;
    juce::File dataFolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LocalDataManager)
    JUCE_DECLARE_NON_COPYABLE (LocalDataManager)
};
