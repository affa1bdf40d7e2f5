#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether a component can be seen at all: JUCE shows it (visible, not minimised) and, on X11, its
// window and every window above it are mapped. Hosts hide a plug-in's window by unmapping their
// own top-level window, which JUCE inside the plug-in never learns of. A component in no window
// counts as visible: there is nothing to ask.
bool isComponentViewable (const juce::Component& component);

// JUCE reads X events when its connection's socket becomes readable. A round trip on that
// connection outside JUCE's own reading (JUCE's mouse-position query, for one) moves events that
// had arrived into Xlib's queue, where they wait until some other event comes; with nothing else
// happening (an idle display draws nothing) a pointer move could wait indefinitely. Call after
// such work: when events wait, this makes JUCE read them.
void wakeEventLoopForQueuedEvents (const juce::Component& component);
