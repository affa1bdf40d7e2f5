/*
 * Forwards each xmlfiles call to xmlguard's capped, checked parse and its temporary-file write, or
 * to the data folder, so the files, pasted text and host blocks all pass the same checks.
 */
#include "processor/XmlFiles.h"

#include "processor/ConfigStore.h"
#include "processor/ProductConfig.h"
#include "processor/XmlGuard.h"

namespace xmlfiles
{
juce::File dataFile (const juce::String& fileName)
{
    return getDataFolder().getChildFile (fileName);
}

bool ensureDataFolder()
{
    const auto folder = getDataFolder();
    if (! folder.isDirectory())
        folder.createDirectory();
    // Asks the folder again instead of trusting createDirectory, so the answer is whether the
    // folder exists now, whoever made it.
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
