// The editor's version check against a scripted loopback server: what each reply leaves in the
// configuration, in the editor and on an open settings page; when the automatic check asks; and
// closing the editor while a request hangs. Requests run on their own thread: threaded suite.

#include <gtest/gtest.h>

#include <map>

#include "editor/EditorTestSupport.h"
#include "editor/VersionCheck.h"
#include "overlays/SettingsOverlay.h"
#include "processor/GlobalParamList.h"
#include "support/LoopbackServer.h"

using namespace editortest;
using testsupport::LoopbackServer;

namespace
{
juce::String configValue (ParamStateController& c, ConfigKey key)
{
    juce::String value;
    c.getConfigValue (key, value);
    return value;
}

LoopbackServer::Reply reply (int status, const std::string& body, const juce::String& headers = {})
{
    LoopbackServer::Reply r;
    r.status = status;
    r.body = body;
    r.headers = headers;
    return r;
}

// Every file of the data folder, with its contents.
std::map<juce::String, juce::MemoryBlock> dataFolderFiles()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vesko Rilt Labs");
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        entry.getFile().loadFileAsData (files[entry.getFile().getRelativePathFrom (folder)]);
    return files;
}

// A body that starts out well and then stops: `sent` goes out at once (or one byte every
// byteIntervalMs), `declared` bytes were promised, and the server then waits up to stallMs
// for the client to give up.
LoopbackServer::Reply cutOff (const std::string& sent, int declared, int byteIntervalMs, int stallMs)
{
    auto r = reply (200, sent);
    r.declaredLength = declared;
    r.byteIntervalMs = byteIntervalMs;
    r.stallMs = stallMs;
    return r;
}

// The text the settings page's "Updates" status shows.
juce::String shownStatus (SettingsOverlay& overlay)
{
    return overlay.updateStatusText.getText();
}

// What "Check for updates" leaves there until the answer comes.
void showSearching (SettingsOverlay& overlay)
{
    overlay.updateStatusText.setText ("Searching...", false);
}

// The status text after the editor passed errorText (empty: read what is stored).
juce::String statusText (const juce::String& errorText, bool updateAvailable, const juce::String& stored)
{
    if (errorText.isNotEmpty())
        return "Can't check update, " + errorText + "\n";
    return updateAvailable ? "A product update is available!\nPlease download version " + stored
                           : juce::String ("Haven't searched for updates yet");
}

struct Rig
{
    explicit Rig (const juce::String& base = {})
    {
        controller.setConfigValue (configkeys::updateCheckBaseUrl, base.isNotEmpty() ? base : server.baseUrl());
        editor = std::make_unique<TestEditor> (processor);
    }

    SettingsOverlay& openSettings()
    {
        auto* overlay = new SettingsOverlay ("SETTINGS", processor.wrapperType, &controller, editor.get());
        editor->showOverlayInDialog (overlay);
        return *overlay;
    }

    // Starts a check and pumps until its thread has ended (its listener has run by then).
    bool check()
    {
        editor->startVersionCheck();
        return testsupport::pumpUntil ([&] { return ! editor->versionRequest.isThreadRunning(); }, 10000);
    }

    LoopbackServer server;
    ZefBrightfellAudioProcessor processor;
    ParamStateController& controller = processor.getController();
    std::unique_ptr<TestEditor> editor;
};
} // namespace

