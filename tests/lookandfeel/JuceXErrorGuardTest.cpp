// JUCE's connection inside the plug-in, guarded: its requests about a window that is gone fail as
// before, but the errors reach no X error handler (a host's, which may end the process), while
// every other connection of the process still reports to the handler.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// JUCE's window system with its X declarations, for the connection it opened.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/JuceXErrorGuard.h"

#include <X11/Xlibint.h>
#include <X11/Xproto.h>

namespace
{
struct Reached
{
    const Display* display;
    int error, request;
    unsigned long resource;
};
std::vector<Reached> reached;

int recordError (Display* display, XErrorEvent* e)
{
    reached.push_back ({ display, e->error_code, e->request_code, e->resourceid });
    return 0;
}

// The process's handler, as a host's, for the length of a test.
struct RecordingHandler
{
    RecordingHandler() : previous (XSetErrorHandler (recordError)) { reached.clear(); }
    ~RecordingHandler() { XSetErrorHandler (previous); }
    XErrorHandler previous;
};

// A window of another client that is gone by the time it is named: one the window manager or a
// host destroyed, say.
Window goneWindow (Display* other)
{
    const auto w = XCreateSimpleWindow (other, DefaultRootWindow (other), 0, 0, 10, 10, 0, 0, 0);
    XSync (other, False);
    XDestroyWindow (other, w);
    XSync (other, False);
    return w;
}

// What JUCE asks when it hears of a focus change, reads a window's state and shows one. Answers
// how many of the two requests with a reply succeeded.
int askAbout (Display* display, Window gone)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XWindowAttributes attributes {};
    const bool tree = XQueryTree (display, gone, &root, &parent, &children, &count) != 0;
    if (children != nullptr)
        XFree (children);
    const bool attributesRead = XGetWindowAttributes (display, gone, &attributes) != 0;
    XMapWindow (display, gone); // unchecked: its error comes with a later read
    XSync (display, False);
    return (tree ? 1 : 0) + (attributesRead ? 1 : 0);
}

std::vector<xerrorguard::Kept> keptSince (std::uint64_t before)
{
    auto kept = xerrorguard::lastKept();
    const auto count = (std::size_t) (xerrorguard::keptCount() - before);
    kept.erase (kept.begin(), kept.end() - (std::ptrdiff_t) (std::min) (count, kept.size()));
    return kept;
}

TEST (JuceXErrorGuard, KeepsJucesErrorsFromTheHandlerAndNoOneElses)
{
    auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (juceDisplay, nullptr);
    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const RecordingHandler handler;
    const auto gone = goneWindow (other);

    // Unguarded, as JUCE's connection is in a plug-in today: each error reaches the handler.
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        EXPECT_EQ (askAbout (juceDisplay, gone), 0);
    }
    ASSERT_EQ (reached.size(), 3u);
    for (const auto& r : reached)
        EXPECT_EQ (r.display, juceDisplay);
    reached.clear();

    // Guarded (twice, as each editor does): the requests fail all the same, the handler hears of
    // none, and the guard keeps each once.
    ASSERT_TRUE (xerrorguard::guardJuceConnection());
    ASSERT_TRUE (xerrorguard::guardJuceConnection());
    const auto before = xerrorguard::keptCount();
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        EXPECT_EQ (askAbout (juceDisplay, gone), 0);
    }
    EXPECT_TRUE (reached.empty()) << reached.size() << " errors reached the handler";
    const auto kept = keptSince (before);
    ASSERT_EQ (kept.size(), 3u);
    const int requests[] = { X_QueryTree, X_GetWindowAttributes, X_MapWindow };
    for (size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_EQ (kept[i].display, juceDisplay);
        EXPECT_EQ (kept[i].error, BadWindow);
        EXPECT_EQ (kept[i].request, requests[i]);
        EXPECT_EQ (kept[i].resource, gone);
    }

    // Another connection of the process (the host's own) still reports to the handler.
    EXPECT_EQ (askAbout (other, gone), 0);
    ASSERT_EQ (reached.size(), 3u);
    EXPECT_EQ (reached[0].display, other);
    EXPECT_EQ (reached[0].request, X_QueryTree);
    EXPECT_EQ (keptSince (before).size(), 3u);

    // An error the guard does not keep (a bad value, not something gone) still reaches it too.
    reached.clear();
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSetInputFocus (juceDisplay, DefaultRootWindow (juceDisplay), 99, CurrentTime); // no such revert mode
        XSync (juceDisplay, False);
    }
    ASSERT_EQ (reached.size(), 1u);
    EXPECT_EQ (reached[0].error, BadValue);
    XCloseDisplay (other);
}

