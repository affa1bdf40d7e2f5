#pragma once

#include "processor/ParamList.h"

#include <functional>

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
    using Clock = std::function<juce::int64()>;

    explicit GlobalParamList (Clock clock = {});

    static const juce::String defaultFileName; // "global.conf"

    void loadGlobalSettings (const juce::String& newFileName = defaultFileName);
    bool saveGlobalSettings();
    // Reads the file again when its time changed; looks at most once per second.
    void reloadIfModified();

    const juce::String& getFileName() const noexcept { return fileName; }
    const juce::String& getFullPath() const noexcept { return fullPath; }

private:
    juce::int64 readFileTime() const;

    Clock clock;
    juce::String fileName { defaultFileName };
    juce::String fullPath;
    juce::int64 fileTime = 0;
    juce::int64 lastCheck = 0;
};
