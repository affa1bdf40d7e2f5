/*
 * Runs one HTTP(S) GET at a time on its own thread and reports the outcome to listeners on the
 * message thread. startRequest resets the flags, arms the deadline timer and starts run(), which
 * calls fetch. In fetch, every hop, redirects included, must pass isPermittedUrl, and the body
 * must arrive whole, within the size limit and as valid UTF-8. The reply filter then shapes the
 * text, which is stored under resultLock before listeners are told. cancel(), the deadline and a
 * thread stop all end a transfer the same way: by setting a flag that stopRequested sees, and by
 * calling abortTransfer, which cancels the active stream under streamLock.
 */
#include "overlays/AsyncUrl.h"

// urlLoaded and urlProgress do nothing unless a listener overrides them.
void AsyncUrl::Listener::urlLoaded (AsyncUrl*, const juce::String&) {}
void AsyncUrl::Listener::urlProgress (AsyncUrl*, float) {}

//==============================================================================
// Whoever stops the thread (the owner's stopThread, a MessageManagerLock giving up) also
// aborts the transfer, so a stop never waits for curl's own time-outs.
class AsyncUrl::ExitWatcher : public juce::Thread::Listener
{
public:
    explicit ExitWatcher (AsyncUrl& o) : owner (o) {}
    // Called on the thread that signals the exit, so the transfer stops even while run() is
    // blocked in a read.
    void exitSignalSent() override { owner.abortTransfer(); }

private:
    AsyncUrl& owner;
};

// The overall deadline of a request. Runs on the message thread, which is where requests start.
class AsyncUrl::Deadline : public juce::Timer
{
public:
    explicit Deadline (AsyncUrl& o) : owner (o) {}
    ~Deadline() override { stopTimer(); }
    void timerCallback() override
    {
        // Stopped before acting, so it fires once per request.
        stopTimer();
        owner.deadlinePassed();
    }

private:
    AsyncUrl& owner;
};

// Hands JUCE's upload progress on to the listeners and aborts an upload once cancelled.
struct AsyncUrl::Fetch : public juce::WebInputStream::Listener
{
    explicit Fetch (AsyncUrl& o) : owner (o) {}

    bool postDataSendProgress (juce::WebInputStream&, int bytesSent, int totalBytes) override
    {
        // For example, 512 of 2048 bytes sent gives 0.25; a total of 0 reports 1.
        const float progress = totalBytes > 0 ? (float) bytesSent / (float) totalBytes : 1.0f;
        {
            const juce::ScopedLock sl (owner.listenerLock);
            for (int i = owner.listeners.size(); --i >= 0;)
            {
                // Clamped on every step because a listener may remove others while it is being
                // called.
                i = juce::jmin (i, owner.listeners.size() - 1);
                if (i < 0)
                    break;
                owner.listeners.getUnchecked (i)->urlProgress (&owner, progress);
            }
        }
        // Returning false makes JUCE abort the upload.
        return ! owner.stopRequested();
    }

    AsyncUrl& owner;
};

//==============================================================================
AsyncUrl::AsyncUrl()
    : juce::Thread ("url"),
      exitWatcher (std::make_unique<ExitWatcher> (*this)),
      deadline (std::make_unique<Deadline> (*this))
{
    // Registers the watcher so that a stop signal aborts the transfer.
    juce::Thread::addListener (exitWatcher.get());
}

AsyncUrl::~AsyncUrl()
{
    // Everything the thread touches must outlive it: abort, join, and only then let the
    // members go.
    cancel();
    deadline->stopTimer();
    stopThread (-1);
    juce::Thread::removeListener (exitWatcher.get());
}

void AsyncUrl::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    // A listener added twice is held only once.
    listeners.addIfNotAlreadyThere (listener);
}

