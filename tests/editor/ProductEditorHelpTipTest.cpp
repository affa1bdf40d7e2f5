// The help tips of the product editor on the desktop: where each one goes, at the three scales,
// and what the screen shows of them over the editor.
#include <gtest/gtest.h>

#include "editor/ZefBrightfellAudioProcessorEditor.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"
#include "support/ScreenGrab.h"
#include "tests/plot/DisplayWindow.h"

namespace
{
using Editor = ZefBrightfellAudioProcessorEditor;

struct HelpInputs
{
    juce::Point<int> mouse;
    bool translucent = false;

    DynamicHelpOverlay::Environment environment()
    {
        DynamicHelpOverlay::Environment e;
        e.windowIsActive = [] (DynamicHelpOverlay&) { return true; };
        e.mouseScreenPosition = [this] { return mouse; };
        e.mouseButtonDown = [] { return false; };
        e.clickCounter = [] { return 0; };
        e.wheelCounter = [] { return 0; };
        e.showUserFileError = [] (const juce::String&) {};
        e.semiTransparentWindows = [this] { return translucent; };
        return e;
    }
};

class ProductEditorHelpTipThreaded : public ::testing::Test
{
protected:
    void open (float scale)
    {
        processor = std::make_unique<ZefBrightfellAudioProcessor>();
        processor->getController().setConfigValue (configkeys::uiScale, "1.00");
        editor.reset (static_cast<Editor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setUiScale (scale);
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        overlay = new DynamicHelpOverlay (inputs.environment(), {});
        editor->registerHelpAreas (*overlay);
        editor->showHelpOverlay (overlay);
        testsupport::pumpMessages (50);
    }

    void TearDown() override
    {
        plottest::keepGlDriverLoaded();
        editor.reset();
        processor.reset();
    }

    // Rests the pointer on the middle of area i until its tip shows; false when none came.
    bool showTipOf (int i)
    {
        const auto& area = overlay->areas.getReference (i);
        inputs.mouse = overlay->localPointToGlobal (area.bounds.getCentre());
        for (int t = 0; t < 10; ++t)
        {
            overlay->tick();
            if (overlay->tip.isVisible() && overlay->shownArea == i)
                return true;
        }
        return false;
    }

    void leaveEveryArea()
    {
        inputs.mouse = { 0, 0 }; // off the editor
        overlay->tick();
    }

    HelpInputs inputs;
    std::unique_ptr<ZefBrightfellAudioProcessor> processor;
    std::unique_ptr<Editor> editor;
    DynamicHelpOverlay* overlay = nullptr; // owned by the editor
};

// Every tip, the help button's and those of the areas along the right and bottom edges included,
// lies wholly inside the editor, whether the window is a bubble with margins or an opaque box.
TEST_F (ProductEditorHelpTipThreaded, EveryTipStaysInsideTheEditor)
{
    for (const bool translucent : { false, true })
        for (const float scale : { 1.0f, 1.25f, 1.5f })
        {
            inputs.translucent = translucent;
            open (scale);
            const auto editorOnScreen = editor->getScreenBounds();
            int shown = 0;
            for (int i = 0; i < overlay->areas.size(); ++i)
            {
                const auto& area = overlay->areas.getReference (i);
                if (overlay->findAreaAt (area.bounds.getCentre()) != i)
                    continue; // covered by an earlier area
                SCOPED_TRACE (area.key + " at " + juce::String (scale) + (translucent ? " bubble" : " box"));
                leaveEveryArea();
                ASSERT_TRUE (showTipOf (i));
                ++shown;
                const auto tip = overlay->tip.getScreenBounds();
                EXPECT_TRUE (editorOnScreen.contains (tip)) << tip.toString() << " in " << editorOnScreen.toString();
                // Beside its area where there is room for it.
                if (area.key == "help" || area.key == "frequency" || area.key == "bypassall")
                {
                    EXPECT_FALSE (overlay->localAreaToGlobal (area.bounds).intersects (
                        tip.reduced (overlay->tip.getWindowMargin())));
                }
            }
            EXPECT_GE (shown, 20);
            TearDown();
        }
}

// What a user sees without a compositor: the help button's tip over the toolbar and the display,
// read back from the screen.
TEST_F (ProductEditorHelpTipThreaded, HelpButtonTipOnTheScreen)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        inputs.translucent = false;
        open (scale);
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return editor->display.plot.getRenderedFrames() > 0; }, 20000));
        int help = -1;
        for (int i = 0; i < overlay->areas.size(); ++i)
            if (overlay->areas.getReference (i).key == "help")
                help = i;
        ASSERT_GE (help, 0);
        ASSERT_TRUE (showTipOf (help));

        const auto tip = overlay->tip.getScreenBounds();
        juce::Image shot;
        const auto painted = [&]
        {
            shot = testsupport::grabScreen (editor->getScreenBounds());
            const auto inTip = tip.getCentre() - editor->getScreenPosition();
            return shot.isValid() && testsupport::pixelAt (shot, inTip.x, tip.getY() - editor->getScreenY() + 4) == 0xffffffffu;
        };
        EXPECT_TRUE (testsupport::pumpUntil (painted, 5000));
        testsupport::writeSnapshot (shot, "editor-help-tip-" + juce::String (juce::roundToInt (scale * 100)));

        // The frame of the box, no black around it.
        const auto local = tip - editor->getScreenPosition();
        EXPECT_EQ (testsupport::pixelAt (shot, local.getX(), local.getY()), 0xff8a8c8fu);
        EXPECT_EQ (testsupport::pixelAt (shot, local.getRight() - 1, local.getBottom() - 1), 0xff8a8c8fu);
        TearDown();
    }
}
} // namespace
