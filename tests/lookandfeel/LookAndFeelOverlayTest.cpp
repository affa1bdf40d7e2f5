#include <gtest/gtest.h>

#include "lookandfeel/DefaultLookAndFeelHandover.h"
#include "lookandfeel/LookAndFeelOverlay.h"
#include "support/GuiTest.h"
#include "tests/lookandfeel/LafTestSupport.h"

using namespace juce;

namespace
{
bool close (uint32 a, uint32 b, int tolerance) { return testsupport::coloursClose (a, b, tolerance); }

Image body (LookAndFeelOverlay& lf, bool highlighted, bool down, bool enabled, uint32 background = 0xff000000)
{
    TextButton button;
    return laftest::paintButton (button, lf, 60, 24, false, down, enabled, highlighted, background);
}
} // namespace

// The body's inner gradient per state, and a pressed body one pixel taller.
TEST (LookAndFeelOverlay, ControlBodyPerState)
{
    LookAndFeelOverlay lf;
    const struct
    {
        const char* state;
        bool highlighted, down;
        uint32 top, bottom;
    } cases[] = {
        { "normal", false, false, 0xffeaeaea, 0xffdddddd },
        { "highlighted", true, false, 0xfff9f9f9, 0xffebebeb },
        { "down", false, true, 0xffe7e7e7, 0xffd9d9d9 },
        { "down and highlighted", true, true, 0xffe7e7e7, 0xffd9d9d9 },
    };
    for (const auto& c : cases)
    {
        const auto image = body (lf, c.highlighted, c.down, true);
        EXPECT_TRUE (close (testsupport::pixelAt (image, 30, 2), c.top, 1)) << c.state << std::hex << " " << testsupport::pixelAt (image, 30, 2);
        EXPECT_TRUE (close (testsupport::pixelAt (image, 30, 20), c.bottom, 1)) << c.state << std::hex << " " << testsupport::pixelAt (image, 30, 20);
        // The white rim below the gradient: row 21 when raised, row 22 when pressed.
        const int rimRow = c.down ? 22 : 21;
        EXPECT_EQ (testsupport::pixelAt (image, 30, rimRow), 0xffffffffu) << c.state;
        EXPECT_NE (testsupport::pixelAt (image, 30, rimRow - 1), 0xffffffffu) << c.state;
        EXPECT_NE (testsupport::pixelAt (image, 30, rimRow + 1), 0xffffffffu) << c.state;
    }
}

// Disabled bodies, tick boxes and toggle texts are drawn at half opacity; enabled ones as before.
TEST (LookAndFeelOverlay, DisabledDrawingIsDimmed)
{
    LookAndFeelOverlay lf;
    const auto enabled = body (lf, false, false, true);
    const auto disabled = body (lf, false, false, false);
    for (int y : { 2, 10, 20 })
    {
        const int e = enabled.getPixelAt (30, y).getRed(), d = disabled.getPixelAt (30, y).getRed();
        EXPECT_NEAR (d, e / 2, 2) << y;
    }

    // A disabled toggle button: tick box and text dimmed once (not twice).
    ToggleButton toggle ("Enabled");
    const auto on = laftest::paintButton (toggle, lf, 120, 22, true, false, true, false, 0xff000000);
    const auto off = laftest::paintButton (toggle, lf, 120, 22, true, false, false, false, 0xff000000);
    const auto brightest = [] (const Image& image, Rectangle<int> r) {
        int b = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                b = std::max (b, (int) image.getPixelAt (x, y).getRed());
        return b;
    };
    const Rectangle<int> box (0, 0, 18, 22), text (30, 0, 90, 22);
    EXPECT_EQ (brightest (on, box), 0xff);
    EXPECT_NEAR (brightest (off, box), 0x80, 2);
    EXPECT_EQ (brightest (on, text), 0xff);
    EXPECT_NEAR (brightest (off, text), 0x80, 2);

    // A disabled combo box's body too.
    ComboBox combo;
    combo.setSize (80, 24);
    combo.setEnabled (false);
    const auto dimmedCombo = laftest::paintInto (80, 24, 0xff000000, [&] (Graphics& g) {
        lf.drawComboBox (g, 80, 24, false, 0, 0, 0, 0, combo);
    });
    EXPECT_NEAR (dimmedCombo.getPixelAt (40, 10).getRed(), enabled.getPixelAt (30, 10).getRed() / 2, 2);
}

