#include "editor/StateText.h"

#include "processor/StateXml.h"
#include "processor/VeskoRiltLabsAudioProcessor.h"

namespace statetext
{
juce::String fromProcessor (const VeskoRiltLabsAudioProcessor& processor)
{
    return StateXml::toText (*processor.createStateXml());
}

bool applyToProcessor (VeskoRiltLabsAudioProcessor& processor, const juce::String& text)
{
    const auto state = StateXml::fromText (text);
    if (state == nullptr)
        return false;

    if (! processor.applyPastedState (*state))
        return false;
    processor.notifyHostOfChangedParameters();
    processor.tryApplyChangedParameters();
    return true;
}
} // namespace statetext
