// Writes a picture of every look-and-feel's controls at 100, 125 and 150 % into the build folder's
// snapshots/ for review ("gallery_<look>_<percent>.png"), and checks that each picture holds what
// its look draws.
#include <gtest/gtest.h>

#include "lookandfeel/DefaultLookAndFeelHandover.h"
#include "lookandfeel/EmbeddedFontSet.h"
#include "lookandfeel/Logo.h"
#include "lookandfeel/LookAndFeelContextMenu.h"
#include "lookandfeel/LookAndFeelCustom.h"
#include "lookandfeel/LookAndFeelOverlay.h"
#include "lookandfeel/LookAndFeelToolbar.h"
#include "support/GuiTest.h"

using namespace juce;

namespace
{
// Turns an icon code point into a one-character string for button captions.
String glyph (int cp)
{
    return String::charToString ((juce_wchar) cp);
}

// A panel that owns its controls, lays them out in units scaled by `scale`, and paints the parts
// that are not components (menus, tooltips, alert boxes) with `extra`.
struct Panel : Component
{
    Panel (float s, Colour bg) : scale (s), background (bg) {}

    template <typename C, typename... Args>
    C& add (LookAndFeel& lf, Rectangle<int> unscaled, Args&&... args)
    {
        // The control is created, kept in owned, given its look, and placed at the unscaled
        // rectangle times scale, rounded: {4, 4, 28, 20} at 1.25 becomes {5, 5, 35, 25}.
        auto* c = new C (std::forward<Args> (args)...);
        owned.add (c);
        c->setLookAndFeel (&lf);
        c->setBounds ((unscaled.toFloat() * scale).toNearestInt());
        addAndMakeVisible (c);
        return *c;
    }

    // Scales like add, for areas without a component, so drawn pieces and colour checks line up
    // with the controls: at (60, 34, 200, 110) at 1.5 gives {90, 51, 300, 165}.
    Rectangle<int> at (int x, int y, int w, int h) const { return (Rectangle<float> ((float) x, (float) y, (float) w, (float) h) * scale).toNearestInt(); }

    void paint (Graphics& g) override
    {
        // The background is filled first so extra paints over it; extra stays empty for panels
        // that hold only components.
        g.fillAll (background);
        if (extra)
            extra (g);
    }

    ~Panel() override
    {
        // Each control's look is cleared here, and owned deletes the controls only after this
        // body, so no control still refers to a look when it goes.
        for (auto* c : owned)
            c->setLookAndFeel (nullptr);
    }

    float scale;
    Colour background;
    std::function<void (Graphics&)> extra;
    OwnedArray<Component> owned;
};

// Look painters fill their whole context, as JUCE hands them one clipped to a component: give
// each piece a context clipped to its area and starting there.
void inArea (Graphics& g, Rectangle<int> area, const std::function<void (Graphics&, int, int)>& paint)
{
    // Restoring the state after each piece resets clip and origin, so pieces drawn in turn don't
    // clip or shift one another.
    Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    // With the origin moved, the painter draws from (0, 0) over the width and height it is given,
    // as inside a component.
    g.setOrigin (area.getTopLeft());
    paint (g, area.getWidth(), area.getHeight());
}

Image snapshot (Panel& panel, const String& name)
{
    // Renders the panel with its children at scale 1; the panel's size already carries the chosen
    // scale.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    testsupport::writeSnapshot (image, name);
    return image;
}

String percent (float s)
{
    // For example 1.25 gives "125", the percent used in each file name.
    return String (roundToInt (s * 100));
}

bool hasColourNear (const Image& image, Rectangle<int> area, uint32 argb, int tolerance)
{
    // Scans the area row by row and stops at the first pixel that testsupport::coloursClose
    // accepts; false only if none in the area does.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (testsupport::coloursClose (testsupport::pixelAt (image, x, y), argb, tolerance))
                return true;
    return false;
}

// Picks up everything the editor sets up: the overlay look as the process default, so text
// without a typeface of its own renders in the embedded face.
struct DefaultOverlay
{
    // This object's address is the owner key, so the destructor's closing call hands the default
    // back when the test ends.
    DefaultOverlay() { DefaultLookAndFeelHandover::editorOpened (this, look); }
    ~DefaultOverlay() { DefaultLookAndFeelHandover::editorClosing (this); }
    LookAndFeelOverlay look;
};
} // namespace