TEST (EditorVersionCheckThreaded, TableOfReplies)
{
    const auto chain = [] (int last) {
        return [last] (const juce::String& line) {
            const int n = line.contains ("/api/") ? 0 : line.fromFirstOccurrenceOf ("/r", false, false).getIntValue();
            return n < last ? reply (302, "", "Location: /r" + juce::String (n + 1) + "\r\n") : reply (200, "1.0.10");
        };
    };
    const auto always = [] (LoopbackServer::Reply r) { return [r] (const juce::String&) { return r; }; };

    struct Case
    {
        const char* name;
        LoopbackServer::Script script;
        bool closedPort;
        const char* stored;      // last_update_check/version afterwards
        bool timeStored;
        bool updateAvailable;
        const char* latestVersion;
        const char* status;      // what the settings page is told
    };
    const Case cases[] = {
        { "1.0.10", always (reply (200, "1.0.10")), false, "1.0.10", true, true, "1.0.10", "" },
        { "1.0.10 and CRLF", always (reply (200, "1.0.10\r\n")), false, "1.0.10", true, true, "1.0.10", "" },
        { "Unknown product", always (reply (200, "Unknown product")), false, "1.0.9", false, false, "1.0.9", "" },
        { "empty body", always (reply (200, "")), false, "1.0.9", false, false, "1.0.9", "http error status: 200" },
        { "404 with a body", always (reply (404, "1.0.10")), false, "1.0.9", false, false, "1.0.9", "http error status: 404" },
        { "500", always (reply (500, "")), false, "1.0.9", false, false, "1.0.9", "http error status: 500" },
        { "closed port", {}, true, "1.0.9", false, false, "1.0.9", "http error status: 0" },
        { "302 to a loopback path",
          [] (const juce::String& line) {
              return line.contains ("/moved") ? reply (200, "1.0.10") : reply (302, "", "Location: /moved\r\n");
          },
          false, "1.0.10", true, true, "1.0.10", "" },
        { "301 to plain http elsewhere", always (reply (301, "", "Location: http://example.com/api/version.php\r\n")),
          false, "1.0.9", false, false, "1.0.9", "http error status: 301" },
        { "six chained redirects", chain (6), false, "1.0.9", false, false, "1.0.9", "http error status: 302" },
        { "65-byte body", always (reply (200, std::string (65, '1'))), false, "1.0.9", false, false, "1.0.9",
          "http error status: 200" },
        { "1.0.10<b>", always (reply (200, "1.0.10<b>")), false, "1.0.9", false, false, "1.0.9", "http error status: 200" },
        { "1.0.x", always (reply (200, "1.0.x")), false, "1.0.9", false, false, "1.0.9", "http error status: 200" },
        // Cut off by a server that stalls past the editor's time limit: each prefix would
        // pass as a version.
        { "6 bytes declared, 1.0.1 sent, then a stall", always (cutOff ("1.0.1", 6, 0, 5000)), false, "1.0.9", false,
          false, "1.0.9", "http error status: 200" },
        { "one byte every 0.4 s", always (cutOff ("11111111", -1, 400, 0)), false, "1.0.9", false, false, "1.0.9",
          "http error status: 200" },
    };

    for (const auto& c : cases)
    {
        const auto closed = "http://127.0.0.1:" + juce::String (LoopbackServer::closedPort());
        Rig rig (c.closedPort ? closed : juce::String());
        rig.server.setScript (c.script);
        auto& settings = rig.openSettings();
        showSearching (settings);

        const auto filesBefore = dataFolderFiles();
        ASSERT_FALSE (filesBefore.empty()) << c.name;
        ASSERT_TRUE (rig.check()) << c.name;
        if (! c.timeStored)
        {
            EXPECT_TRUE (dataFolderFiles() == filesBefore) << c.name; // nothing written at all
        }
        EXPECT_EQ (configValue (rig.controller, configkeys::lastUpdateCheckVersion), juce::String (c.stored)) << c.name;
        EXPECT_EQ (configValue (rig.controller, configkeys::lastUpdateCheckTime).isNotEmpty(), c.timeStored) << c.name;
        EXPECT_EQ (rig.editor->updateAvailable, c.updateAvailable) << c.name;
        EXPECT_EQ (rig.editor->latestVersion, juce::String (c.latestVersion)) << c.name;
        EXPECT_EQ (shownStatus (settings), statusText (c.status, c.updateAvailable, c.stored)) << c.name;
        if (c.timeStored)
        {
            EXPECT_NEAR ((double) configValue (rig.controller, configkeys::lastUpdateCheckTime).getLargeIntValue(),
                         (double) juce::Time::currentTimeMillis(), 60000.0) << c.name;
        }

        // Nothing was stored for the next case's editor to find.
        rig.controller.setConfigValue (configkeys::lastUpdateCheckVersion, "1.0.9");
        rig.controller.getConfigStore().update ([] (juce::XmlElement& root) {
            for (auto* section : root.getChildIterator())
                if (section->getTagName().equalsIgnoreCase (configkeys::lastUpdateCheckTime.section))
                    section->removeAttribute (configkeys::lastUpdateCheckTime.key);
            return true;
        });
    }
}

