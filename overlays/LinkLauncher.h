#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// Opens web pages and "mailto:" links with the desktop's launcher and tells its owner when
// nothing could be opened.
//
// Starting the launcher proves little: xdg-open starts, finds no browser and ends with an error,
// while juce::URL::launchInDefaultBrowser only reports that the shell was started. So each link
// is opened on a thread of its own that waits for the launcher's exit status, and a failure is
// reported on the message thread. A launcher that is still running after `verdictMs` has handed
// the link to a program that is now showing it, so that counts as opened.
//
// The report never reaches an owner that is gone: the launcher's destructor stops every wait
// (its outcome is not reported), and a report already queued is dropped once the launcher is
// deleted.
class LinkLauncher
{
public:
    // Opens `url` and answers the launcher's exit status once it ended (0: opened; -1: the
    // launcher could not be started), or nothing when keepWaiting() turned false first. Blocks;
    // runs on the link's own thread.
    using Run = std::function<std::optional<int> (const juce::URL& url, const std::function<bool()>& keepWaiting)>;

    // The opener the application uses: the owner of the launcher hands it a link and what to do
    // when it could not be opened.
    using Opener = std::function<void (const juce::URL& url, std::function<void()> failed)>;

    static constexpr int verdictMs = 10000;

    // The desktop's launcher as juce::URL::launchInDefaultBrowser starts it on Linux: xdg-open,
    // and when that fails the browsers JUCE tries in turn, through /bin/sh. The address is
    // handed over as an argument, never as part of the shell's command text.
    static std::optional<int> runSystemLauncher (const juce::URL& url, const std::function<bool()>& keepWaiting);

    explicit LinkLauncher (Run run = runSystemLauncher);
    ~LinkLauncher();

    // Starts opening `url`. `failed` runs on the message thread when the address is empty, when
    // the launcher could not be started or when it ended with an error, unless this launcher is
    // deleted first. Message thread.
    void open (const juce::URL& url, std::function<void()> failed);

    // Whether a link is still waiting for its launcher's verdict. Message thread.
    bool isWaiting() const;

    // An opener holding a launcher of its own, which lives as long as the last copy of it.
    static Opener makeOpener (Run run = runSystemLauncher);

    // The title and text of the box that says a link could not be opened: which program could
    // not be started (a mail program for "mailto:" links, a web browser otherwise) and for
    // what (the page's address, or the mail's recipient).
    static const char* const unopenedLinkTitle;
    static juce::String describeUnopenedLink (const juce::String& address);

private:
    class Launch;

    Run run;
    std::vector<std::unique_ptr<Launch>> launches;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LinkLauncher)
    JUCE_DECLARE_NON_COPYABLE (LinkLauncher)
};
