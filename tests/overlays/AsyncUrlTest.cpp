#include <gtest/gtest.h>

#include <atomic>
#include <juce_events/juce_events.h>

#include "overlays/AsyncUrl.h"
#include "support/GuiTest.h"
#include "support/LoopbackServer.h"

using testsupport::LoopbackServer;

namespace
{
// Records every call and the circumstances it came in.
struct RecordingListener : AsyncUrl::Listener
{
    explicit RecordingListener (juce::StringArray* order = nullptr, juce::String name = {})
        : callOrder (order), id (std::move (name)) {}

    void urlLoaded (AsyncUrl*, const juce::String& text) override { record ("loaded", text); }
    void urlFailed (AsyncUrl*, const juce::String& error) override { record ("failed", error); }

    void record (const juce::String& kind, const juce::String& text)
    {
        auto* thread = juce::Thread::getCurrentThread();
        onUrlThread = thread != nullptr && thread->getThreadName() == "url";
        heldLock = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        outcome = kind + " " + text;
        if (callOrder != nullptr)
            callOrder->add (id);
        ++calls;
    }

    juce::StringArray* callOrder;
    juce::String id;
    std::atomic<int> calls { 0 };
    juce::String outcome;
    bool onUrlThread = false, heldLock = false;
};

// Starts one request and pumps messages until a listener has been called.
juce::String fetch (AsyncUrl& fetcher, RecordingListener& listener, const juce::String& url, int timeoutMs = 10000)
{
    const int before = listener.calls;
    fetcher.startRequest (juce::URL (url));
    if (! testsupport::pumpUntil ([&] { return listener.calls > before; }, timeoutMs))
        return "no call";
    // Let the thread end, so the next request is not dropped as "still running".
    testsupport::pumpUntil ([&] { return ! fetcher.isThreadRunning(); }, 2000);
    return listener.outcome;
}

struct Fixture
{
    Fixture()
    {
        fetcher.addListener (&listener);
        fetcher.setReplyFilter (AsyncUrl::versionReply);
    }

