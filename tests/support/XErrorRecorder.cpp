#include "support/XErrorRecorder.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <map>
#include <mutex>
#include <sstream>

#include "support/GuiTest.h"

namespace testsupport::xerrors
{
namespace
{
// Xlib calls the handler on whichever thread read the reply, with that display unlocked; nothing
// here calls Xlib.
std::mutex lock;
Errors recorded;
std::string runningTest = "(before the first test)";
std::atomic<const _XDisplay*> hostJuceDisplay { nullptr };
std::multiset<unsigned long> hostDestroyedWindows;
int othersFocusChurns = 0;

// A test that makes thousands of errors keeps the first ones; the rest are counted.
constexpr size_t keptPerTest = 2000;

const char* requestName (int code)
{
    switch (code)
    {
        case X_CreateWindow: return "CreateWindow";
        case X_ChangeWindowAttributes: return "ChangeWindowAttributes";
        case X_GetWindowAttributes: return "GetWindowAttributes";
        case X_DestroyWindow: return "DestroyWindow";
        case X_DestroySubwindows: return "DestroySubwindows";
        case X_ReparentWindow: return "ReparentWindow";
        case X_MapWindow: return "MapWindow";
        case X_MapSubwindows: return "MapSubwindows";
        case X_UnmapWindow: return "UnmapWindow";
        case X_ConfigureWindow: return "ConfigureWindow";
        case X_GetGeometry: return "GetGeometry";
        case X_QueryTree: return "QueryTree";
        case X_InternAtom: return "InternAtom";
        case X_GetAtomName: return "GetAtomName";
        case X_ChangeProperty: return "ChangeProperty";
        case X_DeleteProperty: return "DeleteProperty";
        case X_GetProperty: return "GetProperty";
        case X_SetSelectionOwner: return "SetSelectionOwner";
        case X_ConvertSelection: return "ConvertSelection";
        case X_SendEvent: return "SendEvent";
        case X_GrabPointer: return "GrabPointer";
        case X_QueryPointer: return "QueryPointer";
        case X_TranslateCoords: return "TranslateCoordinates";
        case X_SetInputFocus: return "SetInputFocus";
        case X_CreatePixmap: return "CreatePixmap";
        case X_FreePixmap: return "FreePixmap";
        case X_CreateGC: return "CreateGC";
        case X_FreeGC: return "FreeGC";
        case X_ClearArea: return "ClearArea";
        case X_CopyArea: return "CopyArea";
        case X_PutImage: return "PutImage";
        case X_GetImage: return "GetImage";
        case X_FreeColormap: return "FreeColormap";
        case X_FreeCursor: return "FreeCursor";
        default: return nullptr;
    }
}

const char* errorName (int code)
{
    static const char* const names[] = { "Success", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
                                         "BadCursor", "BadFont", "BadMatch", "BadDrawable", "BadAccess", "BadAlloc",
                                         "BadColor", "BadGC", "BadIDChoice", "BadName", "BadLength", "BadImplementation" };
    return code >= 0 && code < (int) (sizeof (names) / sizeof (names[0])) ? names[code] : nullptr;
}

const char* connectionName (Connection c)
{
    switch (c)
    {
        case Connection::plugin: return "plug-in";
        case Connection::hostJuce: return "test host's JUCE";
        case Connection::testHelper: return "test helper";
    }
    return "?";
}

// The major opcodes the server gave the MIT-SHM extension (JUCE's software drawing) and GLX, and
// GLX's first error code, -1 without them; read when the handler is installed, since the handler
// may call nothing of Xlib's.
std::atomic<int> mitShmOpcode { -1 }, glxOpcode { -1 }, glxErrorBase { -1 };
constexpr int glxBadDrawable = 2; // GLXBadDrawable, counted from GLX's first error

bool oneOf (int value, std::initializer_list<int> values)
{
    return std::find (values.begin(), values.end(), value) != values.end();
}

// The errors that are no fault of the plug-in's (called with `lock` held). Everything else fails.
const char* whyAllowed (const Error& e, bool hostDestroyedAWindow, bool othersFocusChurn)
{
    // JUCE (in the plug-in and in the test host alike) looks up some window manager atoms with
    // only_if_exists (Atoms::getIfExists) and uses them without checking for None. On a server
    // where no window manager ever interned them (Xvfb here; a session without a window manager)
    // they are None, and the server refuses the request. The plug-in cannot intern them for JUCE
    // without lying to JUCE about a window manager being there.
    if (e.code == BadAtom && e.request == X_GetProperty && e.resource == None)
        return "JUCE's XWindowSystem::isMinimised reads WM_STATE, an atom it looked up only if it exists (None without a window manager)";
    if (e.code == BadAtom && e.request == X_ChangeProperty && e.resource == None)
        return "JUCE's XWindowSystem::createWindow sets WM_PROTOCOLS, an atom it looked up only if it exists (None without a window manager)";

    if (hostDestroyedAWindow)
    {
        // A window dies with its parent: JUCE's peer destructor then destroys a window that is
        // already gone. The plug-in has no say in the order a host tears its windows down in.
        if (e.connection == Connection::plugin && e.code == BadWindow && e.request == X_DestroyWindow)
            return "JUCE destroying its peer's window after the host destroyed the window it sat in";
        // JUCE goes on using its peer's window, which it cannot know is gone: Component::isShowing
        // reads WM_STATE of it (from its own component code, resizing and teardown alike),
        // placing it asks for its size, parent and position and moves it, hiding it unmaps it
        // and a repaint puts the image into it (MIT-SHM). The plug-in's own requests go over a
        // connection whose errors never reach Xlib's handler; on JUCE's, only JUCE's fail here.
        if (e.connection == Connection::plugin
            && ((e.code == BadWindow
                 && oneOf (e.request, { X_GetProperty, X_ChangeProperty, X_UnmapWindow, X_MapWindow, X_ConfigureWindow,
                                        X_ChangeWindowAttributes, X_QueryTree, X_TranslateCoords }))
                || (e.code == BadDrawable
                    && (oneOf (e.request, { X_GetGeometry, X_PutImage, X_CopyArea }) || e.request == mitShmOpcode.load()))))
            return "JUCE using its peer's window after the host destroyed the window it sat in";
        // A frame JUCE's OpenGL context was rendering as the window went: the editor only asks for
        // frames while its window is viewable, but the host destroys the window whenever it
        // likes. Mesa's software rasteriser then fails to make its GC on the window (and to use
        // and free the GC it never got), and the swap names a drawable that is gone.
        if (e.connection == Connection::plugin
            && ((e.code == BadDrawable && e.request == X_CreateGC)
                || (e.code == BadGC && (oneOf (e.request, { X_FreeGC, X_PutImage }) || e.request == mitShmOpcode.load()))
                || (e.request == glxOpcode.load() && e.code == glxErrorBase.load() + glxBadDrawable)))
            return "JUCE's OpenGL context drawing a frame into its window as the host destroyed the window it sat in";
        // The test destroyed windows of the test host's JUCE behind its back.
        if (e.connection == Connection::hostJuce)
            return "the test host's JUCE using a window the test destroyed behind its back";
    }

    // JUCE's focus handling (XWindowSystem::isFocused) walks up from the window that has the
    // keyboard, which the other client may have destroyed meanwhile.
    if (othersFocusChurn && e.connection == Connection::hostJuce && e.code == BadWindow && e.request == X_QueryTree)
        return "the test host's JUCE asking about the window another client gave the keyboard to and destroyed";

    // JUCE's VST2 hosting remembers the plug-in's window as the child it found in its own, and
    // clears it when it paints: a host's own request about a window the plug-in may destroy.
    if (e.connection == Connection::hostJuce && e.code == BadWindow && e.request == X_ClearArea)
        return "the test host's JUCE (VST2 hosting) clearing the plug-in's window after the plug-in destroyed it";

    // The test's own look-ups race with windows coming and going (a menu closing, a dialog going
    // with its editor): asking about a window that has just gone is how a test finds it gone.
    if (e.connection == Connection::testHelper && oneOf (e.code, { BadWindow, BadDrawable })
        && oneOf (e.request, { X_GetWindowAttributes, X_GetGeometry, X_QueryTree, X_GetProperty, X_TranslateCoords, X_SendEvent }))
        return "a test helper asking about (or sending to) a window that had just gone";
    return nullptr;
}

std::string kindOf (const Error& e)
{
    return std::string (errorName (e.code) != nullptr ? errorName (e.code) : std::to_string (e.code)) + " on "
           + (requestName (e.request) != nullptr ? requestName (e.request) : "request " + std::to_string (e.request)) + ", "
           + connectionName (e.connection) + " connection [" + (e.allowedBecause != nullptr ? e.allowedBecause : "") + "]";
}

int recordXError (Display* display, XErrorEvent* event)
{
    Error e;
    e.display = display;
    e.connection = display == hostJuceDisplay.load() ? Connection::hostJuce
                   : isTestDisplay (display)           ? Connection::testHelper
                                                       : Connection::plugin;
    e.code = event->error_code;
    e.request = event->request_code;
    e.minor = event->minor_code;
    e.resource = event->resourceid;
    e.serial = event->serial;

    const std::lock_guard<std::mutex> guard (lock);
    e.test = runningTest;
    e.allowedBecause = whyAllowed (e, ! hostDestroyedWindows.empty(), othersFocusChurns > 0);
    // Each fault as it comes, with its serial, to set it against a log of the requests made.
    if (e.allowedBecause == nullptr && std::getenv ("MURKHOLLOW_XERRORS_LOG") != nullptr)
        std::fprintf (stderr, "xerror %s: %s\n", runningTest.c_str(), e.describe().c_str());
    if (e.allowedBecause != nullptr)
        ++recorded.allowed[kindOf (e)];
    else if (recorded.faults.size() < keptPerTest)
        recorded.faults.push_back (std::move (e));
    else
        ++recorded.faultsNotKept;
    return 0; // the process goes on, as the test run must
}

int ignoreXIoError (Display*) { return 0; }

class Listener : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo& info) override
    {
        takeErrors(); // those between tests were reported at the end of the last one
        setRunningTest (std::string (info.test_suite_name()) + "." + info.name());
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        // The current test is still set here: a failure added now is that test's.
        const auto faults = report (takeErrors(), "during the test");
        if (! faults.empty())
            ADD_FAILURE() << faults;
        setRunningTest ("(between tests)");
    }

