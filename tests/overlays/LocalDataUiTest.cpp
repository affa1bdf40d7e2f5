// The local data manager's boxes as the user meets them: opened from the settings window of an
// editor on the screen, read back from the X server.
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/ProductLayout.h"
#include "overlays/SettingsOverlay.h"
#include "overlays/ZEFDialog.h"
#include "processor/ConfigStore.h"
#include "support/ScreenGrab.h"
#include "support/XWindows.h"

using namespace testsupport;

namespace
{
juce::AlertWindow* openBox()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

bool dark (juce::uint32 argb)
{
    const juce::Colour c (argb);
    return c.getRed() < 0x80 && c.getGreen() < 0x80 && c.getBlue() < 0x80;
}
} // namespace

// An export refused over a link with a long name (no spaces in it): at each interface scale the
// box stays within the editor's width (no wider than the settings window it belongs to) and over
// the editor, and its text is wrapped inside the box rather than cut off at its sides.
TEST (LocalDataBox, LongNameIsWrappedWithinTheEditorsWidth)
{
    const auto data = getDataFolder();
    ASSERT_TRUE (data.createDirectory().wasOk());
    ASSERT_TRUE (data.getChildFile ("global.conf").replaceWithText ("<VeskoRiltLabs/>"));
    const auto longName = juce::String::repeatedString ("LongPresetName", 16) + ".xml";
    const auto target = data.getSiblingFile ("elsewhere.xml");
    ASSERT_TRUE (target.replaceWithText ("x"));
    ASSERT_TRUE (data.getChildFile ("Other Plugin").createDirectory().wasOk());
    ASSERT_TRUE (target.createSymbolicLink (data.getChildFile ("Other Plugin/" + longName), true));

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        const auto percent = juce::String (juce::roundToInt (scale * 100.0f));
        SCOPED_TRACE (percent + " %");

        ZefBrightfellAudioProcessor processor;
        auto ownedEditor = std::make_unique<editortest::TestEditor> (processor);
        auto& editor = *ownedEditor;
        editor.setUiScale (scale);
        // As wide as the product's editor is at its smallest.
        editor.setSize (productlayout::minimumSize (scale, 0).getWidth(), editor.getHeight());
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return stackingIndex (windowOf (editor)) >= 0; }, 30000));

        editor.buttonClicked (&editor.settingsButton);
        auto* settings = dynamic_cast<SettingsOverlay*> (editor.windowOverlay);
        ASSERT_NE (settings, nullptr);
        ASSERT_NE (editor.dialog, nullptr);
        auto& window = *editor.dialog;
        settings->buttonClicked (&settings->exportButton);

        auto* box = openBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Local data export failed");

        // The box's size and place: within the editor's width, and over it.
        const auto boxArea = box->getScreenBounds(), editorArea = editor.getScreenBounds();
        EXPECT_LE (boxArea.getWidth(), window.getWidth()) << boxArea.toString();
        EXPECT_LE (boxArea.getWidth(), editorArea.getWidth());
        EXPECT_GE (boxArea.getX(), editorArea.getX()) << boxArea.toString() << " over " << editorArea.toString();
        EXPECT_LE (boxArea.getRight(), editorArea.getRight()) << boxArea.toString() << " over " << editorArea.toString();

        // In front of the windows it blocks.
        ASSERT_TRUE (pumpUntil ([&] { return isAbove (windowOf (*box), windowOf (window)) && isAbove (windowOf (*box), windowOf (editor)); },
                                3000));

        // What the screen shows once the box is drawn: the white line under its title band, and
        // its light body beside the text.
        const int margin = (int) (14.5f * scale), separator = (int) (32.0f * scale + 2.5f);
        int buttonTop = box->getHeight();
        for (auto* child : box->getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                buttonTop = juce::jmin (buttonTop, child->getY());
        const int textMiddle = (separator + buttonTop) / 2;
        juce::Image shot;
        const auto drawn = [&]
        {
            shot = grabScreen (boxArea);
            return shot.isValid() && pixelAt (shot, shot.getWidth() / 2, separator) == 0xffffffffu
                   && pixelAt (shot, margin / 2, textMiddle) == 0xffeeeeeeu
                   && pixelAt (shot, shot.getWidth() - 1 - margin / 2, textMiddle) == 0xffeeeeeeu;
        };
        EXPECT_TRUE (pumpUntil (drawn, 30000)) << std::hex << pixelAt (shot, shot.getWidth() / 2, separator) << " "
                                               << pixelAt (shot, margin / 2, textMiddle);
        writeSnapshot (grabScreen (editorArea.getUnion (window.getScreenBounds()).getUnion (boxArea)),
                       "local_data_box_long_name_" + percent);

        // The text: lines of ink between the title's band and the button, none reaching the
        // box's sides, and as many as the long name needs.
        juce::Rectangle<int> ink;
        int lines = 0;
        bool inLine = false;
        for (int y = separator + 6; y < buttonTop - 2; ++y)
        {
            bool any = false;
            // Inside the box's body: its rim and the see-through pixels around it are dark too.
            for (int x = 3; x < shot.getWidth() - 3; ++x)
                if (dark (pixelAt (shot, x, y)))
                {
                    any = true;
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
                }
            lines += any && ! inLine ? 1 : 0;
            inLine = any;
        }
        EXPECT_GE (lines, 4) << "the name wrapped";
        EXPECT_GE (ink.getX(), margin / 2) << ink.toString();
        EXPECT_LE (ink.getRight(), shot.getWidth() - margin / 2) << ink.toString();

        // Screen readers get the message as it was given, without the box's line breaks.
        juce::String accessible;
        for (auto* child : box->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                accessible = label->getText();
        EXPECT_EQ (accessible, "Local data export failed. The data folder holds a symbolic link, \"Other Plugin.../" + longName
                                   + "\", which a package cannot keep.\nSuch a package could not be imported again, so nothing has "
                                     "been exported.");

        // The box, the editor and its settings window go before the next scale's editor opens.
        const auto boxWindow = windowOf (*box), settingsWindow = windowOf (window);
        box->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return openBox() == nullptr; }, 30000));
        ownedEditor.reset();
        ASSERT_TRUE (pumpUntil ([&] { return stackingIndex (boxWindow) < 0 && stackingIndex (settingsWindow) < 0; }, 30000));
    }
}
