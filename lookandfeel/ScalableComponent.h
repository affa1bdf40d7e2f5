#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component that its owner rescales by writing `scale` (1.0, 1.25 or 1.5) and then laying it out
// or repainting it. Draws nothing itself.
class ScalableComponent : public juce::Component
{
public:
    ScalableComponent() = default;

    float scale = 1.0f;
};
