/*
 * Checks the popup menu built from a productmenu::State and the display feed's helper functions.
 * The menu is flattened into id, text, enabled and ticked rows in iteration order and compared
 * item by item, then ticks and enabled flags are checked for windowed and full-screen states. The
 * feed tests cover the smoothing-mode mapping, the output DC offset in decibels, the filter curve
 * evaluated on a frequency grid with its −200 dB floor, and the readout-area hit test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FilterModel.h"
#include "editor/ProductDisplayFeed.h"
#include "editor/ProductMenu.h"

namespace
{
struct Row
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// The menu's items in order, submenus flattened after their own row (id 0 for headers,
// separators and submenu rows).
std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    // Passing true makes the iterator descend into submenus, so their items follow their own row.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are recorded as "---" so they can be matched in the expected lists.
        rows.push_back ({ item.itemID, item.isSeparator ? "---" : item.text, item.isEnabled, item.isTicked });
    }
    return rows;
}

// Returns the first row with that text, or nullptr; most callers dereference it directly, so a
// missing item crashes the test.
const Row* find (const std::vector<Row>& rows, const juce::String& text)
{
    for (const auto& r : rows)
        if (r.text == text)
            return &r;
    return nullptr;
}

TEST (ProductMenu, ItemsInOrderWithTheirTicks)
{
    productmenu::State state;
    state.fixedLatencyOn = true;
    // Choice 2 should tick the third smoothing item, "1/3 oct" with id 90012.
    state.smoothingChoice = 2;
    state.highContrast = true;
    juce::PopupMenu menu;
    productmenu::appendItems (menu, state);
    const auto rows = rowsOf (menu);

    // 17 rows in all; each section ends with a separator or submenu header of id 0.
    const std::vector<std::pair<int, const char*>> expected = {
        { 70000, "Fixed Latency (Click Free A/B-ing)" }, { 0, "---" }, { 0, "Analyzer Smoothing" },
        { 90010, "Raw" }, { 90011, "1/12 oct" }, { 90012, "1/3 oct" }, { 70001, "Filter Slope in dB" },
        { 61000, "Fast Animations" }, { 62000, "High Contrast" }, { 0, "---" }, { 0, "Plugin Size" },
        { 10000, "Fullscreen" }, { 60000, "Reset Plugin Size To Default" }, { 0, "Defaults" },
        { 60001, "Use This Plugin's Size As New Default" }, { 60002, "Revert To Factory Settings" }, { 0, "---" },
    };
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].id, expected[i].first) << i;
        EXPECT_EQ (rows[i].text, expected[i].second) << i;
    }

    EXPECT_TRUE (find (rows, "Fixed Latency (Click Free A/B-ing)")->ticked);
    EXPECT_FALSE (find (rows, "Raw")->ticked);
    EXPECT_TRUE (find (rows, "1/3 oct")->ticked);
    EXPECT_FALSE (find (rows, "Fast Animations")->ticked);
    EXPECT_TRUE (find (rows, "High Contrast")->ticked);
    // No custom default size in force: nothing to revert.
    EXPECT_FALSE (find (rows, "Revert To Factory Settings")->enabled);
    EXPECT_TRUE (find (rows, "Reset Plugin Size To Default")->enabled);
}

TEST (ProductMenu, FullScreenLeavesOnlyTheExit)
{
    productmenu::State state;
    // Full screen replaces "Fullscreen" (10000) with "Exit Fullscreen" (10001) and disables the
    // size and defaults items.
    state.fullScreen = true;
    state.customDefaultSizeUnset = false;
    juce::PopupMenu menu;
    productmenu::appendItems (menu, state);
    const auto rows = rowsOf (menu);

    ASSERT_NE (find (rows, "Exit Fullscreen"), nullptr);
    EXPECT_EQ (find (rows, "Exit Fullscreen")->id, 10001);
    EXPECT_TRUE (find (rows, "Exit Fullscreen")->enabled);
    EXPECT_EQ (find (rows, "Fullscreen"), nullptr);
    EXPECT_FALSE (find (rows, "Reset Plugin Size To Default")->enabled);
    EXPECT_FALSE (find (rows, "Defaults")->enabled);
    EXPECT_FALSE (find (rows, "Revert To Factory Settings")->enabled);

    // Windowed with a custom default in force, Revert is offered.
    state.fullScreen = false;
    juce::PopupMenu windowed;
    productmenu::appendItems (windowed, state);
    EXPECT_TRUE (find (rowsOf (windowed), "Revert To Factory Settings")->enabled);
}

TEST (DisplayFeed, SmoothingModesAndOutputDc)
{
    // Choice 0 maps to mode 0, 1 to 4 and 2 to 2.
    EXPECT_EQ (displayfeed::smoothingModeFor (0), 0);
    EXPECT_EQ (displayfeed::smoothingModeFor (1), 4);
    EXPECT_EQ (displayfeed::smoothingModeFor (2), 2);

    // The expected values fit 20·log10(1 − x): 0.5 gives −6.0206 dB and 0 gives 0 dB; at 1, where
    // the log would be of zero, and whenever the first argument is true, −1000 comes back.
    EXPECT_NEAR (displayfeed::outputDcOffsetDb (false, 0.5), -6.0206f, 1e-3);
    EXPECT_NEAR (displayfeed::outputDcOffsetDb (false, 0.0), 0.0f, 1e-6);
    EXPECT_EQ (displayfeed::outputDcOffsetDb (false, 1.0), -1000.0f);
    EXPECT_EQ (displayfeed::outputDcOffsetDb (true, 0.5), -1000.0f);
}

TEST (DisplayFeed, FilterCurveInDecibelsWithAFloor)
{
    FilterModel model;
    model.freq = 20.0;
    model.order = 4.0;
    model.sampleRate = 48000.0;
    // With the cut-off at 20 Hz, the grid lies a decade below, at and a decade above it.
    const std::vector<double> grid { 2.0, 20.0, 200.0 };
    std::vector<double> curve;
    displayfeed::evaluateFilterCurve (model, grid, curve);
    ASSERT_EQ (curve.size(), 3u);
    for (size_t i = 0; i < grid.size(); ++i)
        EXPECT_NEAR (curve[i], std::max (-200.0, 20.0 * std::log10 (model.filterMagnitudeModel (grid[i]))), 1e-9);
    EXPECT_LT (curve[0], curve[1]);
    // A decade above the cut-off the curve is within 0.01 dB of unity gain.
    EXPECT_NEAR (curve[2], 0.0, 0.01);

    // Far below a steep cut-off the magnitude drops under 1e-10: drawn at -200 dB, not lower.
    model.freq = 50.0;
    model.order = 8.0;
    // A magnitude under 1e-10 lies below −200 dB, so the floor must take effect at 2 Hz.
    ASSERT_LT (model.filterMagnitudeModel (2.0), 1.0e-10);
    displayfeed::evaluateFilterCurve (model, grid, curve);
    EXPECT_EQ (curve[0], -200.0);
    EXPECT_GT (curve[1], -200.0);
}

TEST (DisplayFeed, ReadOutArea)
{

    // The readout area is the display less a 140-pixel strip at its bottom: 510 − 140 = 370 rows
    // from y 29, so y offset 369 is in and 370 is out.
    const juce::Rectangle<int> display (0, 29, 734, 510);
    EXPECT_TRUE (displayfeed::isInReadoutArea ({ 0, 29 }, display, 140));
    EXPECT_TRUE (displayfeed::isInReadoutArea ({ 733, 29 + 369 }, display, 140));
    EXPECT_FALSE (displayfeed::isInReadoutArea ({ 733, 29 + 370 }, display, 140));
    // The right edge is exclusive (x 734 is outside), and so is everything above the display.
    EXPECT_FALSE (displayfeed::isInReadoutArea ({ 734, 100 }, display, 140));
    EXPECT_FALSE (displayfeed::isInReadoutArea ({ 10, 28 }, display, 140));
    // A display only 100 high is shorter than the 140-pixel strip, so no point is in the readout
    // area.
    EXPECT_FALSE (displayfeed::isInReadoutArea ({ 10, 30 }, { 0, 29, 734, 100 }, 140));
}
} // namespace