TEST (Gallery, Toolbar)
{
    // Declared before the loop, so the overlay stays the default through all three scales.
    DefaultOverlay defaults;
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        LookAndFeelToolbar toolbar;
        LookAndFeelToolbarAB ab;
        LookAndFeelToolbarBA ba;
        LookAndFeelToolbarSymbol symbol;
        // Every toolbar look gets the panel's scale, so drawn sizes match the scaled layout.
        for (auto* lf : { static_cast<ScalableLookAndFeel*> (&toolbar), static_cast<ScalableLookAndFeel*> (&ab),
                          static_cast<ScalableLookAndFeel*> (&ba), static_cast<ScalableLookAndFeel*> (&symbol) })
            lf->scale = s;

        Panel panel (s, Colour (0xff202326));
        panel.setSize ((int) (560 * s), (int) (200 * s));

        int x = 4;
        // next returns the current x and then moves it past a control of width w plus a gap of 4:
        // calls give 4, 36, 68, and then 222 after the 150-wide box.
        const auto next = [&x] (int w) { const int at = x; x += w + 4; return at; };
        panel.add<ToggleButton> (symbol, { next (28), 4, 28, 20 }, glyph (0xf060));
        panel.add<ToggleButton> (symbol, { next (28), 4, 28, 20 }, glyph (0xf061)).setEnabled (false);
        auto& box = panel.add<ComboBox> (toolbar, { next (150), 4, 150, 20 });
        box.addItem ("Subsonic cleanup", 1);
        box.setSelectedId (1, dontSendNotification);
        panel.add<ToggleButton> (symbol, { next (22), 4, 22, 20 }, glyph (0xf0d8));
        panel.add<ToggleButton> (symbol, { next (22), 4, 22, 20 }, glyph (0xf0d7));
        panel.add<ToggleButton> (ab, { next (40), 4, 40, 20 });
        panel.add<ToggleButton> (ba, { next (40), 4, 40, 20 });
        panel.add<ToggleButton> (toolbar, { next (48), 4, 48, 20 }, "A > B").setToggleState (true, dontSendNotification);
        auto& help = panel.add<ToggleButton> (symbol, { next (28), 4, 28, 20 }, glyph (0xf128));
        // This text colour is what the help check later looks for inside the button's bounds.
        help.setColour (TextButton::textColourOnId, Colour (0xffffa500));
        help.setToggleState (true, dontSendNotification);
        panel.add<ToggleButton> (symbol, { next (28), 4, 28, 20 }, glyph (0xf013));
        panel.add<TextButton> (symbol, { 4, 34, 34, 30 }, glyph (0xf108));

        // The lambda captures by reference and runs during the snapshot, while the looks and the
        // panel are still alive.
        panel.extra = [&] (Graphics& g) {
            // The drop-down preset list and a tooltip.
            inArea (g, panel.at (60, 34, 200, 110), [&] (Graphics& lg, int w, int h) {
                toolbar.drawPopupMenuBackground (lg, w, h);
                // A row is 14 units times s times 1.5: 21 at 100 %, 26 at 125 % (26.25 rounded),
                // and 32 at 150 % (31.5 rounded).
                const int row = roundToInt (14.0f * s * 1.5f);
                PopupMenu::Item a ("Default"), b ("Subsonic cleanup"), sep, c ("User slot (empty)");
                b.isTicked = true;
                sep.isSeparator = true;
                c.isEnabled = false;
                int y = 2;
                for (auto* item : { &a, &b, &sep, &c })
                {
                    // A separator gets half a row; each item starts where the one above ended, 2
                    // px below the top.
                    const int ih = item->isSeparator ? row / 2 : row;
                    // Only the first item is drawn highlighted.
                    toolbar.drawPopupMenuItemWithOptions (lg, { 0, y, w, ih }, item == &a, *item, {});
                    y += ih;
                }
            });
            const String tip ("Copy the current state into the other slot");
            // A huge parent area means only the tip's own size decides the box; at() with zero
            // size then gives just the scaled top-left for it.
            const auto size = toolbar.getTooltipBounds (tip, {}, { 0, 0, 10000, 10000 });
            inArea (g, panel.at (290, 40, 0, 0).withSize (size.getWidth(), size.getHeight()),
                    [&] (Graphics& tg, int w, int h) { toolbar.drawTooltip (tg, tip, w, h); });
        };

        // The file name carries the percent, for example gallery_toolbar_125.
        const auto image = snapshot (panel, "gallery_toolbar_" + percent (s));
        EXPECT_TRUE (hasColourNear (image, panel.at (4, 4, 28, 3), 0xff666666, 2)) << s;       // edge layer of a body
        EXPECT_TRUE (hasColourNear (image, help.getBounds(), 0xffffa500, 8)) << s;           // active help glyph
        // Tolerance 0 asks for that exact colour somewhere in the preset list's area.
        EXPECT_TRUE (hasColourNear (image, panel.at (60, 34, 200, 110), 0xff323232, 0)) << s; // preset list
    }
}

