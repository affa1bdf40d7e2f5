// A host closes the plug-in's editor while the settings dialog, a desktop window of its own, is
// open over it; the audio engine runs the whole time. Afterwards the dialog is gone, the process
// lives on, and the next editor in the process (of this instance or another) still shows its
// context menu.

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

class EditorClosedWithDialog : public ::testing::TestWithParam<Format>
{
};

constexpr int editorWidth = 734;

// The settings dialog, opened with the toolbar's settings button (the rightmost but one).
::Window openSettingsDialog (testhost::HostWindow& window)
{
    return testhost::clickForWindow (hostWindowOf (window), { editorWidth - 3 - 2 * 25 + 12, 3 + 11 }, Button1);
}

// Closes the editor the way a DAW does, while its dialog is open, and waits for the dialog's
// window to be destroyed while the host's message loop runs.
void closeEditorUnderDialog (std::unique_ptr<testhost::HostWindow>& window, ::Window dialog, AudioEngine& engine)
{
    {
        const Watchdog watchdog ("closing the editor under its dialog");
        window.reset();
    }
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! windowExists (dialog); }, 10000)) << "the dialog outlived its editor";
    // A while longer, for anything left behind to be drawn or to go.
    EXPECT_TRUE (engine.advances (20)) << "the audio thread is stuck";
}

TEST_P (EditorClosedWithDialog, ClosedFiveTimesWhileTheSettingsDialogIsOpen)
{
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    AudioEngine engine (*plugin);
    ASSERT_TRUE (engine.advances());
    const auto windowsBefore = testhost::viewableWindows();

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        auto window = testhost::openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        const auto dialog = openSettingsDialog (*window);
        ASSERT_NE (dialog, 0u) << "no settings dialog";
        if (round == 0)
        {
            // While it is open the editor behind it takes no clicks: a right click brings no menu.
            const auto before = testhost::viewableWindows();
            testhost::sendClick (hostWindowOf (*window), { 470, 14 }, Button3);
            EXPECT_FALSE (testsupport::pumpUntil ([&] { return ! testhost::newWindows (before).empty(); }, 1500))
                << "the editor took a click while its dialog was open";
        }
        closeEditorUnderDialog (window, dialog, engine);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return testhost::viewableWindows().size() == windowsBefore.size(); }, 30000));

    // The instance opens its editor again, and its context menu comes.
    auto window = testhost::openEditor (*plugin);
    ASSERT_NE (window, nullptr);
    EXPECT_NE (openContextMenu (*window), 0u) << "no context menu after the editor was closed under its dialog";
    const Watchdog watchdog ("closing the editor");
    window.reset();
    EXPECT_TRUE (engine.advances());
}

struct SecondInstanceCase
{
    Format format;
    bool firstStaysLoaded;
};

class SecondInstanceMenu : public ::testing::TestWithParam<SecondInstanceCase>
{
};

// Two instances in one session: the first one's editor is closed under its dialog (and the
// instance stays, or is unloaded), then the second one's editor shows its menu on a right click.
TEST_P (SecondInstanceMenu, ShowsOnARightClickAfterTheFirstEditorClosedUnderItsDialog)
{
    const auto format = GetParam().format;
    auto first = testhost::loadPlugin (format);
    ASSERT_NE (first, nullptr);
    auto firstEngine = std::make_unique<AudioEngine> (*first);
    {
        auto window = testhost::openEditor (*first);
        ASSERT_NE (window, nullptr);
        const auto dialog = openSettingsDialog (*window);
        ASSERT_NE (dialog, 0u) << "no settings dialog";
        closeEditorUnderDialog (window, dialog, *firstEngine);
    }
    if (! GetParam().firstStaysLoaded)
    {
        const Watchdog watchdog ("unloading the first instance");
        firstEngine.reset();
        first.reset();
    }

    auto second = testhost::loadPlugin (format);
    ASSERT_NE (second, nullptr);
    AudioEngine engine (*second);
    auto window = testhost::openEditor (*second);
    ASSERT_NE (window, nullptr);
    const auto menu = openContextMenu (*window);
    EXPECT_NE (menu, 0u) << "the second instance's editor showed no context menu";
    const Watchdog watchdog ("closing the second editor");
    window.reset();
    if (menu != 0)
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! windowExists (menu); }, 10000)) << "the menu outlived its editor";
    EXPECT_TRUE (engine.advances());
}

std::string secondInstanceCaseName (const ::testing::TestParamInfo<SecondInstanceCase>& info)
{
    return std::string (testhost::formatName (info.param.format)) + (info.param.firstStaysLoaded ? "_FirstStays" : "_FirstUnloaded");
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorClosedWithDialog, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });

INSTANTIATE_TEST_SUITE_P (Formats, SecondInstanceMenu,
                          ::testing::Values (SecondInstanceCase { Format::vst3, true }, SecondInstanceCase { Format::vst2, true },
                                             SecondInstanceCase { Format::vst3, false }, SecondInstanceCase { Format::vst2, false }),
                          secondInstanceCaseName);
} // namespace
