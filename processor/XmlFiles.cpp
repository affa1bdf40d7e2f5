#include "processor/XmlFiles.h"

#include <sys/stat.h>

// Until the configuration store offers these, a minimal guarded reader and writer.
namespace xmlfiles
{
juce::File dataFile (const juce::String& fileName)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vesko Rilt Labs").getChildFile (fileName);
}

bool ensureDataFolder()
{
    auto folder = dataFile ("x").getParentDirectory();
    folder.createDirectory();
    return folder.isDirectory();
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > 4 * 1024 * 1024)
        return {};
    auto text = file.loadFileAsString();
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return {};
    return juce::parseXML (text);
}

bool writeFile (const juce::XmlElement& root, const juce::File& file)
{
    return root.writeTo (file, juce::XmlElement::TextFormat());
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
    static juce::CriticalSection lock;
    return lock;
}
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > 4 * 1024 * 1024 || text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return {};
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseHostBinary (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    if (in.readInt() != 0x21324356)
        return {};
    const auto length = (size_t) juce::jmin<juce::int64> ((juce::uint32) in.readInt(), sizeInBytes - 8);
    return parseText (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, (int) length));
}
} // namespace xmlfiles
