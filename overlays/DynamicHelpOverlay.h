#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/AbstractOverlay.h"

// Stand-in until the overlay library lands: keeps the help areas it is given; close() reports
// that it closed itself.
class DynamicHelpOverlay : public AbstractOverlay
{
public:
    struct Area
    {
        juce::Rectangle<int> bounds;
        juce::String key;
        int placement = 0;
    };

    DynamicHelpOverlay() { setInterceptsMouseClicks (false, false); }

    void addHelpArea (juce::Rectangle<int> bounds, const juce::String& key, int placement)
    {
        if (! bounds.isEmpty())
            areas.push_back ({ bounds, key, placement });
    }

    void clearHelpAreas() { areas.clear(); }

    void close() { sendChangeMessage(); }

    std::vector<Area> areas;
};
