#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

#include "processor/ConfigKeys.h"
#include "processor/FileChange.h"

// The maker's data folder, "Vesko Rilt Labs" in the user's application data folder
// (~/.config on Linux). With a sub-path, that entry inside it.
juce::File getDataFolder();
juce::String getDataFolderPath (const juce::String& subPath = {});

// One XML settings file shared by every plug-in instance of the process: its root element
// "VeskoRiltLabs" holds one element per section and one attribute per key, all values text.
// Sections are matched ignoring case (the first match counts), keys exactly. Every write goes
// to disk at once and bumps a change counter that open editors poll.
//
// Locking: the file lock (the process-wide presetFileLock for the product file) guards loading
// the file and the preset code's own reads and writes of it; the document lock guards the
// parsed copy. Whoever needs both takes the file lock first, always; this class never takes the
// file lock while it holds the document lock. Code outside may hold the file lock while calling
// in, but must never call in while holding a lock that another thread takes inside the file
// lock. Both locks are re-entrant.
class ConfigStore
{
public:
    static constexpr const char* rootTag = "VeskoRiltLabs";

    // folder is asked once, on first use, so a store made during static initialisation still
    // sees the HOME of the running process.
    ConfigStore (juce::String fileName, std::function<juce::File()> folder,
                 juce::CriticalSection& fileLock, juce::CriticalSection& documentLock);

    ConfigStore (const ConfigStore&) = delete;
    ConfigStore& operator= (const ConfigStore&) = delete;

    juce::File getFile() const;
    juce::CriticalSection& getFileLock() const noexcept { return fileLock; }

    // True with the key's text when the section and key exist; false otherwise (value
    // untouched). Loads the file first when no document is loaded.
    bool getValue (const juce::String& section, const juce::String& key, juce::String& value);

    // As above; when key is missing, alternativeKey is tried.
    bool getValue (const juce::String& section, const juce::String& key,
                   const juce::String& alternativeKey, juce::String& value);

    // The key's text; when it is missing, defaultValue, which is then written to the file.
    juce::String getValueOrWriteDefault (const juce::String& section, const juce::String& key,
                                         const juce::String& defaultValue);

    // Sets the key and writes the file, merging in whatever another writer put there since we
    // last looked. Setting a key to the text it already has writes nothing and counts no change.
    // Writes nothing while the file cannot be parsed, so such a file is never overwritten.
    void setValue (const juce::String& section, const juce::String& key, const juce::String& value);

    // The same for one of the product's keys.
    bool getValue (ConfigKey k, juce::String& value) { return getValue (k.section, k.key, value); }
    void setValue (ConfigKey k, const juce::String& value) { setValue (k.section, k.key, value); }

    // Runs the change on the current document (after merging the file's newest version) under
    // both locks; when it returns true the file is written once and one change is counted.
    // Returns whether it wrote. The change must not take any other lock.
    bool update (const std::function<bool (juce::XmlElement& root)>& change);

    // Loads the file again when it differs from what we last loaded or wrote (or nothing is
    // loaded).
    void reloadIfChanged();

    // Drops the document; the next access loads the file again.
    void free();

    // Incremented after every successful load and every write.
    int getChangeCount() const noexcept { return changeCount.load(); }

    // Last-write time of the file at the last successful load, ms since 1970 (0 when unknown).
    juce::int64 getFileTime() const;

    // True while a document is held (an empty one when the file does not exist yet).
    bool hasDocument() const;

private:
    static juce::XmlElement* findSection (const juce::XmlElement& root, const juce::String& section);
    bool lookUp (const juce::String& section, const juce::String& key, juce::String& value) const;
    bool loadFileLocked();
    void reloadIfChangedLocked();
    void writeLocked();

    const juce::String fileName;
    std::function<juce::File()> folderSource;
    juce::CriticalSection& fileLock;
    juce::CriticalSection& documentLock;

    mutable juce::File folder, file; // computed once, on first use
    mutable bool pathsKnown = false;

    std::unique_ptr<juce::XmlElement> document;
    bool rootMatches = false;        // the document is ours (root "VeskoRiltLabs")
    FileSignature knownSignature;    // the file as last loaded or written by us
    juce::int64 fileTime = 0;
    std::atomic<int> changeCount { 0 };

    void computePaths() const;
};

// Remembers the change count one reader last saw.
class ConfigChangeWatcher
{
public:
    // True when the store changed since the last call that answered true (or ever, at first).
    bool configChanged (const ConfigStore& store) noexcept
    {
        const auto now = store.getChangeCount();
        if (now == seen)
            return false;
        seen = now;
        return true;
    }

private:
    int seen = 0;
};
