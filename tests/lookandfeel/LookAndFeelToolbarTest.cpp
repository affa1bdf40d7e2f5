#include <gtest/gtest.h>

#include "lookandfeel/LookAndFeelToolbar.h"
#include "support/GuiTest.h"
#include "tests/lookandfeel/LafTestSupport.h"

using namespace juce;

namespace
{
bool close (uint32 a, uint32 b, int tolerance) { return testsupport::coloursClose (a, b, tolerance); }
} // namespace

// The three layers of the body for the default base colour, at the rows where only one layer
// shows: edge at the top row, face just below it, rim along the bottom row.
TEST (LookAndFeelToolbar, BodyLayersPerState)
{
    LookAndFeelToolbar lf;
    struct Case
    {
        const char* state;
        bool toggled, down, enabled;
        uint32 edgeTop, faceTop, rimBottom;
    } cases[] = {
        { "up", false, false, true, 0xff666666, 0xff414141, 0xff232323 },
        { "pressed", false, true, true, 0xff474747, 0xff2e2e2e, 0xff181818 },
        // Copy buttons look pressed while on.
        { "toggled_on", true, false, true, 0xff474747, 0xff2e2e2e, 0xff181818 },
        { "disabled", false, false, false, 0xff333333, 0xff202020, 0xff121212 },
        { "disabled_pressed", false, true, false, 0xff242424, 0xff171717, 0xff0c0c0c },
    };

    for (const auto& c : cases)
    {
        ToggleButton button ("A > B");
        const auto image = laftest::paintButton (button, lf, 60, 28, c.toggled, c.down, c.enabled);
        EXPECT_TRUE (close (testsupport::pixelAt (image, 8, 1), c.edgeTop, 2)) << c.state << std::hex << " " << testsupport::pixelAt (image, 8, 1);
        EXPECT_TRUE (close (testsupport::pixelAt (image, 8, 2), c.faceTop, 3)) << c.state << std::hex << " " << testsupport::pixelAt (image, 8, 2);
        EXPECT_TRUE (close (testsupport::pixelAt (image, 30, 27), c.rimBottom, 2)) << c.state << std::hex << " " << testsupport::pixelAt (image, 30, 27);
        testsupport::writeSnapshot (image, String ("toolbar_body_") + c.state);
    }
}

// The A/B switches look pressed only while held; their letters stand 2 x trunc (5.5 x scale) apart,
// the active state's letter bright.
TEST (LookAndFeelToolbar, ABLettersAndStates)
{
    LookAndFeelToolbarAB ab;
    LookAndFeelToolbarBA ba;

    for (auto [scale, offset] : { std::pair { 1.0f, 5 }, std::pair { 1.25f, 6 }, std::pair { 1.5f, 8 } })
    {
        for (auto* lf : { static_cast<LookAndFeelToolbar*> (&ab), static_cast<LookAndFeelToolbar*> (&ba) })
        {
            lf->scale = scale;
            ToggleButton button;
            const int w = (int) (60 * scale), h = (int) (28 * scale);
            const auto image = laftest::paintButton (button, *lf, w, h, true, false, true);

            // Letters: far brighter than any body layer.
            const auto bright = [] (Colour c) { return c.getRed() > 0xe0; };
            const auto dimmed = [] (Colour c) { return c.getRed() > 0x80 && c.getRed() < 0xc8; };
            const Rectangle<int> left (0, 0, w / 2, h), right (w / 2, 0, w - w / 2, h);
            const bool aBright = lf == &ab;
            const auto a = laftest::inkBounds (image, aBright ? bright : dimmed, left);
            const auto b = laftest::inkBounds (image, aBright ? dimmed : bright, right);
            ASSERT_FALSE (a.isEmpty());
            ASSERT_FALSE (b.isEmpty());
            EXPECT_TRUE (laftest::inkBounds (image, bright, aBright ? right : left).isEmpty()) << "only the active letter is bright";
            EXPECT_NEAR ((b.getCentreX() - a.getCentreX()), 2 * offset, 1.5) << scale;
            EXPECT_NEAR ((a.getCentreX() + b.getCentreX()) / 2.0, w / 2.0, 1.5) << scale;

            // Toggled on, the switch is not drawn pressed: the edge layer shows the up colour.
            EXPECT_TRUE (close (testsupport::pixelAt (image, 8, 1), 0xff666666, 2)) << scale;
            testsupport::writeSnapshot (image, String (aBright ? "toolbar_ab_" : "toolbar_ba_") + String (roundToInt (scale * 100)));
        }
    }
}

