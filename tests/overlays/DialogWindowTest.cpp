/*
 * Checks the preset and rename dialogs hosted in a ZEFDialog window: the title bar and child
 * bounds at three scales, the overlay sizes that setScale sets, the messages that accept, cancel,
 * "Ok" and close send, rescaling the window, and background clicks. Overlays are created with new
 * and handed to a ZEFDialog, which deletes them when it goes; the first test checks this with a
 * SafePointer, and the DialogSizesAtEachScale test, which has no dialog, owns its overlays through
 * unique_ptr. A Recorder from the shared test support listens to an overlay, and settle() returns
 * what it recorded, in order.
 */
#include <gtest/gtest.h>

#include "overlays/PresetDialogs.h"
#include "overlays/ZEFDialog.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "tests/overlays/OverlayTestSupport.h"

using overlaytest::Recorder;
using testsupport::pixelAt;

namespace
{
// Counts its close calls and, by default, deletes the dialog it is told about, so with several of
// these registered only the first one called can run before the dialog is gone.
struct DialogListener : ZEFDialog::Listener
{
    void dialogClosed (ZEFDialog* d) override
    {
        // Counted before the delete, so the count also records the call that ended the dialog.
        ++closed;
        if (deleteOnClose)
            delete d;
    }
    int closed = 0;
    bool deleteOnClose = true;
};

// One expected row per scale: the scale, the title bar height, and the bounds of the overlay, the
// name field, and the accept and cancel buttons.
struct Geometry
{
    float scale;
    int titleBar;
    juce::Rectangle<int> nameDialog, field, accept, cancel;
};

// Sizes and child bounds of the name dialogs (rename, create, overwrite) at each scale.
const Geometry nameDialogGeometry[] = {
    { 1.0f, 30, { 0, 0, 360, 140 }, { 114, 66, 230, 20 }, { 226, 102, 120, 26 }, { 144, 102, 80, 26 } },
    { 1.25f, 38, { 0, 0, 450, 175 }, { 142, 83, 288, 25 }, { 282, 128, 150, 33 }, { 179, 128, 100, 33 } },
    { 1.5f, 45, { 0, 0, 540, 210 }, { 171, 99, 345, 30 }, { 339, 152, 180, 39 }, { 216, 152, 120, 39 } },
};
} // namespace

class DialogWindowTest : public ::testing::Test
{
protected:
    // Supplies the controller that the create and overwrite overlays need, and the processor
    // itself for the rename overlay.
    ZefBrightfellAudioProcessor processor;
};

