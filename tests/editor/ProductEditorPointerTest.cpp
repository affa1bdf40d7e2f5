// The product editor on the desktop under Xvfb, driven by the X server's own pointer: what a user's
// hovering and clicking does, down to the GL frame the plot draws.
#include <gtest/gtest.h>

#include "editor/ZefBrightfellAudioProcessorEditor.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/FakePointer.h"
#include "support/GuiTest.h"
#include "tests/plot/DisplayWindow.h"

using namespace ProductParams;

namespace
{
using Editor = ZefBrightfellAudioProcessorEditor;

class ProductEditorPointerThreaded : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pointer.isValid());
        processor = std::make_unique<ZefBrightfellAudioProcessor>();
        processor->getController().setConfigValue (configkeys::uiScale, "1.00");
        editor.reset (static_cast<Editor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        grabber.install (editor->display.plot);
        editor->clipboard.write = [this] (const juce::String& t) { clipboardText = t; };
        editor->clipboard.read = [this] { return clipboardText; };
        editor->setTopLeftPosition (origin.x, origin.y);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return editor->display.plot.getRenderedFrames() > 0; }, 20000));
        plottest::keepGlDriverLoaded();
        // The start-up curtain is gone (it takes the clicks while it covers the editor).
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return editor->curtain.getParentComponent() == nullptr; }, 10000));
        // The plug-in window has the keyboard focus, as after a click into it in a host (JUCE's
        // menus close when the focus leaves the process's windows).
        editor->getPeer()->grabFocus();
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return editor->getPeer()->isFocused(); }, 30000));
        // Somewhere off the editor to start from.
        ASSERT_TRUE (pointer.moveAndWait (origin + juce::Point<int> (editor->getWidth() + 100, editor->getHeight() + 100)));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        testsupport::pumpMessages (50);
        plottest::keepGlDriverLoaded();
        if (editor != nullptr)
        {
            editor->display.plot.setFrameEndHook ({});
            editor->removeFromDesktop();
        }
        editor.reset();
        processor.reset();
    }

    // A frame after the crosshair's fade has settled.
    juce::Image settledFrame()
    {
        juce::Image image;
        for (int i = 0; i < 200; ++i)
        {
            image = grabber.grab (editor->display.plot);
            if (! image.isValid() || ! editor->display.plot.isAnimating())
                break;
        }
        return image;
    }

    static bool menuShown() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

    const juce::Point<int> origin { 40, 40 };
    testsupport::FakePointer pointer;
    std::unique_ptr<ZefBrightfellAudioProcessor> processor;
    std::unique_ptr<Editor> editor;
    plottest::FrameGrabber grabber;
    juce::String clipboardText;
};

// A right click whose release comes late (a slow click, or a menu slow to appear on a loaded
// machine) must not pick the menu item that happens to lie under the pointer. JUCE's menu takes a
// release more than 250 ms after it was created as a choice; the test lets 400 ms pass between
// press and release, so the outcome does not depend on timing.
TEST_F (ProductEditorPointerThreaded, ALateReleaseOfTheRightClickChoosesNoMenuItem)
{
    const bool latencyBefore = processor->getParam (fixedLatency).getBoolValue();
    const auto at = origin + juce::Point<int> (300, 200);
    ASSERT_TRUE (pointer.moveAndWait (at));

    pointer.press (3);
    ASSERT_TRUE (testsupport::pumpUntil ([] { return juce::ModifierKeys::currentModifiers.isRightButtonDown(); }, 30000));
    testsupport::pumpMessages (400);
    pointer.release (3);
    ASSERT_TRUE (testsupport::pumpUntil ([] { return ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }, 30000));

    // The click chose nothing; the menu is up after it and stays up.
    testsupport::pumpMessages (400);
    EXPECT_EQ (processor->getParam (fixedLatency).getBoolValue(), latencyBefore);
    ASSERT_TRUE (testsupport::pumpUntil (menuShown, 30000));
    testsupport::pumpMessages (400);
    EXPECT_TRUE (menuShown());
    EXPECT_EQ (processor->getParam (fixedLatency).getBoolValue(), latencyBefore);

    // A click of its own on the item under the pointer ("Fixed Latency") does choose it.
    pointer.press (1);
    pointer.release (1);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return processor->getParam (fixedLatency).getBoolValue() != latencyBefore; }, 30000));
    EXPECT_TRUE (testsupport::pumpUntil ([] { return ! menuShown(); }, 30000));
}

