#pragma once

#include <juce_core/juce_core.h>

class VeskoRiltLabsAudioProcessor;

// The plug-in state as text for Copy, Paste and Share State: the same element the host saves,
// at full precision, on one line without an XML declaration.
namespace statetext
{
juce::String fromProcessor (const VeskoRiltLabsAudioProcessor& processor);

// Applies pasted text as a restore would and tells the host and the engine. Text that is not
// our state (not XML, another root, refused by the guarded parse), or a state carrying a value
// a parameter refuses, changes nothing and answers false; for a refused value, refusedAttribute
// (when given) receives the attribute's name, otherwise it is left empty.
bool applyToProcessor (VeskoRiltLabsAudioProcessor& processor, const juce::String& text,
                       juce::String* refusedAttribute = nullptr);
} // namespace statetext
