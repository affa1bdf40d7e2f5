#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether a component can be seen at all: JUCE shows it (visible, not minimised) and, on X11, its
// window and every window above it are mapped. Hosts hide a plug-in's window by unmapping their
// own top-level window, which JUCE inside the plug-in never learns of. A component in no window
// counts as visible: there is nothing to ask. One whose window the server does not know (gone with
// the host's window it sat in) cannot be seen.
bool isComponentViewable (const juce::Component& component);

// JUCE reads X events when its connection's socket becomes readable. Any round trip on that
// connection outside JUCE's own reading (the OpenGL renderer's, JUCE's mouse-position query) moves
// events that had arrived off the socket into Xlib's queue, where they wait until some other event
// comes; with nothing else happening a click or a key could wait until the pointer moves. Sends
// what JUCE has written and not yet sent, and handles the events waiting so, at once, with JUCE's
// own handler. Message thread only; anything may happen in it, the caller's deletion included.
void dispatchWindowEventsXlibHolds();
