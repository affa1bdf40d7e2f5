// The help tips of the product editor on the desktop: where each one goes, at the three scales,
// and what the screen shows of them over the editor.
#include <utility>

#include <gtest/gtest.h>

#include "editor/ZefBrightfellAudioProcessorEditor.h"
#include "overlays/WindowStacking.h"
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
        EXPECT_TRUE (testsupport::pumpUntil (painted, 30000));
        testsupport::writeSnapshot (shot, "editor-help-tip-" + juce::String (juce::roundToInt (scale * 100)));

        // The frame of the box, no black around it.
        const auto local = tip - editor->getScreenPosition();
        EXPECT_EQ (testsupport::pixelAt (shot, local.getX(), local.getY()), 0xff8a8c8fu);
        EXPECT_EQ (testsupport::pixelAt (shot, local.getRight() - 1, local.getBottom() - 1), 0xff8a8c8fu);
        TearDown();
    }
}

// A host hides the editor's window (its close button) while a tip shows: the tip, a window of
// its own, goes with it, and none comes up for a pointer passing where the editor was. Shown
// again, the editor shows tips again.
TEST_F (ProductEditorHelpTipThreaded, TipHidesWithTheHostsWindow)
{
    open (1.0f);
    int help = -1, frequency = -1;
    for (int i = 0; i < overlay->areas.size(); ++i)
    {
        const auto& key = overlay->areas.getReference (i).key;
        if (key == "help")
            help = i;
        else if (key == "frequency")
            frequency = i;
    }
    ASSERT_GE (help, 0);
    ASSERT_GE (frequency, 0);
    ASSERT_TRUE (showTipOf (help));

    windowstacking::setMapped (*editor, false);
    EXPECT_TRUE (testsupport::pumpUntil ([this] { return ! overlay->tip.isVisible(); }, 30000)) << "the tip stayed on the screen alone";
    EXPECT_FALSE (showTipOf (frequency)) << "a tip came up over the hidden editor";

    windowstacking::setMapped (*editor, true);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return showTipOf (frequency); }, 30000)) << "no tip once the editor showed again";
}
} // namespace

namespace
{
// The box of the dark pixels (the title and the description) inside `area` of `shot`.
juce::Rectangle<int> darkPixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (juce::Colour (testsupport::pixelAt (shot, x, y)).getBrightness() < 0.3f)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

// A host that scales the editor (JUCE's wrappers put a transform on it inside their own window):
// the help button's tip is drawn at that scale too, beside its area and inside the editor.
TEST_F (ProductEditorHelpTipThreaded, TipAtAHostsScale)
{
    juce::Rectangle<int> tipAt100, textAt100;
    for (const float hostScale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (hostScale);
        inputs.translucent = false;
        processor = std::make_unique<ZefBrightfellAudioProcessor>();
        processor->getController().setConfigValue (configkeys::uiScale, "1.00");
        editor.reset (static_cast<Editor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setUiScale (1.0f);
        juce::Component hostWindow;
        hostWindow.addAndMakeVisible (*editor);
        editor->setScaleFactor (hostScale);
        hostWindow.setBounds (juce::Rectangle<int> (20, 20, 0, 0).withSize (juce::roundToInt (editor->getWidth() * hostScale) + 1,
                                                                           juce::roundToInt (editor->getHeight() * hostScale) + 1));
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);
        overlay = new DynamicHelpOverlay (inputs.environment(), {});
        editor->registerHelpAreas (*overlay);
        editor->showHelpOverlay (overlay);
        testsupport::pumpMessages (50);
        ASSERT_TRUE (testsupport::pumpUntil ([this] { return editor->display.plot.getRenderedFrames() > 0; }, 20000));

        int help = -1;
        for (int i = 0; i < overlay->areas.size(); ++i)
            if (overlay->areas.getReference (i).key == "help")
                help = i;
        ASSERT_GE (help, 0);
        ASSERT_TRUE (showTipOf (help));

        const auto tip = overlay->tip.getScreenBounds();
        const auto editorOnScreen = editor->getScreenBounds();
        EXPECT_TRUE (editorOnScreen.contains (tip)) << tip.toString() << " in " << editorOnScreen.toString();
        EXPECT_FALSE (overlay->localAreaToGlobal (overlay->areas.getReference (help).bounds).intersects (tip));

        juce::Image shot;
        juce::Rectangle<int> text, textBefore;
        // Painted once the screen shows the white box where the tip's window is and its text has
        // stopped changing: on a busy X server the box can show before all of the text does.
        EXPECT_TRUE (testsupport::pumpUntil ([&] {
            shot = testsupport::grabScreen (tip);
            if (! shot.isValid() || testsupport::pixelAt (shot, tip.getWidth() / 2, juce::roundToInt (4 * hostScale)) != 0xffffffffu)
                return false;
            textBefore = std::exchange (text, darkPixels (shot, shot.getBounds().reduced (juce::roundToInt (3 * hostScale))));
            return ! text.isEmpty() && text == textBefore;
        }, 30000));
        testsupport::writeSnapshot (shot, "editor-help-tip-host-" + juce::String (juce::roundToInt (hostScale * 100)));

        if (hostScale == 1.0f)
        {
            tipAt100 = tip;
            textAt100 = text;
        }
        else
        {
            // The window and what is drawn in it both grow with the host's scale.
            EXPECT_NEAR (tip.getWidth(), tipAt100.getWidth() * hostScale, 3.0f * hostScale);
            EXPECT_NEAR (tip.getHeight(), tipAt100.getHeight() * hostScale, 3.0f * hostScale);
            EXPECT_NEAR (text.getWidth(), textAt100.getWidth() * hostScale, 4.0f * hostScale) << text.toString() << " at 100 %: " << textAt100.toString();
            EXPECT_NEAR (text.getHeight(), textAt100.getHeight() * hostScale, 4.0f * hostScale) << text.toString() << " at 100 %: " << textAt100.toString();
        }
        TearDown();
    }
}
} // namespace