void AsyncUrl::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void AsyncUrl::startRequest (const juce::URL& newUrl)
{
    // A request made while one is running is ignored, not queued.
    if (isThreadRunning())
        return;

    // Stays -1 until run() starts; run() sets it to 0, and a received status then replaces it.
    status = -1;
    cancelled = false;
    timedOut = false;
    url = newUrl;
    // The timer needs a message manager; without one, or with deadlineMs at 0, there is no overall
    // deadline.
    if (limits.deadlineMs > 0 && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        deadline->startTimer (limits.deadlineMs);
    startThread();
}

void AsyncUrl::cancel()
{
    cancelled = true;
    // Also gives up a wait for the message-manager lock; aborts the transfer (ExitWatcher).
    signalThreadShouldExit();
    abortTransfer();
}

juce::String AsyncUrl::getResultText() const
{
    const juce::ScopedLock sl (resultLock);
    return resultText;
}

void AsyncUrl::setLimits (const Limits& newLimits)
{
    // Ignored while a request runs, so the thread reads values that do not change under it.
    if (! isThreadRunning())
        limits = newLimits;
}

void AsyncUrl::setReplyFilter (ReplyFilter filter)
{
    if (! isThreadRunning())
        replyFilter = std::move (filter);
}

bool AsyncUrl::stopRequested() const noexcept
{
    // Any one of the three stops the transfer: a cancel, the deadline or an exit signal.
    return cancelled.load() || timedOut.load() || threadShouldExit();
}

void AsyncUrl::abortTransfer()
{
    // Done under streamLock, so the stream cannot be detached and deleted between the null check
    // and the cancel.
    const juce::ScopedLock sl (streamLock);
    if (activeStream != nullptr)
        activeStream->cancel();
}

void AsyncUrl::deadlinePassed()
{
    // A timer that fires after the thread has ended changes nothing.
    if (! isThreadRunning())
        return;
    timedOut = true;
    abortTransfer();
}

//==============================================================================
namespace
{
struct UrlParts
{
    juce::String scheme, authority, rest;
};

UrlParts splitUrl (const juce::String& url)
{
    UrlParts parts;
    // No "://", or one at the very start, gives empty parts, which isPermittedUrl and
    // resolveLocation both refuse.
    const int schemeEnd = url.indexOf ("://");
    if (schemeEnd <= 0)
        return parts;
    parts.scheme = url.substring (0, schemeEnd).toLowerCase();
    const auto afterScheme = url.substring (schemeEnd + 3);
    const int authorityEnd = afterScheme.indexOfAnyOf ("/?#");
    parts.authority = authorityEnd < 0 ? afterScheme : afterScheme.substring (0, authorityEnd);
    parts.rest = authorityEnd < 0 ? juce::String() : afterScheme.substring (authorityEnd);
    return parts;
}

bool isPort (const juce::String& text)
{
    // One to five digits; the range of the number is not checked.
    return text.isNotEmpty() && text.length() <= 5 && text.containsOnly ("0123456789");
}

// Exactly "127.0.0.1", "localhost" or "[::1]", with an optional port: nothing that a URL parser
// could read as another host (no user part, no other spelling of the address).
bool isLoopbackAuthority (const juce::String& authority)
{
    for (auto host : { "127.0.0.1", "localhost", "[::1]" })
    {
        const juce::String h (host);
        if (authority.equalsIgnoreCase (h))
            return true;
        // "localhost:8080" passes; "localhost:", "localhost." and "user@localhost" do not.
        if (authority.startsWithIgnoreCase (h + ":") && isPort (authority.substring (h.length() + 1)))
            return true;
    }
    return false;
}

bool hasUnsafeCharacters (const juce::String& url)
{
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Spaces, control characters, DEL and backslash all make the URL unsafe.
        if (c <= ' ' || c == 0x7f || c == '\\')
            return true;
    }
    return false;
}

bool isRedirectStatus (int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}
} // namespace

bool AsyncUrl::isPermittedUrl (const juce::String& url)
{
    if (hasUnsafeCharacters (url))
        return false;
    const auto parts = splitUrl (url);
    if (parts.authority.isEmpty())
        return false;
    // https may go to any host; plain http may go only to a loopback address.
    if (parts.scheme == "https")
        return true;
    return parts.scheme == "http" && isLoopbackAuthority (parts.authority);
}

juce::String AsyncUrl::resolveLocation (const juce::String& base, const juce::String& location)
{
    const auto loc = location.trim();
    if (loc.isEmpty())
        return {};
    const int schemeEnd = loc.indexOf ("://");
    // An absolute location, with any scheme made of letters, digits, +, - or ., is returned as it
    // is; isPermittedUrl checks it on the next hop.
    if (schemeEnd > 0 && loc.substring (0, schemeEnd).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
        return loc;

    const auto parts = splitUrl (base);
    if (parts.scheme.isEmpty())
        return {};
    // A scheme-relative location such as "//h2/x" keeps the scheme of the base.
    if (loc.startsWith ("//"))
        return parts.scheme + ":" + loc;
    const auto origin = parts.scheme + "://" + parts.authority;
    if (loc.startsWithChar ('/'))
        return origin + loc;

    auto path = parts.rest.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    if (loc.startsWithChar ('?'))
        return origin + (path.isEmpty() ? "/" : path) + loc;
    // Keeps the path up to and including its last slash; an empty path becomes "/".
    path = path.upToLastOccurrenceOf ("/", true, false);
    return origin + (path.isEmpty() ? "/" : path) + loc;
}

juce::String AsyncUrl::versionReply (const juce::String& body)
{
    const auto text = body.trimEnd();
    // A reply starting with Unknown passes unchanged.
    if (text.startsWith ("Unknown"))
        return text;

    // Groups of 1 to 9 digits, separated by single dots, 1 to 4 groups.
    int groups = 1, digits = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '.')
        {
            // For example, "1.2.30" passes, while "1..2", ".1" and a fifth group all fail.
            if (digits == 0 || ++groups > 4)
                return {};
            digits = 0;
        }
        else if (c >= '0' && c <= '9')
        {
            if (++digits > 9)
                return {};
        }
        else
        {
            return {};
        }
    }
    // An empty reply or one ending in a dot fails.
    if (digits == 0)
        return {};
    return text;
}

