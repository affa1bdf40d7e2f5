/*
 * Tests for the share-preset overlay: a typed preset name is written into the shown code as a
 * `_preset_name` attribute, Copy puts the code on the clipboard, and Share via e-mail builds a
 * mailto link and reports a failed launcher with a box. Further tests check the layout and the
 * name field's font at each window scale inside a ZEFDialog, and that the first click into the
 * name field gives it the keyboard. Each test drives the overlay through its public editors and
 * buttons, then pumps the message loop so that queued updates land before anything is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "overlays/ShareDialog.h"
#include "overlays/ZEFDialog.h"
#include "tests/overlays/OverlayTestSupport.h"

#include "support/XWindows.h"

namespace
{
// Minimal preset state; the tests compare the code editor against it character for character.
const juce::String state { "<ZEFMurkhollow freq=\"20.0\" slope=\"12.0\" mix=\"100.0\"/>" };

// The `true` argument sends a change notification, so the overlay reacts as if the user typed;
// pumping afterwards lets any queued update reach the code editor.
void typeName (SharePresetOverlay& share, const juce::String& name)
{
    share.nameEditor.setText (name, true);
    testsupport::pumpMessages (20);
}
} // namespace

TEST (ShareDialog, CodeCarriesTheOptionalPresetName)
{
    SharePresetOverlay share ("SHARE PRESET");
    share.setStateText (state);
    EXPECT_EQ (share.codeEditor.getText(), state);

    typeName (share, "A");
    // The name goes in as the first attribute, right after the tag name, ahead of the existing
    // attributes.
    EXPECT_EQ (share.codeEditor.getText(), "<ZEFMurkhollow _preset_name=\"A\" freq=\"20.0\" slope=\"12.0\" mix=\"100.0\"/>");
    typeName (share, "AB");
    EXPECT_EQ (share.codeEditor.getText(), "<ZEFMurkhollow _preset_name=\"AB\" freq=\"20.0\" slope=\"12.0\" mix=\"100.0\"/>");
    typeName (share, "  ");
    EXPECT_EQ (share.codeEditor.getText(), "<ZEFMurkhollow _preset_name=\"  \" freq=\"20.0\" slope=\"12.0\" mix=\"100.0\"/>")
        << "the name is not trimmed";
    typeName (share, "");
    // An empty name removes the attribute entirely, and `stateText` keeps the unnamed state
    // throughout.
    EXPECT_EQ (share.codeEditor.getText(), state);
    EXPECT_EQ (share.stateText, state);
}

TEST (ShareDialog, CopyAndMail)
{
    SharePresetOverlay share ("SHARE PRESET");
    share.setStateText (state);
    juce::StringArray opened;
    // The real launcher is replaced by a stub that records the full URL with its parameters and
    // never calls the completion callback, so nothing is started.
    share.openUrl = [&] (const juce::URL& url, std::function<void()>) { opened.add (url.toString (true)); };

    share.copyButton.triggerClick();
    testsupport::pumpMessages (20);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), state);
    // Copy also selects the whole code, from 0 to the state's length.
    EXPECT_EQ (share.codeEditor.getHighlightedRegion(), juce::Range<int> (0, state.length()));

    const auto link = share.makeEmailLink();
    EXPECT_EQ (link.getParameterNames(), juce::StringArray ({ "subject", "body" }));
    EXPECT_EQ (link.getParameterValues()[0], "ZEF Murkhollow Preset");
    EXPECT_EQ (link.getParameterValues()[1],
               "This e-mail contains a ZEF Murkhollow Preset. To load it, just copy and paste the code below into a "
               "ZEF Murkhollow instance.\n\n-------- copy code below this line --------\n\n"
                   + state + "\n\n-------- copy code above this line --------\n\n\n");
    share.emailButton.triggerClick();
    testsupport::pumpMessages (20);
    ASSERT_EQ (opened.size(), 1);
    // Spaces are encoded as %20; only the prefix is checked, because the body is long.
    EXPECT_TRUE (opened[0].startsWith ("mailto:?subject=ZEF%20Murkhollow%20Preset&body="));
}

// "Share via e-mail" through the real link launcher: a launcher that starts but ends with an error
// (or cannot be started) is a mail that did not open, and a box says so; one that ends well says
// nothing.
TEST (ShareDialogThreaded, EmailSaysSoWhenTheLauncherFails)
{
    // Yields the modal alert window, or null when none is open.
    const auto openBox = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    // The box's title and message, as the label JUCE keeps for screen readers holds them.
    const auto messageOf = [] (juce::AlertWindow& box)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();
        return juce::String();
    };

    // One clean status and two nonzero ones; only status 0 must leave the dialog without a box.
    for (const int status : { 0, 4, -1 })
    {
        SCOPED_TRACE ("launcher ends with " + juce::String (status));
        overlaytest::ScriptedLauncher links;
        links.status = status;
        SharePresetOverlay share ("SHARE PRESET");
        share.setStateText (state);
        share.openUrl = links.opener();

        share.emailButton.triggerClick();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return links.opened.size() == 1; }, 30000));
        // `settle` waits for the scripted launcher to finish, so its status has been handed back
        // before the box is checked.
        ASSERT_TRUE (links.settle());
        EXPECT_EQ (links.opened[0], share.makeEmailLink().toString (true));
        auto* box = openBox();
        if (status == 0)
        {
            // The message after `<<` is built only when the expectation fails, so `box` is
            // dereferenced only when it is not null.
            EXPECT_EQ (box, nullptr) << box->getName();
            continue;
        }
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Can't open link");
        EXPECT_EQ (messageOf (*box), "Can't open link. No mail program could be started.");
        // Closes the box and waits until it is gone, so the next status's `openBox` cannot find a
        // leftover box.
        box->exitModalState (0);
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return openBox() == nullptr; }, 30000));
    }
}

TEST (ShareDialog, LayoutAtEachScale)
{
    for (const auto s : overlaytest::scales)
    {
        // Created with `new` and handed to the dialog; the test does not delete it.
        auto* share = new SharePresetOverlay ("SHARE PRESET");
        share->setStateText (state);
        ZEFDialog dialog ("SHARE PRESET", share, s);
        // Scales a design size and truncates it; at 1.25, 370.5 gives 463.125, which becomes 463.
        const auto k = [s] (float v) { return (int) (v * s); };
        const auto W = k (440.5f), H = k (370.5f);
        EXPECT_EQ (share->getWidth(), W);
        EXPECT_EQ (share->getHeight(), H);
        EXPECT_EQ (share->nameEditor.getBounds(), juce::Rectangle<int> (k (15.5f), k (75.5f), W - k (30.5f), k (20.5f)));
        // Two buttons share the width left after three margins; at scale 1, W is 440 and k (45.5)
        // is 45, so the width is 395 / 2 = 197.
        EXPECT_EQ (share->copyButton.getBounds(), juce::Rectangle<int> (k (15.5f), H - k (41.5f), (W - k (45.5f)) / 2, k (26.5f)));
        EXPECT_EQ (share->codeEditor.getBounds(), juce::Rectangle<int> (k (12.5f), k (104.5f), W - k (24.5f), k (215.5f)));
        testsupport::pumpMessages (40);
        testsupport::writeSnapshot (dialog.createComponentSnapshot (dialog.getLocalBounds()),
                                    "share-" + overlaytest::scaleName (s));
    }

    SharePresetOverlay share ("SHARE PRESET");
    share.setScale (1.0f);
    // At scale 1 the e-mail button sits one margin right of Copy: x = 15 + 197 + 15 = 227, and y =
    // 370 - 41 = 329.
    EXPECT_EQ (share.emailButton.getBounds(), juce::Rectangle<int> (227, 329, 197, 26));
}

// The name field's text and its hint are drawn at the window's scale: the typed name's glyphs
// stand 1.5 times as tall at 150 % as at 100 %.
TEST (ShareDialog, NameFieldTextFollowsTheScale)
{
    // Measures glyph height as the span from the first to the last row holding a pixel whose
    // brightness differs by more than 0.4 from the background.
    const auto inkHeight = [] (const juce::Image& field)
    {
        // Rows holding a pixel clearly apart from the field's empty right end.
        const auto background = juce::Colour (testsupport::pixelAt (field, field.getWidth() - 4, field.getHeight() / 2));
        int top = -1, bottom = -1;
        // A 2-pixel border is skipped, and only the left half is scanned, where the typed text
        // starts.
        for (int y = 2; y < field.getHeight() - 2; ++y)
            for (int x = 2; x < field.getWidth() / 2; ++x)
                if (std::abs (background.getBrightness() - juce::Colour (testsupport::pixelAt (field, x, y)).getBrightness()) > 0.4f)
                {
                    // `top` keeps the first hit row; `break` moves on to the next row after one
                    // hit.
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
        // A field with no ink counts as height 0, which the `EXPECT_GT` below then reports.
        return top < 0 ? 0 : bottom - top + 1;
    };

    std::map<float, int> ink;
    for (const auto s : overlaytest::scales)
    {
        auto* share = new SharePresetOverlay ("SHARE PRESET");
        share->setStateText (state);
        typeName (*share, "Bass Lead (Hb)");
        ZEFDialog dialog ("SHARE PRESET", share, s);
        dialog.setVisible (true);
        testsupport::pumpMessages (40);

        // The font height is 14 times the scale, for example 21 at 150 %.
        EXPECT_FLOAT_EQ (share->nameEditor.getFont().getHeight(), 14.0f * s);
        const auto field = share->nameEditor.createComponentSnapshot (share->nameEditor.getLocalBounds(), true, 1.0f);
        testsupport::writeSnapshot (field, "share-name-" + overlaytest::scaleName (s));
        ink[s] = inkHeight (field);
        EXPECT_GT (ink[s], 0) << s;
    }
    // One pixel of rounding is allowed; an ink height of 10 at 100 % needs at least 14 at 150 %.
    EXPECT_GE (ink[1.5f], (int) std::floor (ink[1.0f] * 1.5f) - 1) << ink[1.0f] << " " << ink[1.5f];
    EXPECT_GT (ink[1.25f], ink[1.0f]);
}

// Without a window manager the dialog's window gets the keyboard only from the first click in
// it: that click puts the caret into the name field, and the keys typed next land there.
TEST (ShareDialog, FirstClickIntoTheNameFieldTakesTheKeys)
{
    auto* share = new SharePresetOverlay ("SHARE PRESET");
    share->setStateText (state);
    ZEFDialog dialog ("SHARE PRESET", share, 1.0f);
    // Waits until the dialog's window appears in the window stacking order.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return testsupport::stackingIndex (testsupport::windowOf (dialog)) >= 0; }, 30000));
    // Precondition: the window must not already hold the keyboard, or the click would prove
    // nothing.
    ASSERT_NE (testsupport::focusWindow(), testsupport::windowOf (dialog)) << "the dialog opens without the keyboard";

    struct PressCounter : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    } pressed;
    // The global listener counts presses to confirm that the synthetic click reached JUCE; it is
    // removed before asserting, so a failed assertion does not leave a listener to a stack object
    // registered.
    juce::Desktop::getInstance().addGlobalMouseListener (&pressed);
    testsupport::sendClick (dialog, dialog.getLocalPoint (&share->nameEditor, share->nameEditor.getLocalBounds().getCentre()));
    const bool arrived = testsupport::pumpUntil ([&] { return pressed.presses > 0; }, 30000);
    juce::Desktop::getInstance().removeGlobalMouseListener (&pressed);
    ASSERT_TRUE (arrived);
    // The click hands the window the X keyboard focus; JUCE learns it from an event of its own.
    testsupport::settleMessages();

    // The keys are sent to the dialog's window, not to the field, so they reach the name field
    // only if the click focused it.
    testsupport::sendKeys (dialog, "deep bass 7");
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return share->nameEditor.getText() == "deep bass 7"; }, 30000))
        << "\"" << share->nameEditor.getText() << "\"";
    EXPECT_TRUE (share->nameEditor.hasKeyboardFocus (true));
}
