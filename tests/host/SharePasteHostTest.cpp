// A share code travels between two instances as a user sends it: the first instance's share
// dialog puts the code, with a preset name typed into it, on the clipboard, and the second
// instance's context menu pastes it, which recalls the state and creates the user preset. All
// of it through the X server with a real pointer and keyboard, so it needs the screen to itself.
#include <gtest/gtest.h>

// JUCE first: it takes back some of Xlib's names (KeyPress) when Xlib comes before it.
#include "DawSession.h"
#include "XDriver.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "support/GuiTest.h"

namespace
{
using testhost::Format;

class SharedCodeHost : public ::testing::TestWithParam<Format>
{
};

// Screen bounds of the viewable top-level windows of this process (both JUCE copies, host and
// plug-in, mark theirs with _NET_WM_PID).
std::vector<juce::Rectangle<int>> ourWindows()
{
    std::vector<juce::Rectangle<int>> found;
    for (const auto w : testhost::viewableWindows())
        found.push_back (testhost::windowBounds (w));
    return found;
}

std::optional<juce::Rectangle<int>> windowOfSize (int w, int h)
{
    for (const auto& r : ourWindows())
        if (r.getWidth() == w && r.getHeight() == h)
            return r;
    return std::nullopt;
}

// The pointer and keyboard of the X server, as a user's hands.
class Hands
{
public:
    Hands() : display (testsupport::openTestDisplay()) {}
    ~Hands() { testsupport::closeTestDisplay (display); }
    bool ok() const { return display != nullptr; }

    void moveTo (juce::Point<int> p)
    {
        XTestFakeMotionEvent (display, -1, p.x + 150, p.y + 150, 0);
        flush (80);
        XTestFakeMotionEvent (display, -1, p.x, p.y, 0);
        flush (400);
    }

    // Press and release at once: a menu opened by the press must not take the release as a
    // choice.
    void click (juce::Point<int> p, unsigned int button = 1)
    {
        moveTo (p);
        XTestFakeButtonEvent (display, button, True, 0);
        XTestFakeButtonEvent (display, button, False, 0);
        flush (300);
    }

    // From now on keys go to whichever window lies under the pointer, until a window takes the
    // focus for itself.
    void keysFollowThePointer()
    {
        XSetInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);
        flush (100);
    }

    void key (KeySym sym)
    {
        const auto code = XKeysymToKeycode (display, sym);
        XTestFakeKeyEvent (display, code, True, 0);
        XTestFakeKeyEvent (display, code, False, 0);
        flush (120);
    }

    void type (const char* text)
    {
        for (auto* c = text; *c != 0; ++c)
            key (*c == ' ' ? XK_space : (KeySym) (unsigned char) *c);
    }

private:
    void flush (int pumpMs)
    {
        XSync (display, False);
        testsupport::pumpMessages (pumpMs);
    }

    Display* display;
};

juce::File configurationFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vesko Rilt Labs")
        .getChildFile ("ZEF Murkhollow.conf");
}

// Whether the product configuration holds a live user preset of that name.
bool storedPresetNamed (const juce::String& name)
{
    const auto xml = juce::parseXML (configurationFile());
    if (xml == nullptr)
        return false;
    if (auto* presets = xml->getChildByName ("presets"))
        for (auto* p : presets->getChildIterator())
            if (p->getStringAttribute ("_Name_") == name && ! p->getBoolAttribute ("_Deleted_"))
                return true;
    return false;
}

// The windows of `now` that `before` did not have.
std::vector<juce::Rectangle<int>> added (const std::vector<juce::Rectangle<int>>& before,
                                         const std::vector<juce::Rectangle<int>>& now)
{
    std::vector<juce::Rectangle<int>> result;
    for (const auto& r : now)
        if (std::find (before.begin(), before.end(), r) == before.end())
            result.push_back (r);
    return result;
}

