#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
juce::String reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        // Unlisted codes still go out with their number, e.g. "HTTP/1.1 418 Status".
        default: return "Status";
    }
}

// MSG_NOSIGNAL: a client that has hung up makes the write fail rather than raise SIGPIPE.
bool writeAll (juce::StreamingSocket& s, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        // send may take only part of the buffer; the loop sends the rest, and 0 or -1 means the
        // client is gone.
        const auto sent = ::send (s.getRawSocketHandle(), bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= (size_t) sent;
    }
    return true;
}

bool writeAll (juce::StreamingSocket& s, const juce::MemoryBlock& data)
{
    return writeAll (s, data.getData(), data.getSize());
}

// Reads and drops what the client sends; false once it has hung up.
bool clientStillThere (juce::StreamingSocket& connection)
{
    // Anything but 1 (nothing to read yet, or an error) counts as still there; a readable socket
    // whose read returns 0 has hung up.
    if (connection.waitUntilReady (true, 0) != 1)
        return true;
    char c;
    return connection.read (&c, 1, false) > 0;
}
} // namespace

LoopbackServer::LoopbackServer (Script s)
    : juce::Thread ("loopback server"), script (std::move (s))
{
    // Port 0 asks the system for a free port; on failure port stays 0, no thread starts and
    // isListening is false.
    if (listener.createListener (0, "127.0.0.1"))
        port = listener.getBoundPort();
    if (port > 0)
        startThread();
}

LoopbackServer::~LoopbackServer()
{
    // Both signals come first, so a serve stuck in a hang or pause returns and the thread can
    // reach its accept.
    signalThreadShouldExit();
    hangReleased.signal();
    if (port > 0)
    {
        // Wakes the accept; the listener is closed only once the thread has ended.
        juce::StreamingSocket wake;
        // This connection makes waitForNextConnection return; run then sees threadShouldExit and
        // stops without serving it.
        wake.connect ("127.0.0.1", port, 1000);
        stopThread (5000);
    }
    listener.close();
}

void LoopbackServer::replyAlways (const Reply& reply)
{
    setScript ([reply] (const juce::String&) { return reply; });
}

void LoopbackServer::setScript (Script newScript)
{
    const juce::ScopedLock sl (lock);
    // serve copies the script under the same lock, so a new script applies from the next request
    // on.
    script = std::move (newScript);
}

int LoopbackServer::getRequestCount() const
{
    const juce::ScopedLock sl (lock);
    return requestLines.size();
}

juce::StringArray LoopbackServer::getRequestLines() const
{
    const juce::ScopedLock sl (lock);
    return requestLines;
}

bool LoopbackServer::waitForRequests (int count, int timeoutMs) const
{
    // Polls every 2 ms until the count is reached or the deadline passes.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (getRequestCount() < count)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

void LoopbackServer::releaseHangs()
{
    hangReleased.signal();
}

int LoopbackServer::closedPort()
{
    juce::StreamingSocket s;
    if (! s.createListener (0, "127.0.0.1"))
        return 1;
    const int p = s.getBoundPort();
    s.close();
    return p;
}

void LoopbackServer::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection == nullptr || threadShouldExit())
            break;
        serve (*connection);
        connection->close();
    }
}

bool LoopbackServer::hangUntilReleased (juce::StreamingSocket& connection)
{
    // Until released or told to stop, or until the client hangs up.
    while (! threadShouldExit() && ! hangReleased.wait (5))
        if (! clientStillThere (connection))
            return false;
    return true;
}

bool LoopbackServer::pause (juce::StreamingSocket& connection, int ms)
{
    // Returns false when it ended early (stop, release or client gone), which makes serve send
    // nothing more.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);
    while (juce::Time::getMillisecondCounter() < end)
        if (threadShouldExit() || hangReleased.wait (5) || ! clientStillThere (connection))
            return false;
    return true;
}

