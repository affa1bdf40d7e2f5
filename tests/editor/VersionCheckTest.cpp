/*
 * Tests the update check's pure parts and one real request. evaluateStoredVersion compares a
 * stored version text, component by component, with the running version, and reports whether an
 * update exists and which version to show. baseAddress reads the base address from the
 * controller's configuration and falls back to defaultBaseAddress. requestUrl builds the query for
 * a base address, and the threaded test sends it through AsyncUrl to a LoopbackServer, pumping
 * messages until the listener has a reply.
 */
#include <gtest/gtest.h>

#include "editor/VersionCheck.h"
#include "overlays/AsyncUrl.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"
#include "support/LoopbackServer.h"

TEST (VersionCheck, ComparesTheStoredVersionWithTheRunningOne)
{
    // The running version is 1.0.9, as the cases show. latest is the stored text when the versions
    // differ, and the running version when they compare equal.
    struct Case { const char* stored; bool update; const char* latest; };
    // Only the leading digits of each component count, so "1.0.9x" equals 1.0.9 and "1.1.0\n" is
    // 1.1.0. A 20-digit component must still count as newer instead of wrapping around.
    const Case cases[] = {
        { "1.0.10", true, "1.0.10" },
        { "1.0", false, "1.0.9" },      // equal over the stored components
        { "1.1", true, "1.1" },
        { "0.9.9", false, "0.9.9" },
        { "1.0.9.1", true, "1.0.9.1" }, // a missing running component counts as 0
        { "1.0.8", false, "1.0.8" },
        { "2", true, "2" },
        { "1.0.9", false, "1.0.9" },
        { "", false, "1.0.9" },
        { "abc", false, "abc" },             // no leading digits: 0 < 1
        { "1.1.0\n", true, "1.1.0\n" },      // leading digits only
        { "1.0.9x", false, "1.0.9" },
        { "1.0.99999999999999999999", true, "1.0.99999999999999999999" },
    };
    for (const auto& c : cases)
    {
        const auto state = versioncheck::evaluateStoredVersion (c.stored);
        EXPECT_EQ (state.updateAvailable, c.update) << c.stored;
        EXPECT_EQ (state.latestVersion, juce::String (c.latest)) << c.stored;
    }
}

TEST (VersionCheck, BaseAddressComesFromTheConfigurationOrIsTheMakers)
{
    ZefBrightfellAudioProcessor processor;
    auto& controller = processor.getController();
    // With no configured value, the default is used. The default uses https.
    EXPECT_EQ (versioncheck::baseAddress (controller), versioncheck::defaultBaseAddress);
    EXPECT_TRUE (juce::String (versioncheck::defaultBaseAddress).startsWith ("https://"));

    controller.setConfigValue (configkeys::updateCheckBaseUrl, "http://127.0.0.1:8080/");
    // The trailing slash is removed, so requestUrl does not produce a double slash.
    EXPECT_EQ (versioncheck::baseAddress (controller), "http://127.0.0.1:8080");
    // A value made only of blanks counts as unset.
    controller.setConfigValue (configkeys::updateCheckBaseUrl, "  ");
    EXPECT_EQ (versioncheck::baseAddress (controller), versioncheck::defaultBaseAddress);
}

TEST (VersionCheckThreaded, AsksWithTheProductName)
{
    testsupport::LoopbackServer server;
    testsupport::LoopbackServer::Reply reply;
    reply.body = "1.0.10";
    // Every request gets the same body, so the listener's text should be exactly the stored
    // version.
    server.replyAlways (reply);

    // Either callback fills text, so the wait below ends on success or on failure, and a failure
    // shows up in the comparison with its error.
    struct Listener : AsyncUrl::Listener
    {
        void urlLoaded (AsyncUrl*, const juce::String& t) override { text = t; }
        void urlFailed (AsyncUrl*, const juce::String& e) override { text = "failed " + e; }
        juce::String text;
    } listener;

    AsyncUrl fetcher;
    fetcher.addListener (&listener);
    fetcher.startRequest (versioncheck::requestUrl (server.baseUrl()));
    // The wait is bounded by the given limit, so a request that never returns fails the test
    // instead of hanging it.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return listener.text.isNotEmpty(); }, 10000));
    EXPECT_EQ (listener.text, "1.0.10");
    // The product name goes into the query parameter p, with its space encoded as %20, and is
    // requested over HTTP/1.1 GET.
    EXPECT_EQ (server.getRequestLines(), juce::StringArray ({ "GET /api/version.php?p=ZEF%20Murkhollow HTTP/1.1" }));
    EXPECT_EQ (versioncheck::requestUrl (versioncheck::defaultBaseAddress).toString (true),
               "https://www.veskoriltlabs.com/api/version.php?p=ZEF%20Murkhollow");
}
