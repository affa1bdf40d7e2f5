/*
 * Checks the pure layout and sizing functions with worked numbers. compute takes a scale, the
 * editor width and height, the toolbar height T and the help button's x, and returns the rectangle
 * of each widget and resize area; the tests compare whole layouts at 100 % and 125 %, spot values
 * at 150 %, and how the knob row and the bypass pair react to width and height. The size functions
 * are tested for factory and custom defaults, minimum and maximum sizes, the conversion back to
 * design pixels, parsing of stored dimensions, and the toolbar height per scale.
 */
#include <gtest/gtest.h>

#include "editor/ProductLayout.h"

namespace
{
using Rect = juce::Rectangle<int>;
using namespace productlayout;

// The toolbar help button's x, as the editor base places it at a width and scale.
int helpButtonX (float s, int W)
{
    const int pad = scaled (3, s), icon = scaled (24, s), gap = scaled (1, s);
    // At scale 1 and W 734: pad 3, icon 24, gap 1, so 734 − 3 − 2·25 − 1 − 24 = 656; the
    // full-screen button expected at x 631 is one 25-pixel slot left of that.
    return W - pad - 2 * (icon + gap) - gap - icon;
}

// The expected outcome of one compute call: every widget rectangle, the knob text box size and the
// four resize and help areas.
struct Case
{
    float scale;
    int W, H, T;
    Rect display, fullScreen, in, out;
    Rect freq, slope, min, mxd, mix, dyn, even, odd, sub, bypass, all, label, energy, handle;
    int textW, textH;
    Rect corner, right, dc, bottom;
};

// In both cases the display fills everything below the toolbar, e.g. 539 − 29 = 510 and 674 − 36 =
// 638 pixels high.
const Case cases[] = {
    // The factory size at 100 %.
    { 1.0f, 734, 539, 29,
      { 0, 29, 734, 510 }, { 631, 3, 24, 22 }, { 551, 4, 32, 23 }, { 586, 4, 32, 23 },
      { 166, 393, 110, 110 }, { 287, 393, 78, 78 }, { 292, 471, 32, 24 }, { 327, 471, 32, 24 },
      { 376, 411, 90, 90 }, { 481, 415, 71, 24 }, { 481, 446, 34, 24 }, { 518, 446, 34, 24 },
      { 481, 471, 71, 24 }, { 644, 415, 71, 55 }, { 644, 471, 71, 24 }, { 568, 450, 56, 20 },
      { 568, 470, 56, 24 }, { 718, 494, 16, 16 }, 64, 24,
      { 704, 509, 30, 30 }, { 724, 0, 10, 539 }, { 0, 0, 10, 539 }, { 0, 529, 734, 10 } },
    // The factory size at 125 %.
    { 1.25f, 918, 674, 36,
      { 0, 36, 918, 638 }, { 790, 4, 30, 28 }, { 690, 5, 40, 29 }, { 734, 5, 40, 29 },
      { 208, 491, 138, 138 }, { 360, 491, 98, 98 }, { 366, 589, 40, 30 }, { 410, 589, 40, 30 },
      { 472, 513, 113, 113 }, { 604, 519, 89, 30 }, { 604, 558, 43, 30 }, { 651, 558, 43, 30 },
      { 604, 589, 89, 30 }, { 805, 519, 89, 69 }, { 805, 589, 89, 30 }, { 714, 562, 70, 25 },
      { 714, 587, 70, 30 }, { 898, 618, 20, 20 }, 80, 28,
      { 880, 636, 38, 38 }, { 905, 0, 13, 674 }, { 0, 0, 13, 674 }, { 0, 661, 918, 13 } },
};

TEST (ProductLayout, WorkedExamplesAt100And125Percent)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        // The help button's x is passed in, so the toolbar buttons are placed against it.
        const auto l = compute (c.scale, c.W, c.H, c.T, helpButtonX (c.scale, c.W));
        EXPECT_EQ (l.display, c.display);
        EXPECT_EQ (l.fullScreenButton, c.fullScreen);
        EXPECT_EQ (l.analyserIn, c.in);
        EXPECT_EQ (l.analyserOut, c.out);
        EXPECT_EQ (l.freq, c.freq);
        EXPECT_EQ (l.slope, c.slope);
        EXPECT_EQ (l.minPhase, c.min);
        EXPECT_EQ (l.mixedPhase, c.mxd);
        EXPECT_EQ (l.mix, c.mix);
        EXPECT_EQ (l.dynamic, c.dyn);
        EXPECT_EQ (l.even, c.even);
        EXPECT_EQ (l.odd, c.odd);
        EXPECT_EQ (l.sub, c.sub);
        EXPECT_EQ (l.bypass, c.bypass);
        EXPECT_EQ (l.bypassAll, c.all);
        EXPECT_EQ (l.energyLabel, c.label);
        EXPECT_EQ (l.energySlider, c.energy);
        EXPECT_EQ (l.resizeHandle, c.handle);
        EXPECT_EQ (l.knobTextBoxWidth, c.textW);
        EXPECT_EQ (l.knobTextBoxHeight, c.textH);
        EXPECT_EQ (l.cornerResizeArea, c.corner);
        EXPECT_EQ (l.rightResizeArea, c.right);
        EXPECT_EQ (l.dcHelpArea, c.dc);
        EXPECT_EQ (l.bottomResizeArea, c.bottom);
    }
}

