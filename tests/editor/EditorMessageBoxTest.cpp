// The editor's message boxes on an X server without a window manager (as the tests run): they
// open over the editor and stay in front of the windows they block, whatever the user clicks.
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "overlays/SettingsOverlay.h"
#include "overlays/ZEFDialog.h"

#include "support/XWindows.h"

#include <functional>
#include <string>

using namespace testsupport;

namespace
{
// Counts the presses that reach a blocked window (JUCE hands them to the global listeners).
struct PressCounter : juce::MouseListener
{
    PressCounter() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~PressCounter() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

juce::AlertWindow* openMessageBox()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// The editor in a window of its own, away from the middle of the screen, as a host shows it.
struct EditorOnScreen
{
    EditorOnScreen()
    {
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (0);
        editor.setVisible (true);
        testsupport::pumpUntil ([this] { return windowOf (editor) != 0 && stackingIndex (windowOf (editor)) >= 0; }, 30000);
    }
    ~EditorOnScreen()
    {
        // Boxes left open go before the editor whose look draws them.
        while (auto* box = openMessageBox())
        {
            box->exitModalState (0);
            testsupport::pumpMessages (20);
        }
    }

    ZefBrightfellAudioProcessor processor;
    editortest::TestEditor editor { processor };
};

enum class Clicked
{
    settingsWindow,
    editor
};

struct FrontCase
{
    const char* name;
    Clicked clicked;
    bool blockedWindowRaisedFirst; // as a window manager raises what the user clicks
};

void PrintTo (const FrontCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageBoxInFront : public ::testing::TestWithParam<FrontCase>
{
};
} // namespace

// The settings window is open and one of its message boxes is up: a click on the settings window
// or on the editor, both blocked by the box, leaves the box (or brings it back) in front of them.
TEST_P (MessageBoxInFront, AClickOnABlockedWindowLeavesTheBoxInFront)
{
    const auto c = GetParam();
    EditorOnScreen screen;
    auto& editor = screen.editor;

    editor.buttonClicked (&editor.settingsButton);
    auto* settings = editor.dialog;
    ASSERT_NE (settings, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return stackingIndex (windowOf (*settings)) >= 0; }, 30000));

    // As the settings window shows a message (a link that does not open, for one).
    SettingsOverlay::systemServices (&editor).showMessage (juce::MessageBoxIconType::WarningIcon, "Can't open link",
                                                           "No web browser could be started.", "Ok");
    auto* box = openMessageBox();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return isAbove (windowOf (*box), windowOf (*settings)); }, 30000));

    juce::Component& clicked = c.clicked == Clicked::settingsWindow ? static_cast<juce::Component&> (*settings) : editor;
    if (c.blockedWindowRaisedFirst)
    {
        raiseBehindJuce (windowOf (clicked));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return isAbove (windowOf (clicked), windowOf (*box)); }, 30000));
    }

    PressCounter blockedPresses;
    sendClick (clicked, { clicked.getWidth() / 2, clicked.getHeight() - 20 });
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return blockedPresses.presses > 0; }, 30000)) << "the press reached the blocked window";

    // The click sets more off (the keyboard handed to the blocked window and back to the box,
    // restacking): once all of it has run, the box is in front.
    const auto boxInFront = [&] { return isAbove (windowOf (*box), windowOf (*settings)) && isAbove (windowOf (*box), windowOf (editor)); };
    const auto stacking = [&]
    {
        return "box " + std::to_string (stackingIndex (windowOf (*box))) + ", settings " + std::to_string (stackingIndex (windowOf (*settings)))
               + ", editor " + std::to_string (stackingIndex (windowOf (editor)));
    };
    EXPECT_TRUE (testsupport::pumpUntil (boxInFront, 30000)) << stacking();
    settleMessages();
    EXPECT_TRUE (boxInFront()) << stacking();
    EXPECT_EQ (openMessageBox(), box) << "the box is still the one that blocks";
    writeSnapshot (captureScreen (editor.getScreenBounds().getUnion (settings->getScreenBounds()).getUnion (box->getScreenBounds())),
                   juce::String ("message_box_in_front_") + c.name);
}

