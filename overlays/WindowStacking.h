#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/XServerQueries.h"

// Where our own desktop windows (dialogs, message boxes) lie relative to the window of the
// editor they belong to. Hosts show and hide a plug-in's editor by mapping and unmapping their
// own top-level window, which JUCE inside the plug-in never learns of, and a window manager
// raises that window when the user clicks the editor. JUCE knows nothing of either (X11 only;
// elsewhere these do nothing). Message thread only.
namespace windowstacking
{
// The X window of the top-level window the component sits in (0 when it is in none).
xserver::WindowId nativeWindowOf (const juce::Component& c);

// Marks `window` as a transient of the top-level window `owner` sits in (WM_TRANSIENT_FOR): a
// window manager then keeps it above that window, also when the host's window is raised.
void makeTransientFor (juce::Component& window, const juce::Component& owner);

// Maps or unmaps the window's X window without telling JUCE: the component stays visible (and
// modal, when it is), as it does for a host's hidden editor. Mapping raises it too.
void setMapped (juce::Component& window, bool mapped);

// Without a window manager, where nothing keeps a transient above its owner: when the top-level
// window `owner` sits in lies above `window`, stacks `window` directly above it, under whatever
// was above that window. Returns whether it restacked.
bool keepAbove (juce::Component& window, const juce::Component& owner);
} // namespace windowstacking
