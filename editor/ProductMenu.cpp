/*
 * Builds the product's section of the context menu from a State snapshot: ticks and enabled flags
 * come from the state, and each item reports its ItemId when chosen.
 */
#include "editor/ProductMenu.h"

namespace productmenu
{
void appendItems (juce::PopupMenu& menu, const State& s)
{
    menu.addItem (fixedLatency, "Fixed Latency (Click Free A/B-ing)", true, s.fixedLatencyOn);
    menu.addSeparator();

    juce::PopupMenu smoothing;
    // The tick marks the current smoothing choice; a choice outside 0 to 2 ticks none.
    smoothing.addItem (smoothingRaw, "Raw", true, s.smoothingChoice == 0);
    smoothing.addItem (smoothingTwelfth, "1/12 oct", true, s.smoothingChoice == 1);
    smoothing.addItem (smoothingThird, "1/3 oct", true, s.smoothingChoice == 2);
    menu.addSubMenu ("Analyzer Smoothing", smoothing, true);

    menu.addItem (slopeInDecibels, "Filter Slope in dB", true, s.slopeInDecibels);
    menu.addItem (fastAnimations, "Fast Animations", true, s.fastAnimations);
    menu.addItem (highContrast, "High Contrast", true, s.highContrast);
    menu.addSeparator();

    menu.addSectionHeader ("Plugin Size");
    // Only one of the two full-screen items appears, so its id alone says which way to switch; the
    // size items below are disabled while full screen.
    if (s.fullScreen)
        menu.addItem (exitFullScreen, "Exit Fullscreen", true, false);
    else
        menu.addItem (enterFullScreen, "Fullscreen", true, false);
    menu.addItem (resetSize, "Reset Plugin Size To Default", ! s.fullScreen, false);

    juce::PopupMenu defaults;
    defaults.addItem (useSizeAsDefault, "Use This Plugin's Size As New Default", ! s.fullScreen, false);
    // Reverting also needs a custom default to revert from.
    defaults.addItem (revertDefaultSize, "Revert To Factory Settings", ! s.fullScreen && ! s.customDefaultSizeUnset, false);
    menu.addSubMenu ("Defaults", defaults, ! s.fullScreen);
    menu.addSeparator();
}
} // namespace productmenu