    static void setRunningTest (std::string name)
    {
        const std::lock_guard<std::mutex> guard (lock);
        runningTest = std::move (name);
    }
};
} // namespace

std::string Error::describe() const
{
    std::ostringstream s;
    if (const auto* name = errorName (code))
        s << name;
    else
        s << "error " << code;
    s << " on ";
    if (const auto* name = requestName (request))
        s << name << " (" << request << ")";
    else
        s << "request " << request << "." << minor;
    char resourceText[32];
    std::snprintf (resourceText, sizeof (resourceText), "0x%lx", resource);
    s << ", resource " << resourceText << ", serial " << serial << ", " << connectionName (connection) << " connection " << display;
    if (allowedBecause != nullptr)
        s << " [allowed: " << allowedBecause << "]";
    return s.str();
}

void install()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        int major = -1, event = 0, error = 0;
        if (XQueryExtension (display, "MIT-SHM", &major, &event, &error))
            mitShmOpcode = major;
        if (XQueryExtension (display, "GLX", &major, &event, &error))
        {
            glxOpcode = major;
            glxErrorBase = error;
        }
        XCloseDisplay (display);
    }
    XSetErrorHandler (recordXError);
    XSetIOErrorHandler (ignoreXIoError);
}

void setHostJuceDisplay (const _XDisplay* display) { hostJuceDisplay = display; }

