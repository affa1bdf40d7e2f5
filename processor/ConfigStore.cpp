#include "processor/ConfigStore.h"

#include "processor/XmlGuard.h"

juce::File getDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vesko Rilt Labs");
}

juce::String getDataFolderPath (const juce::String& subPath)
{
    const auto folder = getDataFolder();
    return (subPath.isEmpty() ? folder : folder.getChildFile (subPath)).getFullPathName();
}

namespace
{
bool isUsableName (const juce::String& name)
{
    return name.isNotEmpty() && juce::XmlElement::isValidXmlName (name);
}
} // namespace

ConfigStore::ConfigStore (juce::String name, std::function<juce::File()> folderFn,
                          juce::CriticalSection& fileLk, juce::CriticalSection& documentLk)
    : fileName (std::move (name)),
      folderSource (std::move (folderFn)),
      fileLock (fileLk),
      documentLock (documentLk)
{
}

void ConfigStore::computePaths() const
{
    const juce::ScopedLock sl (documentLock);
    if (pathsKnown)
        return;
    folder = folderSource();
    file = folder.getChildFile (fileName);
    pathsKnown = true;
}

juce::File ConfigStore::getFile() const
{
    computePaths();
    const juce::ScopedLock sl (documentLock);
    return file;
}

juce::int64 ConfigStore::getFileTime() const
{
    const juce::ScopedLock sl (documentLock);
    return fileTime;
}

bool ConfigStore::hasDocument() const
{
    const juce::ScopedLock sl (documentLock);
    return document != nullptr;
}

juce::XmlElement* ConfigStore::findSection (const juce::XmlElement& root, const juce::String& section)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (section))
            return child;
    return nullptr;
}

bool ConfigStore::lookUp (const juce::String& section, const juce::String& key, juce::String& value) const
{
    if (document == nullptr || ! isUsableName (key))
        return false;

    const auto* element = findSection (*document, section);
    if (element == nullptr || ! element->hasAttribute (key))
        return false;

    value = element->getStringAttribute (key);
    return true;
}

bool ConfigStore::getValue (const juce::String& section, const juce::String& key, juce::String& value)
{
    {
        // Fast path without the file lock, so readers do not queue behind the preset code's
        // file work. Loading needs the file lock, which must come first: so leave and start over.
        const juce::ScopedLock sl (documentLock);
        if (document != nullptr)
            return lookUp (section, key, value);
    }

    const juce::ScopedLock fl (fileLock);
    const juce::ScopedLock sl (documentLock);
    if (document == nullptr)
        reloadIfChangedLocked();
    return lookUp (section, key, value);
}

bool ConfigStore::getValue (const juce::String& section, const juce::String& key,
                            const juce::String& alternativeKey, juce::String& value)
{
    // Hold the file lock across both looks so they see one version of the document.
    const juce::ScopedLock fl (fileLock);
    return getValue (section, key, value) || getValue (section, alternativeKey, value);
}

juce::String ConfigStore::getValueOrWriteDefault (const juce::String& section, const juce::String& key,
                                                  const juce::String& defaultValue)
{
    const juce::ScopedLock fl (fileLock);
    juce::String value;
    if (getValue (section, key, value))
        return value;
    setValue (section, key, defaultValue);
    return defaultValue;
}

void ConfigStore::setValue (const juce::String& section, const juce::String& key, const juce::String& value)
{
    if (! isUsableName (section) || ! isUsableName (key))
        return;

    const juce::ScopedLock fl (fileLock);
    const juce::ScopedLock sl (documentLock);

    juce::String current;
    if (lookUp (section, key, current) && current == value)
        return;

    reloadIfChangedLocked();
    if (document == nullptr)
        return;

    auto* element = findSection (*document, section);
    if (element == nullptr)
        element = document->createNewChildElement (section);
    element->setAttribute (juce::Identifier (key), value);

    writeLocked();
    ++changeCount;
}

bool ConfigStore::update (const std::function<bool (juce::XmlElement&)>& change)
{
    const juce::ScopedLock fl (fileLock);
    const juce::ScopedLock sl (documentLock);

    reloadIfChangedLocked();
    if (document == nullptr || ! change (*document))
        return false;

    writeLocked();
    ++changeCount;
    return true;
}

void ConfigStore::reloadIfChanged()
{
    const juce::ScopedLock fl (fileLock);
    const juce::ScopedLock sl (documentLock);
    reloadIfChangedLocked();
}

void ConfigStore::reloadIfChangedLocked()
{
    computePaths();

    // A file we already hold (or know to be missing) is not loaded again: otherwise a missing
    // file, or a folder we cannot write, would count a change at every reload.
    if (document != nullptr && knownSignature.isKnown()
        && FileSignature::ofFile (file).matches (knownSignature))
        return;

    if (loadFileLocked())
        ++changeCount;
}

bool ConfigStore::loadFileLocked()
{
    if (! folder.isDirectory())
        folder.createDirectory();
    if (! folder.isDirectory())
        return false; // keep whatever we hold

    juce::MemoryBlock content;
    switch (xmlguard::readFileCapped (file, content))
    {
        case xmlguard::ReadResult::missing:
            document = std::make_unique<juce::XmlElement> (rootTag);
            rootMatches = true;
            knownSignature = FileSignature::ofMissingFile();
            fileTime = 0;
            return true;

        case xmlguard::ReadResult::ok:
            document = xmlguard::parseXml (content.getData(), content.getSize());
            break;

        case xmlguard::ReadResult::tooLarge:
        case xmlguard::ReadResult::unreadable:
            document.reset();
            break;
    }

    // A document with another root stays (and takes our writes) but does not count as loaded:
    // it is parsed again at every reload.
    rootMatches = document != nullptr && document->getTagName().equalsIgnoreCase (rootTag);
    if (! rootMatches)
    {
        knownSignature = {};
        fileTime = 0;
        return false;
    }

    knownSignature = FileSignature::ofContent (content.getData(), content.getSize());
    fileTime = file.getLastModificationTime().toMilliseconds();
    return true;
}

void ConfigStore::writeLocked()
{
    // Failures are not reported: the value stays in memory and the next write tries again.
    if (! folder.isDirectory())
        folder.createDirectory();

    // What we wrote is what we hold, so it need not be read back. After a failed write the
    // signature still describes the file on disk (or its absence), which we keep ignoring until
    // somebody else changes it. A document with another root is read again at the next reload.
    juce::MemoryBlock written;
    if (xmlguard::writeXmlFile (*document, file, &written) && rootMatches)
        knownSignature = FileSignature::ofContent (written.getData(), written.getSize());
}

void ConfigStore::free()
{
    const juce::ScopedLock sl (documentLock);
    document.reset();
    rootMatches = false;
    knownSignature = {};
}
