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
    // Waits without dispatching: the verdict is posted before the launch's thread ends, and
    // delivering it here would defeat the test.
    for (const auto end = juce::Time::getMillisecondCounter() + 30000;
         launcher->isWaiting() && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep (1);
    ASSERT_FALSE (launcher->isWaiting());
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
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return held.started.load(); }, 30000));
    launcher.reset();
    EXPECT_TRUE (held.stopped);
    ASSERT_TRUE (drainMessages());
    EXPECT_EQ (failures, 0);
}

// Puts a folder of stand-in programs alone on the PATH for the life of the object.
struct StandInPath
{
    StandInPath()
    {
        if (const char* old = std::getenv ("PATH"))
            saved = old;
        folder.createDirectory();
        setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~StandInPath()
    {
        setenv ("PATH", saved.c_str(), 1);
        folder.deleteRecursively();
    }

    bool install (const juce::String& name, const juce::String& script) const
    {
        const auto file = folder.getChildFile (name);
        return file.replaceWithText ("#!/bin/sh\n" + script, false, false, "\n") && file.setExecutePermission (true);
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("links", {});
    std::string saved;
};

// The system's launcher through a stand-in xdg-open that is alone on the PATH: its exit status
// is the verdict, and the address reaches it whole as one argument.
TEST (LinkLauncherThreaded, SystemLauncherAnswersTheExitStatusOfXdgOpen)
{
    const StandInPath path;
    ASSERT_TRUE (path.folder.isDirectory());
    const auto received = path.folder.getChildFile ("received.txt");
    const auto keepWaiting = [] { return true; };
    // A hostile address must neither break the quoting nor run anything.
    const juce::URL url ("https://example.com/a?b=\"$(touch x)\"&c='d' e");
    const auto address = url.toString (true);

    ASSERT_TRUE (path.install ("xdg-open", "printf '%s' \"$1\" > '" + received.getFullPathName() + "'\nexit 0\n"));
    EXPECT_EQ (LinkLauncher::runSystemLauncher (url, keepWaiting), std::optional<int> (0));
    EXPECT_EQ (received.loadFileAsString(), address);

    // JUCE's fallbacks are tried after a failing xdg-open; none is on this PATH, and the one it
    // names by its full path must not be installed for the verdict to be the stand-in's alone.
    ASSERT_TRUE (path.install ("xdg-open", "printf 'ran' > '" + received.getFullPathName()
                                               + "'\necho 'konqueror: not found' >&2\nexit 4\n"));
    if (! juce::File ("/etc/alternatives/x-www-browser").exists())
    {
        const auto status = LinkLauncher::runSystemLauncher (url, keepWaiting);
        ASSERT_TRUE (status.has_value());
        EXPECT_NE (*status, 0);
        EXPECT_EQ (received.loadFileAsString(), "ran");
    }
}
} // namespace