INSTANTIATE_TEST_SUITE_P (Windows, MessageBoxInFront,
                          ::testing::Values (FrontCase { "SettingsWindow", Clicked::settingsWindow, false },
                                             FrontCase { "RaisedSettingsWindow", Clicked::settingsWindow, true },
                                             FrontCase { "Editor", Clicked::editor, false },
                                             FrontCase { "RaisedEditor", Clicked::editor, true }),
                          [] (const auto& test) { return std::string (test.param.name); });

// A pasted code whose preset cannot be made tells so in a box over the editor, as the editor's
// other boxes, not in the middle of the screen.
TEST (EditorMessageBox, PresetNotCreatedOpensOverTheEditor)
{
    EditorOnScreen screen;
    auto& editor = screen.editor;
    const auto screenCentre = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getCentre();
    ASSERT_FALSE (editor.getScreenBounds().contains (screenCentre)) << "the editor lies away from the screen's middle";

    editor.createPresetFromPaste ("Quote\"d");
    auto* box = openMessageBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "PRESET NOT CREATED");
    EXPECT_TRUE (editor.getScreenBounds().contains (box->getScreenBounds().getCentre()))
        << box->getScreenBounds().toString() << " over " << editor.getScreenBounds().toString();
}

namespace
{
// A box the settings window or the help overlay shows, and what opens it from the editor.
struct OverEditorCase
{
    const char* name;
    const char* title;
    std::function<void (editortest::TestEditor&)> open;
};

void PrintTo (const OverEditorCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoxOverTheEditor : public ::testing::TestWithParam<OverEditorCase>
{
};

void openSettingsNotice (editortest::TestEditor& editor)
{
    editor.buttonClicked (&editor.settingsButton);
    auto* settings = dynamic_cast<SettingsOverlay*> (editor.windowOverlay);
    ASSERT_NE (settings, nullptr);
    ASSERT_TRUE (juce::String (SettingsOverlay::videoTutorialUrl).isEmpty()) << "the video tutorial notice is shown";
    // The user went on in another program (a link's verdict may come late; a host's own windows
    // are not ours either): no window of ours is active for the box to fall back on.
    auto& window = *editor.dialog;
    // The window takes the keyboard, which its field gets back once JUCE has seen it happen.
    juce::Component::unfocusAllComponents();
    window.getPeer()->grabFocus();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return focusWindow() == windowOf (window) && window.hasKeyboardFocus (true); }, 30000));
    giveKeyboardToNoWindow();
    ASSERT_TRUE (testsupport::pumpUntil ([] { return juce::TopLevelWindow::getActiveTopLevelWindow() == nullptr; }, 30000))
        << "focus " << focusWindow() << ", foreground " << juce::Process::isForegroundProcess();
    settings->buttonClicked (&settings->videoButton);
}

void openHelpWithARefusedFile (editortest::TestEditor& editor)
{
    const auto file = HelpLibrary::getDefaultUserFile();
    ASSERT_TRUE (file.replaceWithText ("{ \"help\": { \"mix\": "));
    editor.helpButton.setToggleState (true, juce::dontSendNotification);
    editor.buttonClicked (&editor.helpButton);
    file.deleteFile();
}
} // namespace

// The settings window's and the help overlay's boxes open over the editor, as the editor's own
// do, not in the middle of the screen.
TEST_P (BoxOverTheEditor, OpensOverTheEditor)
{
    const auto& c = GetParam();
    EditorOnScreen screen;
    auto& editor = screen.editor;
    const auto screenCentre = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getCentre();
    ASSERT_FALSE (editor.getScreenBounds().contains (screenCentre)) << "the editor lies away from the screen's middle";

    c.open (editor);
    ASSERT_FALSE (HasFatalFailure());
    auto* box = openMessageBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), c.title);
    EXPECT_TRUE (editor.getScreenBounds().contains (box->getScreenBounds().getCentre()))
        << box->getScreenBounds().toString() << " over " << editor.getScreenBounds().toString();
}

INSTANTIATE_TEST_SUITE_P (EditorMessageBox, BoxOverTheEditor,
                          ::testing::Values (OverEditorCase { "SettingsNotice", "Official video tutorial", openSettingsNotice },
                                             OverEditorCase { "HelpFileError", "Help.json Error", openHelpWithARefusedFile }),
                          [] (const auto& test) { return std::string (test.param.name); });
