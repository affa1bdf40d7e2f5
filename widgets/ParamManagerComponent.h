#pragma once

#include <juce_core/juce_core.h>

class Parameter;
class ParamList;

// Mix-in that ties a widget to one parameter of the processor's list. A negative index marks a
// widget that is bound to nothing; the editor base reads the index to find a widget's parameter.
class ParamManagerComponent
{
public:
    virtual ~ParamManagerComponent() = default;
    virtual void setParameter (Parameter* p, int newIndex);

    Parameter* parameter = nullptr;
    juce::int32 index = -1;
    bool bound = false;
};

// Hands the parameter at index (the invalid-parameter sentinel when index is outside the list)
// and the index to the component and marks it bound.
void bindParameter (const ParamList& list, ParamManagerComponent& component, int index);
