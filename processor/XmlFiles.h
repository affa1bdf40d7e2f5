#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// File access of the preset bank and the settings lists.
namespace xmlfiles
{
juce::File dataFile (const juce::String& fileName);
bool ensureDataFolder();
// Guarded read: size cap, no DOCTYPE or ENTITY; null when the file is missing or refused.
std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);
// Written with the process-wide text format; false when the file could not be written.
bool writeFile (const juce::XmlElement& root, const juce::File& file);
// Last-write time in milliseconds since 1970 (finer than whole seconds), 0 when unreadable.
juce::int64 modificationStamp (const juce::File& file);
juce::CriticalSection& presetFileLock();
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);
std::unique_ptr<juce::XmlElement> parseHostBinary (const void* data, int sizeInBytes);
} // namespace xmlfiles
