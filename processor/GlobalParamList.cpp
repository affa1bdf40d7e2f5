#include "processor/GlobalParamList.h"

#include "processor/Parameter.h"
#include "processor/ParameterTypes.h"
#include "processor/XmlFiles.h"

const juce::String GlobalParamList::defaultFileName ("global.conf");

GlobalParamList::GlobalParamList (Clock clockToUse)
    : ParamList (numSettings),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::currentTimeMillis(); }))
{
    set (sliderMode, new DiscreteParameter ("sliderMode", "", "", 0, 1, 0, "velocity|linear"));
    set (mouseSensitivity, new DiscreteParameter ("mouseSensitivity", "", "", 1, 200, 100, ""));
    set (useOpenGL, new DiscreteParameter ("useOpenGL", "", "", 0, 1, 0, "no|yes"));
    set (checkForUpdate, new DiscreteParameter ("checkForUpdate", "", "", 0, 1, 0, "no|yes"));
    set (showUpdateNotifications, new DiscreteParameter ("showUpdateNotifications", "", "", 0, 1, 0, "no|yes"));
    set (cacheAnalyzedAudioFiles, new DiscreteParameter ("cacheAnalyzedAudioFiles", "", "", 0, 1, 0, "no|yes"));
}

juce::int64 GlobalParamList::readFileTime() const
{
    return xmlfiles::modificationStamp (juce::File (fullPath));
}

void GlobalParamList::loadGlobalSettings (const juce::String& newFileName)
{
    fileName = newFileName;
    loadParameterFile (fileName);
    fullPath = settingsFile (fileName).getFullPathName();
    fileTime = readFileTime();
}

bool GlobalParamList::saveGlobalSettings()
{
    fullPath = settingsFile (fileName).getFullPathName();
    const bool saved = saveParameterFile (fileName);
    if (saved)
        fileTime = readFileTime();
    return saved;
}

void GlobalParamList::reloadIfModified()
{
    const auto now = clock();
    if (now - lastCheck < 1000 && now >= lastCheck)
        return;
    lastCheck = now;

    if (fullPath.isEmpty())
        fullPath = settingsFile (fileName).getFullPathName();

    const auto time = readFileTime();
    if (time != fileTime)
    {
        // A missing file is written again with the current values.
        loadParameterFile (fileName);
        fileTime = readFileTime();
    }
}
