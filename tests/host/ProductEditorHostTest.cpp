// The plug-in's editor opened, resized, made full screen and closed by a host, in both formats.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "PluginHost.h"
#include "support/GuiTest.h"

namespace
{
using testhost::Format;

class ProductEditorHost : public ::testing::TestWithParam<Format>
{
};

// The product configuration as a user's earlier session left it.
void writeConfiguration (const juce::String& sectionsXml)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Vesko Rilt Labs")
                          .getChildFile ("ZEF Murkhollow.conf");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskoRiltLabs>" + sectionsXml + "</VeskoRiltLabs>\n"));
}

// A host's plug-in window: the hosted editor as the content of a window on the desktop.
struct HostWindow : juce::DocumentWindow
{
    explicit HostWindow (juce::AudioProcessorEditor* e)
        : juce::DocumentWindow ("host", juce::Colours::black, 0), editor (e)
    {
        setContentNonOwned (editor.get(), true);
        setTopLeftPosition (120, 80);
        setVisible (true);
    }
    ~HostWindow() override
    {
        clearContentComponent();
        editor = nullptr;
    }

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

// Viewable top-level X windows, optionally only those of a given size.
int countViewableWindows (int width = 0, int height = 0)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;
    ::Window root, parent, *children = nullptr;
    unsigned int n = 0;
    int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable
                && (width == 0 || (a.width == width && a.height == height)))
                ++count;
        }
        XFree (children);
    }
    XCloseDisplay (display);
    return count;
}

// A left click at a screen position, through the X server as a user's would come.
void clickAt (juce::Point<int> screen)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XTestFakeMotionEvent (display, -1, screen.x, screen.y, 0);
    XSync (display, False);
    testsupport::pumpMessages (50);
    XTestFakeButtonEvent (display, 1, True, 0);
    XSync (display, False);
    testsupport::pumpMessages (30);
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
        if (s.scale != nullptr)
            writeConfiguration (juce::String ("<ui_scale scale=\"") + s.scale + "\"/>");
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
        clickAt (window->editor->getScreenPosition() + juce::Point<int> (631 + 12, 3 + 11));
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return countViewableWindows (screen.getWidth(), screen.getHeight()) == 1; }, 3000))
            << "round " << round;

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