    LoopbackServer server;
    AsyncUrl fetcher;
    RecordingListener listener;
};

// Limits under which only an abort ends a hung request soon: curl's connection and stall
// time-out is ten seconds.
AsyncUrl::Limits curlWaitsLong()
{
    AsyncUrl::Limits limits;
    limits.connectionTimeoutMs = 10000;
    return limits;
}

double millisecondsOf (const std::function<void()>& f)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    f();
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

//==============================================================================
TEST (AsyncUrl, PermitsHttpsAndPlainHttpOnlyToThisMachine)
{
    struct Case { const char* url; bool permitted; };
    const Case cases[] = {
        { "https://www.example.com/api/version.php?p=x", true },
        { "HTTPS://example.com", true },
        { "https://127.0.0.1:8443/", true },
        { "http://127.0.0.1/", true },
        { "http://127.0.0.1:8080/api", true },
        { "http://localhost:8080/", true },
        { "http://LOCALHOST/", true },
        { "http://[::1]:8080/", true },
        { "http://example.com/", false },
        { "http://127.0.0.2/", false },          // not the one address we allow
        { "http://127.1/", false },              // another spelling of 127.0.0.1
        { "http://2130706433/", false },
        { "http://127.0.0.1@example.com/", false }, // user part: the host is example.com
        { "http://127.0.0.1:80@example.com/", false },
        { "http://localhost.example.com/", false },
        { "http://127.0.0.1:99999999/", false },
        { "http://127.0.0.1\\@example.com/", false },
        { "https://exa mple.com/", false },
        { "https:///path", false },
        { "ftp://127.0.0.1/", false },
        { "file:///etc/passwd", false },
        { "127.0.0.1/api", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AsyncUrl::isPermittedUrl (juce::String (c.url)), c.permitted) << c.url;
}

TEST (AsyncUrl, ResolvesRedirectTargets)
{
    const juce::String base ("http://127.0.0.1:8080/api/version.php?p=ZEF%20Murkhollow");
    struct Case { const char* location; const char* expected; };
    const Case cases[] = {
        { "https://example.com/x", "https://example.com/x" },
        { "http://example.com/x", "http://example.com/x" },
        { "//example.com/x", "http://example.com/x" },
        { "/other?p=1", "http://127.0.0.1:8080/other?p=1" },
        { "next.php", "http://127.0.0.1:8080/api/next.php" },
        { "?p=2", "http://127.0.0.1:8080/api/version.php?p=2" },
        { "  /trimmed  ", "http://127.0.0.1:8080/trimmed" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AsyncUrl::resolveLocation (base, c.location), juce::String (c.expected)) << c.location;

    EXPECT_EQ (AsyncUrl::resolveLocation ("http://127.0.0.1:8080", "a"), "http://127.0.0.1:8080/a");
}

TEST (AsyncUrl, AcceptsOnlyVersionTextsAsReplies)
{
    struct Case { const char* body; const char* accepted; };
    const Case cases[] = {
        { "1.0.10", "1.0.10" },
        { "1.0.10\r\n", "1.0.10" },
        { "1.1.0\n", "1.1.0" },
        { "2", "2" },
        { "1.2.3.4", "1.2.3.4" },
        { "123456789.0", "123456789.0" },
        { "Unknown product", "Unknown product" },
        { "Unknown\n", "Unknown" },
        { "", "" },
        { "\r\n", "" },
        { " 1.0.10", "" },
        { "1.0.10<b>", "" },
        { "1.0.x", "" },
        { "1.2.3.4.5", "" },
        { "1234567890.0", "" },
        { "1..2", "" },
        { ".1", "" },
        { "1.", "" },
        { "-1.0", "" },
        { "1.0 beta", "" },
        { "<html>Unknown</html>", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AsyncUrl::versionReply (c.body), juce::String (c.accepted)) << c.body;
}

//==============================================================================
TEST (AsyncUrlThreaded, TableOfReplies)
{
    struct Case
    {
        const char* name;
        LoopbackServer::Reply reply;
        const char* outcome;
    };
    const auto bodyOf = [] (int status, const char* body) {
        LoopbackServer::Reply r;
        r.status = status;
        r.body = body;
        return r;
    };
    const Case cases[] = {
        { "version", bodyOf (200, "1.0.10"), "loaded 1.0.10" },
        { "version and line break", bodyOf (200, "1.0.10\r\n"), "loaded 1.0.10" },
        { "unknown product", bodyOf (200, "Unknown product"), "loaded Unknown product" },
        { "empty body", bodyOf (200, ""), "failed 200" },
        { "404 with a body", bodyOf (404, "1.0.10"), "failed 404" },
        { "500", bodyOf (500, "oops"), "failed 500" },
        { "64 bytes", bodyOf (200, "Unknown                                                        ."), "loaded Unknown                                                        ." },
        { "65 bytes", bodyOf (200, "1.0.10                                                           "), "failed 200" },
        { "markup", bodyOf (200, "1.0.10<b>"), "failed 200" },
        { "not a number", bodyOf (200, "1.0.x"), "failed 200" },
        { "invalid UTF-8", bodyOf (200, "Unknown \xc3\x28"), "failed 200" },
        { "300 without a target", bodyOf (300, "1.0.10"), "failed 300" },
    };
    ASSERT_EQ (cases[6].reply.body.size(), 64u);
    ASSERT_EQ (cases[7].reply.body.size(), 65u);

    for (const auto& c : cases)
    {
        Fixture f;
        ASSERT_TRUE (f.server.isListening());
        f.server.replyAlways (c.reply);
        EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/api/version.php"), juce::String (c.outcome)) << c.name;
        EXPECT_EQ (f.server.getRequestCount(), 1) << c.name;
        EXPECT_EQ (f.listener.calls, 1) << c.name;
        EXPECT_TRUE (f.listener.onUrlThread) << c.name;
        EXPECT_TRUE (f.listener.heldLock) << c.name;
        if (juce::String (c.outcome).startsWith ("loaded"))
            EXPECT_EQ ("loaded " + f.fetcher.getResultText(), juce::String (c.outcome)) << c.name;
        else
            EXPECT_TRUE (f.fetcher.getResultText().isEmpty()) << c.name;
    }
}

namespace
{
LoopbackServer::Reply redirectTo (const juce::String& location, int status = 302)
{
    LoopbackServer::Reply r;
    r.status = status;
    r.headers = "Location: " + location + "\r\n";
    return r;
}

LoopbackServer::Reply version (const char* text)
{
    LoopbackServer::Reply r;
    r.body = text;
    return r;
}

// /r<n> redirects to /r<n+1> up to /r<last>, which answers "1.0.10".
LoopbackServer::Script redirectChain (int last)
{
    return [last] (const juce::String& line) {
        const int n = line.fromFirstOccurrenceOf ("/r", false, false).getIntValue();
        return n < last ? redirectTo ("/r" + juce::String (n + 1)) : version ("1.0.10");
    };
}
} // namespace

TEST (AsyncUrlThreaded, FollowsRedirectsToPermittedTargetsOnly)
{
    {
        Fixture f; // 302 to another loopback path: followed
        f.server.setScript ([] (const juce::String& line) {
            return line.contains ("/moved") ? version ("1.0.10") : redirectTo ("/moved?x=1");
        });
        EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/api/version.php"), "loaded 1.0.10");
        EXPECT_EQ (f.server.getRequestLines(),
                   juce::StringArray ({ "GET /api/version.php HTTP/1.1", "GET /moved?x=1 HTTP/1.1" }));
        EXPECT_EQ (f.fetcher.getStatus(), 200);
    }

    // An http target outside this machine is refused before any connection: the failure
    // carries the redirect's own status, and a server standing there sees nothing.
    juce::StreamingSocket other;
    ASSERT_TRUE (other.createListener (0, "127.0.0.2"));
    const auto otherPort = juce::String (other.getBoundPort());
    for (const auto& target : { juce::String ("http://example.com/latest"),
                                "http://127.0.0.2:" + otherPort + "/latest",
                                "http://127.0.0.1@127.0.0.2:" + otherPort + "/latest",
                                juce::String ("ftp://127.0.0.1/latest") })
    {
        Fixture f;
        f.server.replyAlways (redirectTo (target, 301));
        EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/"), "failed 301") << target;
        EXPECT_EQ (f.server.getRequestCount(), 1) << target;
        EXPECT_EQ (other.waitUntilReady (true, 0), 0) << target; // no connection is waiting there
    }

    {
        Fixture f; // five redirects are followed
        f.server.setScript (redirectChain (5));
        EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/r0"), "loaded 1.0.10");
        EXPECT_EQ (f.server.getRequestCount(), 6);
    }
    {
        Fixture f; // the sixth is not
        f.server.setScript (redirectChain (6));
        EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/r0"), "failed 302");
        EXPECT_EQ (f.server.getRequestCount(), 6);
    }
    {
        Fixture f; // a 3xx that is no redirect, and a redirect without a target
        f.server.replyAlways (redirectTo ("/elsewhere", 304));
        EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/"), "failed 304");
        f.server.replyAlways (redirectTo ("", 302));
        EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/"), "failed 302");
        EXPECT_EQ (f.server.getRequestCount(), 2);
    }
}

TEST (AsyncUrlThreaded, RefusesPlainHttpElsewhereWithoutConnecting)
{
    juce::StreamingSocket other;
    ASSERT_TRUE (other.createListener (0, "127.0.0.2"));
    Fixture f;
    EXPECT_EQ (fetch (f.fetcher, f.listener, "http://127.0.0.2:" + juce::String (other.getBoundPort()) + "/"), "failed 0");
    EXPECT_EQ (other.waitUntilReady (true, 0), 0);
    EXPECT_EQ (fetch (f.fetcher, f.listener, "not a url"), "failed 0");
    EXPECT_EQ (f.fetcher.getStatus(), 0);
}

TEST (AsyncUrlThreaded, ClosedPortFailsWithZeroAlsoAfterASuccess)
{
    Fixture f;
    f.server.replyAlways (version ("1.0.10"));
    EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/"), "loaded 1.0.10");
    EXPECT_EQ (fetch (f.fetcher, f.listener, "http://127.0.0.1:" + juce::String (LoopbackServer::closedPort()) + "/"),
               "failed 0");
    EXPECT_EQ (f.fetcher.getStatus(), 0);
    EXPECT_TRUE (f.fetcher.getResultText().isEmpty());
}

TEST (AsyncUrlThreaded, CallsListenersLastToFirstOnItsThreadUnderTheLock)
{
    LoopbackServer server;
    server.replyAlways (version ("1.0.10"));
    juce::StringArray order;
    RecordingListener first (&order, "first"), second (&order, "second");
    AsyncUrl fetcher;
    fetcher.addListener (&first);
    fetcher.addListener (&second);
    fetcher.addListener (&first); // no duplicates
    EXPECT_EQ (fetch (fetcher, first, server.baseUrl() + "/"), "loaded 1.0.10");
    EXPECT_EQ (order, juce::StringArray ({ "second", "first" }));
    EXPECT_TRUE (second.onUrlThread && second.heldLock);

    fetcher.removeListener (&second);
    EXPECT_EQ (fetch (fetcher, first, server.baseUrl() + "/"), "loaded 1.0.10");
    EXPECT_EQ (order, juce::StringArray ({ "second", "first", "first" }));
}

TEST (AsyncUrlThreaded, ASecondStartWhileOneRunsIsDropped)
{
    Fixture f;
    LoopbackServer::Reply slow = version ("1.0.10");
    slow.hang = true;
    f.server.replyAlways (slow);
    f.fetcher.startRequest (juce::URL (f.server.baseUrl() + "/first"));
    ASSERT_TRUE (f.server.waitForRequests (1, 5000));
    f.fetcher.startRequest (juce::URL (f.server.baseUrl() + "/second"));
    EXPECT_TRUE (f.fetcher.isThreadRunning());

    f.server.releaseHangs(); // the first ends without an answer
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return f.listener.calls > 0; }, 10000));
    EXPECT_EQ (f.listener.outcome, "failed 0");
    EXPECT_EQ (f.server.getRequestLines(), juce::StringArray ({ "GET /first HTTP/1.1" }));
}

// A server that takes the request and never answers: every way of stopping the fetcher returns
// at once and calls no listener. curl's own time-out is set far out, so that only the abort can
// end the wait, and the bound leaves a busy machine room.
TEST (AsyncUrlThreaded, StopsPromptlyWhileTheServerHangs)
{
    LoopbackServer::Reply hang;
    hang.hang = true;
    LoopbackServer::Reply stalledBody = version ("1.0.10");
    stalledBody.hangInBody = true;

    for (const auto& reply : { hang, stalledBody })
    {
        {
            Fixture f; // the owner destroys the fetcher
            f.server.replyAlways (reply);
            auto fetcher = std::make_unique<AsyncUrl>();
            fetcher->setLimits (curlWaitsLong());
            fetcher->addListener (&f.listener);
            fetcher->startRequest (juce::URL (f.server.baseUrl() + "/"));
            ASSERT_TRUE (f.server.waitForRequests (1, 5000));
            juce::Thread::sleep (50); // into curl's wait for the reply
            EXPECT_LT (millisecondsOf ([&] { fetcher.reset(); }), 1500.0);
            testsupport::pumpMessages (100);
            EXPECT_EQ (f.listener.calls, 0);
        }
        {
            Fixture f; // the owner stops the thread, as the editor does when it closes
            f.server.replyAlways (reply);
            f.fetcher.setLimits (curlWaitsLong());
            f.fetcher.startRequest (juce::URL (f.server.baseUrl() + "/"));
            ASSERT_TRUE (f.server.waitForRequests (1, 5000));
            juce::Thread::sleep (50);
            bool stopped = false;
            EXPECT_LT (millisecondsOf ([&] { stopped = f.fetcher.stopThread (2000); }), 1500.0);
            EXPECT_TRUE (stopped);
            testsupport::pumpMessages (100);
            EXPECT_EQ (f.listener.calls, 0);
            EXPECT_TRUE (f.fetcher.isCancelled() || ! f.fetcher.isThreadRunning());
        }
    }
}

TEST (AsyncUrlThreaded, DropsTheResultWhenStoppedWhileWaitingForTheMessageThread)
{
    Fixture f;
    f.server.replyAlways (version ("1.0.10"));
    f.fetcher.startRequest (juce::URL (f.server.baseUrl() + "/"));
    ASSERT_TRUE (f.server.waitForRequests (1, 5000));
    // No messages are pumped, so the thread cannot get the message-manager lock.
    juce::Thread::sleep (200);
    // The wait for the lock gives up at once; one that did not would be ended by force at 2000 ms.
    bool stopped = false;
    EXPECT_LT (millisecondsOf ([&] { stopped = f.fetcher.stopThread (2000); }), 1500.0);
    EXPECT_TRUE (stopped);
    testsupport::pumpMessages (200);
    EXPECT_EQ (f.listener.calls, 0);
    EXPECT_TRUE (f.fetcher.getResultText().isEmpty());
}

TEST (AsyncUrlThreaded, DeadlineEndsAHangingRequestAsAFailure)
{
    for (const bool inBody : { false, true })
    {
        Fixture f;
        AsyncUrl::Limits limits;
        limits.deadlineMs = 300;
        limits.connectionTimeoutMs = 10000; // so that only the deadline can end it early
        f.fetcher.setLimits (limits);
        LoopbackServer::Reply reply = version ("1.0.10");
        reply.hang = ! inBody;
        reply.hangInBody = inBody;
        f.server.replyAlways (reply);
        double took = 0;
        juce::String outcome;
        took = millisecondsOf ([&] { outcome = fetch (f.fetcher, f.listener, f.server.baseUrl() + "/", 5000); });
        EXPECT_EQ (outcome, inBody ? "failed 200" : "failed 0");
        EXPECT_GE (took, 250.0);
        EXPECT_LT (took, 4000.0); // curl alone would wait 10 s; the fetch gives up at 5 s
    }
}

// A host that drops the handshake: curl waits inside one select() for the whole connection
// time-out and a cancel cannot wake it, so that time-out is what bounds the stop.
TEST (AsyncUrlThreaded, StopsInTimeWhileTheConnectionHangs)
{
    testsupport::SilentPort silent;
    ASSERT_GT (silent.getPort(), 0);
    const auto url = "http://127.0.0.1:" + juce::String (silent.getPort()) + "/";

    {
        Fixture f;
        f.fetcher.startRequest (juce::URL (url));
        juce::Thread::sleep (100); // into the handshake
        bool stopped = false;
        const auto took = millisecondsOf ([&] { stopped = f.fetcher.stopThread (2000); });
        EXPECT_TRUE (stopped);
        EXPECT_LT (took, 1900.0); // the one-second time-out, and a busy machine's delays
        testsupport::pumpMessages (100);
        EXPECT_EQ (f.listener.calls, 0);
    }
    {
        Fixture f; // left alone, the connection time-out ends it as a failure
        double took = 0;
        juce::String outcome;
        took = millisecondsOf ([&] { outcome = fetch (f.fetcher, f.listener, url, 10000); });
        EXPECT_EQ (outcome, "failed 0");
        EXPECT_LT (took, 6000.0); // without the time-out only the 20 s deadline would end it
    }
}

// A reply counts only when its whole body arrived within the time limit: the declared length
// met, or the stream ended normally. curl gives up on a reply that stalls for the connection
// time-out (its shortest, one second, here) and hands back what it had; a server that closes
// too early or breaks off its chunks ends the stream with what was sent so far. Either way the
// request fails, with the status that came before the body.
TEST (AsyncUrlThreaded, ACutOffReplyFailsAndAWholeOneLoads)
{
    using Framing = LoopbackServer::Reply::Framing;
    struct Case
    {
        const char* name;
        const char* body;
        Framing framing;
        int declaredLength;
        bool lastChunk;
        int byteIntervalMs;
        int stallMs;
        const char* outcome;
    };
    const Case cases[] = {
        // Every prefix of these bodies is a version text of its own.
        { "6 bytes declared, 5 sent, then a stall", "1.0.1", Framing::contentLength, 6, true, 0, 5000, "failed 200" },
        { "6 bytes declared, 5 sent, then closed", "1.0.1", Framing::contentLength, 6, true, 0, 0, "failed 200" },
        { "one byte every 3 s", "111", Framing::contentLength, -1, true, 3000, 0, "failed 200" },
        { "one byte every 0.4 s", "11111111", Framing::contentLength, -1, true, 400, 0, "failed 200" },
        { "no length, one byte every 0.4 s", "11111111", Framing::close, -1, true, 400, 0, "failed 200" },
        { "chunks, one byte every 0.4 s", "11111111", Framing::chunked, -1, true, 400, 0, "failed 200" },
        { "chunks without the last one, then closed", "1.0.10", Framing::chunked, -1, false, 0, 0, "failed 200" },
        { "declared length met", "1.0.10", Framing::contentLength, -1, true, 0, 0, "loaded 1.0.10" },
        { "declared length met, the connection left open", "1.0.10", Framing::contentLength, -1, true, 0, 5000, "loaded 1.0.10" },
        { "no length, closed", "1.0.10", Framing::close, -1, true, 0, 0, "loaded 1.0.10" },
        { "chunks", "1.0.10", Framing::chunked, -1, true, 0, 0, "loaded 1.0.10" },
        { "chunks, one byte every 10 ms", "1.1", Framing::chunked, -1, true, 10, 0, "loaded 1.1" },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        AsyncUrl::Limits limits;
        limits.connectionTimeoutMs = 1000;
        limits.deadlineMs = 20000; // far off: the stall time-out is what ends a stalled reply
        f.fetcher.setLimits (limits);

        LoopbackServer::Reply reply = version (c.body);
        reply.framing = c.framing;
        reply.declaredLength = c.declaredLength;
        reply.lastChunk = c.lastChunk;
        reply.byteIntervalMs = c.byteIntervalMs;
        reply.stallMs = c.stallMs;
        f.server.replyAlways (reply);

        const juce::String outcome (c.outcome);
        EXPECT_EQ (fetch (f.fetcher, f.listener, f.server.baseUrl() + "/api/version.php"), outcome) << c.name;
        EXPECT_EQ (f.listener.calls, 1) << c.name;
        EXPECT_EQ (f.fetcher.getStatus(), 200) << c.name;
        if (outcome.startsWith ("loaded"))
            EXPECT_EQ ("loaded " + f.fetcher.getResultText(), outcome) << c.name;
        else
            EXPECT_TRUE (f.fetcher.getResultText().isEmpty()) << c.name;
    }
}
