/*
 * Shows a real TooltipWindow under each of three looks and three scales, with the pointer at the
 * primary display's corners and centre. It checks that the tip lies inside the user area, never
 * covers the pointer, and is offset by trunc (10.5 x scale) to the right and below, or to the left
 * and above where that would leave the screen. Each look is made fresh per scale, and the window
 * detaches from it before both go out of scope.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "lookandfeel/LookAndFeelContextMenu.h"
#include "lookandfeel/LookAndFeelOverlay.h"
#include "lookandfeel/LookAndFeelToolbar.h"
#include "support/GuiTest.h"

using namespace juce;

namespace
{
// Pairs a trace name with a factory, so each scale gets its own look whose scale can be set
// freely.
struct LookCase
{
    const char* name;
    std::function<std::unique_ptr<ScalableLookAndFeel>()> make;
};

std::vector<LookCase> looks()
{
    return {
        { "Toolbar", [] { return std::make_unique<LookAndFeelToolbar>(); } },
        { "ContextMenu", [] { return std::make_unique<LookAndFeelContextMenu>(); } },
        { "Overlay", [] { return std::make_unique<LookAndFeelOverlay>(); } },
    };
}
} // namespace

// A real tooltip window shown at the screen's corners and centre: the tip sits trunc (10.5 x scale)
// right of and below the pointer, or to its left / above it where it would leave the screen, and
// always on the screen.
TEST (TooltipPlacement, NearThePointerAndOnTheScreen)
{
    const auto screen = Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Rectangle's right and bottom edges lie just outside it, so the far corners are moved in by
    // one pixel to stay on the screen.
    const Point<int> pointers[] = { screen.getTopLeft(), screen.getTopRight() - Point<int> (1, 0),
                                    screen.getBottomLeft() - Point<int> (0, 1), screen.getBottomRight() - Point<int> (1, 1),
                                    screen.getCentre() };
    const String tip ("Copy the current state into the other slot");

    for (const auto& look : looks())
        for (float scale : { 1.0f, 1.25f, 1.5f })
        {
            auto lf = look.make();
            lf->scale = scale;
            // Truncated offset: scale 1.25 gives 13.125, so k is 13; scale 1.5 gives 15.75, so k
            // is 15.
            const int k = (int) (10.5f * scale);

            TooltipWindow window (nullptr, 0);
            window.setLookAndFeel (lf.get());

            for (auto p : pointers)
            {
                window.displayTip (p, tip);
                const auto b = window.getBounds();
                SCOPED_TRACE (String (look.name) + " " + String (scale) + " at " + p.toString() + ": " + b.toString());

                EXPECT_TRUE (screen.contains (b));
                EXPECT_FALSE (b.contains (p));
                // At the top-right corner p.x is right - 1, so p.x + k + width exceeds right and
                // the tip is expected at p.x - k - width.
                const bool right = p.x + k + b.getWidth() <= screen.getRight();
                const bool below = p.y + k + b.getHeight() <= screen.getBottom();
                EXPECT_EQ (b.getX(), right ? p.x + k : p.x - k - b.getWidth());
                EXPECT_EQ (b.getY(), below ? p.y + k : p.y - k - b.getHeight());
            }

            window.hideTip();
            // The window drops its pointer to the look before the look is released at the end of
            // the loop body.
            window.setLookAndFeel (nullptr);
        }
}
