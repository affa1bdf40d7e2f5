#include "processor/XmlFiles.h"

#include <sys/stat.h>

#include "processor/ConfigStore.h"
#include "processor/ProcessWide.h"
#include "processor/XmlGuard.h"

// The preset bank and the settings lists reach their files through the same guarded reader,
// atomic writer, text format and preset-file lock as the configuration store.
namespace xmlfiles
{
juce::File dataFile (const juce::String& fileName)
{
    return getDataFolder().getChildFile (fileName);
}

bool ensureDataFolder()
{
    const auto folder = getDataFolder();
    folder.createDirectory();
    return folder.isDirectory();
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    return xmlguard::parseXmlFile (file);
}

bool writeFile (const juce::XmlElement& root, const juce::File& file)
{
    return xmlguard::writeXmlFile (root, file);
}

juce::int64 modificationStamp (const juce::File& file)
{
    struct stat info;
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
}

juce::CriticalSection& presetFileLock()
{
    return ::presetFileLock;
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    return xmlguard::parseXml (text);
}

std::unique_ptr<juce::XmlElement> parseHostBinary (const void* data, int sizeInBytes)
{
    return xmlguard::parseXmlFromHostBinary (data, sizeInBytes);
}
} // namespace xmlfiles