void LoopbackServer::serve (juce::StreamingSocket& connection)
{
    // The request head: up to the empty line, at most 8 kB, within 2 s.
    juce::MemoryOutputStream head;
    // One byte at a time, so nothing past the blank line is read; a silent client keeps it waiting
    // until the 2 s deadline.
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (head.getDataSize() < 8192 && juce::Time::getMillisecondCounter() < end)
    {
        if (connection.waitUntilReady (true, 20) != 1)
            continue;
        char c;
        if (connection.read (&c, 1, false) != 1)
            return;
        head.writeByte (c);
        if (head.toString().endsWith ("\r\n\r\n"))
            break;
    }
    const auto requestLine = head.toString().upToFirstOccurrenceOf ("\r\n", false, false);
    // A client that sent nothing usable is neither recorded nor answered.
    if (requestLine.isEmpty())
        return;

    Script current;
    {
        const juce::ScopedLock sl (lock);
        requestLines.add (requestLine);
        current = script;
    }
    // Without a script the default Reply goes out: 200 with an empty body and "Content-Length: 0".
    const Reply reply = current ? current (requestLine) : Reply {};

    if (reply.delayMs > 0)
        wait (reply.delayMs);
    if (reply.hang)
    {
        hangUntilReleased (connection);
        return;
    }

    const auto body = reply.body.data();
    const auto bodySize = (int) reply.body.size();
    using Framing = Reply::Framing;
    const bool chunked = reply.framing == Framing::chunked;
    juce::MemoryOutputStream out;
    out << "HTTP/1.1 " << reply.status << " " << reasonPhrase (reply.status) << "\r\n";
    if (reply.framing == Framing::contentLength)
        out << "Content-Length: " << (reply.declaredLength >= 0 ? reply.declaredLength : bodySize) << "\r\n";
    else if (chunked)
        out << "Transfer-Encoding: chunked\r\n";
    // With close framing nothing tells the length; the body ends when run closes the connection.
    out << "Connection: close\r\n"
        << reply.headers << "\r\n";

    if (reply.hangInBody)
    {
        // Half the body, rounded down (2 of 5 bytes), sent raw, without chunk framing even when
        // chunked.
        out.write (body, (size_t) (bodySize / 2));
        writeAll (connection, out.getMemoryBlock());
        hangUntilReleased (connection);
        return;
    }

    // The first piece of the body goes out with the head.
    const int pieceSize = reply.byteIntervalMs > 0 ? 1 : juce::jmax (1, bodySize);
    for (int start = 0; start < bodySize; start += pieceSize)
    {
        if (start > 0 && ! pause (connection, reply.byteIntervalMs))
            return;
        const int size = juce::jmin (pieceSize, bodySize - start);
        if (chunked)
            out << juce::String::toHexString (size) << "\r\n";
        out.write (body + start, (size_t) size);
        if (chunked)
            out << "\r\n";
        if (! writeAll (connection, out.getMemoryBlock()))
            return;
        // Emptied so the next write carries only the next piece.
        out.reset();
    }
    if (chunked && reply.lastChunk)
        out << "0\r\n\r\n";
    // Sends the head when the body was empty, and the closing empty chunk; an empty block sends
    // nothing and succeeds.
    if (! writeAll (connection, out.getMemoryBlock()))
        return;
    if (reply.stallMs > 0)
        pause (connection, reply.stallMs);
}

SilentPort::SilentPort()
{
    // sin_port is left zero, so bind takes a free port, which getsockname then reports; any
    // failure leaves port at 0.
    listener = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t size = sizeof (address);
    if (listener < 0 || ::bind (listener, (sockaddr*) &address, size) != 0 || ::listen (listener, 0) != 0
        || ::getsockname (listener, (sockaddr*) &address, &size) != 0)
        return;
    port = ntohs (address.sin_port);

    // Fill the accept queue; later handshakes are dropped.
    for (int i = 0; i < 4; ++i)
    {
        // Four non-blocking connects that nobody accepts; a backlog of 0 leaves room for hardly
        // any, so later handshakes stall.
        const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect (s, (sockaddr*) &address, sizeof (address));
        fillers.push_back (s);
    }
    // The first one completes its handshake at once on loopback and fills the queue.
    pollfd first { fillers.front(), POLLOUT, 0 };
    ::poll (&first, 1, 1000);
}

SilentPort::~SilentPort()
{
    for (const int s : fillers)
        ::close (s);
    if (listener >= 0)
        ::close (listener);
}
} // namespace testsupport
