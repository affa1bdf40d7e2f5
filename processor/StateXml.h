#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class ParamManager;

// The plug-in state as the host keeps it in its project and as Copy/Paste State carry it: one
// element named after the plug-in without blanks, one attribute per parameter holding its text.
namespace StateXml
{
// "ZEFMurkhollow".
juce::String rootTag();

// The current values as a state element.
std::unique_ptr<juce::XmlElement> create (const ParamManager& manager);

// The host's bypass, which only the state the host saves carries (an attribute of the root,
// present only while the bypass is on). A state without it, as every state saved before it
// existed, has the bypass off.
void setHostBypass (juce::XmlElement& state, bool on);
bool getHostBypass (const juce::XmlElement& state);

// One line without an XML declaration, for the clipboard and sharing.
juce::String toText (const juce::XmlElement& state);
// The host's form (juce::AudioProcessor::copyXmlToBinary).
void toBinary (const juce::XmlElement& state, juce::MemoryBlock& block);

// Outside input goes through the guarded parse (size cap, no DOCTYPE or ENTITY). Null when the
// input is refused, does not parse, or its root is not ours (compared ignoring case).
std::unique_ptr<juce::XmlElement> fromText (const juce::String& text);
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);
} // namespace StateXml
