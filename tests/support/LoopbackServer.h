#pragma once

#include <functional>
#include <string>
#include <vector>
#include <juce_core/juce_core.h>

namespace testsupport
{
// A scripted HTTP server on 127.0.0.1 at an ephemeral port, for tests of code that fetches
// URLs. Connections are served one after the other on the server's own thread. Each request's
// first line is recorded; the reply is chosen by the script from that line.
class LoopbackServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::String headers; // extra header lines, each ending in "\r\n"
        std::string body;         // sent as it is (any bytes)
        int delayMs = 0;          // wait before answering
        bool hang = false;        // read the request, then never answer
        bool hangInBody = false;  // send the head and half of the body, then never go on

        // How the end of the body is told: a Content-Length header (declaredLength, or the
        // body's size when negative), nothing but the server closing, or chunks (the closing
        // empty chunk only with lastChunk).
        enum class Framing { contentLength, close, chunked };
        Framing framing = Framing::contentLength;
        int declaredLength = -1;
        bool lastChunk = true;

        // Pacing, for replies that trickle or stall. Each pause ends early when the client
        // hangs up or the server is released or stopped, so a served reply never outlasts its
        // client by more than a few milliseconds.
        int byteIntervalMs = 0; // send the body one byte at a time (one chunk each), this far apart
        int stallMs = 0;        // after the body, keep the connection open this long, then close
    };

    // Gets the request line ("GET /path HTTP/1.1"), returns what to send.
    using Script = std::function<Reply (const juce::String& requestLine)>;

    explicit LoopbackServer (Script script = {});
    ~LoopbackServer() override;

    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }
    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

    // Replies `reply` to every request.
    void replyAlways (const Reply& reply);
    void setScript (Script newScript);

    int getRequestCount() const;
    juce::StringArray getRequestLines() const;

    // True once at least `count` requests have arrived (waits without pumping messages).
    bool waitForRequests (int count, int timeoutMs) const;

    // Ends every hang and pause: hanging connections are closed without an answer.
    void releaseHangs();

    // A port on 127.0.0.1 on which nothing listens (as far as one can tell).
    static int closedPort();

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    bool hangUntilReleased (juce::StreamingSocket& connection);
    bool pause (juce::StreamingSocket& connection, int ms);

    juce::StreamingSocket listener;
    int port = 0;

    mutable juce::CriticalSection lock;
    Script script;
    juce::StringArray requestLines;
    juce::WaitableEvent hangReleased { true };
};
// A port on 127.0.0.1 whose listener never accepts and whose queue is full, so that a new
// connection hangs in its TCP handshake as with a host that drops packets.
class SilentPort
{
public:
    SilentPort();
    ~SilentPort();

    SilentPort (const SilentPort&) = delete;
    SilentPort& operator= (const SilentPort&) = delete;

    int getPort() const noexcept { return port; }

private:
    int listener = -1;
    int port = 0;
    std::vector<int> fillers;
};
} // namespace testsupport
