// The X11 declarations of JUCE's window system, for the connection it opened.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "lookandfeel/JuceXErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlibint.h>

 #include <algorithm>
 #include <array>
 #include <atomic>
 #include <cstdlib>

namespace xerrorguard
{
namespace
{
using WireToError = Bool (*) (Display*, XErrorEvent*, xError*);

// The codes kept from the host: the window, drawable, pixmap, atom or GC a request named is gone
// or never was, and GLX's own two for a drawable or window gone under a frame. BadGC: Mesa's
// software rasteriser makes a GC on the window for each frame, and when the window is gone it uses
// and frees the GC it never got. Left out are the codes a temporary handler of JUCE's or Mesa's
// waits for: both try MIT-SHM by attaching a segment (JUCE's XSHMHelpers::isShmAvailable with any
// code, Mesa's drisw XCreateDrawable with any code of a MIT-SHM request) and expect BadAccess,
// BadValue or BadRequest from it; none of those is kept, so both still hear of their failures.
constexpr std::array<int, 5> coreCodes { BadWindow, BadPixmap, BadAtom, BadDrawable, BadGC };
// GLX's errors, counted from the first error code the server gave GLX (GL/glxproto.h).
constexpr int glxBadDrawable = 2, glxBadWindow = 12;

// A connection guarded, with what its conversions were before ours, to chain to. Claimed and
// filled on the message thread with the display locked; read by the hook, which runs inside Xlib
// with the display locked, on whichever thread read the error (the OpenGL thread's GLX calls share
// JUCE's connection); freed when Xlib closes the display.
struct Guarded
{
    std::atomic<Display*> display { nullptr };
    std::array<std::atomic<WireToError>, 256> previous {};
};
// JUCE keeps one connection open at a time; tests open a few more.
std::array<Guarded, 8> guarded;

constexpr std::size_t keptSlots = 64;
struct KeptSlot
{
    std::atomic<const Display*> display { nullptr };
    std::atomic<int> error { 0 }, request { 0 }, minor { 0 };
    std::atomic<unsigned long> resource { 0 }, serial { 0 };
};
std::array<KeptSlot, keptSlots> keptRing;
std::atomic<std::uint64_t> keptTotal { 0 };

// Test builds only: the errors go on to the process's handler once counted, so that the host
// tests' recorder still judges every one (a shipped plug-in keeps them all).
std::atomic<bool> passOn { false };

Guarded* guardedFor (const Display* display)
{
    for (auto& g : guarded)
        if (g.display.load (std::memory_order_acquire) == display)
            return &g;
    return nullptr;
}

// Only counts: inside Xlib, with the display locked, it may call nothing of Xlib's, take no lock
// and allocate nothing.
Bool keepFromHandlers (Display* display, XErrorEvent* event, xError* wire)
{
    if (auto* g = guardedFor (display))
    {
        const auto previous = g->previous[event->error_code].load (std::memory_order_relaxed);
        // Whoever hooked this code before us decides first; it may keep the error itself.
        if (previous != nullptr && ! previous (display, event, wire))
            return False;
    }

    auto& slot = keptRing[keptTotal.fetch_add (1, std::memory_order_relaxed) % keptSlots];
    slot.display.store (display, std::memory_order_relaxed);
    slot.error.store (event->error_code, std::memory_order_relaxed);
    slot.request.store (event->request_code, std::memory_order_relaxed);
    slot.minor.store (event->minor_code, std::memory_order_relaxed);
    slot.resource.store (event->resourceid, std::memory_order_relaxed);
    slot.serial.store (event->serial, std::memory_order_relaxed);
    return passOn.load (std::memory_order_relaxed) ? True : False;
}

int forgetClosed (Display* display, XExtCodes*)
{
    if (auto* g = guardedFor (display))
    {
        for (auto& p : g->previous)
            p.store (nullptr, std::memory_order_relaxed);
        g->display.store (nullptr, std::memory_order_release);
    }
    return 0;
}
} // namespace

bool guard (_XDisplay* display)
{
    if (display == nullptr)
        return false;

#if MURKHOLLOW_THREAD_CHECKS
    passOn = std::getenv ("MURKHOLLOW_XERRORS_TO_HANDLER") != nullptr;
#endif

    // Once per connection: the query below waits for the server's reply, which moves whatever
    // JUCE's connection has received meanwhile into Xlib's queue.
    if (guardedFor (display) != nullptr)
        return true;
    int glxOpcode = 0, glxEvent = 0, glxError = 0;
    const bool hasGlx = XQueryExtension (display, "GLX", &glxOpcode, &glxEvent, &glxError) != False;

    // Locked, no other thread reads an error on this connection until every code is hooked and
    // what it replaced is stored.
    XLockDisplay (display);
    auto* g = guardedFor (nullptr);
    // Xlib closing the display frees the entry, so that a new display at the same address starts
    // afresh. Without an entry to record the chain in, nothing is hooked.
    auto* closing = g != nullptr ? XAddExtension (display) : nullptr;
    if (closing == nullptr)
    {
        XUnlockDisplay (display);
        return false;
    }
    XESetCloseDisplay (display, closing->extension, forgetClosed);
    g->display.store (display, std::memory_order_release);

    const auto hook = [&] (int code)
    {
        const auto previous = XESetWireToError (display, code, keepFromHandlers);
        g->previous[(std::size_t) code].store (previous != keepFromHandlers ? previous : nullptr, std::memory_order_relaxed);
    };
    for (auto code : coreCodes)
        hook (code);
    if (hasGlx && glxError + glxBadWindow < 256)
    {
        hook (glxError + glxBadDrawable);
        hook (glxError + glxBadWindow);
    }
    XUnlockDisplay (display);
    return true;
}

bool guardJuceConnection()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && guard (windowSystem->getDisplay());
}

std::uint64_t keptCount() { return keptTotal.load(); }

std::vector<Kept> lastKept()
{
    const auto total = keptTotal.load();
    const auto count = (std::size_t) std::min<std::uint64_t> (total, keptSlots);
    std::vector<Kept> kept;
    kept.reserve (count);
    for (auto n = total - count; n < total; ++n)
    {
        const auto& slot = keptRing[n % keptSlots];
        kept.push_back ({ slot.display.load(), slot.error.load(), slot.request.load(), slot.minor.load(), slot.resource.load(),
                          slot.serial.load() });
    }
    return kept;
}
} // namespace xerrorguard

#else

namespace xerrorguard
{
bool guard (_XDisplay*) { return false; }
bool guardJuceConnection() { return false; }
std::uint64_t keptCount() { return 0; }
std::vector<Kept> lastKept() { return {}; }
} // namespace xerrorguard

#endif