TEST (LookAndFeelOverlay, CheckMarkAndItsShadow)
{
    for (float scale : { 1.0f, 1.5f })
    {
        LookAndFeelOverlayCheckbox lf;
        lf.scale = scale;
        ToggleButton unticked, ticked;
        const auto plain = laftest::paintButton (unticked, lf, 40, 30, false, false, true, false, 0xffffffff);
        const auto marked = laftest::paintButton (ticked, lf, 40, 30, true, false, true, false, 0xffffffff);

        const Rectangle<int> boxArea (0, 0, 40, 30);
        const auto black = laftest::inkBounds (marked, [] (Colour c) { return c.getRed() < 0x40; }, boxArea);
        EXPECT_TRUE (laftest::inkBounds (plain, [] (Colour c) { return c.getRed() < 0x40; }, boxArea).isEmpty());
        ASSERT_FALSE (black.isEmpty());

        // Centred on the body (x 0..15s, y 5..5 + 15s), one pixel left of and above the box centre.
        const float box = 15.0f * scale;
        EXPECT_NEAR (black.toFloat().getCentreX(), box / 2.0f + 1.0f - 1.0f, 1.5f) << scale;
        EXPECT_NEAR (black.toFloat().getCentreY(), 5.0f + box / 2.0f - 2.0f, 1.5f) << scale;

        // The grey shadow glyph (0x22000000) shows one pixel right of and below the black one:
        // next to black pixels on that side the body is faintly darker than without the mark.
        const auto shadowNextTo = [&] (int dx, int dy) {
            int count = 0;
            for (int y = 1; y < 29; ++y)
                for (int x = 1; x < 39; ++x)
                {
                    const int darker = plain.getPixelAt (x, y).getRed() - marked.getPixelAt (x, y).getRed();
                    if (darker >= 0x12 && darker <= 0x30 && marked.getPixelAt (x - dx, y - dy).getRed() < 0x20)
                        ++count;
                }
            return count;
        };
        EXPECT_GT (shadowNextTo (1, 1), 3) << scale;
        EXPECT_GT (shadowNextTo (1, 1), 3 * shadowNextTo (-1, -1)) << scale;
    }
}

// Under the header band: four separator lines at scale 1, five at other scales.
TEST (LookAndFeelOverlay, AlertBoxSeparatorLines)
{
    for (auto [scale, darkRows] : { std::pair { 1.0f, 3 }, std::pair { 1.25f, 4 }, std::pair { 1.5f, 4 } })
    {
        LookAndFeelOverlay lf;
        lf.scale = scale;
        AlertWindow alert ("Title", "Message", MessageBoxIconType::NoIcon);
        alert.setSize (300, 160);
        TextLayout layout;
        const auto image = laftest::paintInto (300, 160, 0, [&] (Graphics& g) { lf.drawAlertBox (g, alert, { 10, 70, 280, 50 }, layout); });
        testsupport::writeSnapshot (image, "overlay_alert_" + String (roundToInt (scale * 100)));

        const int white = (int) (32.0f * scale + 2.5f);
        EXPECT_EQ (testsupport::pixelAt (image, 150, white), 0xffffffffu) << scale;
        int dark = 0;
        while (testsupport::pixelAt (image, 150, white + 1 + dark) != 0xffeeeeeeu && dark < 10)
            ++dark;
        EXPECT_EQ (dark, darkRows) << scale;
        if (scale == 1.0f)
        {
            EXPECT_TRUE (close (testsupport::pixelAt (image, 150, white + 1), 0xff9f9f9f, 3));  // 0x55000000 over 0xeeeeee
        }
    }

    LookAndFeelOverlay lf;
    std::unique_ptr<AlertWindow> two (lf.createAlertWindow ("T", "M", "Ok", "Cancel", {}, MessageBoxIconType::NoIcon, 2, nullptr));
    EXPECT_EQ (two->getNumButtons(), 2);
    EXPECT_FALSE (two->isOpaque());
    std::unique_ptr<AlertWindow> none (lf.createAlertWindow ("T", "M", "a", "b", "c", MessageBoxIconType::NoIcon, 4, nullptr));
    EXPECT_EQ (none->getNumButtons(), 0);
}

// As the default look, it makes every font that names no typeface render in the embedded
// Regular face, whatever name or style the font asks for.
TEST (LookAndFeelOverlay, PlainTextUsesTheEmbeddedRegularFaceAsDefault)
{
    LookAndFeelOverlay lf;
    int owner = 0;
    DefaultLookAndFeelHandover::editorOpened (&owner, lf);
    for (auto style : { Font::plain, Font::bold, Font::italic })
    {
        const auto face = Font ("Arial", 17.0f, style).getTypefacePtr();
        EXPECT_EQ (face->getName(), "Open Sans");
        EXPECT_EQ (face->getStyle(), "Regular");
    }
    DefaultLookAndFeelHandover::editorClosing (&owner);
    EXPECT_NE (Font (Font::getDefaultSansSerifFontName(), 17.0f, Font::bold).getTypefacePtr()->getName(), "Open Sans");
}

