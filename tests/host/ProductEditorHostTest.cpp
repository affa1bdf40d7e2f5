// The plug-in's editor opened, resized, made full screen and closed by a host, in both formats.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "PluginHost.h"
#include "support/GuiTest.h"

namespace
{
using testhost::Format;

class ProductEditorHost : public ::testing::TestWithParam<Format>
{
};

juce::File configurationFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vesko Rilt Labs")
        .getChildFile ("ZEF Murkhollow.conf");
}

// The product configuration as a user's earlier session left it; none for an empty text.
void writeConfiguration (const juce::String& sectionsXml)
{
    const auto file = configurationFile();
    if (sectionsXml.isEmpty())
    {
        ASSERT_TRUE (! file.exists() || file.deleteFile());
        return;
    }
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskoRiltLabs>" + sectionsXml + "</VeskoRiltLabs>\n"));
}

// A host's plug-in window: the hosted editor filling a window on the desktop. (JUCE's VST2 host
// places the plug-in's X window at its peer's origin, so the editor sits there too.)
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor* e) : editor (e)
    {
        addAndMakeVisible (*editor);
        setBounds (1150, 200, editor->getWidth(), editor->getHeight());
        addToDesktop (0);
        setVisible (true);
    }
    ~HostWindow() override
    {
        removeChildComponent (editor.get());
        editor = nullptr;
    }
    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

std::unique_ptr<HostWindow> openEditor (juce::AudioPluginInstance& plugin)
{
    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
        return {};
    auto window = std::make_unique<HostWindow> (editor);
    testsupport::pumpMessages (200);
    return window;
}

bool waitForSize (juce::Component& c, int w, int h)
{
    return testsupport::pumpUntil ([&] { return c.getWidth() == w && c.getHeight() == h; }, 3000);
}

// Viewable top-level X windows of this process (host and plug-in alike: JUCE marks its windows
// with _NET_WM_PID), optionally only those of a given size. Other tests may share the X server.
int countViewableWindows (int width = 0, int height = 0)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    ::Window root, parent, *children = nullptr;
    unsigned int n = 0;
    int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            bool ours = false;
            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success)
            {
                ours = data != nullptr && format == 32 && items == 1 && *reinterpret_cast<unsigned long*> (data) == (unsigned long) ::getpid();
                if (data != nullptr)
                    XFree (data);
            }
            XWindowAttributes a;
            if (ours && XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable
                && (width == 0 || (a.width == width && a.height == height)))
                ++count;
        }
        XFree (children);
    }
    XCloseDisplay (display);
    return count;
}

juce::String dumpWindows()
{
    juce::String out;
    auto* d = XOpenDisplay (nullptr);
    ::Window r, pa, *ch = nullptr;
    unsigned int n = 0;
    XQueryTree (d, DefaultRootWindow (d), &r, &pa, &ch, &n);
    for (unsigned i = 0; i < n; ++i)
    {
        XWindowAttributes a;
        XGetWindowAttributes (d, ch[i], &a);
        out << "\n" << juce::String::toHexString ((juce::int64) ch[i]) << " " << a.width << "x" << a.height << "+" << a.x << "+" << a.y << " map " << a.map_state;
    }
    ::Window w = DefaultRootWindow (d);
    for (;;)
    {
        ::Window rr, child;
        int rx, ry, wx, wy;
        unsigned m;
        XQueryPointer (d, w, &rr, &child, &rx, &ry, &wx, &wy, &m);
        out << "\nunder " << juce::String::toHexString ((juce::int64) w) << " ptr " << rx << "," << ry;
        if (child == 0)
            break;
        w = child;
    }
    XCloseDisplay (d);
    return out;
}

