/*
 * Checks the free position-to-value mappings and BandHandleArea's pixel mappings, range checks,
 * behaviour with no handles, hit test and drag, using worked numbers on a 734 x 510 area.
 * Frequency maps logarithmically along x and level linearly down y, both clamped to their ranges.
 * setRanges keeps its previous ranges when given ones it cannot map, so the rejection loop relies
 * on the valid setRanges just before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plot/BandHandleArea.h"

TEST (BandHandleArea, PositionToFrequencyAndLevel)
{
    struct Case
    {
        float x, width, fMin, fMax, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // x is a fraction of width on a log scale, so halfway gives the geometric mean: sqrt (10 x
    // 20000) ≈ 447.2 and sqrt (1 x 100) = 10. Positions outside 0..width clamp to the ends, and a
    // zero or negative width or a NaN position gives fMin.
    for (const Case c : { Case { 0, 734, 10, 20000, 10 }, Case { 734, 734, 10, 20000, 20000 },
                          Case { 367, 734, 10, 20000, std::sqrt (10.0f * 20000.0f) }, Case { -5, 734, 10, 20000, 10 },
                          Case { 900, 734, 10, 20000, 20000 }, Case { 367, 734, 1, 100, 10 }, Case { 100, 0, 2, 250, 2 },
                          Case { 100, -20, 2, 250, 2 }, Case { nan, 734, 2, 250, 2 } })
    {
        SCOPED_TRACE (testing::Message() << c.x << " of " << c.width << " in " << c.fMin << ".." << c.fMax);
        EXPECT_NEAR (positionToFrequency (c.x, c.width, c.fMin, c.fMax), c.expected, c.expected * 1e-5);
    }

    struct LevelCase
    {
        float y, height, low, high, expected;
    };
    // y = 0 is the top (high) and y = height is the bottom (low), linear between, so 255 of 510
    // gives (-160 + 10) / 2 = -75. Out-of-range y clamps, and a height of 0 or -1 yields low.
    for (const LevelCase c : { LevelCase { 0, 510, -160, 10, 10 }, LevelCase { 510, 510, -160, 10, -160 },
                               LevelCase { 255, 510, -160, 10, -75 }, LevelCase { -3, 510, -160, 10, 10 },
                               LevelCase { 600, 510, -160, 10, -160 }, LevelCase { 10, 0, -160, 10, -160 },
                               LevelCase { 10, -1, -160, 10, -160 } })
    {
        SCOPED_TRACE (testing::Message() << c.y << " of " << c.height);
        EXPECT_NEAR (levelAtPosition (c.y, c.height, c.low, c.high), c.expected, 1e-3);
    }
}

TEST (BandHandleArea, MappingsHoldAtOneHertzAndAtZeroDecibels)
{
    struct Case
    {
        float fMin, fMax, dBMin, dBMax;
        float f, expectedX, level, expectedY;
    };
    // ln fMin = 0 at 1 Hz and dBMax = 0 used to be divisors.
    for (const Case c : { Case { 1, 100, -100, 0, 10, 367, -50, 255 }, Case { 2, 250, -160, 10, 20, 350.04f, -60, 210 },
                          Case { 10, 20000, -12, 12, 10, 0, 12, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.fMin << ".." << c.fMax << " Hz, " << c.dBMin << ".." << c.dBMax << " dB");
        BandHandleArea area;
        area.setBounds ({ 0, 0, 734, 510 });
        area.setRanges (c.fMin, c.fMax, c.dBMin, c.dBMax, 0.0f);
        // In the second case x = ln (20 / 2) / ln (250 / 2) x 734 = 2.3026 / 4.8283 x 734 ≈
        // 350.04, and y = (10 - (-60)) / 170 x 510 = 210.
        EXPECT_NEAR (area.frequencyToX (c.f), c.expectedX, 0.01);
        EXPECT_NEAR (area.levelToY (c.level), c.expectedY, 0.01);
        EXPECT_TRUE (std::isfinite (area.frequencyToX (c.fMax)));
    }

    // The display passes an offset of -10: the level 20 dB lands at the top of -160..+10.
    BandHandleArea area;
    area.setBounds ({ 0, 0, 734, 510 });
    area.setRanges (2, 250, -160, 10, -10);
    EXPECT_NEAR (area.levelToY (20.0f), 0.0f, 1e-4);

    // Ranges that cannot map are ignored.
    for (const auto& r : { std::array<float, 4> { 0, 250, -160, 10 }, { 250, 2, -160, 10 }, { 2, 250, 10, 10 },
                           { 2, 250, 10, -160 }, { 2, std::numeric_limits<float>::infinity(), -160, 10 } })
    {
        // Rejected here are an fMin of 0, fMin above fMax, equal or inverted dB bounds and an
        // infinite fMax. Each call also passes an offset of 0, which is dropped with the rest, so
        // the -10 set above survives.
        area.setRanges (r[0], r[1], r[2], r[3], 0);
        EXPECT_EQ (area.freqMin, 2.0f);
        EXPECT_EQ (area.dBMax, 10.0f);
        EXPECT_EQ (area.valueOffset, -10.0f);
    }
}

TEST (BandHandleArea, WithoutHandlesEveryHandleOperationFindsNothing)
{
    BandHandleArea area;
    area.setBounds ({ 0, 0, 734, 510 });
    area.setRanges (2, 250, -160, 10, -10);
    EXPECT_EQ (area.findHandleAt (100, 100), nullptr);
    EXPECT_TRUE (area.getHandlesBounds().isEmpty());
    EXPECT_EQ (area.getHandlesBounds().getPosition(), juce::Point<float> ());
    EXPECT_EQ (area.getDraggedHandle(), nullptr);
    EXPECT_FALSE (area.isAnyActive());
    area.setHandleValue (0, 30.0f);
    area.setHandleLevel (0, 3.0f);
    area.moveHandles (5, 5);
    area.clearActive (0);
    area.clearHovered (-1);
    EXPECT_TRUE (area.handles.empty());
}

TEST (BandHandleArea, HitTestIsStrictAtTwelvePixelsTimesScale)
{
    BandHandleArea area;
    area.setBounds ({ 0, 0, 734, 510 });
    area.setRanges (2, 250, -160, 10, 0);
    // The hit radius becomes 12 x 1.5 = 18 pixels, which puts the probes below at exactly 18 and
    // at 17.9 pixels from the handle.
    area.scale = 1.5f;
    BandHandle h;
    h.minFrequency = 5;
    h.maxFrequency = 50;
    h.level = -40;
    h.minLevel = -100;
    h.maxLevel = 0;
    area.handles.push_back (h);
    area.handles.push_back (h);
    area.setHandleValue (0, 20.0f);
    area.setHandleValue (1, 20.0f);
    // x and y are set by this call from each handle's frequency and level; the checks below read
    // them.
    area.updateHandlePositions();

    const auto& first = area.handles[0];
    EXPECT_NEAR (first.x, area.frequencyToX (20.0f), 1e-4);
    EXPECT_NEAR (first.y, area.levelToY (-40.0f), 1e-4);
    EXPECT_EQ (area.findHandleAt (first.x + 18.0f, first.y), nullptr) << "exactly 12 x scale away";
    EXPECT_EQ (area.findHandleAt (first.x + 17.9f, first.y), &area.handles[0]) << "ties: the first wins";

    area.handles[0].enabled = false;
    EXPECT_EQ (area.findHandleAt (first.x, first.y), &area.handles[1]);
    area.handles[1].active = true;
    EXPECT_EQ (area.getDraggedHandle(), &area.handles[1]);

    // A drag is clamped to the handle's ranges and reported to the listeners.
    struct Listener : BandHandleArea::Listener
    {
        int calls = 0;
        void bandHandleChanged (BandHandleArea*, int) override { ++calls; }
    } listener;
    area.listeners.push_back (&listener);
    // Only handle 1 is active, so only it moves. Dragging far left and far down drives its
    // frequency to minFrequency (5 Hz) and its level to minLevel (-100 dB), and the listener hears
    // a single change.
    area.moveHandles (-10000.0f, 10000.0f);
    EXPECT_NEAR (area.handles[1].frequency, 5.0f, 1e-3);
    EXPECT_NEAR (area.handles[1].level, -100.0f, 1e-3);
    EXPECT_EQ (listener.calls, 1);
}