TEST_F (DialogWindowTest, NameDialogGeometryAndTitleBarAtEachScale)
{
    for (const auto& g : nameDialogGeometry)
    {
        // Raw new because the dialog takes ownership; the SafePointer turns null once the overlay
        // is deleted.
        auto* overlay = new AddUserPresetOverlay ("CREATE USER PRESET", &processor.getController());
        juce::Component::SafePointer<juce::Component> alive (overlay);
        {
            // Scoped so that the dialog, and with it the overlay, is destroyed before the check
            // after the block.
            ZEFDialog dialog (overlay->title, overlay, g.scale);
            testsupport::pumpMessages (50);

            const auto tag = "scale " + overlaytest::scaleName (g.scale);
            EXPECT_EQ (dialog.getTitleBarHeight(), g.titleBar) << tag;
            EXPECT_EQ (overlay->getLocalBounds(), g.nameDialog) << tag;
            EXPECT_EQ (overlay->nameEditor.getBounds(), g.field) << tag;
            EXPECT_EQ (overlay->acceptButton.getBounds(), g.accept) << tag;
            EXPECT_EQ (overlay->cancelButton.getBounds(), g.cancel) << tag;
            EXPECT_EQ (dialog.getContentComponent(), overlay);
            // The window height is the overlay height plus the title bar plus the top and bottom
            // border; at scale 1 that is 140 plus 30 plus the border.
            EXPECT_EQ (dialog.getHeight() - overlay->getHeight() - dialog.getTitleBarHeight(),
                       dialog.getBorderThickness().getTopAndBottom()) << tag;
            EXPECT_EQ (dialog.getName(), "CREATE USER PRESET");
            EXPECT_TRUE (dialog.isOnDesktop());
            // The dialog must not show its own entry on the taskbar.
            EXPECT_EQ (dialog.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
            EXPECT_FALSE (dialog.isResizable());
            EXPECT_FLOAT_EQ (dialog.lookAndFeel.scale, g.scale);
            // The title bar is drawn with the dialog's own look, whose scale follows the dialog
            // rather than the overlay.
            EXPECT_EQ (&dialog.getLookAndFeel(), &dialog.lookAndFeel) << "title bar drawn by the dialog's own look";

            // The background as drawn, below the title bar shadow and away from the text.
            const auto image = overlaytest::snapshotOf (*overlay);
            // Samples the drawn background 5 px in from the bottom-left corner, clear of the title
            // bar shadow and of any text.
            EXPECT_EQ (pixelAt (image, 5, overlay->getHeight() - 5), 0xffeeeeeeu) << tag;
            testsupport::writeSnapshot (dialog.createComponentSnapshot (dialog.getLocalBounds()),
                                        "dialog-create-preset-" + overlaytest::scaleName (g.scale));
        }
        EXPECT_EQ (alive, nullptr) << "the dialog deletes its overlay";
    }
}

// Constructor sizes and setScale sizes of every dialog (width x height).
TEST_F (DialogWindowTest, DialogSizesAtEachScale)
{
    // Each row holds a factory for a fresh overlay and the expected widths and heights at the
    // three scales in overlaytest::scales order; for example the delete dialog goes 320, 400, 480
    // wide and 110, 138, 165 high.
    struct Row { const char* name; std::function<WindowOverlay*()> make; int w[3]; int h[3]; };
    auto& controller = processor.getController();
    const Row rows[] = {
        { "rename", [&] { return new EditInstanceNameOverlay ("RENAME INSTANCE", &processor); }, { 360, 450, 540 }, { 140, 175, 210 } },
        { "create", [&] { return new AddUserPresetOverlay ("CREATE USER PRESET", &controller); }, { 360, 450, 540 }, { 140, 175, 210 } },
        { "overwrite", [&] { return new OverwriteUserPresetOverlay ("OVERWRITE USER PRESET", &controller); }, { 360, 450, 540 }, { 140, 175, 210 } },
        { "overwrite default", [] { return new OverwriteDefaultPresetOverlay ("OVERWRITE DEFAULT PRESET"); }, { 330, 413, 495 }, { 140, 175, 210 } },
        { "revert default", [] { return new RevertDefaultPresetOverlay ("REVERT DEFAULT PRESET"); }, { 360, 450, 540 }, { 140, 175, 210 } },
        { "delete", [] { return new DeleteUserPresetOverlay ("DELETE USER PRESET"); }, { 320, 400, 480 }, { 110, 138, 165 } },
        { "cannot create", [] { return new CannotCreatePresetOverlay ("ALL USER PRESET SLOTS IN USE"); }, { 320, 400, 480 }, { 110, 138, 165 } },
    };

    for (const auto& row : rows)
        for (int i = 0; i < 3; ++i)
        {
            // No dialog owns this overlay, so the unique_ptr deletes it after each check.
            std::unique_ptr<WindowOverlay> overlay (row.make());
            overlay->setScale (overlaytest::scales[i]);
            EXPECT_EQ (overlay->getWidth(), row.w[i]) << row.name << " " << i;
            EXPECT_EQ (overlay->getHeight(), row.h[i]) << row.name << " " << i;
        }

    // The button bounds of the delete dialog at 1.25, beyond its overall size.
    DeleteUserPresetOverlay del ("DELETE USER PRESET");
    del.setScale (1.25f);
    EXPECT_EQ (del.acceptButton.getBounds(), juce::Rectangle<int> (251, 91, 138, 33));
    EXPECT_EQ (del.cancelButton.getBounds(), juce::Rectangle<int> (148, 91, 100, 33));
}

// Accept: one action, then one change. Cancel and "Ok": one change. Close button: nothing.
TEST_F (DialogWindowTest, MessagesOfAcceptCancelAndClose)
{
    // A factory, the button press to perform, and the messages the Recorder should hold
    // afterwards, in order.
    struct Case { const char* name; std::function<WindowOverlay*()> make; std::function<void (WindowOverlay&)> press;
                  juce::StringArray expected; };
    const auto click = [] (juce::Button& b) { b.triggerClick(); };
    const Case cases[] = {
        { "overwrite default accept", [] { return new OverwriteDefaultPresetOverlay ("T"); },
          [&] (WindowOverlay& o) { click (static_cast<ConfirmDialogBase&> (o).acceptButton); },
          { "action:overwriteDefaultPresetOverlay_overwrite", "change" } },
        { "revert accept", [] { return new RevertDefaultPresetOverlay ("T"); },
          [&] (WindowOverlay& o) { click (static_cast<ConfirmDialogBase&> (o).acceptButton); },
          { "action:revertDefaultPresetOverlay_revert", "change" } },
        { "delete accept", [] { return new DeleteUserPresetOverlay ("T"); },
          [&] (WindowOverlay& o) { click (static_cast<ConfirmDialogBase&> (o).acceptButton); },
          { "action:deleteUserPresetOverlay_delete", "change" } },
        { "delete cancel", [] { return new DeleteUserPresetOverlay ("T"); },
          [&] (WindowOverlay& o) { click (static_cast<ConfirmDialogBase&> (o).cancelButton); }, { "change" } },
        { "ok", [] { return new CannotCreatePresetOverlay ("T"); },
          [&] (WindowOverlay& o) { click (static_cast<CannotCreatePresetOverlay&> (o).okButton); }, { "change" } },
        { "create accept", [this] { auto* o = new AddUserPresetOverlay ("T", &processor.getController()); o->nameEditor.setText ("Fresh Name", true); return o; },
          [&] (WindowOverlay& o) { click (static_cast<AddUserPresetOverlay&> (o).acceptButton); },
          { "action:addUserPresetOverlay_add", "change" } },
    };

    for (const auto& c : cases)
    {
        Recorder recorder;
        auto* overlay = c.make();
        recorder.listenTo (*overlay);
        // The dialog lives on the stack and deletes the overlay at the end of each case.
        ZEFDialog dialog ("T", overlay, 1.0f);
        // Lets the window come up on the desktop before the button is clicked.
        testsupport::pumpMessages (30);
        c.press (*overlay);
        EXPECT_EQ (recorder.settle(), c.expected) << c.name;
    }

    // The close button reaches the listeners, last first, and sends nothing itself.
    Recorder recorder;
    auto* overlay = new RevertDefaultPresetOverlay ("T");
    juce::Component::SafePointer<juce::Component> alive (overlay);
    recorder.listenTo (*overlay);
    auto* dialog = new ZEFDialog ("T", overlay, 1.0f);
    DialogListener first, second;
    // Listeners are called last first, so second is called first and deletes the dialog; first is
    // never reached.
    second.deleteOnClose = true;
    dialog->addListener (&first);
    dialog->addListener (&second);
    // Registering the same listener again still yields a single close call.
    dialog->addListener (&second);
    // Called directly, as if the window's close button were pressed.
    dialog->closeButtonPressed();
    EXPECT_EQ (second.closed, 1);
    EXPECT_EQ (first.closed, 0) << "the first listener is not called once the dialog is gone";
    EXPECT_EQ (alive, nullptr);
    // The close path reaches only the dialog's listeners; the overlay sends no action and no
    // change.
    EXPECT_TRUE (recorder.settle().isEmpty());
}

TEST_F (DialogWindowTest, SetScaleWithTheSameScaleChangesNothing)
{
    auto* overlay = new RevertDefaultPresetOverlay ("T");
    ZEFDialog dialog ("T", overlay, 1.25f);
    const auto bounds = dialog.getBounds();
    // Setting the scale already in use leaves the window bounds unchanged.
    dialog.setScale (1.25f);
    EXPECT_EQ (dialog.getBounds(), bounds);
    EXPECT_EQ (dialog.getTitleBarHeight(), 38);
    // A new scale changes the title bar from 38 to 45 and the look's scale, while the overlay
    // keeps 1.25.
    dialog.setScale (1.5f);
    EXPECT_EQ (dialog.getTitleBarHeight(), 45);
    EXPECT_FLOAT_EQ (dialog.lookAndFeel.scale, 1.5f);
    EXPECT_FLOAT_EQ (overlay->scale, 1.25f) << "the editor rescales the content itself";
}

// A click on the empty background of a dialog overlay does not close it.
TEST_F (DialogWindowTest, BackgroundClickDoesNotClose)
{
    Recorder recorder;
    auto* overlay = new RevertDefaultPresetOverlay ("T");
    recorder.listenTo (*overlay);
    ZEFDialog dialog ("T", overlay, 1.0f);
    testsupport::pumpMessages (30);
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A mouse-down at (10, 10) is delivered straight to the overlay as both event and originator,
    // standing for a click on its empty background.
    overlay->mouseDown (juce::MouseEvent (source, { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, overlay,
                                          overlay, juce::Time::getCurrentTime(), { 10.0f, 10.0f },
                                          juce::Time::getCurrentTime(), 1, false));
    // Nothing recorded means the click neither closed the overlay nor sent any message.
    EXPECT_TRUE (recorder.settle().isEmpty());
}
