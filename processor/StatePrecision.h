#pragma once

#include <juce_core/juce_core.h>

class ParamList;

// The state XML writes each parameter as its display text, which rounds: a frequency of
// 15.8149 Hz reads back as 15.81 Hz. So that a saved session reopens exactly as it was, every
// attribute whose text does not read back as the parameter's exact value is rewritten with the
// shortest number text that does. Values the text shows exactly keep their text, so a state at
// preset values is unchanged, and readers that know only the text form read the numbers as well.
namespace StatePrecision
{
void keepFullPrecision (const ParamList& parameters, juce::XmlElement& state);
} // namespace StatePrecision
