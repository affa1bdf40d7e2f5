#include "overlays/LinkLauncher.h"

#include <algorithm>

namespace
{
// How often a waiting link looks whether it is still wanted; bounds how long a stop takes.
constexpr int pollMs = 50;
// Far more than a well-behaved Run needs to notice a stop.
constexpr int stopTimeoutMs = 5000;
} // namespace

class LinkLauncher::Launch : public juce::Thread
{
public:
    Launch (Run r, const juce::URL& u, std::function<void()> f, juce::WeakReference<LinkLauncher> o)
        : juce::Thread ("link"), runLauncher (std::move (r)), url (u), failed (std::move (f)), owner (std::move (o))
    {
    }

    ~Launch() override { stopThread (stopTimeoutMs); }

    void run() override
    {
        const auto status = runLauncher (url, [this] { return ! threadShouldExit(); });
        if (! status.has_value() || *status == 0)
            return;
        juce::MessageManager::callAsync ([o = owner, f = failed]
        {
            if (o != nullptr && f != nullptr)
                f();
        });
    }

private:
    const Run runLauncher;
    const juce::URL url;
    const std::function<void()> failed;
    const juce::WeakReference<LinkLauncher> owner;
};

std::optional<int> LinkLauncher::runSystemLauncher (const juce::URL& url, const std::function<bool()>& keepWaiting)
{
    auto address = url.toString (true);
    if (address.containsChar ('@') && ! address.containsChar (':'))
        address = "mailto:" + address;

    // The programs and their order are JUCE's (Process::openDocument); the exit status is the
    // last one tried.
    const juce::StringArray args { "/bin/sh", "-c",
                                   "xdg-open \"$1\" || /etc/alternatives/x-www-browser \"$1\" || firefox \"$1\""
                                   " || mozilla \"$1\" || google-chrome \"$1\" || chromium-browser \"$1\""
                                   " || opera \"$1\" || konqueror \"$1\"",
                                   "open-link", address };
    juce::ChildProcess launcher;
    if (! launcher.start (args, 0))
        return -1;

    const auto started = juce::Time::getMillisecondCounter();
    while (! launcher.waitForProcessToFinish (pollMs))
    {
        if (! keepWaiting())
            return std::nullopt;
        if (juce::Time::getMillisecondCounter() - started >= (juce::uint32) verdictMs)
            return 0;
    }
    return (int) launcher.getExitCode();
}

LinkLauncher::LinkLauncher (Run r) : run (std::move (r)) {}

LinkLauncher::~LinkLauncher()
{
    // Every wait is told at once, so that they end together rather than one after the other.
    for (auto& launch : launches)
        launch->signalThreadShouldExit();
    launches.clear();
}

void LinkLauncher::open (const juce::URL& url, std::function<void()> failed)
{
    launches.erase (std::remove_if (launches.begin(), launches.end(),
                                    [] (const auto& launch) { return ! launch->isThreadRunning(); }),
                    launches.end());

    if (url.isEmpty() || run == nullptr)
    {
        if (failed != nullptr)
            failed();
        return;
    }

    launches.push_back (std::make_unique<Launch> (run, url, std::move (failed), juce::WeakReference<LinkLauncher> (this)));
    launches.back()->startThread();
}

bool LinkLauncher::isWaiting() const
{
    return std::any_of (launches.begin(), launches.end(), [] (const auto& launch) { return launch->isThreadRunning(); });
}

LinkLauncher::Opener LinkLauncher::makeOpener (Run r)
{
    auto launcher = std::make_shared<LinkLauncher> (std::move (r));
    return [launcher] (const juce::URL& url, std::function<void()> failed) { launcher->open (url, std::move (failed)); };
}

const char* const LinkLauncher::unopenedLinkTitle = "Can't open link";

juce::String LinkLauncher::describeUnopenedLink (const juce::String& address)
{
    if (! address.startsWith ("mailto:"))
        return "No web browser could be started for:\n" + address;

    // A mail that names no recipient (one the user addresses in the mail program) names nothing.
    const auto recipient = address.fromFirstOccurrenceOf ("mailto:", false, false).upToFirstOccurrenceOf ("?", false, false);
    return recipient.isEmpty() ? juce::String ("No mail program could be started.")
                               : "No mail program could be started for:\n" + recipient;
}
