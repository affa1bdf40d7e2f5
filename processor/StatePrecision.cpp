/*
 * For each continuous parameter that has an attribute in the state, checks whether its text parses
 * back to the exact value. If it does not, the attribute is replaced with the shortest number text
 * that does.
 */
#include "processor/StatePrecision.h"

#include "processor/NumberText.h"
#include "processor/ParamList.h"
#include "processor/Parameter.h"

namespace StatePrecision
{
void keepFullPrecision (const ParamList& parameters, juce::XmlElement& state)
{
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& p = parameters.getParameter (i);
        const auto id = p.getID();
        // Stepped parameters hold whole states, which their texts name exactly.
        if (p.getNumSteps() != 0 || ! state.hasAttribute (id))
            continue;

        const double value = p.getValue();
        double fromText = 0.0;
        // Text that already reads back exactly is kept; for example, a frequency of exactly 20
        // stays as its display text.
        if (p.textToValue (state.getStringAttribute (id), fromText) && fromText == value)
            continue;

        const auto exact = NumberText::formatShortest (value);
        double check = 0.0;
        // The number text is written only if it parses back exactly; otherwise the display text
        // stays.
        if (p.textToValue (exact, check) && check == value)
            state.setAttribute (id, exact);
    }
}
} // namespace StatePrecision
