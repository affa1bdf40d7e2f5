#pragma once

#include <cstdint>
#include <vector>

struct _XDisplay;

// Keeps the X errors of JUCE's own connection inside the plug-in from the host.
//
// In a plug-in JUCE installs no X error handler, so an error on its connection goes to the host's,
// and a GTK host's (Ardour's) ends the process. JUCE's own requests fail whenever a window they
// name is gone: a focus change walks up from the window that has the keyboard, which another
// program may just have destroyed; a host may destroy the window the editor sits in before it
// removes the editor; without a window manager some atoms JUCE uses were never made. The guard
// hooks Xlib's conversion of errors on that one connection (XESetWireToError) for the codes that
// mean something named is gone or never was, and keeps those errors from every handler. The
// request still fails as it would have; the process's handler and the host's own connections are
// untouched. It is the tolerance JUCE gives its connection when it is the application, no more.
//
// X11 only; elsewhere nothing is guarded.
namespace xerrorguard
{
// Guards the connection JUCE's window system opened in this copy of JUCE (opening it when it is
// not open yet), so call it before the first window. JUCE closes that connection when the last
// instance goes and opens another for the next: call it for each editor. Idempotent. Message
// thread. Answers whether the connection is guarded.
bool guardJuceConnection();

// The same for any Xlib connection; tests guard one of their own as JUCE's.
bool guard (_XDisplay* display);

// An error the guard kept from the handlers.
struct Kept
{
    const _XDisplay* display = nullptr;
    int error = 0, request = 0, minor = 0;
    unsigned long resource = 0, serial = 0;
};

// How many errors the guard has kept since the process started, on every connection it guards.
std::uint64_t keptCount();

// The most recent of them (up to 64), oldest first. Exact once no error is arriving meanwhile.
std::vector<Kept> lastKept();
} // namespace xerrorguard