// A left click at a screen position, through the X server as a user's would come.
void clickAt (juce::Point<int> screen)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    // From elsewhere onto the target, so that the window under it sees the pointer arrive.
    XTestFakeMotionEvent (display, -1, screen.x + 200, screen.y + 200, 0);
    XSync (display, False);
    testsupport::pumpMessages (100);
    XTestFakeMotionEvent (display, -1, screen.x, screen.y, 0);
    XSync (display, False);
    testsupport::pumpMessages (1000);
    XTestFakeButtonEvent (display, 1, True, 0);
    XSync (display, False);
    testsupport::pumpMessages (150);
    XTestFakeButtonEvent (display, 1, False, 0);
    XSync (display, False);
    XCloseDisplay (display);
}

TEST_P (ProductEditorHost, OpensAtTheDefaultSizeOfEachScale)
{
    struct { const char* scale; int w, h; } sizes[] = { { nullptr, 734, 539 }, { "1.25", 918, 674 }, { "1.50", 1101, 808 } };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (s.scale != nullptr ? s.scale : "none");
        writeConfiguration (s.scale != nullptr ? juce::String ("<ui_scale scale=\"") + s.scale + "\"/>" : juce::String());
        auto plugin = testhost::loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        auto window = openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (waitForSize (*window->editor, s.w, s.h))
            << window->editor->getWidth() << " x " << window->editor->getHeight();
        window.reset();
        testsupport::pumpMessages (50);
    }
}

TEST_P (ProductEditorHost, OpenAndCloseTwentyTimesLeavesNoWindow)
{
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const int windowsBefore = countViewableWindows();
    for (int i = 0; i < 20; ++i)
    {
        auto window = openEditor (*plugin);
        ASSERT_NE (window, nullptr) << i;
        EXPECT_EQ (plugin->getActiveEditor(), window->editor.get());
        window.reset();
        testsupport::pumpMessages (20);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
    testsupport::pumpMessages (100);
    EXPECT_EQ (countViewableWindows(), windowsBefore);
}

TEST_P (ProductEditorHost, ClosedWhileFullScreen)
{
    writeConfiguration ({});
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const int windowsBefore = countViewableWindows();
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;

    for (int round = 0; round < 2; ++round)
    {
        auto window = openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (waitForSize (*window->editor, 734, 539));
        EXPECT_EQ (countViewableWindows (screen.getWidth(), screen.getHeight()), 0);

        // The full-screen button sits in the toolbar strip, 25 pixels left of the help button.
        // Tests running beside this one may map windows over ours (the window sits where their
        // windows rarely go), and without a window manager the X server now and then drops the
        // first press on a window that was just mapped: bring it to the front and click again, as
        // a user would.
        const auto fullScreenShown = [&] { return countViewableWindows (screen.getWidth(), screen.getHeight()) == 1; };
        for (int attempt = 0; attempt < 5 && ! fullScreenShown(); ++attempt)
        {
            window->toFront (false);
            clickAt (window->editor->getScreenPosition() + juce::Point<int> (631 + 12, 3 + 11));
            testsupport::pumpUntil (fullScreenShown, 1500);
        }
        EXPECT_TRUE (fullScreenShown()) << "round " << round << dumpWindows();

        window.reset();
        testsupport::pumpMessages (200);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        EXPECT_EQ (countViewableWindows (screen.getWidth(), screen.getHeight()), 0);
        EXPECT_EQ (countViewableWindows(), windowsBefore);
    }

    // The processor goes on working after its full-screen editor was torn down.
    plugin->prepareToPlay (48000.0, 256);
    auto signal = testhost::sine<float> (2, 4096, 100.0, 48000.0);
    testhost::processInBlocks (*plugin, signal, 256);
    EXPECT_TRUE (testhost::allFinite (signal));
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, ProductEditorHost, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return juce::String (testhost::formatName (info.param)).toStdString(); });
} // namespace

