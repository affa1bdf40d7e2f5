/*
 * Checks DelayLine: a line of size N returns each sample N samples later, however the input is
 * split into chunks. write advances the history without giving output, and clear zeroes it. resize
 * keeps the newest samples and pads with the given fill value when the line grows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/DelayLine.h"

namespace
{
// Processes a copy of the input in place, so the returned vector holds the outputs.
std::vector<double> run (DelayLine<double>& line, std::vector<double> input)
{
    line.process (input.data(), input.data(), static_cast<int> (input.size()));
    return input;
}
} // namespace

TEST (DelayLine, DelaysBySizeAcrossChunks)
{
    DelayLine<double> line;
    EXPECT_EQ (run (line, { 1, 2, 3 }), (std::vector<double> { 1, 2, 3 })) << "size 0 passes through";

    line.resize (3, 0.0);
    EXPECT_EQ (run (line, { 1, 2 }), (std::vector<double> { 0, 0 }));
    // Size 3 after the inputs 1 and 2: the outputs are the two leading zeros, then 1, 2, 3, 4.
    EXPECT_EQ (run (line, { 3, 4, 5, 6, 7 }), (std::vector<double> { 0, 1, 2, 3, 4 }));

    // write keeps the history current without output.
    const double more[] = { 8, 9 };
    line.write (more, 2);
    EXPECT_EQ (run (line, { 10, 11, 12 }), (std::vector<double> { 7, 8, 9 }));

    line.clear();
    EXPECT_EQ (run (line, { 1, 1, 1, 1 }), (std::vector<double> { 0, 0, 0, 1 }));
}

TEST (DelayLine, ResizeKeepsTheNewestSamples)
{
    struct Case
    {
        uint32_t newSize;
        std::vector<double> expectedOutput; // the next newSize outputs; the current size changes nothing
    };
    // Growing from 4 to 6 puts two fill values ahead of the held 2, 3, 4, 5. Shrinking to 3 drops
    // the oldest sample, 2.
    for (const Case& c : { Case { 3, { 3, 4, 5 } }, Case { 6, { -1, -1, 2, 3, 4, 5 } }, Case { 4, { 2, 3, 4, 5 } } })
    {
        SCOPED_TRACE (c.newSize);
        DelayLine<double> line;
        line.resize (4, 0.0);
        run (line, { 1, 2, 3, 4, 5 }); // the line now holds 2, 3, 4, 5
        line.resize (c.newSize, -1.0);
        EXPECT_EQ (run (line, std::vector<double> (c.newSize, 0.0)), c.expectedOutput);
    }
}
