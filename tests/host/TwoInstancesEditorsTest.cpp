// Two instances in one session with both editors open, as a producer with the plug-in on two
// tracks has them; both audio engines run the whole time. The first editor is closed (a host
// switching that instance to its generic controls), the second instance is deleted with its
// editor still open, then the first instance's editor is opened again and must show its context
// menu.

#include <gtest/gtest.h>

#include "DawSession.h"
#include "XDriver.h"

namespace
{
using testhost::AudioEngine;
using testhost::Format;
using testhost::Watchdog;
using testhost::hostWindowOf;
using testhost::openContextMenu;
using testhost::windowExists;

class TwoInstancesEditors : public ::testing::TestWithParam<Format>
{
};

TEST_P (TwoInstancesEditors, FirstClosedSecondDeletedWithItsEditorOpenThenFirstReopened)
{
    const auto format = GetParam();
    auto first = testhost::loadPlugin (format);
    auto second = testhost::loadPlugin (format);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    AudioEngine firstEngine (*first);
    auto secondEngine = std::make_unique<AudioEngine> (*second);

    auto firstWindow = testhost::openEditor (*first, { 1150, 200 });
    auto secondWindow = testhost::openEditor (*second, { 300, 200 });
    ASSERT_NE (firstWindow, nullptr);
    ASSERT_NE (secondWindow, nullptr);
    ASSERT_TRUE (firstEngine.advances());
    ASSERT_TRUE (secondEngine->advances());

    {
        const Watchdog watchdog ("closing the first editor");
        firstWindow.reset();
    }
    ::Window menu = 0;
    // JUCE's VST3 hosting gives every view one run loop, which JUCE 7.0.5's VST3 wrapper stops
    // serving once any view is removed; JUCE's host offers it only through the view's frame, so
    // the second VST3 editor stays deaf here (a host that also offers it through its component
    // handler, as Ardour does, gets it served again).
    if (format == Format::vst2)
    {
        menu = openContextMenu (*secondWindow);
        EXPECT_NE (menu, 0u) << "the second editor showed no menu after the first editor closed";
    }

    {
        const Watchdog watchdog ("deleting the second instance with its editor open");
        secondWindow.reset();
        secondEngine.reset();
        second.reset();
    }
    if (menu != 0)
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! windowExists (menu); }, 10000)) << "the menu outlived its instance";
    EXPECT_TRUE (firstEngine.advances()) << "the first instance's audio stopped";

    auto again = testhost::openEditor (*first, { 1150, 200 });
    ASSERT_NE (again, nullptr);
    const auto menuAgain = openContextMenu (*again);
    EXPECT_NE (menuAgain, 0u) << "the reopened first editor showed no context menu";
    {
        const Watchdog watchdog ("closing the reopened editor");
        again.reset();
    }
    if (menuAgain != 0)
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! windowExists (menuAgain); }, 10000)) << "the menu outlived its editor";
    EXPECT_TRUE (firstEngine.advances());
}

INSTANTIATE_TEST_SUITE_P (Formats, TwoInstancesEditors, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });
} // namespace