TEST (ProductLayout, WorkedExampleAt150Percent)
{
    const auto l = compute (1.5f, 1101, 808, 43, helpButtonX (1.5f, 1101));
    EXPECT_EQ (l.freq, Rect (249, 589, 166, 166));
    EXPECT_EQ (l.mix, Rect (567, 616, 136, 136));
    EXPECT_EQ (l.bypass, Rect (966, 622, 107, 83));
    EXPECT_EQ (l.resizeHandle, Rect (1077, 741, 24, 24));
    EXPECT_EQ (l.fullScreenButton, Rect (944, 5, 36, 33));
    EXPECT_EQ (l.analyserIn, Rect (824, 6, 48, 35));
}

TEST (ProductLayout, FrequencyKnobMovesOnlyOnceTheEditorIsWide)
{
    // At scale 1 the knob keeps x 166 up to a width of 957, then moves 1 pixel at 958 and 2 at
    // 961.
    const auto freqX = [] (int W) { return compute (1.0f, W, 539, 29, helpButtonX (1.0f, W)).freq.getX(); };
    EXPECT_EQ (freqX (734), 166);
    EXPECT_EQ (freqX (957), 166);
    EXPECT_EQ (freqX (958), 167);
    EXPECT_EQ (freqX (961), 168);

    // The knobs and the buttons left of the bypass pair move with it; the pair stays at the edge.
    const auto narrow = compute (1.0f, 957, 539, 29, helpButtonX (1.0f, 957));
    const auto wide = compute (1.0f, 961, 539, 29, helpButtonX (1.0f, 961));
    EXPECT_EQ (wide.mix.getX() - narrow.mix.getX(), 2);
    EXPECT_EQ (wide.dynamic.getX() - narrow.dynamic.getX(), 2);
    // The bypass pair stays 90 pixels in from the right edge at any width; at the factory 734 it
    // sits at 644.
    EXPECT_EQ (wide.bypass.getX(), 961 - 90);
}

TEST (ProductLayout, KnobRowHangsFromTheBottomAndToolbarButtonsStayInTheStrip)
{
    // The distance from the knob row's top to the bottom of the area below the toolbar, e.g. 539 −
    // 29 − 393 = 117 at 100 %; it must hold for every height.
    struct { float s; int T; int rowAboveBottom; } rows[] = { { 1.0f, 29, 117 }, { 1.25f, 36, 147 }, { 1.5f, 43, 176 } };
    for (const auto& r : rows)
        for (int H : { 500, 539, 900 })
        {
            const int W = 1200;
            const auto l = compute (r.s, W, H, r.T, helpButtonX (r.s, W));
            const int plotHeight = H - r.T;
            EXPECT_EQ (plotHeight - l.freq.getY(), r.rowAboveBottom) << r.s << " " << H;
            // Toolbar buttons never reach below the toolbar strip of height T.
            EXPECT_LE (l.analyserIn.getBottom(), r.T);
            EXPECT_LE (l.fullScreenButton.getBottom(), r.T);
        }
}

