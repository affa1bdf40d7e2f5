/*
 * Paints the context-menu look's ...WithOptions painters straight into images and checks pixel
 * colours and ink boxes. It covers separator rows at two heights, the highlighted, inactive,
 * ticked and submenu states at scale 1.25, the section header's placement and ideal item sizes at
 * scale 1.5, and a narrow toggle button that drops its text. Each test builds its own look and
 * default Options, and paints through the laftest helpers without showing any component.
 */
#include <gtest/gtest.h>

#include "lookandfeel/LookAndFeelContextMenu.h"
#include "support/GuiTest.h"
#include "tests/lookandfeel/LafTestSupport.h"

using namespace juce;

// Menus in JUCE 7 call the ...WithOptions painters; these tests go through them. (Options are made
// inside the tests: making them reads the mouse position, which needs JUCE's desktop.)

TEST (LookAndFeelContextMenu, SeparatorRows)
{
    LookAndFeelContextMenu lf;
    const PopupMenu::Options options;
    PopupMenu::Item separator;
    separator.isSeparator = true;

    // The dark line sits at row 4 of a 10-pixel row and at row 9 of a 21-pixel row, with a lighter
    // line right under it. Every other row keeps the 0xff808080 background.
    for (auto [height, dark] : { std::pair { 10, 4 }, std::pair { 21, 9 } })
    {
        const auto image = laftest::paintInto (100, height, 0xff808080, [&] (Graphics& g) {
            lf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, height }, false, separator, options);
        });
        for (int y = 0; y < height; ++y)
        {
            // Column 50 is the row's middle, inside the line's span.
            const auto c = testsupport::pixelAt (image, 50, y);
            if (y == dark)
                EXPECT_TRUE (testsupport::coloursClose (c, 0xff707070, 1)) << height << " row " << y << std::hex << " " << c;
            else if (y == dark + 1)
                EXPECT_TRUE (testsupport::coloursClose (c, 0xff878787, 1)) << height << " row " << y << std::hex << " " << c;
            else
                EXPECT_EQ (c, 0xff808080u) << height << " row " << y;
        }
        // Inset 4 on both sides, at every scale.
        EXPECT_EQ (testsupport::pixelAt (image, 3, dark), 0xff808080u);
        // Columns 0..3 and 96..99 keep the background, so the line runs from x 4 through x 95 of
        // the 100-pixel row.
        EXPECT_NE (testsupport::pixelAt (image, 4, dark), 0xff808080u);
        EXPECT_NE (testsupport::pixelAt (image, 95, dark), 0xff808080u);
        EXPECT_EQ (testsupport::pixelAt (image, 96, dark), 0xff808080u);
    }
}

