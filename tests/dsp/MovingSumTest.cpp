/*
 * Checks MovingSum's mean against a mean recomputed from a deque of the same last samples. The
 * cases cover drift under large alternating values, independent lanes, length changes with and
 * without a fill, recovery from a NaN, and the empty and reset states.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>

#include "dsp/MovingSum.h"

namespace
{
double directMean (const std::deque<double>& window)
{
    double sum = 0;
    for (double v : window)
        sum += v;
    return sum / static_cast<double> (window.size());
}
} // namespace

TEST (MovingSum, FollowsTheMeanOfTheLastWindowWithoutDrift)
{
    // Large values that swing hard make a running subtraction lose digits; the reseed keeps the
    // error at the level of one window's rounding.
    for (const uint32_t length : { 1u, 3u, 64u, 1000u })
    {
        SCOPED_TRACE (length);
        MovingSum<double> sum;
        sum.setLength (length, 0.0);
        std::mt19937 random (length);
        std::uniform_real_distribution<double> dist (-1.0e6, 1.0e6);
        // The deque starts as length zeros, like the zero fill, so each pop and push keeps it
        // equal to the last length inputs.
        std::deque<double> window (length, 0.0);
        for (int i = 0; i < 200000; ++i)
        {
            // For length 3 the loop ends on odd i, so the window holds offsets -1e9, +1e9, -1e9
            // plus noise.
            const double v = dist (random) + (i % 2 == 0 ? 1.0e9 : -1.0e9);
            sum.update (v);
            window.pop_front();
            window.push_back (v);
        }
        EXPECT_NEAR (sum.getMean(), directMean (window), 1.0e-6);
    }
}

TEST (MovingSum, TwoLanesAreIndependent)
{
    MovingSum<S_Sample> sum;
    sum.setLength (4, S_Sample {});
    for (int i = 0; i < 10; ++i)
        sum.update ({ static_cast<double> (i), -2.0 });
    // Ten updates into a window of 4 leave only i = 6..9 in lane a.
    EXPECT_DOUBLE_EQ (sum.getMean().a, (6 + 7 + 8 + 9) / 4.0);
    EXPECT_DOUBLE_EQ (sum.getMean().b, -2.0);
}

TEST (MovingSum, SetLength)
{
    MovingSum<double> sum;
    sum.setLength (4, 0.0);
    for (double v : { 1.0, 2.0, 3.0 })
        sum.update (v);
    const double mean = sum.getMean();

    sum.setLength (4, 9.0);
    EXPECT_EQ (sum.getMean(), mean) << "the current length changes nothing, not even with a fill";

    sum.setLength (6, 0.0);
    // The window {0,1,2,3} sums to 6, and growing it with a zero fill keeps that sum, so the mean
    // is 6/6.
    EXPECT_DOUBLE_EQ (sum.getMean(), 6.0 / 6.0) << "a zero fill keeps the sums";

    sum.setLength (5, 2.5);
    EXPECT_DOUBLE_EQ (sum.getMean(), 2.5) << "a fill starts a window full of it";
    sum.update (5.0);
    // One update evicts one fill value and leaves four: (4*2.5 + 5)/5 = 3.
    EXPECT_DOUBLE_EQ (sum.getMean(), (4 * 2.5 + 5.0) / 5.0);
}

TEST (MovingSum, ShorterWindowReseedsEvenWhenPastItsLength)
{
    MovingSum<double> sum;
    sum.setLength (100, 0.0);
    for (int i = 0; i < 90; ++i)
        sum.update (7.0);
    sum.setLength (10, 0.0);
    for (int i = 0; i < 20; ++i)
        sum.update (1.0);
    // Twenty updates of 1.0 into a window of 10 push out every earlier 7.0.
    EXPECT_DOUBLE_EQ (sum.getMean(), 1.0);
}

TEST (MovingSum, HealsFromANonFiniteValueWithinTwoWindows)
{
    MovingSum<double> sum;
    sum.setLength (8, 0.0);
    sum.update (std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < 16; ++i)
        sum.update (0.5);
    // The NaN leaves the window after 8 updates, and the test allows 16.
    EXPECT_DOUBLE_EQ (sum.getMean(), 0.5);
}

TEST (MovingSum, ResetAndEmptyWindow)
{
    MovingSum<double> empty;
    empty.update (3.0);
    // With no length set, update adds nothing and the mean stays 0.
    EXPECT_EQ (empty.getMean(), 0.0);

    MovingSum<double> sum;
    sum.setLength (3, 4.0);
    sum.reset();
    EXPECT_EQ (sum.getMean(), 0.0);
    sum.update (3.0);
    // reset clears the fill of 4 but keeps length 3, so one update of 3 gives 3/3.
    EXPECT_DOUBLE_EQ (sum.getMean(), 1.0);
}
