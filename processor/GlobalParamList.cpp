/*
 * Keeps the maker-wide settings list in step with its file. After each load and each successful
 * save it records the file's signature and time, and reloadIfModified reloads when a fresh
 * signature differs.
 */
#include "processor/GlobalParamList.h"

#include "processor/Parameter.h"
#include "processor/ParameterTypes.h"

const juce::String GlobalParamList::defaultFileName ("global.conf");

// lookAtFile lets reloadIfModified read the file at most once per 1000 ms.
GlobalParamList::GlobalParamList (Clock clock)
    : ParamList (numSettings),
      lookAtFile (1000, std::move (clock))
{
    set (sliderMode, new DiscreteParameter ("sliderMode", "", "", 0, 1, 0, "velocity|linear"));
    set (mouseSensitivity, new DiscreteParameter ("mouseSensitivity", "", "", 1, 200, 100, ""));
    set (useOpenGL, new DiscreteParameter ("useOpenGL", "", "", 0, 1, 0, "no|yes"));
    set (checkForUpdate, new DiscreteParameter ("checkForUpdate", "", "", 0, 1, 0, "no|yes"));
    set (showUpdateNotifications, new DiscreteParameter ("showUpdateNotifications", "", "", 0, 1, 0, "no|yes"));
    set (cacheAnalyzedAudioFiles, new DiscreteParameter ("cacheAnalyzedAudioFiles", "", "", 0, 1, 0, "no|yes"));
}

void GlobalParamList::rememberFile()
{
    const juce::File file (fullPath);
    signature = FileSignature::ofFile (file);
    // A missing file gives time 0, matching getFileTime's meaning of unknown.
    fileTime = file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : 0;
}

void GlobalParamList::loadGlobalSettings (const juce::String& newFileName)
{
    fileName = newFileName;
    fullPath = settingsFile (fileName).getFullPathName();
    loadParameterFile (fileName);
    // Signed after loading, so the next look compares against the file as it is now on disk.
    rememberFile();
}

bool GlobalParamList::saveGlobalSettings()
{
    fullPath = settingsFile (fileName).getFullPathName();
    const bool saved = saveParameterFile (fileName);
    // A failed save keeps the old signature, so the next look may reload.
    if (saved)
        rememberFile();
    return saved;
}

void GlobalParamList::reloadIfModified()
{
    if (! lookAtFile.isDue())
        return;

    // Covers a list that was never loaded or saved.
    if (fullPath.isEmpty())
        fullPath = settingsFile (fileName).getFullPathName();

    // An unknown signature on either side never matches, so an unreadable or oversized file
    // reloads at every due look.
    if (! FileSignature::ofFile (juce::File (fullPath)).matches (signature))
    {
        // A removed file is written again with the current values.
        loadParameterFile (fileName);
        rememberFile();
    }
}
