#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

struct _XDisplay; // Xlib's Display

// Helpers for tests that open real windows under Xvfb, draw into images or pump JUCE's message
// loop. Shared by the unit tests and the host-level tests.
namespace testsupport
{
// A window-manager-less Xvfb answers some of JUCE's requests (atoms, properties) with errors.
// JUCE installs its own X error handlers only in standalone applications; without one, Xlib's
// default handler exits the process. Call once at the start of main.
void installXErrorHandler();

// A connection to the X server of the test's own (not JUCE's, not the plug-in's), known as one
// while it is open: the host-level tests tell the X errors of the test host's own connections
// from those of the plug-in's by it. Every connection a test opens comes from here; close it with
// closeTestDisplay. nullptr when there is no X server.
_XDisplay* openTestDisplay();
void closeTestDisplay (_XDisplay* display);
bool isTestDisplay (const _XDisplay* display);

// Maps or unmaps the X window of a desktop component from outside JUCE, as a host hides the
// window a plug-in sits in: JUCE still takes the component for shown.
void setMappedBehindJuce (juce::Component& desktopComponent, bool mapped);

// Dispatches JUCE messages on the calling (message) thread for about `milliseconds`, and at the
// end those still waiting (as settleMessages does).
void pumpMessages (int milliseconds);

// Dispatches messages until `done` is true or `timeoutMs` has passed (then also those still
// waiting); returns `done()`.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs);

// Dispatches the messages and window-system events already waiting, and those they post in turn,
// until none is left (a bounded number of them).
void settleMessages();

// Where snapshot PNGs go: "<build folder>/snapshots" (created on first use).
juce::File snapshotFolder();

// Writes `image` as "<snapshotFolder>/<name>.png" for review; returns false when it cannot.
bool writeSnapshot (const juce::Image& image, const juce::String& name);

// The pixel of `image` at (x, y) as 0xAARRGGBB.
juce::uint32 pixelAt (const juce::Image& image, int x, int y);

// True when every channel of two ARGB colours differs by at most `tolerance`.
bool coloursClose (juce::uint32 a, juce::uint32 b, int tolerance = 0);
} // namespace testsupport