//==============================================================================
bool AsyncUrl::fetch (juce::String& body)
{
    // The progress listener is shared by every hop.
    Fetch progress (*this);
    auto current = url.toString (true);

    for (int redirects = 0;; ++redirects)
    {
        if (! isPermittedUrl (current))
            return false;

        auto stream = std::make_unique<juce::WebInputStream> (juce::URL (current), false);
        // JUCE follows no redirects by itself, so each hop goes through the permission check
        // above.
        stream->withConnectionTimeout (limits.connectionTimeoutMs).withNumRedirectsToFollow (0);

        {
            const juce::ScopedLock sl (streamLock);
            // The stop check and publishing the stream share a lock with abortTransfer: a stop
            // either comes first and ends the fetch here, or comes after and cancels this stream.
            if (stopRequested())
                return false;
            activeStream = stream.get();
        }

        struct Detach
        {
            AsyncUrl& o;
            ~Detach()
            {
                const juce::ScopedLock sl (o.streamLock);
                o.activeStream = nullptr;
            }
        };

        // Declared after the stream, so it is destroyed first: on every return, activeStream is
        // cleared before the stream it points to is deleted.
        Detach detach { *this };

        if (! stream->connect (&progress) || stopRequested())
            return false;

        const int code = stream->getStatusCode();
        // Stored for run(), which reports the status when there is no text.
        status = code;

        if (code >= 300 && code < 400)
        {
            const auto location = stream->getResponseHeaders()["Location"];
            // Only 301, 302, 303, 307 and 308 with a Location header are followed; with
            // maxRedirects at 3, a fourth redirect fails.
            if (! isRedirectStatus (code) || location.isEmpty() || redirects >= limits.maxRedirects)
                return false;
            current = resolveLocation (current, location);
            if (current.isEmpty())
                return false;
            continue;
        }

        // One byte more than allowed tells a body that is too long.
        const int cap = juce::jmax (0, limits.maxReplyBytes);
        // With a cap of 1000, 1001 bytes are asked for and getting all 1001 fails the reply; a
        // negative limit counts as 0.
        juce::HeapBlock<char> buffer ((size_t) cap + 1);
        const int got = stream->read (buffer.get(), cap + 1);
        if (stopRequested() || got > cap || got < 0)
            return false;
        // A read that returns less than it asked for means the transfer is over, not that it
        // went well: curl's stall time-out, a connection dropped short of the declared length,
        // a chunked stream broken off and a cancel all end it too, and the read then hands back
        // whatever had come so far. Only a normal end with every declared byte is a reply.
        if (stream->isError() || ! stream->isExhausted())
            return false;
        // A body shorter or longer than its declared length fails; -1, meaning no declared length,
        // skips this check.
        if (const auto declared = stream->getTotalLength(); declared >= 0 && declared != got)
            return false;
        // Checked before conversion, so invalid bytes fail the request.
        if (! juce::CharPointer_UTF8::isValidString (buffer.get(), got))
            return false;
        body = juce::String::fromUTF8 (buffer.get(), got);
        return true;
    }
}

void AsyncUrl::run()
{
    // Cleared here on the thread, so a fetch that fails before any response reports "0".
    status = 0;
    {
        const juce::ScopedLock sl (resultLock);
        resultText = {};
    }

    juce::String body;
    const bool received = fetch (body);
    // A cancel or a thread stop ends silently; a timeout continues and is reported as a failure.
    if (cancelled.load() || threadShouldExit())
        return;

    const int code = status.load();
    juce::String text;
    // There is text only for a received, non-empty reply with a status below 400; a filter that
    // returns empty turns the result into a failure.
    if (received && code > 0 && code < 400 && body.isNotEmpty())
        text = replyFilter ? replyFilter (body) : body;

    // The lock waits for the message thread, but gives up when this thread is told to exit.
    const juce::MessageManagerLock mml (this);
    // cancelled is checked again because cancel() may have run on the message thread during the
    // wait.
    if (! mml.lockWasGained() || cancelled.load())
        return;

    // The reply is in, so the deadline must not fire.
    deadline->stopTimer();
    {
        const juce::ScopedLock sl (resultLock);
        resultText = text;
    }
    // On failure the listeners get the status as text, for example "404".
    notifyListeners (text.isNotEmpty(), text.isNotEmpty() ? text : juce::String (code));
}

void AsyncUrl::notifyListeners (bool loaded, const juce::String& text)
{
    // Listeners are called under listenerLock, on the message thread while run() holds the
    // message-manager lock.
    const juce::ScopedLock sl (listenerLock);
    for (int i = listeners.size(); --i >= 0;)
    {
        // A listener may remove others while it is called.
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;
        auto* l = listeners.getUnchecked (i);
        if (loaded)
            l->urlLoaded (this, text);
        else
            l->urlFailed (this, text);
    }
}
