// The plug-in's editor opened, resized, made full screen and closed by a host, in both formats.
#include <gtest/gtest.h>

#include "DawSession.h"
#include "XDriver.h"

#include <X11/extensions/XTest.h>

namespace
{
using testhost::AudioEngine;
using testhost::Format;
using testhost::countViewableWindows;
using testhost::openEditor;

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

bool waitForSize (juce::Component& c, int w, int h)
{
    return testsupport::pumpUntil ([&] { return c.getWidth() == w && c.getHeight() == h; }, 30000);
}

// A left click at a screen position through the X server's own pointer, as a user's comes.
void clickAt (juce::Point<int> screen)
{
    testhost::movePointerTo (screen);
    testhost::XConnection x;
    ASSERT_NE (x.display, nullptr);
    XTestFakeButtonEvent (x.display, 1, True, 0);
    XSync (x.display, False);
    testsupport::pumpMessages (50);
    XTestFakeButtonEvent (x.display, 1, False, 0);
    XSync (x.display, False);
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
        AudioEngine engine (*plugin);
        auto window = openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (waitForSize (*window->editor, s.w, s.h))
            << window->editor->getWidth() << " x " << window->editor->getHeight();
        window.reset();
        testsupport::pumpMessages (50);
    }
}

TEST_P (ProductEditorHost, ClosedWhileFullScreen)
{
    writeConfiguration ({});
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const auto fullScreenWindows = [&] { return countViewableWindows (screen.getWidth(), screen.getHeight()); };

    {
        AudioEngine engine (*plugin);
        const int windowsBefore = countViewableWindows();
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            auto window = openEditor (*plugin);
            ASSERT_NE (window, nullptr);
            ASSERT_TRUE (waitForSize (*window->editor, 734, 539));
            EXPECT_EQ (fullScreenWindows(), 0);

            // The full-screen button sits in the toolbar strip, 25 pixels left of the help button.
            const auto editor = testhost::findWindowOfSize ((::Window) window->getPeer()->getNativeHandle(), 734, 539);
            ASSERT_NE (editor, 0u);
            // A new editor's curtain takes the clicks of its first ticks: a user would click again.
            for (int attempt = 0; attempt < 5 && fullScreenWindows() == 0; ++attempt)
            {
                testhost::sendClick (editor, { 631 + 12, 3 + 11 });
                testsupport::pumpUntil ([&] { return fullScreenWindows() == 1; }, 5000);
            }
            EXPECT_EQ (fullScreenWindows(), 1);

            const testhost::Watchdog watchdog ("closing the host window in full screen");
            window.reset();
            EXPECT_EQ (plugin->getActiveEditor(), nullptr);
            EXPECT_TRUE (testsupport::pumpUntil ([&] { return fullScreenWindows() == 0 && countViewableWindows() == windowsBefore; }, 30000))
                << fullScreenWindows() << " full-screen windows, " << countViewableWindows() << " windows, " << windowsBefore << " before";
            EXPECT_TRUE (engine.advances());
        }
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

    auto* display = testsupport::openTestDisplay();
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
    testsupport::closeTestDisplay (display);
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

    auto* display = testsupport::openTestDisplay();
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
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return pluginWindow() != 0; }, 30000));
    testsupport::pumpMessages (1000); // the editor's first ticks
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return geometry().getWidth() == 734 && geometry().getHeight() == 539; }, 30000))
        << geometry().toString();

    XMoveWindow (display, pluginWindow(), 0, 27);
    XSync (display, False);
    testsupport::pumpMessages (1000);
    EXPECT_EQ (geometry(), juce::Rectangle<int> (0, 27, 734, 539));

    window->editor->setSize (800, 600);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return geometry() == juce::Rectangle<int> (0, 27, 800, 600); }, 30000))
        << geometry().toString();
    testsupport::closeTestDisplay (display);
    window.reset();
    testsupport::pumpMessages (100);
}
