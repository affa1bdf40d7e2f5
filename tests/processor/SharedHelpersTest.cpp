/*
 * Tests the decibel helpers, the level floor constants and the lookup of embedded resources.
 * Decibel cases are checked in both directions and the floors against their gains.
 * getEmbeddedResource is checked against BinaryData's own lookup, for exact-name matching and for
 * the size it reports on a miss.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <juce_core/juce_core.h>

#include "BinaryData.h"
#include "processor/SharedHelpers.h"

TEST (Decibels, ConvertBothWays)
{
    struct Case
    {
        double db, gain;
    };
    // Amplitude decibels: 20 dB is a gain of 10 and -6.0206 dB a gain of 0.5, so gain =
    // 10^(db/20).
    const Case cases[] = {
        { 0.0, 1.0 },
        { -6.0, 0.5011872336272722 },
        { -6.020599913279624, 0.5 },
        { 20.0, 10.0 },
        { -120.0, 1.0e-6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        // The tolerance is relative to the gain, so the -120 dB case with a gain of 1e-6 is held
        // to 1e-18 rather than to a fixed bound.
        EXPECT_NEAR (dbToGain (c.db), c.gain, c.gain * 1e-12);
        EXPECT_NEAR (gainToDb (c.gain), c.db, 1e-9);
    }

    // A gain of zero gives minus infinity and a negative gain gives NaN, with no exception and no
    // clamping.
    EXPECT_EQ (gainToDb (0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (gainToDb (-1.0)));
}

TEST (Decibels, LevelFloor)
{
    EXPECT_EQ (minimumLevelDb, -210.0);
    EXPECT_EQ (doubleMinimumLevelDb, -420.0);
    // Checked as a ratio because the gains are tiny: 10^(-210/20) is 10^-10.5, about 3.16e-11, and
    // 10^(-420/20) is 1e-21.
    EXPECT_NEAR (minimumLevelGain / 3.1622776601683795e-11, 1.0, 1e-12);
    EXPECT_NEAR (doubleMinimumLevelGain / 1.0e-21, 1.0, 1e-12);
}

TEST (EmbeddedResources, EveryResourceIsFoundByItsExactName)
{
    ASSERT_GT (BinaryData::namedResourceListSize, 0);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        SCOPED_TRACE (name);
        int expectedSize = 0;
        const char* expected = BinaryData::getNamedResource (name, expectedSize);

        // Starting at -1 shows that the size is written on a hit.
        int size = -1;
        EXPECT_EQ (getEmbeddedResource (name, size), expected);
        EXPECT_EQ (size, expectedSize);
        EXPECT_GT (size, 0);
    }

    // A font is what it claims to be: a TrueType file of the committed size.
    int size = 0;
    const auto* bold = getEmbeddedResource ("opensansboldwebfont_ttf", size);
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (size, BinaryData::opensansboldwebfont_ttfSize);
    EXPECT_EQ (std::memcmp (bold, "\x00\x01\x00\x00", 4), 0);
}

TEST (EmbeddedResources, UnknownNamesGiveNothing)
{
    // Near misses by case, by separator and by a dropped letter, plus other names, so the lookup
    // must match the whole name exactly and case-sensitively.
    const char* names[] = {
        "OpenSansBoldWebfont_ttf", "opensansboldwebfont_TTF", "opensansboldwebfont.ttf",
        "opensansboldwebfont_tt", "HandleShader_shader", "authors_txt", "",
    };
    for (auto* name : names)
    {
        SCOPED_TRACE (name);
        // A nonzero start shows that a miss resets the size to 0.
        int size = 123;
        EXPECT_EQ (getEmbeddedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    int size = 123;
    EXPECT_EQ (getEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedResources, FactoryPresetBank)
{
    int size = 0;
    const auto* data = getEmbeddedResource ("presets_xml", size);
    ASSERT_NE (data, nullptr);
    // The byte count is fixed, so any edit to the bundled preset bank must update it here too.
    EXPECT_EQ (size, 2344);
    EXPECT_TRUE (juce::String::fromUTF8 (data, size).startsWith ("<presets>"));

    size = 5;
    EXPECT_EQ (getEmbeddedResource ("Presets_xml", size), nullptr);
    EXPECT_EQ (size, 0);
}