// Ctrl+C reaches the hosted editor after a click on a toolbar button, as after a click on its
// background: the copied state makes the plug-in the owner of the clipboard.
TEST_P (ProductEditorHost, CopyKeyAfterAToolbarClick)
{
    writeConfiguration ({});
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    auto window = openEditor (*plugin);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (waitForSize (*window->editor, 734, 539));

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto clipboard = XInternAtom (display, "CLIPBOARD", False);
    const auto owned = [&] { return XGetSelectionOwner (display, clipboard) != None; };
    const auto pressCtrlC = [&]
    {
        XSetSelectionOwner (display, clipboard, None, CurrentTime);
        XSync (display, False);
        for (auto key : { XK_Control_L, XK_c })
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, 0);
        for (auto key : { XK_c, XK_Control_L })
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), False, 0);
        XSync (display, False);
        return testsupport::pumpUntil (owned, 3000);
    };

    // The background of the toolbar strip, then the "A > B" button beside it.
    const auto origin = window->editor->getScreenPosition();
    window->toFront (false);
    clickAt (origin + juce::Point<int> (470, 14));
    EXPECT_TRUE (pressCtrlC()) << "after a click on the background";
    clickAt (origin + juce::Point<int> (373, 14));
    EXPECT_TRUE (pressCtrlC()) << "after a click on a toolbar button";
    XCloseDisplay (display);
}

// A host window whose plug-in area starts below a title strip of its own (JUCE's plug-in host puts
// its title bar there). The plug-in's X window has the size the plug-in reports, and it stays
// where the host puts it: the plug-in never moves its window back to the parent's origin, not
// even when the host resizes it. (JUCE's VST2 hosting code itself leaves the window at the
// origin of the window it hands over, over its title strip: the host places it here as a host
// that gets it right would.)
TEST_P (ProductEditorHost, EditorWindowKeepsItsSizeAndTheHostsPlace)
{
    // JUCE's VST3 host embeds the view through windows of its own (XEmbed) and places it right.
    if (GetParam() != Format::vst2)
        GTEST_SKIP();
    writeConfiguration ({});
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    auto* editor = plugin->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    struct TitledWindow : juce::Component
    {
        explicit TitledWindow (juce::AudioProcessorEditor* e) : editor (e)
        {
            addAndMakeVisible (*editor);
            editor->setTopLeftPosition (0, strip);
            setBounds (300, 150, editor->getWidth(), editor->getHeight() + strip);
            addToDesktop (0);
            setVisible (true);
        }
        ~TitledWindow() override { removeChildComponent (editor.get()); editor = nullptr; }
        void childBoundsChanged (juce::Component* c) override { setSize (c->getWidth(), c->getHeight() + strip); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
        const int strip = 27;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
    auto window = std::make_unique<TitledWindow> (editor);
    ASSERT_TRUE (waitForSize (*window->editor, 734, 539));

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto hostWindow = (::Window) window->getWindowHandle();
    // The plug-in's window: the host window's mapped child.
    const auto pluginWindow = [&]
    {
        ::Window root, parent, *children = nullptr, found = 0;
        unsigned int n = 0;
        if (XQueryTree (display, hostWindow, &root, &parent, &children, &n) != 0)
        {
            for (unsigned int i = 0; i < n; ++i)
            {
                XWindowAttributes a;
                if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable)
                    found = children[i];
            }
            XFree (children);
        }
        return found;
    };
    const auto geometry = [&]
    {
        XWindowAttributes a {};
        XGetWindowAttributes (display, pluginWindow(), &a);
        return juce::Rectangle<int> (a.x, a.y, a.width, a.height);
    };
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return pluginWindow() != 0; }, 3000));
    testsupport::pumpMessages (1000); // the editor's first ticks
    EXPECT_EQ (geometry().getWidth(), 734);
    EXPECT_EQ (geometry().getHeight(), 539);

    XMoveWindow (display, pluginWindow(), 0, 27);
    XSync (display, False);
    testsupport::pumpMessages (1000);
    EXPECT_EQ (geometry(), juce::Rectangle<int> (0, 27, 734, 539));

    window->editor->setSize (800, 600);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return geometry() == juce::Rectangle<int> (0, 27, 800, 600); }, 3000))
        << geometry().toString();
    XCloseDisplay (display);
    window.reset();
    testsupport::pumpMessages (100);
}
