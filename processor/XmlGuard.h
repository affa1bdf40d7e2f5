#pragma once

#include <cstddef>
#include <memory>

#include <juce_core/juce_core.h>

// The one way in for XML that comes from outside the plug-in: configuration and settings files,
// the host's saved state and pasted clipboard text. JUCE's XmlDocument expands internal entities
// and parses nested elements recursively, so a crafted document could make it allocate without
// bound or run the host's stack dry. Everything here refuses such input before JUCE sees it and
// answers a failure with a null pointer.
namespace xmlguard
{
// Largest XML document accepted, in bytes (of the file, the host's block or the UTF-8 text).
constexpr std::size_t maxXmlBytes = 4u * 1024u * 1024u;

// Deepest element nesting accepted. Our own documents nest four levels at most.
constexpr int maxXmlDepth = 128;

// True when the text is small enough, holds no DOCTYPE, ENTITY or other markup declaration and
// nests no deeper than maxXmlDepth. Says nothing about whether the rest is well-formed.
bool isAcceptableXmlText (const juce::String& text);

// Parses XML text; null when it is refused or does not parse.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

// Parses raw bytes as JUCE reads a file (UTF-8, or UTF-16 with a byte-order mark).
std::unique_ptr<juce::XmlElement> parseXml (const void* data, std::size_t numBytes);

enum class ReadResult
{
    ok,
    missing,    // no such file
    tooLarge,   // larger than the cap: not read at all
    unreadable  // a folder, no permission, or a read error
};

// Reads a whole file, but never more than maxBytes. The block is left empty unless ok.
ReadResult readFileCapped (const juce::File& file, juce::MemoryBlock& content,
                           std::size_t maxBytes = maxXmlBytes);

// Reads and parses a file; null when it is missing, too large, unreadable or refused.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

// Parses a block made by juce::AudioProcessor::copyXmlToBinary (a magic number, the text
// length, then UTF-8 text), the form hosts keep our state in.
std::unique_ptr<juce::XmlElement> parseXmlFromHostBinary (const void* data, int sizeInBytes);

// The text every file we write gets: the default XML header with encoding "UTF-8", lines
// wrapped at 255 characters, "\r\n" line ends.
juce::String toFileText (const juce::XmlElement& xml);

// Writes the document to the file through a temporary file in the same folder that then
// replaces the target, so a reader in another instance or process never sees half a file.
// When bytesWritten is given it receives exactly what went to disk. False on any failure.
bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file,
                   juce::MemoryBlock* bytesWritten = nullptr);
} // namespace xmlguard

// The format of every XML file we write: default header, "UTF-8", lines wrapped at 255, "\r\n".
extern const juce::XmlElement::TextFormat xmlTextFormat;