TEST (EditorVersionCheckThreaded, AsksTheConfiguredServiceForTheProduct)
{
    Rig rig;
    rig.server.replyAlways (reply (200, "1.0.9"));
    ASSERT_TRUE (rig.check());
    EXPECT_EQ (rig.server.getRequestLines(), juce::StringArray ({ "GET /api/version.php?p=ZEF%20Murkhollow HTTP/1.1" }));
    EXPECT_FALSE (rig.editor->updateAvailable);
    EXPECT_EQ (rig.editor->latestVersion, "1.0.9");

    // An http address elsewhere is refused without a connection, like any other.
    rig.controller.setConfigValue (configkeys::updateCheckBaseUrl, "http://example.com");
    auto& settings = rig.openSettings();
    ASSERT_TRUE (rig.check());
    EXPECT_EQ (shownStatus (settings), "Can't check update, http error status: 0\n");
    EXPECT_EQ (rig.server.getRequestCount(), 1);
}

TEST (EditorVersionCheckThreaded, AutomaticCheckOnlyWhenSwitchedOn)
{
    for (const bool on : { false, true })
    {
        Rig rig;
        rig.server.replyAlways (reply (200, "1.0.10"));
        if (on)
            rig.processor.getGlobalSettings().getParameter (GlobalParamList::checkForUpdate).setValue (1.0, true);
        ASSERT_EQ (rig.processor.getGlobalSettings().getParameterValueAsInt (GlobalParamList::checkForUpdate), on ? 1 : 0);

        ASSERT_TRUE (tickTimes (*rig.editor, 45, 10000));
        testsupport::pumpUntil ([&] { return ! rig.editor->versionRequest.isThreadRunning(); }, 5000);
        EXPECT_EQ (rig.server.getRequestCount(), on ? 1 : 0) << on;
        EXPECT_EQ (configValue (rig.controller, configkeys::lastUpdateCheckVersion), on ? "1.0.10" : "1.0.9") << on;
        EXPECT_EQ (configValue (rig.controller, configkeys::lastUpdateCheckTime).isNotEmpty(), on) << on;
        EXPECT_EQ (rig.editor->updateAvailable, on) << on;
    }
}

TEST (EditorVersionCheckThreaded, ClosingWhileTheServerHangsIsPromptAndQuiet)
{
    Rig rig;
    auto hang = reply (200, "1.0.10");
    hang.hang = true;
    rig.server.replyAlways (hang);
    rig.editor->startVersionCheck();
    ASSERT_TRUE (rig.server.waitForRequests (1, 5000));
    rig.editor->startVersionCheck(); // while one runs: nothing new
    juce::Thread::sleep (50);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.editor.reset();
    // Up to a second for the check under way is allowed; a close that waited for the server (which
    // never answers) would only end when the editor gives the check up by force after 2000 ms.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    testsupport::pumpMessages (100);
    EXPECT_EQ (rig.server.getRequestCount(), 1);
    EXPECT_EQ (configValue (rig.controller, configkeys::lastUpdateCheckVersion), "1.0.9");
    EXPECT_TRUE (configValue (rig.controller, configkeys::lastUpdateCheckTime).isEmpty());
}

// Automatic lookups on, the service answering a newer version: the banner appears on its tick and
// the settings window's "Updates" page tells the user which version to get.
TEST (EditorVersionCheckThreaded, ANewerVersionReachesTheBannerAndTheSettingsPage)
{
    Rig rig;
    rig.server.replyAlways (reply (200, "1.0.10"));
    auto& settings = rig.processor.getGlobalSettings();
    settings.getParameter (GlobalParamList::checkForUpdate).setValue (1.0, true);
    settings.getParameter (GlobalParamList::showUpdateNotifications).setValue (1.0, true);

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return rig.editor->infoBanner != nullptr; }, 15000));
    EXPECT_EQ (rig.editor->infoBanner->message, "Version 1.0.10 now available! Click here to open the product page.");
    EXPECT_EQ (rig.editor->infoBanner->actionText, "updateNotificationBanner_download");
    EXPECT_EQ (rig.server.getRequestCount(), 1);
    EXPECT_EQ (configValue (rig.controller, configkeys::lastUpdateCheckVersion), "1.0.10");

    rig.editor->settingsButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return rig.editor->windowOverlay != nullptr; }, 30000));
    auto* page = dynamic_cast<SettingsOverlay*> (rig.editor->windowOverlay);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (shownStatus (*page), "A product update is available!\nPlease download version 1.0.10");
    EXPECT_TRUE (page->downloadButton.isEnabled());
}
