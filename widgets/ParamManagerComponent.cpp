/*
 * Stores a widget's parameter and index. bindParameter fetches the parameter from the list and
 * calls the virtual setParameter so subclasses configure themselves, then marks the component
 * bound.
 */
#include "widgets/ParamManagerComponent.h"

#include "processor/ParamList.h"
#include "processor/Parameter.h"

void ParamManagerComponent::setParameter (Parameter* p, int newIndex)
{
    parameter = p;
    index = newIndex;
}

void bindParameter (const ParamList& list, ParamManagerComponent& component, int index)
{
    component.setParameter (&list.getParameter (index), index);
    component.bound = true;
}
