// Two instances on two tracks: the first editor stays open and keeps drawing its analyser while
// the second editor is opened and closed again and again, then both are closed and opened at once,
// as a producer double-clicking between strips does. Every editor's plot draws on the one render
// thread all OpenGL contexts of the plug-in share, while contexts are created there and destroyed
// from the host's UI thread; the second editor is closed at varying moments of its context's
// first frames. Both audio engines run the whole time. A fault here ends the process in Mesa on
// the render thread (SIGSEGV), which fails the run.

#include <gtest/gtest.h>

#include <iterator>

#include "DawSession.h"
#include "XDriver.h"

namespace
{
using testhost::AudioEngine;
using testhost::Format;
using testhost::Watchdog;

class SecondEditorWhileFirstRendersThreaded : public ::testing::TestWithParam<Format>
{
};

constexpr int cycles = 240, bothAtOnceCycles = 10;

// How many passes of the message loop the second editor gets before it closes in a cycle (its
// context is created on the render thread meanwhile); -1: until its plot has drawn.
constexpr int passesBeforeClosing[] = { 0, 1, 3, -1 };

::Window peerWindow (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}

// The viewable X windows below `top` that have no children: the plot's OpenGL window among them.
std::vector<::Window> viewableLeaves (::Window top)
{
    std::vector<::Window> leaves;
    testhost::XConnection x;
    if (x.display == nullptr || top == 0)
        return leaves;
    std::vector<::Window> queue { top };
    for (size_t i = 0; i < queue.size(); ++i)
    {
        ::Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree (x.display, queue[i], &root, &parent, &children, &n) == 0)
            continue;
        if (n == 0 && i > 0)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes (x.display, queue[i], &a) != 0 && a.map_state == IsViewable)
                leaves.push_back (queue[i]);
        }
        for (unsigned int k = 0; k < n; ++k)
            queue.push_back (children[k]);
        if (children != nullptr)
            XFree (children);
    }
    return leaves;
}

// Where a window lies on the screen, child windows included.
juce::Rectangle<int> screenBounds (::Window w)
{
    testhost::XConnection x;
    XWindowAttributes a {};
    if (x.display == nullptr || XGetWindowAttributes (x.display, w, &a) == 0)
        return {};
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (x.display, w, DefaultRootWindow (x.display), 0, 0, &rootX, &rootY, &child);
    return { rootX, rootY, a.width, a.height };
}

// The colour the plot clears its window to before drawing its grid and curves.
constexpr juce::uint32 plotBackground = 0xff2a2c2f;

// True once the plot of the editor in `window` has drawn a frame: its OpenGL window, a window of
// its own inside the editor's, shows the plot's background over much of its area. Before the
// first frame it shows what lay beneath it on the screen.
bool plotHasDrawn (juce::Component& window)
{
    for (auto leaf : viewableLeaves (peerWindow (window)))
    {
        const auto bounds = screenBounds (leaf);
        if (bounds.getWidth() < 100 || bounds.getHeight() < 100)
            continue;
        const auto image = testhost::captureScreen (bounds);
        int sampled = 0, background = 0;
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4, ++sampled)
                if (testsupport::coloursClose (testsupport::pixelAt (image, x, y), plotBackground, 2))
                    ++background;
        if (background * 4 >= sampled)
            return true;
    }
    return false;
}

// As testhost::openEditor, without its pass of the message loop: the cycles choose how many
// passes an editor gets before it closes.
std::unique_ptr<testhost::HostWindow> openEditorAt (juce::AudioPluginInstance& plugin, juce::Point<int> position)
{
    const Watchdog watchdog ("creating an editor");
    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
        return {};
    return std::make_unique<testhost::HostWindow> (editor, position);
}

bool waitUntilDrawn (testhost::HostWindow& window)
{
    return testsupport::pumpUntil ([&] { return plotHasDrawn (window); }, 30000);
}

TEST_P (SecondEditorWhileFirstRendersThreaded, SecondEditorOpenedAndClosedManyTimesThenBothAtOnce)
{
    const auto format = GetParam();
    auto first = testhost::loadPlugin (format);
    auto second = testhost::loadPlugin (format);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    AudioEngine firstEngine (*first);
    AudioEngine secondEngine (*second);

    auto firstWindow = openEditorAt (*first, { 1150, 200 });
    ASSERT_NE (firstWindow, nullptr);
    ASSERT_TRUE (waitUntilDrawn (*firstWindow)) << "the first editor's plot never drew";

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto secondWindow = openEditorAt (*second, { 300, 200 });
        ASSERT_NE (secondWindow, nullptr);
        const int passes = passesBeforeClosing[cycle % std::size (passesBeforeClosing)];
        if (passes < 0)
            ASSERT_TRUE (waitUntilDrawn (*secondWindow)) << "the second editor's plot never drew";
        for (int pass = 0; pass < passes; ++pass)
            testsupport::settleMessages();
        const Watchdog watchdog ("closing the second editor");
        secondWindow.reset();
    }
    EXPECT_TRUE (firstEngine.advances());
    EXPECT_TRUE (secondEngine.advances());
    EXPECT_TRUE (plotHasDrawn (*firstWindow));

    for (int cycle = 0; cycle < bothAtOnceCycles; ++cycle)
    {
        SCOPED_TRACE (cycle);
        {
            const Watchdog watchdog ("closing both editors");
            firstWindow.reset();
        }
        firstWindow = openEditorAt (*first, { 1150, 200 });
        auto secondWindow = openEditorAt (*second, { 300, 200 });
        ASSERT_NE (firstWindow, nullptr);
        ASSERT_NE (secondWindow, nullptr);
        ASSERT_TRUE (waitUntilDrawn (*firstWindow));
        ASSERT_TRUE (waitUntilDrawn (*secondWindow));
        if (cycle == bothAtOnceCycles - 1)
            testsupport::writeSnapshot (testhost::captureScreen ({ 0, 0, 1920, 800 }),
                                        juce::String ("second-editor-while-first-renders-") + testhost::formatName (format));
        const Watchdog watchdog ("closing the second editor");
        secondWindow.reset();
    }
    EXPECT_TRUE (firstEngine.advances());
    EXPECT_TRUE (secondEngine.advances());
    const Watchdog watchdog ("closing the first editor");
    firstWindow.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, SecondEditorWhileFirstRendersThreaded, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });
} // namespace
