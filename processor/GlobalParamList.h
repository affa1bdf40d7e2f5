#pragma once

#include "processor/FileChange.h"
#include "processor/ParamList.h"

// The maker-wide settings shared by all of the maker's plug-ins, kept in "global.conf" in the
// maker's data folder: one child element per setting, named by its id, holding the value text.
class GlobalParamList : public ParamList
{
public:
    enum Index
    {
        sliderMode = 0,
        mouseSensitivity,
        useOpenGL,
        checkForUpdate,
        showUpdateNotifications,
        cacheAnalyzedAudioFiles,
        numSettings
    };

    // Milliseconds since 1970; injectable so the once-per-second look at the file can be tested.
    using Clock = MillisecondClock;

    explicit GlobalParamList (Clock clock = systemClockMillis);

    static const juce::String defaultFileName; // "global.conf"

    void loadGlobalSettings (const juce::String& newFileName = defaultFileName);
    bool saveGlobalSettings();
    // Reads the file again when it changed (also when two writes fell within one second, which
    // the file time alone would miss); looks at most once per second.
    void reloadIfModified();

    const juce::String& getFileName() const noexcept { return fileName; }
    const juce::String& getFullPath() const noexcept { return fullPath; }

    // Last-write time of the file when last read or written, ms since 1970 (0 when unknown).
    juce::int64 getFileTime() const noexcept { return fileTime; }

private:
    void rememberFile();

    juce::String fileName { defaultFileName };
    juce::String fullPath;
    juce::int64 fileTime = 0;
    FileSignature signature;
    ThrottledCheck lookAtFile;
};