// Resting over the display draws the crosshair through the pointer; leaving the editor takes it
// away again.
TEST_F (ProductEditorPointerThreaded, HoveringOverTheDisplayDrawsTheCrosshair)
{
    auto& plot = editor->display.plot;
    const auto plotOrigin = editor->display.getPosition() + plot.getPosition();
    const juce::Point<int> mouse { 300, 150 }; // in the plot
    const juce::Point<int> below = mouse + juce::Point<int> (0, 50), leftOf = mouse - juce::Point<int> (50, 0);

    ASSERT_TRUE (pointer.moveAndWait (origin + plotOrigin + mouse));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return plot.isCrosshairEnabled(); }, 30000));
    const auto hovering = settledFrame();
    ASSERT_TRUE (hovering.isValid());
    testsupport::writeSnapshot (hovering, "editor_crosshair_hover");
    EXPECT_NEAR (plot.getAnimatedOpacity (3), 1.0, 1e-4);

    ASSERT_TRUE (pointer.moveAndWait (origin + juce::Point<int> (editor->getWidth() + 60, 200)));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! plot.isCrosshairEnabled(); }, 30000));
    const auto left = settledFrame();
    ASSERT_TRUE (left.isValid());
    testsupport::writeSnapshot (left, "editor_crosshair_left");
    EXPECT_NEAR (plot.getAnimatedOpacity (3), 0.0, 1e-4);

    using plottest::brightness;
    using testsupport::pixelAt;
    for (const auto p : { below, leftOf })
    {
        SCOPED_TRACE (p.toString());
        EXPECT_GT (brightness (pixelAt (hovering, p.x, p.y)), 550) << std::hex << pixelAt (hovering, p.x, p.y);
        EXPECT_LT (brightness (pixelAt (left, p.x, p.y)), 300) << std::hex << pixelAt (left, p.x, p.y);
    }
    // Only that row and column.
    EXPECT_LT (brightness (pixelAt (hovering, below.x + 3, below.y)), 300);
    EXPECT_LT (brightness (pixelAt (hovering, leftOf.x, leftOf.y + 3)), 300);
}

// Ctrl+C and Ctrl+V reach the editor whichever of its widgets was clicked last.
TEST_F (ProductEditorPointerThreaded, CopyAndPasteKeysAfterClickingToolbarButtons)
{
    for (juce::Button* button : { static_cast<juce::Button*> (&editor->copyAToBButton), static_cast<juce::Button*> (&editor->nextPresetButton),
                                  static_cast<juce::Button*> (&editor->analyserInButton), static_cast<juce::Button*> (&editor->bypassButton) })
    {
        SCOPED_TRACE (button->getName() + " " + button->getButtonText());
        ASSERT_TRUE (button->isShowing());
        const int clicksBefore = juce::Desktop::getInstance().getMouseButtonClickCounter();
        ASSERT_TRUE (pointer.moveAndWait (button->getScreenBounds().getCentre()));
        pointer.press (1);
        pointer.release (1);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return juce::Desktop::getInstance().getMouseButtonClickCounter() > clicksBefore
                                                          && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }, 30000));
        testsupport::pumpMessages (50);

        clipboardText.clear();
        pointer.chord ({ XK_Control_L, XK_c });
        EXPECT_TRUE (testsupport::pumpUntil ([this] { return clipboardText.startsWith ("<ZEFMurkhollow "); }, 20000));

        // Paste: the copied state with another frequency comes back.
        auto& frequency = processor->getParam (freq);
        const auto copied = frequency.getValue();
        processor->getController().setParameter (freq, (float) frequency.valueToNormalised (copied > 20.0 ? 10.0 : 30.0));
        ASSERT_NE (frequency.getValue(), copied);
        pointer.chord ({ XK_Control_L, XK_v });
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return std::abs (frequency.getValue() - copied) < 1e-3; }, 20000));
    }
}
} // namespace
