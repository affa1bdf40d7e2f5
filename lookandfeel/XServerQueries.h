#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Requests about windows that are not only ours (the host's, the window manager's, windows JUCE
// has just made or is about to destroy), on a connection of our own to the X server.
//
// In a plug-in nobody but the host installs an X error handler, and a GTK host's handler ends the
// process: an error on any Xlib connection of the process reaches it, JUCE's inside the plug-in
// included. A window named here may be gone, or not yet known, at any moment: destroyed with a
// host window it sat in, destroyed by another client, or created by JUCE on its own connection and
// not yet sent to the server. So these requests go over a plain XCB connection: every error comes
// back to the call that caused it, as "unknown" or false, and never reaches a handler. Nor do they
// read anything from JUCE's connection, where events read by someone else would wait in Xlib's
// queue until the next one arrives.
//
// X11 only; elsewhere, or without a server, every request answers "unknown" or false. Any thread,
// though the callers are on the message thread.
namespace xserver
{
using WindowId = std::uint32_t;
using AtomId = std::uint32_t;

// Whether requests can be made at all: a server was reached (never off X11).
bool available();

enum class MapState
{
    unknown,    // no server, or it knows no such window
    unviewable, // unmapped, or mapped under an unmapped ancestor
    viewable    // it and every ancestor are mapped
};
MapState mapStateOf (WindowId window);

struct Tree
{
    WindowId root = 0, parent = 0;
    std::vector<WindowId> children; // bottom first
};
// The window's place in the tree; nothing when the server does not know it.
std::optional<Tree> treeOf (WindowId window);

// The root window of the default screen (0 without a server).
WindowId rootWindow();

// Types the core protocol predefines.
constexpr AtomId windowType = 33, cardinalType = 6;

// The atom of that name if some client has made it, else 0; never makes one.
AtomId atomIfExists (const char* name);

// Whether the window carries the property (false too when the window or atom is unknown).
bool hasProperty (WindowId window, AtomId property);

// The first 32-bit item of the property when it has that type.
std::optional<std::uint32_t> property32 (WindowId window, AtomId property, AtomId type);

// The window that has the keyboard: 0 when it is nobody's or follows the pointer, or the server
// cannot tell.
WindowId inputFocus();

// Whether `window` is `possibleChild` or one of its ancestors below the root: false for a window
// the server does not know (gone between the question that named it and this walk).
bool isInside (WindowId window, WindowId possibleChild);

// Gives the keyboard to `window` (falling back to its parent when it goes), as of `time` (0: now).
// Answers whether the server took it: it refuses a window that is not viewable.
bool setInputFocus (WindowId window, std::uint32_t time);

// WM_TRANSIENT_FOR: a window manager keeps `window` above `owner`. Answers whether the server took it.
bool setTransientFor (WindowId window, WindowId owner);

// Maps the window and puts it on top of its siblings, or unmaps it.
bool mapRaised (WindowId window);
bool unmap (WindowId window);

// Puts `window` directly under its sibling `sibling`; nothing else moves.
bool stackBelow (WindowId window, WindowId sibling);
} // namespace xserver
