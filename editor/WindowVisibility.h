#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether a component can be seen at all: JUCE shows it (visible, not minimised) and, on X11, its
// window and every window above it are mapped. Hosts hide a plug-in's window by unmapping their
// own top-level window, which JUCE inside the plug-in never learns of. A component in no window
// counts as visible: there is nothing to ask.
bool isComponentViewable (const juce::Component& component);