TEST (LookAndFeelOverlay, DialogTitleBarButtons)
{
    LookAndFeelOverlay lf;
    EXPECT_EQ (lf.createDocumentWindowButton (DocumentWindow::minimiseButton), nullptr);
    EXPECT_EQ (lf.createDocumentWindowButton (DocumentWindow::maximiseButton), nullptr);
    std::unique_ptr<Button> closeButton (lf.createDocumentWindowButton (DocumentWindow::closeButton));
    ASSERT_NE (closeButton, nullptr);
    EXPECT_EQ (closeButton->getName(), "close");

    DocumentWindow window ("SETTINGS", Colours::white, DocumentWindow::closeButton);
    lf.scale = 1.5f;
    lf.positionDocumentWindowButtons (window, 4, 2, 400, 33, nullptr, nullptr, closeButton.get(), false);
    // bw = 33 - 4 = 29, bh = int (33 / 2.6) = 12
    EXPECT_EQ (closeButton->getBounds().getX(), 4 + 400 - 5 - 29 - 7);
    EXPECT_EQ (closeButton->getBounds().getY(), 2 + 12 - 1);
}

TEST (LookAndFeelOverlay, TextFieldLooks)
{
    LfTextEditor field;
    LfBubbleTextEditor bubble;
    TextEditor editor;
    editor.setSize (60, 20);
    const auto fieldImage = laftest::paintInto (60, 20, 0xff000000, [&] (Graphics& g) {
        field.fillTextEditorBackground (g, 60, 20, editor);
        field.drawTextEditorOutline (g, 60, 20, editor);
    });
    EXPECT_EQ (testsupport::pixelAt (fieldImage, 0, 0), 0xffeeeeeeu);
    EXPECT_EQ (testsupport::pixelAt (fieldImage, 30, 10), 0xffeeeeeeu);
    const auto bubbleImage = laftest::paintInto (60, 20, 0xff000000, [&] (Graphics& g) {
        bubble.fillTextEditorBackground (g, 60, 20, editor);
        bubble.drawTextEditorOutline (g, 60, 20, editor);
    });
    EXPECT_EQ (testsupport::pixelAt (bubbleImage, 0, 0), 0xffffffffu);

    // The bubble's labels: black text whatever their colour, an opaque black frame, no background.
    Label label ({}, "Tip");
    label.setSize (60, 24);
    label.setColour (Label::textColourId, Colour (0xffff0000));
    label.setColour (Label::backgroundColourId, Colour (0xff00ff00));
    const auto labelImage = laftest::paintInto (60, 24, 0xffffffff, [&] (Graphics& g) { bubble.drawLabel (g, label); });
    EXPECT_EQ (testsupport::pixelAt (labelImage, 0, 10), 0xff000000u);
    EXPECT_EQ (testsupport::pixelAt (labelImage, 30, 1), 0xffffffffu);
    bool red = false;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
            red |= labelImage.getPixelAt (x, y).getRed() > labelImage.getPixelAt (x, y).getGreen() + 0x20;
    EXPECT_FALSE (red);
}

TEST (LookAndFeelOverlay, CaptionsAndBareTextButtons)
{
    LookAndFeelOverlayButton lf;

    // A text button: no body, 0xff111111 text with a white copy one pixel below.
    TextButton button ("SAVE");
    const auto image = laftest::paintButton (button, lf, 80, 24, false, false, true, false, 0xff808080);
    EXPECT_EQ (testsupport::pixelAt (image, 2, 2), 0xff808080u);
    const auto dark = laftest::inkBounds (image, [] (Colour c) { return c.getRed() < 0x30; });
    const auto light = laftest::inkBounds (image, [] (Colour c) { return c.getRed() > 0xe0; });
    ASSERT_FALSE (dark.isEmpty());
    EXPECT_EQ (light.getBottom(), dark.getBottom() + 1);

    // A toggle button: grey text, black when on or hovered.
    ToggleButton tab ("GENERAL");
    const auto darkest = [] (const Image& i) {
        int d = 255;
        for (int y = 0; y < i.getHeight(); ++y)
            for (int x = 0; x < i.getWidth(); ++x)
                d = std::min (d, (int) i.getPixelAt (x, y).getRed());
        return d;
    };
    EXPECT_EQ (darkest (laftest::paintButton (tab, lf, 100, 24, false, false, true, false, 0xffffffff)), 0x99);
    EXPECT_EQ (darkest (laftest::paintButton (tab, lf, 100, 24, true, false, true, false, 0xffffffff)), 0);
    EXPECT_EQ (darkest (laftest::paintButton (tab, lf, 100, 24, false, false, true, true, 0xffffffff)), 0);

    // A caption with a left border of 5 starts its text at 5, with the full width.
    Label caption ({}, "Caption");
    caption.setBorderSize ({ 0, 5, 0, 0 });
    caption.setSize (120, 24);
    caption.setJustificationType (Justification::centredLeft);
    caption.setColour (Label::textColourId, Colours::black);
    const auto captionImage = laftest::paintInto (120, 24, 0xff808080, [&] (Graphics& g) { lf.drawLabel (g, caption); });
    const auto ink = laftest::inkBounds (captionImage, [] (Colour c) { return c.getRed() < 0x30; });
    EXPECT_GE (ink.getX(), 5);
    EXPECT_LE (ink.getX(), 7);
}

