#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// Fetches the text behind one URL on a thread of its own ("url") and hands the result to its
// listeners on that thread while holding the message-manager lock, so that they may touch
// components and the configuration as the message thread does.
//
// What it will fetch, and how much:
// - only https, except plain http to this machine (127.0.0.1, [::1], localhost);
// - redirects are followed here rather than by curl, so that every target passes the same rule;
// - a connection time-out and an overall deadline, after which the request fails;
// - at most a small reply: a longer body fails the request;
// - only a whole reply: one that stalls past the time-out, breaks off short of its declared
//   length, or whose stream ends in an error fails the request, whatever part of it came.
// Stopping the thread (stopThread, signalThreadShouldExit), cancel() and the destructor all
// abort the running transfer at once and call no listener for it.
class AsyncUrl : public juce::Thread,
                 public juce::ChangeBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // A request succeeded: `text` is the accepted reply.
        virtual void urlLoaded (AsyncUrl* source, const juce::String& text);

        // A request failed; `error` is the HTTP status as decimal text ("0" without one).
        virtual void urlFailed (AsyncUrl* source, const juce::String& error) = 0;

        // Progress of sending a request body, 0 to 1, on the fetcher's thread without the
        // message-manager lock. A GET sends no body, so it is never called for one.
        virtual void urlProgress (AsyncUrl* source, float progress);
    };

    struct Limits
    {
        // Name lookup, TCP and TLS handshakes; also how long the reply may stall (curl counts
        // whole seconds). It bounds how long a stop can take: while connecting, JUCE's curl
        // stream waits in select() until curl's next timer, which is the end of this time-out,
        // and a cancel from another thread does not wake that wait. One second keeps every
        // stop well inside the 2000 ms that an editor grants.
        int connectionTimeoutMs = 1000;
        int deadlineMs = 20000; // from startRequest to the end of the reply
        int maxReplyBytes = 64;
        int maxRedirects = 5;
    };

    // Turns a received body into the text that urlLoaded gets; an empty result makes the
    // request fail as an empty body does.
    using ReplyFilter = std::function<juce::String (const juce::String& body)>;

    AsyncUrl();
    ~AsyncUrl() override;

    // Appends the listener unless it is registered already. Listeners are called from the last
    // registered to the first.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Starts fetching newUrl unless a request is running (then the call does nothing).
    void startRequest (const juce::URL& newUrl);

    // Aborts the running request at once; no listener hears of it. Any thread.
    void cancel();

    bool isCancelled() const noexcept { return cancelled.load(); }

    // -1 from startRequest until the thread runs, then 0, then the last HTTP status received.
    int getStatus() const noexcept { return status.load(); }

    // The accepted text of the last successful request.
    juce::String getResultText() const;

    // Only while no request runs; ignored otherwise.
    void setLimits (const Limits& newLimits);
    void setReplyFilter (ReplyFilter filter);

    // https anywhere, http only to 127.0.0.1, [::1] or localhost; nothing else.
    static bool isPermittedUrl (const juce::String& url);
    static bool isPermittedUrl (const juce::URL& url) { return isPermittedUrl (url.toString (true)); }

    // The redirect target `location` seen from `base` (absolute, scheme-relative, absolute path
    // or relative path).
    static juce::String resolveLocation (const juce::String& base, const juce::String& location);

    // Reply filter for a version lookup: trailing white space removed, then either 1 to 4
    // dot-separated groups of 1 to 9 digits, or a text starting with "Unknown". Anything else
    // gives an empty text.
    static juce::String versionReply (const juce::String& body);

private:
    struct Fetch;
    class ExitWatcher;
    class Deadline;

    void run() override;
    bool fetch (juce::String& body);
    bool stopRequested() const noexcept;
    void abortTransfer();
    void deadlinePassed();
    void notifyListeners (bool loaded, const juce::String& text);

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    std::atomic<int> status { 0 };
    juce::URL url;
    mutable juce::CriticalSection resultLock;
    juce::String resultText;
    std::atomic<bool> cancelled { false };
    std::atomic<bool> timedOut { false };

    Limits limits;
    ReplyFilter replyFilter;

    // The stream of the running transfer, owned by the thread; others may only cancel it.
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;

    std::unique_ptr<ExitWatcher> exitWatcher;
    std::unique_ptr<Deadline> deadline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncUrl)
};