// An error as the server sends it, handed to Xlib as its reading does (and as Mesa reports GLX's
// own errors found on the client's side).
void arrives (Display* display, int code)
{
    xError wire {};
    wire.type = X_Error;
    wire.errorCode = (CARD8) code;
    wire.sequenceNumber = (CARD16) display->request; // the last request sent
    wire.resourceID = 0x123;
    wire.majorCode = X_GetGeometry;
    LockDisplay (display);
    _XError (display, &wire);
    UnlockDisplay (display);
}

// Kept: what says something named is gone or never was, GLX's among them. Reaching the handler:
// everything else, and above all what JUCE's or Mesa's MIT-SHM tries wait for with a handler of
// their own (BadAccess, BadValue, BadRequest).
TEST (JuceXErrorGuard, KeepsTheCodesOfWhatIsGoneAndNoOthers)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    int glxOpcode = 0, glxEvent = 0, glxError = 0;
    ASSERT_TRUE (XQueryExtension (display, "GLX", &glxOpcode, &glxEvent, &glxError));
    ASSERT_TRUE (xerrorguard::guard (display));
    const RecordingHandler handler;

    const struct { int code; bool kept; } cases[] = {
        { BadWindow, true }, { BadPixmap, true }, { BadAtom, true }, { BadDrawable, true }, { BadGC, true },
        { glxError + 2, true },  // GLXBadDrawable
        { glxError + 12, true }, // GLXBadWindow
        { BadAccess, false }, { BadValue, false }, { BadRequest, false }, { BadMatch, false }, { BadAlloc, false },
        { BadIDChoice, false }, { glxError + 0, false }, // GLXBadContext
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        reached.clear();
        const auto before = xerrorguard::keptCount();
        arrives (display, c.code);
        EXPECT_EQ (xerrorguard::keptCount() - before, c.kept ? 1u : 0u);
        ASSERT_EQ (reached.size(), c.kept ? 0u : 1u);
        if (! c.kept)
        {
            EXPECT_EQ (reached[0].error, c.code);
        }
    }
    XCloseDisplay (display);
}

int previousHookCalls = 0;
bool previousHookKeeps = false;
Bool previousHook (Display*, XErrorEvent*, xError*)
{
    ++previousHookCalls;
    return previousHookKeeps ? False : True;
}

// What another library hooked on the connection before the guard still sees each error, and may
// keep it itself. A connection closed and another opened (JUCE's, when the last instance went and
// a new one came) is guarded afresh, as often as that happens.
TEST (JuceXErrorGuard, ChainsToTheHookBeforeAndGuardsEachNewConnection)
{
    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const RecordingHandler handler;
    const auto gone = goneWindow (other);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XESetWireToError (display, BadWindow, previousHook);
    ASSERT_TRUE (xerrorguard::guard (display));
    for (bool keeps : { false, true })
    {
        SCOPED_TRACE (keeps);
        previousHookKeeps = keeps;
        previousHookCalls = 0;
        const auto before = xerrorguard::keptCount();
        EXPECT_EQ (askAbout (display, gone), 0);
        EXPECT_EQ (previousHookCalls, 3);
        EXPECT_TRUE (reached.empty());
        EXPECT_EQ (xerrorguard::keptCount() - before, keeps ? 0u : 3u);
    }
    XCloseDisplay (display);

    // More connections, one after another, than the guard could hold at once.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        ASSERT_TRUE (xerrorguard::guard (display));
        const auto before = xerrorguard::keptCount();
        EXPECT_EQ (askAbout (display, gone), 0);
        EXPECT_TRUE (reached.empty());
        EXPECT_EQ (xerrorguard::keptCount() - before, 3u);
        XCloseDisplay (display);
    }
    XCloseDisplay (other);
}
} // namespace
