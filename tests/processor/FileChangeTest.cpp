/*
 * Checks that FileSignature compares file states by content rather than by size, and keeps an
 * empty file, a missing file and one that could not be read apart. It also checks that
 * ThrottledCheck, driven by an injected clock, lets at most one look through per interval.
 */
#include <gtest/gtest.h>

#include "processor/FileChange.h"

TEST (FileSignature, TellsContentApartNotJustSizes)
{
    // a and b are both 12 bytes long and differ only in their digits, so telling them apart needs
    // the content itself.
    const auto a = FileSignature::ofContent ("scale=\"1.25\"", 12);
    const auto b = FileSignature::ofContent ("scale=\"1.50\"", 12);
    const auto a2 = FileSignature::ofContent ("scale=\"1.25\"", 12);
    const auto empty = FileSignature::ofContent ("", 0);
    const auto missing = FileSignature::ofMissingFile();
    // A default-constructed signature stands for an unreadable state and matches nothing, itself
    // included.
    const FileSignature unknown;

    EXPECT_TRUE (a.matches (a2));
    EXPECT_FALSE (a.matches (b));
    EXPECT_FALSE (empty.matches (missing)); // an empty file is not a missing one
    EXPECT_TRUE (missing.matches (FileSignature::ofMissingFile()));
    EXPECT_FALSE (unknown.matches (unknown)); // what we could not read always counts as changed
    EXPECT_FALSE (a.matches (unknown));
}

TEST (FileSignature, ReadsFiles)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getNonexistentChildFile ("signature", {});
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("global.conf");

    EXPECT_TRUE (FileSignature::ofFile (file).matches (FileSignature::ofMissingFile()));
    // A directory cannot be read as a file, so its signature is unknown rather than missing.
    EXPECT_FALSE (FileSignature::ofFile (folder).isKnown());

    ASSERT_TRUE (file.replaceWithText ("abc"));
    EXPECT_TRUE (FileSignature::ofFile (file).matches (FileSignature::ofContent ("abc", 3)));

    folder.deleteRecursively();
}

TEST (ThrottledCheck, LetsOneLookThroughPerInterval)
{
    juce::int64 now = 50000;
    // The clock lambda reads now by reference, so each step sets the time by assigning to now.
    ThrottledCheck check (1000, [&now] { return now; });

    struct Step
    {
        juce::int64 time;
        bool due;
    };
    // Trace with the 1000 ms interval: 50999 is too early after 50000, and 51000 is due exactly.
    // 52200 is 1200 ms after 51000, so it is due. 40000 lies before the last look, so it counts as
    // due, and 41000 is then 1000 ms on.
    const Step steps[] = {
        { 50000, true },  // the first look always happens
        { 50000, false },
        { 50999, false },
        { 51000, true },
        { 51500, false },
        { 52200, true },
        { 40000, true },  // the clock was set back
        { 40500, false },
        { 41000, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.time);
        now = step.time;
        EXPECT_EQ (check.isDue(), step.due);
    }
}
