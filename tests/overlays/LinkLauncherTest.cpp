// Opening links: the launcher's exit status decides, off the message thread, and a verdict never
// reaches an owner that is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "overlays/LinkLauncher.h"
#include "support/GuiTest.h"

namespace
{
// Dispatches every message queued so far: the marker posted now arrives after them.
bool drainMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return testsupport::pumpUntil ([delivered] { return delivered->load(); }, 5000);
}

// A launcher that waits until the test releases it (or is no longer wanted), then ends with
// `status`.
struct HeldLauncher
{
    LinkLauncher::Run run()
    {
        return [this] (const juce::URL&, const std::function<bool()>& keepWaiting) -> std::optional<int>
        {
            started = true;
            while (keepWaiting())
                if (release.wait (20))
                    return status.load();
            stopped = true;
            return std::nullopt;
        };
    }

    juce::WaitableEvent release { true };
    std::atomic<int> status { 3 };
    std::atomic<bool> started { false }, stopped { false };
};

TEST (LinkLauncherThreaded, AVerdictQueuedForADeletedLauncherIsDropped)
{
    HeldLauncher held;
    auto launcher = std::make_unique<LinkLauncher> (held.run());
    int failures = 0;

    launcher->open (juce::URL ("https://example.com/manual"), [&failures] { ++failures; });
    held.release.signal();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! launcher->isWaiting(); }, 5000));
    // The failure is queued now; its launcher goes before it is delivered.
    launcher.reset();
    ASSERT_TRUE (drainMessages());
    EXPECT_EQ (failures, 0);
    EXPECT_FALSE (held.stopped);
}

TEST (LinkLauncherThreaded, DeletingTheLauncherStopsAWaitAndReportsNothing)
{
    HeldLauncher held;
    auto launcher = std::make_unique<LinkLauncher> (held.run());
    int failures = 0;

    launcher->open (juce::URL ("https://example.com/manual"), [&failures] { ++failures; });
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return held.started.load(); }, 5000));
    launcher.reset();
    EXPECT_TRUE (held.stopped);
    ASSERT_TRUE (drainMessages());
    EXPECT_EQ (failures, 0);
}

// The system's launcher through a stand-in xdg-open that is alone on the PATH: its exit status
// is the verdict, and the address reaches it whole as one argument.
TEST (LinkLauncherThreaded, SystemLauncherAnswersTheExitStatusOfXdgOpen)
{
    const auto bin = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("links", {});
    ASSERT_TRUE (bin.createDirectory());
    const auto received = bin.getChildFile ("received.txt");
    const auto script = bin.getChildFile ("xdg-open");

    const char* const oldPath = std::getenv ("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);

    const auto keepWaiting = [] { return true; };
    // A hostile address must neither break the quoting nor run anything.
    const juce::URL url ("https://example.com/a?b=\"$(touch x)\"&c='d' e");
    const auto address = url.toString (true);

    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + received.getFullPathName() + "'\nexit 0\n", false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    EXPECT_EQ (LinkLauncher::runSystemLauncher (url, keepWaiting), std::optional<int> (0));
    EXPECT_EQ (received.loadFileAsString(), address);

    // JUCE's fallbacks are tried after a failing xdg-open; none is on this PATH, and the one it
    // names by its full path must not be installed for the verdict to be the stand-in's alone.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\necho 'konqueror: not found' >&2\nexit 4\n", false, false, "\n"));
    if (! juce::File ("/etc/alternatives/x-www-browser").exists())
    {
        const auto status = LinkLauncher::runSystemLauncher (url, keepWaiting);
        ASSERT_TRUE (status.has_value());
        EXPECT_NE (*status, 0);
    }

    setenv ("PATH", savedPath.c_str(), 1);
    bin.deleteRecursively();
}
} // namespace