// Right-clicks the editor's toolbar strip where no button lies, waits for the context menu and
// chooses the item `upPresses` up from the bottom of it with the keyboard. Answers what went
// wrong, or nothing.
juce::String chooseFromContextMenu (Hands& hands, testhost::HostWindow& window, int upPresses)
{
    juce::String problem;
    for (int round = 0; round < 3; ++round)
    {
        const auto before = ourWindows();
        // Without a window manager the X server now and then drops a press on a window that was
        // just mapped or raised: try again, as a user would.
        std::vector<juce::Rectangle<int>> menu;
        for (int attempt = 0; attempt < 5 && menu.empty(); ++attempt)
        {
            window.toFront (false);
            hands.click (window.getScreenPosition() + juce::Point<int> (480, 14), 3);
            testsupport::pumpUntil ([&] { return ! (menu = added (before, ourWindows())).empty(); }, 3000);
        }
        if (menu.size() != 1)
            return "no context menu opened (" + juce::String ((int) menu.size()) + " new windows)";

        const auto menuOpen = [&]
        {
            const auto now = ourWindows();
            return std::find (now.begin(), now.end(), menu.front()) != now.end();
        };

        // The menu opens with its corner under the pointer: no item or the first one is
        // highlighted, and from either the first Up reaches the last item. The open menu is
        // modal, so it takes the keys that reach any window of its plug-in.
        for (int i = 0; i < upPresses; ++i)
            hands.key (XK_Up);
        hands.key (XK_Return);
        if (testsupport::pumpUntil ([&] { return ! menuOpen(); }, 3000))
            return {};

        // The keys went astray: close the menu and start again.
        problem = "the menu did not take the keys";
        hands.key (XK_Escape);
        if (! testsupport::pumpUntil ([&] { return ! menuOpen(); }, 3000))
            return problem + ", nor Escape";
    }
    return problem;
}
} // namespace

TEST_P (SharedCodeHost, ShareCodePastedIntoASecondInstanceCreatesThePreset)
{
    ASSERT_TRUE (configurationFile().getParentDirectory().createDirectory());
    configurationFile().deleteFile();
    Hands hands;
    ASSERT_TRUE (hands.ok());

    auto source = testhost::loadPlugin (GetParam());
    auto target = testhost::loadPlugin (GetParam());
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    auto* sourceFrequency = testhost::findParameter (*source, "Frequency");
    auto* targetFrequency = testhost::findParameter (*target, "Frequency");
    ASSERT_NE (sourceFrequency, nullptr);
    ASSERT_NE (targetFrequency, nullptr);
    sourceFrequency->setValueNotifyingHost (0.75f);
    testhost::pumpMessages (200);
    ASSERT_GT (std::abs (targetFrequency->getValue() - 0.75f), 0.1f);

    testhost::HostWindow sourceWindow (source->createEditorIfNeeded(), { 60, 60 });
    testhost::HostWindow targetWindow (target->createEditorIfNeeded(), { 900, 60 });
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return windowOfSize (734, 539).has_value(); }, 30000));
    testsupport::pumpMessages (600);

    hands.keysFollowThePointer();

    // Source: "Share State..." is the last item of the menu.
    ASSERT_EQ (chooseFromContextMenu (hands, sourceWindow, 1), juce::String());
    // The dialog: 440 x 370 of content under a title bar of 30, in a border of one pixel.
    ASSERT_TRUE (testsupport::pumpUntil ([] { return windowOfSize (442, 402).has_value(); }, 30000));
    const auto dialog = *windowOfSize (442, 402);
    const juce::Point<int> content (dialog.getX() + 1, dialog.getY() + 31);
    // Twice: the first press on a window just mapped may be dropped (see above).
    hands.click (content + juce::Point<int> (40, 85));
    hands.click (content + juce::Point<int> (40, 85));
    hands.type ("deep bass 7");
    hands.click (content + juce::Point<int> (110, 342)); // "Copy to Clipboard"

    // The dialog is modal: it goes (its close button, right in the title bar) before the second
    // instance can be used, and the keyboard follows the pointer again.
    bool closed = false;
    for (int attempt = 0; attempt < 5 && ! closed; ++attempt)
    {
        hands.click ({ dialog.getRight() - 22, dialog.getY() + 16 });
        closed = testsupport::pumpUntil ([] { return ! windowOfSize (442, 402).has_value(); }, 2000);
    }
    ASSERT_TRUE (closed);
    hands.keysFollowThePointer();

    // Target: "Paste State (Ctrl+V)" is the item above it.
    ASSERT_EQ (chooseFromContextMenu (hands, targetWindow, 2), juce::String());
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return std::abs (targetFrequency->getValue() - 0.75f) < 1.0e-4f; }, 30000))
        << targetFrequency->getValue();
    EXPECT_TRUE (testsupport::pumpUntil ([] { return storedPresetNamed ("deep bass 7"); }, 30000))
        << configurationFile().loadFileAsString();
}

INSTANTIATE_TEST_SUITE_P (Formats, SharedCodeHost, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return juce::String (testhost::formatName (info.param)).toStdString(); });
