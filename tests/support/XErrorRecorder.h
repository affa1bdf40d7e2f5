#pragma once

// Every X error of the test process, recorded instead of ignored. In a plug-in JUCE installs no X
// error handler, so an error on any connection of the host's process (JUCE's inside the plug-in,
// or one the plug-in opened itself) goes to the host's handler, and a GTK host's ends the
// process. The host-level tests therefore fail a test on any error the plug-in caused, except the
// few JUCE's own code makes on a server without a window manager and the plug-in cannot avoid.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace testsupport::xerrors
{
// Whose connection an error came on.
enum class Connection
{
    plugin,     // any connection the test host did not open: JUCE's inside the plug-in, or ours
    hostJuce,   // the test host's own JUCE window system
    testHelper, // one of the test's helper connections (openTestDisplay)
};

struct Error
{
    const _XDisplay* display = nullptr;
    Connection connection = Connection::plugin;
    int code = 0, request = 0, minor = 0;
    unsigned long resource = 0, serial = 0;
    std::string test;
    const char* allowedBecause = nullptr; // why it is no fault of the plug-in's, or nullptr

    std::string describe() const;
};

// Installs the recording handler (once, first thing in main). `hostJuceDisplay` may be given
// later, as soon as the test host's JUCE has opened its connection.
void install();
void setHostJuceDisplay (const _XDisplay* display);

// A window the test itself destroyed behind the host's JUCE (as a host tearing its window down
// first): while this lives, the host's JUCE asking about that window or its children is expected
// to fail, and so is the plug-in's JUCE destroying a window that died with it.
class HostDestroyedWindow
{
public:
    explicit HostDestroyedWindow (unsigned long window);
    ~HostDestroyedWindow();
    HostDestroyedWindow (const HostDestroyedWindow&) = delete;
    HostDestroyedWindow& operator= (const HostDestroyedWindow&) = delete;

private:
    unsigned long window;
};

// Another client of the test's gives the keyboard to windows of its own and destroys them: while
// this lives, the test host's JUCE asking about the window that has the keyboard, when it hears of
// a focus change, is expected to fail. The plug-in's connection gets no such allowance.
class OthersFocusChurn
{
public:
    OthersFocusChurn();
    ~OthersFocusChurn();
    OthersFocusChurn (const OthersFocusChurn&) = delete;
    OthersFocusChurn& operator= (const OthersFocusChurn&) = delete;
};

// What was recorded: the faults one by one (the first ones), the allowed ones counted by kind.
struct Errors
{
    std::vector<Error> faults;
    size_t faultsNotKept = 0;
    std::map<std::string, int> allowed;
};

// The errors recorded since the last call.
Errors takeErrors();

// Prints the allowed errors by kind; returns the failure message listing the faults (empty when
// there is none).
std::string report (const Errors& errors, const char* when);

// A listener that reports each test's errors at its end, as a failure of that test.
std::unique_ptr<::testing::TestEventListener> makeListener();

// Appends `makeListener()` to gtest's listeners, where it reports before the result printer.
void listen();
} // namespace testsupport::xerrors