TEST (Gallery, ContextMenu)
{
    DefaultOverlay defaults;
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        // Each scale gets a fresh look, so no pass inherits another's scale.
        LookAndFeelContextMenu lf;
        lf.scale = s;
        Panel panel (s, Colour (0xff808080));
        panel.setSize ((int) (260 * s), (int) (200 * s));

        panel.extra = [&] (Graphics& g) {
            inArea (g, panel.at (10, 10, 220, 180), [&] (Graphics& mg, int w, int h) {
                lf.drawPopupMenuBackgroundWithOptions (mg, w, h, {});
                int y = 2;
                const int row = roundToInt (14.0f * s * 1.5f);
                // The section header takes one full row before the items.
                lf.drawPopupMenuSectionHeaderWithOptions (mg, { 0, y, w, row }, "Interface scale", {});
                y += row;
                PopupMenu::Item hundred ("100 %"), more ("125 %"), sep, name ("Instance name..."), paste ("Paste State"), sub ("Share");
                hundred.isTicked = true;
                sep.isSeparator = true;
                paste.isEnabled = false;
                // A submenu with one entry makes this item draw as a submenu entry; the submenu
                // itself is never drawn here.
                sub.subMenu = std::make_unique<PopupMenu>();
                sub.subMenu->addItem (1, "x");
                for (auto* item : { &hundred, &more, &sep, &name, &paste, &sub })
                {
                    const int ih = item->isSeparator ? row / 2 : row;
                    // The second item is highlighted, so the highlight colour appears for the
                    // first check below.
                    lf.drawPopupMenuItemWithOptions (mg, { 0, y, w, ih }, item == &more, *item, {});
                    y += ih;
                }
            });
        };

        const auto image = snapshot (panel, "gallery_contextmenu_" + percent (s));
        EXPECT_TRUE (hasColourNear (image, panel.at (10, 10, 220, 180), 0xffe0e0e0, 0)) << s;  // highlight bar
        EXPECT_TRUE (hasColourNear (image, panel.at (10, 10, 220, 180), 0xffffffff, 0)) << s;
    }
}