HostDestroyedWindow::HostDestroyedWindow (unsigned long w) : window (w)
{
    const std::lock_guard<std::mutex> guard (lock);
    hostDestroyedWindows.insert (window);
}

HostDestroyedWindow::~HostDestroyedWindow()
{
    const std::lock_guard<std::mutex> guard (lock);
    hostDestroyedWindows.erase (hostDestroyedWindows.find (window));
}

OthersFocusChurn::OthersFocusChurn()
{
    const std::lock_guard<std::mutex> guard (lock);
    ++othersFocusChurns;
}

OthersFocusChurn::~OthersFocusChurn()
{
    const std::lock_guard<std::mutex> guard (lock);
    --othersFocusChurns;
}

Errors takeErrors()
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::exchange (recorded, {});
}

std::string report (const Errors& errors, const char* when)
{
    for (const auto& [kind, count] : errors.allowed)
        std::printf ("X errors %s, allowed: %d x %s\n", when, count, kind.c_str());
    std::fflush (stdout);

    if (errors.faults.empty() && errors.faultsNotKept == 0)
        return {};
    std::ostringstream message;
    message << (errors.faults.size() + errors.faultsNotKept) << " X error(s) " << when
            << " that would reach a host's X error handler:";
    const size_t listed = std::min<size_t> (errors.faults.size(), 40);
    for (size_t i = 0; i < listed; ++i)
        message << "\n  " << errors.faults[i].describe() << " (in " << errors.faults[i].test << ")";
    if (listed < errors.faults.size() + errors.faultsNotKept)
        message << "\n  ... and " << (errors.faults.size() + errors.faultsNotKept - listed) << " more";
    return message.str();
}

std::unique_ptr<::testing::TestEventListener> makeListener() { return std::make_unique<Listener>(); }

void listen()
{
    // gtest calls the end of a test on its listeners last first: appended after the default
    // printer, this one adds its failure before the printer reports the test's result.
    ::testing::UnitTest::GetInstance()->listeners().Append (makeListener().release());
}
} // namespace testsupport::xerrors
