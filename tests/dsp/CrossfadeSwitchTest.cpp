/*
 * Checks the switch that blends an off chunk with an on chunk one sample at a time and writes the
 * result into the on chunk. Its position steps once per sample toward length while on and toward 0
 * while off. The first hold steps above 0 give the on signal no weight. The helper fades 0 against
 * 1, so what it returns is the weight itself.
 */
#include <gtest/gtest.h>

#include "dsp/CrossfadeSwitch.h"

#include <vector>

namespace
{
// Fades a constant 0 (off) against a constant 1 (on), so the output is the on signal's weight.
std::vector<double> weights (CrossfadeSwitch& s, int n)
{
    SampleChunk<double> off, on;
    off.count = on.count = n;
    for (int i = 0; i < n; ++i)
    {
        off.samples[i] = 0.0;
        on.samples[i] = 1.0;
    }
    s.process (off, on);
    return { on.samples, on.samples + n };
}
} // namespace

TEST (CrossfadeSwitch, InitialState)
{
    const CrossfadeSwitch s;
    EXPECT_EQ (s.length, 1600u);
    EXPECT_EQ (s.hold, 0u);
    EXPECT_EQ (s.position, 0u);
    EXPECT_TRUE (s.off);
    EXPECT_TRUE (s.isSilent());
}

TEST (CrossfadeSwitch, FadesWithHoldInBothDirections)
{
    CrossfadeSwitch s;
    s.setLength (10, 4);
    s.off = false;

    const std::vector<double> up = weights (s, 13);
    // With length 10 and hold 4 the weight is (position - hold) / (length - hold), and never below
    // 0: positions 0 to 4 give 0, position 5 gives 1/6 and position 10 gives 1.
    const std::vector<double> expectedUp { 0, 0, 0, 0, 0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1, 1, 1 };
    ASSERT_EQ (up.size(), expectedUp.size());
    for (size_t i = 0; i < up.size(); ++i)
        EXPECT_DOUBLE_EQ (up[i], expectedUp[i]) << i;
    EXPECT_TRUE (s.isFullyOn());

    s.off = true;
    const std::vector<double> down = weights (s, 12);
    // On the way back the ramp runs from position 10 down to 4, and the hold stretch again sits at
    // the silent end.
    const std::vector<double> expectedDown { 1, 5.0 / 6, 4.0 / 6, 3.0 / 6, 2.0 / 6, 1.0 / 6, 0, 0, 0, 0, 0, 0 };
    for (size_t i = 0; i < down.size(); ++i)
        EXPECT_DOUBLE_EQ (down[i], expectedDown[i]) << i;
    EXPECT_TRUE (s.isSilent());
}

TEST (CrossfadeSwitch, EndStatesAndEmptyChunks)
{
    SampleChunk<double> off, on;
    off.count = 3;
    on.count = 5;
    for (int i = 0; i < 5; ++i)
    {
        off.samples[i] = 10.0 + i;
        on.samples[i] = 20.0 + i;
    }

    // Off at 0: the off signal replaces the on signal, count included.
    CrossfadeSwitch s;
    auto result = on;
    s.process (off, result);
    // At position 0 the off chunk overwrites the on chunk, so its count falls from 5 to 3.
    EXPECT_EQ (result.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (result.samples[i], off.samples[i]);

    // Fully on: the on signal passes.
    s.setLength (8, 0);
    s.off = false;
    // Sets the position straight to length, 8, with no ramp.
    s.jumpToTarget();
    result = on;
    s.process (off, result);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (result.samples[i], on.samples[i]);

    // An empty chunk neither writes nor moves the switch.
    s.off = true;
    auto empty = off;
    empty.count = 0;
    result = on;
    s.process (empty, result);
    // A zero-count chunk leaves the position at 8 even though the switch now points off.
    EXPECT_EQ (s.position, 8u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (result.samples[i], on.samples[i]);
}

TEST (CrossfadeSwitch, BothLanesShareTheWeight)
{
    CrossfadeSwitch s;
    s.setLength (4, 0);
    s.off = false;

    SampleChunk<S_Sample> off, on;
    off.count = on.count = 4;
    for (int i = 0; i < 4; ++i)
    {
        off.samples[i] = S_Sample (1.0, -2.0);
        on.samples[i] = S_Sample (3.0, 6.0);
    }
    s.process (off, on);

    for (int i = 0; i < 4; ++i)
    {
        // With length 4 and no hold, sample i gets weight i / 4, and both lanes use that same
        // weight.
        const double x = i / 4.0;
        EXPECT_DOUBLE_EQ (on.samples[i].a, (1 - x) * 1.0 + x * 3.0) << i;
        EXPECT_DOUBLE_EQ (on.samples[i].b, (1 - x) * -2.0 + x * 6.0) << i;
    }
}
