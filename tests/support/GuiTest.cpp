/*
 * Helpers for X11 and JUCE GUI tests. Connections opened through openTestDisplay are recorded in a
 * mutex-guarded set, so Xlib error callbacks on any thread can ask isTestDisplay whether an error
 * came from a test's own connection. pumpUntil drives JUCE's message loop one system message at a
 * time, and pumpMessages reuses it with a condition that never holds. The rest saves PNG
 * snapshots, compares colours channel by channel, and maps or unmaps a component's native window
 * through its own connection.
 */
#include "support/GuiTest.h"

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace juce
{
// Declared here so pumpUntil and settleMessages can dispatch one message at a time; the signature
// must match JUCE's definition.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{
namespace
{
// ignoreXError returns without acting, so protocol errors never reach Xlib's default handler.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
int ignoreXIoError (Display*) { return 0; }

// Asked from the X error handler, on whichever thread Xlib reports an error.
std::mutex testDisplaysLock;
std::set<const Display*>& testDisplays()
{
    static std::set<const Display*> displays;
    return displays;
}
} // namespace

Display* openTestDisplay()
{
    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
    {
        const std::lock_guard<std::mutex> lock (testDisplaysLock);
        testDisplays().insert (display);
    }
    return display;
}

void closeTestDisplay (Display* display)
{
    if (display == nullptr)
        return;
    // Errors still on their way arrive during the close: it still counts as the test's then.
    XCloseDisplay (display);
    const std::lock_guard<std::mutex> lock (testDisplaysLock);
    testDisplays().erase (display);
}

bool isTestDisplay (const Display* display)
{
    const std::lock_guard<std::mutex> lock (testDisplaysLock);
    return testDisplays().count (display) != 0;
}

void installXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (ignoreXIoError);
}

void pumpMessages (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
        {
            // A busy machine may not have let this thread run at all meanwhile: what is waiting
            // by now is dispatched whatever the time says.
            settleMessages();
            return done();
        }
        // When nothing was dispatched the loop sleeps 1 ms, so waiting does not spin the CPU.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

void settleMessages()
{
    // The bound of 100000 dispatches stops a queue that keeps refilling itself from hanging the
    // test.
    for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::File snapshotFolder()
{
    const auto folder = juce::File (MURKHOLLOW_SNAPSHOT_DIR);
    folder.createDirectory();
    return folder;
}

bool writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile (name + ".png");
    // The old snapshot is deleted first, since FileOutputStream would otherwise append to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::uint32 pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

bool coloursClose (juce::uint32 a, juce::uint32 b, int tolerance)
{
    // Checks all four 8-bit channels, alpha included. For example, 0xFF102030 and 0xFF10202E are
    // close at tolerance 2, because only the lowest channel differs, by 2.
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int ca = (int) ((a >> shift) & 0xff), cb = (int) ((b >> shift) & 0xff);
        if (std::abs (ca - cb) > tolerance)
            return false;
    }
    return true;
}
void setMappedBehindJuce (juce::Component& desktopComponent, bool mapped)
{
    auto* peer = desktopComponent.getPeer();
    if (peer == nullptr)
        return;
    // Uses a separate connection and syncs before closing, so the map or unmap has reached the
    // server when this returns.
    auto* display = openTestDisplay();
    if (display == nullptr)
        return;
    const auto w = (::Window) peer->getNativeHandle();
    if (mapped)
        XMapWindow (display, w);
    else
        XUnmapWindow (display, w);
    XSync (display, False);
    closeTestDisplay (display);
}

} // namespace testsupport
