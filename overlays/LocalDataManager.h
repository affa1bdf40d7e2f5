#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// What the local data manager asks of the user: file choosers, confirmations, message boxes,
// the file browser and the user's name. JUCE's real dialogs in the plug-in; tests answer them.
// Every answer arrives asynchronously (or at once) through the callback; a callback may arrive
// after the manager is gone, and the manager makes sure that it then does nothing.
class LocalDataUi
{
public:
    virtual ~LocalDataUi() = default;

    // chosen receives the file, or a default juce::File when the user cancelled.
    virtual void chooseFile (bool forSaving, const juce::String& title,
                             std::function<void (const juce::File&)> chosen) = 0;

    // Two-button question; answered (true) for the first button.
    virtual void askOkCancel (const juce::String& title, const juce::String& text,
                              const juce::String& okText, const juce::String& cancelText,
                              std::function<void (bool)> answered) = 0;

    // One-button notice. attached: tied to the settings window rather than free-standing.
    virtual void showMessage (const juce::String& title, const juce::String& text,
                              const juce::String& buttonText, bool attached) = 0;

    virtual void openFolder (const juce::File& folder) = 0;
    virtual juce::String getUserName() = 0;
};

// The dialogs of the plug-in: async choosers and alert windows (modal loops are off).
class JuceLocalDataUi : public LocalDataUi
{
public:
    explicit JuceLocalDataUi (juce::Component* owner);
    ~JuceLocalDataUi() override;

    void chooseFile (bool forSaving, const juce::String& title,
                     std::function<void (const juce::File&)> chosen) override;
    void askOkCancel (const juce::String& title, const juce::String& text,
                      const juce::String& okText, const juce::String& cancelText,
                      std::function<void (bool)> answered) override;
    void showMessage (const juce::String& title, const juce::String& text,
                      const juce::String& buttonText, bool attached) override;
    void openFolder (const juce::File& folder) override;
    juce::String getUserName() override;

private:
    juce::Component::SafePointer<juce::Component> owner;
    std::unique_ptr<juce::FileChooser> chooser;
};

// Export, import, deletion and viewing of the maker's data folder (the settings and presets of
// all of the maker's plug-ins). Packages are zip files of the folder's files under their
// relative paths, stored uncompressed; a package is valid when it holds "global.conf" at its
// root. Import unpacks into the ".temp" folder beside the data folder and keeps the previous
// data in ".old" beside it. Message thread only.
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
    enum class UnpackResult { ok, invalid, failed };
    UnpackResult unpack (const juce::File& package, const juce::File& staging);
    bool replaceData (const juce::File& staging);
    struct PackageContents
    {
        juce::Array<juce::File> files;
        juce::StringArray names;
        juce::String problem; // why the data folder cannot be packed; empty when it can
    };
    PackageContents collectPackageContents() const;
    bool writePackage (const juce::File& target, const PackageContents& contents);
    void fail (const juce::String& title, const juce::String& text);

    std::unique_ptr<LocalDataUi> ui;
    juce::File dataFolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LocalDataManager)
    JUCE_DECLARE_NON_COPYABLE (LocalDataManager)
};