TEST (ProductSize, DefaultsPerScaleAndCustomDefaults)
{
    struct { float s; int T; int w; int h; } defaults[] = { { 1.0f, 29, 734, 539 }, { 1.25f, 36, 918, 674 }, { 1.5f, 43, 1101, 808 } };
    for (const auto& d : defaults)
    {
        // No custom default (0 by 0): the factory size comes back once constrainSize has applied
        // the minimum.
        const auto size = defaultSize (d.s, d.T, 0, 0);
        const auto shown = constrainSize (size.getWidth(), size.getHeight(), d.s, d.T);
        EXPECT_EQ (shown, juce::Point<int> (d.w, d.h)) << d.s;
    }

    // 100 or less is ignored per dimension; 101 counts (and is then raised to the minimum).
    EXPECT_EQ (defaultSize (1.0f, 29, 100, 100), Rect (0, 0, 680, 539));
    EXPECT_EQ (defaultSize (1.0f, 29, 101, 100), Rect (0, 0, 101, 539));
    EXPECT_EQ (defaultSize (1.0f, 29, 900, 101), Rect (0, 0, 900, 130));
    // The minimum at 100 % is 734 × (400 + 29); at 125 % it is 918 × (500 + 36), at 150 % 1101 ×
    // (600 + 43).
    EXPECT_EQ (constrainSize (101, 130, 1.0f, 29), juce::Point<int> (734, 429));
    EXPECT_EQ (defaultSize (1.5f, 43, 900, 600), Rect (0, 0, 1350, 943));
}

TEST (ProductSize, ConstraintsAndDesignSize)
{
    // Each dimension is capped at 8192.
    EXPECT_EQ (constrainSize (9000, 9000, 1.0f, 29), juce::Point<int> (8192, 8192));
    EXPECT_EQ (constrainSize (10, 10, 1.0f, 29), juce::Point<int> (734, 429));
    EXPECT_EQ (constrainSize (10, 10, 1.5f, 43), juce::Point<int> (1101, 643));
    // Only the width is raised here; a height of 5000 lies within range and is kept.
    EXPECT_EQ (constrainSize (-50, 5000, 1.25f, 36), juce::Point<int> (918, 5000));
    EXPECT_EQ (minimumSize (1.25f, 36), Rect (0, 0, 918, 536));

    // The inverse of scaling: divide by the scale after removing the toolbar, e.g. (643 − 43) /
    // 1.5 = 400, and fractions are dropped.
    EXPECT_EQ (designSizeOf (1101, 643, 1.5f, 43), juce::Point<int> (734, 400));
    EXPECT_EQ (designSizeOf (1000, 700, 1.25f, 36), juce::Point<int> (800, 531)); // 531.2
    EXPECT_EQ (designSizeOf (1103, 700, 1.5f, 43), juce::Point<int> (735, 438));  // 735.33, 438
}

TEST (ProductSize, CustomDefaultParsingIsBounded)
{
    // Out-of-range, overflowing, negative, non-numeric and empty text all give 0; leading spaces
    // are accepted.
    struct { const char* text; int value; } parses[] = {
        { "734", 734 }, { "8192", 8192 }, { "8193", 0 }, { "99999999999999999999999", 0 },
        { "-5", 0 }, { "abc", 0 }, { "", 0 }, { "  900", 900 }, { "101", 101 }, { "0", 0 },
    };
    for (const auto& p : parses)
        EXPECT_EQ (parseCustomDimension (p.text), p.value) << p.text;
}

TEST (ProductSize, CustomDefaultUnsetDoesNotDependOnTheScale)
{
    // Unset only while both dimensions are 100 or less.
    EXPECT_TRUE (isCustomDefaultUnset (0, 0));
    EXPECT_TRUE (isCustomDefaultUnset (100, 100));
    EXPECT_FALSE (isCustomDefaultUnset (101, 0));
    EXPECT_FALSE (isCustomDefaultUnset (0, 101));
    // A default stored from a 150 % editor (734 x 400 design pixels) is in force at every scale.
    EXPECT_FALSE (isCustomDefaultUnset (734, 400));
}

TEST (ProductSize, ScalesAndToolbarHeights)
{
    EXPECT_EQ (toolbarHeightFor (1.0f), 29);
    EXPECT_EQ (toolbarHeightFor (1.25f), 36);
    EXPECT_EQ (toolbarHeightFor (1.5f), 43);
    // A scale that is none of the three supported ones gets the 100 % toolbar height, and
    // normaliseScale maps 1.1 to 1.0.
    EXPECT_EQ (toolbarHeightFor (1.3f), 29);
    EXPECT_EQ (normaliseScale (1.1f), 1.0f);
    // 11.5 · 1.25 = 14.375 comes out as 14; 146 · 1.5 = 219 exactly.
    EXPECT_EQ (scaled (11.5f, 1.25f), 14);
    EXPECT_EQ (scaled (146, 1.5f), 219);
}
} // namespace