TEST (Gallery, Overlay)
{
    DefaultOverlay defaults;
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        LookAndFeelOverlay overlay;
        LookAndFeelOverlayCheckbox checkbox;
        LookAndFeelOverlaySymbol symbol;
        LfTextEditor field;
        LookAndFeelOverlayButton caption;
        LookAndFeelBigLabel big;
        // All six overlay looks take the panel's scale.
        for (auto* lf : { static_cast<ScalableLookAndFeel*> (&overlay), static_cast<ScalableLookAndFeel*> (&checkbox),
                          static_cast<ScalableLookAndFeel*> (&symbol), static_cast<ScalableLookAndFeel*> (&field),
                          static_cast<ScalableLookAndFeel*> (&caption), static_cast<ScalableLookAndFeel*> (&big) })
            lf->scale = s;

        Panel panel (s, Colour (0xfff0f0f0));
        panel.setSize ((int) (520 * s), (int) (330 * s));

        panel.add<Label> (big, { 10, 8, 300, 34 }, String(), "MURKHOLLOW");
        panel.add<ToggleButton> (caption, { 10, 46, 80, 22 }, "GENERAL").setToggleState (true, dontSendNotification);
        panel.add<ToggleButton> (caption, { 90, 46, 80, 22 }, "DISPLAY");
        panel.add<Label> (caption, { 10, 74, 200, 22 }, String(), "Knob behaviour");
        panel.add<TextButton> (overlay, { 10, 102, 90, 24 }, "Save");
        panel.add<TextButton> (overlay, { 106, 102, 90, 24 }, "Disabled").setEnabled (false);
        panel.add<ToggleButton> (checkbox, { 10, 134, 200, 24 }, "Check for updates daily").setToggleState (true, dontSendNotification);
        panel.add<ToggleButton> (checkbox, { 10, 160, 200, 24 }, "Highest quality");
        panel.add<ToggleButton> (overlay, { 10, 186, 200, 24 }, "Plain tick box").setToggleState (true, dontSendNotification);
        panel.add<ToggleButton> (overlay, { 10, 212, 200, 24 }, "Disabled tick box").setEnabled (false);
        auto& combo = panel.add<ComboBox> (overlay, { 210, 102, 120, 24 });
        combo.addItem ("Linear", 1);
        combo.setSelectedId (1, dontSendNotification);
        panel.add<TextButton> (symbol, { 210, 134, 30, 24 }, glyph (0xf07c));
        panel.add<TextButton> (symbol, { 244, 134, 30, 24 }, glyph (0xf0ac));
        panel.add<TextButton> (symbol, { 278, 134, 30, 24 }, glyph (0xf1f8));
        auto& name = panel.add<TextEditor> (field, { 210, 166, 150, 24 });
        name.setText ("Kick bus");
        panel.add<Label> (field, { 210, 194, 150, 24 }, String(), "Preset name");

        panel.extra = [&] (Graphics& g) {
            inArea (g, panel.at (340, 8, 170, 120), [&] (Graphics& ag, int w, int h) {
                // The AlertWindow is only handed to drawAlertBox; the text comes from a layout
                // wrapped 20 px narrower than the piece, drawn in a box 10 px in and 48 units
                // down.
                AlertWindow alert ("Notice", "Message", MessageBoxIconType::NoIcon);
                alert.setSize (w, h);
                AttributedString text;
                text.append ("The local data was exported.", overlay.getAlertWindowMessageFont(), Colours::black);
                TextLayout layout;
                layout.createLayout (text, (float) w - 20.0f);
                overlay.drawAlertBox (ag, alert, { 10, (int) (48 * s), w - 20, (int) (40 * s) }, layout);
            });
            inArea (g, panel.at (10, 250, 330, 33), [&] (Graphics& tg, int w, int h) {
                // The window is never shown; it only gives the title bar painter a title and
                // buttons.
                DocumentWindow window ("SETTINGS", Colours::white, DocumentWindow::closeButton);
                // The title space runs the full width from x 0, with no icon and the title on the
                // left.
                overlay.drawDocumentWindowTitleBar (window, tg, w, h, 0, w, nullptr, true);
            });
            const String tip ("Exports the whole settings folder as a zip file");
            const auto size = overlay.getTooltipBounds (tip, {}, { 0, 0, 10000, 10000 });
            inArea (g, panel.at (10, 292, 0, 0).withSize (size.getWidth(), size.getHeight()),
                    [&] (Graphics& tg, int w, int h) { overlay.drawTooltip (tg, tip, w, h); });
        };

        const auto image = snapshot (panel, "gallery_overlay_" + percent (s));
        // The button body's colour is looked for within the Save button's scaled area.
        EXPECT_TRUE (hasColourNear (image, panel.at (10, 102, 90, 24), 0xffeaeaea, 2)) << s;  // body gradient
        EXPECT_TRUE (hasColourNear (image, panel.at (210, 166, 150, 24), 0xffeeeeee, 0)) << s;
    }
}

