/*
 * Converts processor state to and from text through StateXml, so that a state can be copied and
 * pasted.
 */
#include "editor/StateText.h"

#include "processor/StateXml.h"
#include "processor/VeskoRiltLabsAudioProcessor.h"

namespace statetext
{
juce::String fromProcessor (const VeskoRiltLabsAudioProcessor& processor)
{
    return StateXml::toText (*processor.createStateXml());
}

bool applyToProcessor (VeskoRiltLabsAudioProcessor& processor, const juce::String& text, juce::String* refusedAttribute)
{
    // Cleared first, so a stale reason never survives; unparseable text returns false with it left
    // empty.
    if (refusedAttribute != nullptr)
        refusedAttribute->clear();

    const auto state = StateXml::fromText (text);
    if (state == nullptr)
        return false;

    juce::String refused;
    if (! processor.applyPastedState (*state, refused))
    {
        if (refusedAttribute != nullptr)
            *refusedAttribute = refused;
        return false;
    }
    // Reached only once the state is accepted: the host is told of the new parameter values, then
    // they are applied.
    processor.notifyHostOfChangedParameters();
    processor.tryApplyChangedParameters();
    return true;
}
} // namespace statetext
