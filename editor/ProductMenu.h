#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The product's part of the editor's context menu: what it shows for a given state and the ids
// its items report.
namespace productmenu
{
enum ItemId
{
    enterFullScreen = 10000,
    exitFullScreen = 10001,
    resetSize = 60000,
    useSizeAsDefault = 60001,
    revertDefaultSize = 60002,
    fastAnimations = 61000,
    highContrast = 62000,
    fixedLatency = 70000,
    slopeInDecibels = 70001,
    smoothingRaw = 90010,
    smoothingTwelfth = 90011,
    smoothingThird = 90012
};

struct State
{
    bool fixedLatencyOn = false;
    int smoothingChoice = 0; // analyzerSmoothing rounded: 0 "Raw", 1 "1/12 oct", 2 "1/3 oct"
    bool slopeInDecibels = false;
    bool fastAnimations = false;
    bool highContrast = false;
    bool fullScreen = false;
    bool customDefaultSizeUnset = true;
};

// Appends the product's items to menu; the editor base's items follow them.
void appendItems (juce::PopupMenu& menu, const State& state);
} // namespace productmenu