TEST (LookAndFeelToolbar, IconHeights)
{
    const std::pair<int, float> heights[] = { { 0xf060, 10.0f }, { 0xf061, 10.0f }, { 0xf062, 10.0f }, { 0xf063, 10.0f },
                                              { 0xf0d8, 10.0f }, { 0xf27e, 13.0f }, { 0xf004, 10.0f }, { 0xf0d7, 12.4f },
                                              { 0xf128, 12.4f }, { 0xf013, 12.4f } };
    for (auto [cp, h] : heights)
        EXPECT_FLOAT_EQ (LookAndFeelToolbarSymbol::glyphHeightFor (String::charToString ((juce_wchar) cp)), h) << std::hex << cp;

    // Drawn large, so the ink measures the font height well.
    LookAndFeelToolbarSymbol lf;
    lf.scale = 5.0f;
    const auto inkHeight = [&lf] (int cp) {
        ToggleButton button (String::charToString ((juce_wchar) cp));
        const auto image = laftest::paintButton (button, lf, 200, 175, false, false, true);
        return laftest::inkBounds (image, [] (Colour c) { return c.getRed() > 0xc0; }).getHeight();
    };
    // The two carets are the same shape mirrored; only their heights differ (10 vs 12.4).
    const auto caretUp = inkHeight (0xf0d8), caretDown = inkHeight (0xf0d7);
    EXPECT_GT (caretUp, 8);
    EXPECT_NEAR ((double) caretDown / caretUp, 12.4 / 10.0, 0.08);
}

TEST (LookAndFeelToolbar, ComboBoxHandsItsListColourOnAndPlacesItsText)
{
    LookAndFeelToolbar lf;
    lf.scale = 1.5f;
    ComboBox box;
    box.setLookAndFeel (&lf);
    box.setBounds (0, 0, 200, 30);
    box.setColour (PopupMenu::backgroundColourId, Colour (0xff102030));

    EXPECT_EQ (lf.findColour (PopupMenu::backgroundColourId).getARGB(), 0xff323232u);
    Image image (Image::ARGB, 200, 30, true);
    {
        Graphics g (image);
        box.paintEntireComponent (g, true);
    }
    EXPECT_EQ (lf.findColour (PopupMenu::backgroundColourId).getARGB(), 0xff102030u);

    Label label;
    lf.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), Rectangle<int> (12, 1, 176, 28));
    box.setLookAndFeel (nullptr);
}

// The drop-down list: separators inset trunc (15.5 x scale) with a dark and a light line; inactive
// items at 0.3; menus reach these painters through JUCE 7's ...WithOptions calls.
TEST (LookAndFeelToolbar, PresetListItems)
{
    LookAndFeelToolbar lf;
    lf.scale = 1.5f;
    PopupMenu::Options options;

    PopupMenu::Item separator;
    separator.isSeparator = true;
    const auto sep = laftest::paintInto (200, 21, 0xff808080, [&] (Graphics& g) {
        lf.drawPopupMenuItemWithOptions (g, { 0, 0, 200, 21 }, false, separator, options);
    });
    EXPECT_EQ (testsupport::pixelAt (sep, 22, 9), 0xff808080u);
    EXPECT_NE (testsupport::pixelAt (sep, 23, 9), 0xff808080u);
    EXPECT_NE (testsupport::pixelAt (sep, 176, 9), 0xff808080u);
    EXPECT_EQ (testsupport::pixelAt (sep, 177, 9), 0xff808080u);
    EXPECT_LT (sep.getPixelAt (100, 9).getRed(), 0x80);   // 0x33000000
    EXPECT_GT (sep.getPixelAt (100, 10).getRed(), 0x80);  // 0x22ffffff
    EXPECT_EQ (testsupport::pixelAt (sep, 100, 8), 0xff808080u);
    EXPECT_EQ (testsupport::pixelAt (sep, 100, 11), 0xff808080u);

    const auto darkestText = [&lf, &options] (bool active) {
        PopupMenu::Item item ("WWWW");
        item.isEnabled = active;
        const auto image = laftest::paintInto (200, 30, 0xff000000, [&] (Graphics& g) {
            lf.drawPopupMenuItemWithOptions (g, { 0, 0, 200, 30 }, false, item, options);
        });
        int brightest = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                brightest = std::max (brightest, (int) image.getPixelAt (x, y).getRed());
        return brightest;
    };
    EXPECT_EQ (darkestText (true), 0xff);
    EXPECT_NEAR (darkestText (false), 0x4c, 2);

    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSizeWithOptions ("", true, 25, w, h, options);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 12);
    lf.getIdealPopupMenuItemSizeWithOptions ("Preset", false, 100, w, h, options);
    EXPECT_EQ (h, 32);  // 21 x 1.5 rounded, whatever the menu's standard height
}
