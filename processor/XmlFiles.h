#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// How the preset bank and the settings lists reach their files: in the maker's data folder,
// always through the guarded XML parse, written in the process-wide text format.
namespace xmlfiles
{
juce::File dataFile (const juce::String& fileName);
// Creates the maker's data folder when missing; false when it still does not exist.
bool ensureDataFolder();
// Null when the file is missing, too large, unreadable, refused (DOCTYPE, ENTITY) or unparsable.
std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);
// False when the file could not be written.
bool writeFile (const juce::XmlElement& root, const juce::File& file);
// The process-wide lock around every read and write of the presets in the product file.
juce::CriticalSection& presetFileLock();
// Outside text and host blocks, through the same guard.
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);
std::unique_ptr<juce::XmlElement> parseHostBinary (const void* data, int sizeInBytes);
} // namespace xmlfiles