TEST (Gallery, Custom)
{
    DefaultOverlay defaults;
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        // A fresh custom look per scale, matched to the panel.
        LookAndFeelCustom lf;
        lf.scale = s;
        Panel panel (s, Colour (0xff1b1d1f));
        panel.setSize ((int) (520 * s), (int) (260 * s));

        int x = 8;
        // Three knobs at no, half and full travel, 120 units apart; the last name holds a line
        // break, so its caption spans two lines.
        for (auto [value, name] : { std::pair { 0.0, "SLOPE" }, std::pair { 0.5, "FREQ" }, std::pair { 1.0, "LOW\nMIX" } })
        {
            auto& knob = panel.add<Slider> (lf, { x, 8, 110, 110 });
            knob.setSliderStyle (Slider::RotaryHorizontalVerticalDrag);
            // A read-only text box below each knob, 64 by 20.
            knob.setTextBoxStyle (Slider::TextBoxBelow, true, 64, 20);
            knob.setRange (0.0, 1.0);
            knob.setValue (value, dontSendNotification);
            knob.setName (name);
            knob.setNumDecimalPlacesToDisplay (2);
            x += 120;
        }
        // The three buttons show toggled on, plain and disabled.
        panel.add<TextButton> (lf, { 372, 10, 90, 30 }, "SUB").setToggleState (true, dontSendNotification);
        panel.add<TextButton> (lf, { 372, 46, 90, 30 }, "EVEN");
        panel.add<TextButton> (lf, { 372, 82, 90, 30 }, "ODD").setEnabled (false);
        panel.add<ToggleButton> (lf, { 8, 130, 160, 26 }, "Dynamic").setToggleState (true, dontSendNotification);
        auto& radio = panel.add<ToggleButton> (lf, { 8, 160, 160, 26 }, "Mixed phase");
        // Both radio buttons share group 1, and only the first is on.
        radio.setRadioGroupId (1);
        radio.setToggleState (true, dontSendNotification);
        panel.add<ToggleButton> (lf, { 8, 190, 160, 26 }, "Minimum phase").setRadioGroupId (1);
        auto& combo = panel.add<ComboBox> (lf, { 180, 130, 140, 26 });
        combo.addItem ("Smoothing: medium", 1);
        combo.setSelectedId (1, dontSendNotification);
        auto& disabledCombo = panel.add<ComboBox> (lf, { 180, 162, 140, 26 });
        disabledCombo.addItem ("Disabled", 1);
        disabledCombo.setSelectedId (1, dontSendNotification);
        disabledCombo.setEnabled (false);
        auto& label = panel.add<Label> (lf, { 180, 194, 140, 26 }, String(), "12.5 Hz");
        // An editable label is drawn as the look draws editable text.
        label.setEditable (true);
        auto& bar = panel.add<Slider> (lf, { 340, 130, 160, 26 });
        bar.setSliderStyle (Slider::LinearBar);
        bar.setRange (0.0, 100.0);
        bar.setValue (42.0, dontSendNotification);

        panel.extra = [&] (Graphics& g) {
            inArea (g, panel.at (340, 162, 170, 90), [&] (Graphics& mg, int w, int h) {
                lf.drawPopupMenuBackground (mg, w, h);
                // Rows here are 17 units: 26 at 100 % (25.5 rounded), 32 at 125 % (31.875
                // rounded), and 38 at 150 % (38.25 rounded).
                const int row = roundToInt (17.0f * s * 1.5f);
                PopupMenu::Item a ("Linear"), b ("Rotary"), sep;
                b.isTicked = true;
                sep.isSeparator = true;
                // This menu starts at the very top, with the first item highlighted above the
                // separator.
                int y = 0;
                for (auto* item : { &a, &sep, &b })
                {
                    const int ih = item->isSeparator ? row / 2 : row;
                    lf.drawPopupMenuItemWithOptions (mg, { 0, y, w, ih }, item == &a, *item, {});
                    y += ih;
                }
            });
        };

        const auto image = snapshot (panel, "gallery_custom_" + percent (s));
        EXPECT_TRUE (hasColourNear (image, panel.at (8, 8, 110, 110), 0xff4b8699, 0)) << s;  // pointer
        EXPECT_TRUE (hasColourNear (image, panel.at (340, 162, 170, 90), 0xff36383a, 0)) << s;
    }
}

TEST (Gallery, Logo)
{
    // No default overlay is set here; the logo is drawn on its own.
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        Panel panel (s, Colour (0xff101418));
        panel.setSize ((int) (240 * s), (int) (160 * s));
        Logo logo;
        // The logo takes the panel's scale and fills the whole panel.
        logo.scale = s;
        logo.setBounds (panel.getLocalBounds());
        panel.addAndMakeVisible (logo);
        // The check below gets the mark's area from Logo::layoutFor at this height and scale, so
        // it follows the logo's own layout.
        const auto image = snapshot (panel, "gallery_logo_" + percent (s));
        // 0xe0f0f0f0 over the panel
        EXPECT_TRUE (hasColourNear (image, Logo::layoutFor (panel.getHeight(), s).markArea, 0xffd5d5d6, 2)) << s;
    }
}