TEST (LookAndFeelContextMenu, HighlightInactiveTickAndSubmenu)
{
    LookAndFeelContextMenu lf;
    lf.scale = 1.25f;
    const PopupMenu::Options options;
    const auto draw = [&lf, &options] (PopupMenu::Item item, bool highlighted) {
        return laftest::paintInto (160, 24, 0xffffffff, [&] (Graphics& g) {
            // The menu background is painted first, so the item's highlight and text land over the
            // menu's own fill.
            lf.drawPopupMenuBackgroundWithOptions (g, 160, 24, options);
            lf.drawPopupMenuItemWithOptions (g, { 0, 0, 160, 24 }, highlighted, item, options);
        });
    };
    // Takes the lowest red value in the image; 0 means some pixel is pure black, as full-opacity
    // black text gives.
    const auto darkest = [] (const Image& image) {
        int d = 255;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                d = std::min (d, (int) image.getPixelAt (x, y).getRed());
        return d;
    };

    PopupMenu::Item plain ("Copy State");
    const auto highlighted = draw (plain, true);
    // The highlight fills (1, 1) with 0xe0e0e0 but leaves (0, 0) white, so it does not reach the
    // corner.
    EXPECT_EQ (testsupport::pixelAt (highlighted, 1, 1), 0xffe0e0e0u);
    EXPECT_EQ (testsupport::pixelAt (highlighted, 0, 0), 0xffffffffu);
    EXPECT_EQ (darkest (highlighted), 0);

    // Inactive: text at alpha 0.3 over white, also when highlighted together with inactive.
    auto inactive = plain;
    inactive.isEnabled = false;
    // Black at alpha 0.3 over white leaves 255 x 0.7 = 178.5, about 0xb3, as the darkest value.
    EXPECT_NEAR (darkest (draw (inactive, false)), 0xb3, 2);
    const auto inactiveHighlighted = draw (inactive, true);
    EXPECT_EQ (testsupport::pixelAt (inactiveHighlighted, 1, 1), 0xffe0e0e0u);

    // A ticked item shows the tick in its icon column; a submenu its triangle at the right.
    auto ticked = plain;
    ticked.isTicked = true;
    // The icon column is the leftmost 28 pixels: dark ink appears there for a ticked item and none
    // for a plain one.
    const auto tickInk = laftest::inkBounds (draw (ticked, false), [] (Colour c) { return c.getRed() < 0x80; }, { 0, 0, 28, 24 });
    EXPECT_FALSE (tickInk.isEmpty());
    EXPECT_TRUE (laftest::inkBounds (draw (plain, false), [] (Colour c) { return c.getRed() < 0x80; }, { 0, 0, 28, 24 }).isEmpty());

    auto withSubMenu = plain;
    // The submenu needs at least one item; its triangle is searched for in the rightmost 20
    // columns (x 140..159).
    withSubMenu.subMenu = std::make_unique<PopupMenu>();
    withSubMenu.subMenu->addItem (1, "Item");
    EXPECT_FALSE (laftest::inkBounds (draw (withSubMenu, false), [] (Colour c) { return c.getRed() < 0x80; }, { 140, 0, 20, 24 }).isEmpty());
}

TEST (LookAndFeelContextMenu, SectionHeaderInsetAndIdealSizes)
{
    LookAndFeelContextMenu lf;
    lf.scale = 1.5f;
    const PopupMenu::Options options;
    const auto image = laftest::paintInto (200, 30, 0xffffffff, [&] (Graphics& g) {
        lf.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 200, 30 }, "Interface scale", options);
    });
    const auto ink = laftest::inkBounds (image, [] (Colour c) { return c.getRed() < 0x80; });
    ASSERT_FALSE (ink.isEmpty());
    // At scale 1.5 the header text starts 6 to 8 pixels in from the left.
    EXPECT_GE (ink.getX(), 6);
    EXPECT_LE (ink.getX(), 8);
    EXPECT_LE (ink.getBottom(), 24);  // bottom of 0.8 x the row
    EXPECT_GE (ink.getBottom(), 18);

    int w = 0, h = 0;
    // For a separator, the width stays 50 whether the standard height is 0 or 25; only the height
    // moves, from 10 to 12.
    lf.getIdealPopupMenuItemSizeWithOptions ("", true, 0, w, h, options);
    EXPECT_EQ (std::pair (w, h), std::pair (50, 10));
    lf.getIdealPopupMenuItemSizeWithOptions ("", true, 25, w, h, options);
    EXPECT_EQ (std::pair (w, h), std::pair (50, 12));
    lf.getIdealPopupMenuItemSizeWithOptions ("Paste State", false, 13, w, h, options);
    EXPECT_EQ (h, 15);  // the font is limited to 13 / 1.3 = 10, times 1.5
}

TEST (LookAndFeelContextMenu, NarrowToggleButtonDrawsNoText)
{
    LookAndFeelContextMenu lf;
    // At 28 pixels wide no light ink appears, so the label is dropped; at 120 the text shows.
    for (auto [width, expectInk] : { std::pair { 28, false }, std::pair { 120, true } })
    {
        ToggleButton button ("Show scale items");
        // A black background lets the light text be found as red above 0x80.
        const auto image = laftest::paintButton (button, lf, width, 20, false, false, true, false, 0xff000000);
        EXPECT_EQ (! laftest::inkBounds (image, [] (Colour c) { return c.getRed() > 0x80; }).isEmpty(), expectInk) << width;
    }
}
