#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What receives the results of the menus a widget shows for its editor (the editor base).
class MenuResultReceiver
{
public:
    virtual ~MenuResultReceiver() = default;
    // result 0: the menu was dismissed.
    virtual void handleMenuResult (int result, juce::Component* source) = 0;
};
