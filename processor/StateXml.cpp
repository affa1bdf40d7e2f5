/*
 * Builds, serialises and parses the plug-in's state element. create fills a root named by rootTag
 * with the manager's values. Both parse paths go through ifOurs, which returns null for any
 * document whose root tag is not ours.
 */
#include "processor/StateXml.h"

#include "processor/ParamManager.h"
#include "processor/XmlFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace StateXml
{
namespace
{
std::unique_ptr<juce::XmlElement> ifOurs (std::unique_ptr<juce::XmlElement> xml)
{
    // A null parse result passes through as null. The tag is compared ignoring case, so
    // "zefmurkhollow" is also accepted.
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (rootTag()))
        return xml;
    return {};
}
} // namespace

juce::String rootTag()
{
    // Blanks are removed because an XML tag name cannot contain them.
    return juce::String (JucePlugin_Name).removeCharacters (" ");
}

std::unique_ptr<juce::XmlElement> create (const ParamManager& manager)
{
    auto state = std::make_unique<juce::XmlElement> (rootTag());
    manager.getStateAsXml (*state);
    return state;
}

namespace
{
const juce::Identifier hostBypassAttribute ("hostBypass");
} // namespace

void setHostBypass (juce::XmlElement& state, bool on)
{
    if (on)
        state.setAttribute (hostBypassAttribute, 1);
    else
        state.removeAttribute (hostBypassAttribute);
}

bool getHostBypass (const juce::XmlElement& state)
{
    // A missing attribute reads as 0, which is off.
    return state.getIntAttribute (hostBypassAttribute, 0) != 0;
}

juce::String toText (const juce::XmlElement& state)
{
    return state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void toBinary (const juce::XmlElement& state, juce::MemoryBlock& block)
{
    juce::AudioProcessor::copyXmlToBinary (state, block);
}

std::unique_ptr<juce::XmlElement> fromText (const juce::String& text)
{
    return ifOurs (xmlfiles::parseText (text));
}

std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes)
{
    return ifOurs (xmlfiles::parseHostBinary (data, sizeInBytes));
}
} // namespace StateXml