// Our message boxes as the user sees them (the look is the default one, as while an editor is
// open): no frame crosses the title or runs along the text, and title and text keep the dialogs'
// margin int(14.5 x scale) from the box's sides, with or without an icon (which is not drawn).
TEST (LookAndFeelOverlay, MessageBoxKeepsTheDialogMargins)
{
    // Opaque and dark (the box's rounded corners and outer shadow are see-through).
    const auto dark = [] (Colour c, int below)
    { return c.getAlpha() == 0xff && c.getRed() < below && c.getGreen() < below && c.getBlue() < below; };
    // The longest run of near-black pixels along a row (or a column): a frame line is one.
    const auto longestRun = [&] (const Image& image, bool rows)
    {
        int longest = 0;
        const int outer = rows ? image.getHeight() : image.getWidth(), inner = rows ? image.getWidth() : image.getHeight();
        for (int i = 0; i < outer; ++i)
            for (int j = 0, run = 0; j < inner; ++j)
            {
                run = dark (rows ? image.getPixelAt (j, i) : image.getPixelAt (i, j), 0x30) ? run + 1 : 0;
                longest = jmax (longest, run);
            }
        return longest;
    };

    for (const auto scale : { 1.0f, 1.25f, 1.5f })
        for (const auto icon : { MessageBoxIconType::NoIcon, MessageBoxIconType::WarningIcon })
        {
            const auto tag = String (roundToInt (scale * 100)) + (icon == MessageBoxIconType::NoIcon ? "" : "_icon");
            LookAndFeelOverlay lf;
            lf.scale = scale;
            LookAndFeel::setDefaultLookAndFeel (&lf);
            {
                std::unique_ptr<AlertWindow> box (lf.createAlertWindow ("Can't open link",
                                                                        "No web browser could be started for:\nhttps://example.com/manual",
                                                                        "Ok", {}, {}, icon, 1, nullptr));
                const auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
                testsupport::writeSnapshot (image, "message_box_" + tag);

                const int w = image.getWidth(), margin = (int) (14.5f * scale);
                const int separator = (int) (32.0f * scale + 2.5f);
                int buttonTop = image.getHeight();
                for (auto* child : box->getChildren())
                    if (dynamic_cast<TextButton*> (child) != nullptr)
                        buttonTop = jmin (buttonTop, child->getY());

                EXPECT_LT (longestRun (image, true), 25) << tag << ": no frame line across the box";
                EXPECT_LT (longestRun (image, false), 25) << tag << ": no frame line down the box";

                const auto ink = [&] (Colour c) { return dark (c, 0x80); };
                const auto title = laftest::inkBounds (image, ink, { 0, 4, w, separator - 5 });
                const auto text = laftest::inkBounds (image, ink, { 0, separator + 6, w, buttonTop - separator - 8 });
                ASSERT_FALSE (title.isEmpty()) << tag;
                ASSERT_FALSE (text.isEmpty()) << tag;
                for (const auto& [what, r] : { std::pair { "title", title }, std::pair { "text", text } })
                {
                    EXPECT_GE (r.getX(), margin) << tag << " " << what << " " << r.toString();
                    EXPECT_LE (r.getRight(), w - margin) << tag << " " << what << " " << r.toString();
                }
                // Beside the text, at half the margin, lies the box's plain body.
                EXPECT_EQ (testsupport::pixelAt (image, margin / 2, text.getCentreY()), 0xffeeeeeeu) << tag;
                EXPECT_EQ (testsupport::pixelAt (image, w - 1 - margin / 2, text.getCentreY()), 0xffeeeeeeu) << tag;
            }
            LookAndFeel::setDefaultLookAndFeel (nullptr);
        }
}
