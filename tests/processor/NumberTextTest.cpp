/*
 * Checks the locale-independent number text helpers. parseLeading reads a finite decimal number at
 * the start of a text and can report how many characters it used. parseExact accepts a text only
 * when one number fills all of it, apart from surrounding whitespace. formatFixed, formatRounded
 * and formatShortest always write a point. Each parse check seeds its output with a marker value,
 * so a refused parse can be seen to leave the output unwritten. The last test switches the C
 * library to a decimal-comma locale and shows that the helpers do not follow it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <random>
#include <string>

#include "processor/NumberText.h"
#include "support/CommaLocale.h"

namespace
{
// One input text, whether it should parse, and the value the output must hold afterwards; for a
// refused text that value is the untouched marker.
struct ParseCase
{
    const char* text;
    bool parses;
    double expected;
};

// Every output is seeded with this value before a parse, so finding it afterwards proves that a
// failed parse wrote nothing.
constexpr double untouched = -12345.0;

// Cases for parseLeading. Leading blanks and a sign are skipped, and trailing text is ignored. An
// exponent without digits ends the number before the 'e', so "1e" reads 1. A comma ends the
// number, so "31,5" reads 31, and "0x10" reads only its leading 0. Texts without a digit, doubled
// signs, every NaN and infinity spelling, and magnitudes beyond the double range are refused.
const ParseCase leadingCases[] = {
    { "31.5", true, 31.5 },
    { "  -2.25dB", true, -2.25 },
    { "\t+7 Hz", true, 7.0 },
    { ".5", true, 0.5 },
    { "5.", true, 5.0 },
    { "1e3", true, 1000.0 },
    { "2.5E-1x", true, 0.25 },
    { "2.5k", true, 2.5 },
    { "1e", true, 1.0 },
    { "31,5", true, 31.0 },
    { "0x10", true, 0.0 },
    { "007", true, 7.0 },
    { "", false, untouched },
    { "   ", false, untouched },
    { "abc", false, untouched },
    { "Hz 5", false, untouched },
    { "-", false, untouched },
    { ".", false, untouched },
    { ".e5", false, untouched },
    { "--5", false, untouched },
    { "+-5", false, untouched },
    { "nan", false, untouched },
    { "NaN", false, untouched },
    { "-nan", false, untouched },
    { "nan(0x7ff)", false, untouched },
    { "inf", false, untouched },
    { "-inf", false, untouched },
    { "+INF", false, untouched },
    { "Infinity", false, untouched },
    { "1e999", false, untouched },
    { "-1e400", false, untouched },
};
} // namespace

TEST (NumberText, ParseLeadingReadsOnlyFiniteDecimalNumbers)
{
    for (const auto& c : leadingCases)
    {
        SCOPED_TRACE (c.text);
        double out = untouched;
        // Each case runs through both the std::string_view overload and the juce::String overload,
        // and the two must agree on both the result and the output.
        EXPECT_EQ (NumberText::parseLeading (std::string_view (c.text), out), c.parses);
        EXPECT_DOUBLE_EQ (out, c.expected);

        double fromString = untouched;
        EXPECT_EQ (NumberText::parseLeading (juce::String (c.text), fromString), c.parses);
        EXPECT_DOUBLE_EQ (fromString, c.expected);
    }
}

TEST (NumberText, ParseLeadingReportsWhereTheNumberEnds)
{
    int used = -1;
    double out = 0.0;
    ASSERT_TRUE (NumberText::parseLeading (juce::String ("  12.5Hz"), out, &used));
    // used counts the two leading blanks plus the four characters of "12.5", which gives 6, so
    // substring(used) is exactly the unit that follows.
    EXPECT_EQ (used, 6);
    EXPECT_EQ (juce::String ("  12.5Hz").substring (used), "Hz");
}

TEST (NumberText, ParseExactWantsTheWholeText)
{
    // Unlike parseLeading, any non-blank text after the number fails the parse, whether it is a
    // unit or a second number. Surrounding whitespace, including a trailing newline, is still
    // accepted.
    const ParseCase cases[] = {
        { "31.5", true, 31.5 },  { " -31.5 \n", true, -31.5 }, { "1e-3", true, 0.001 },
        { "31.5Hz", false, untouched }, { "31.5 5", false, untouched }, { "", false, untouched },
        { "nan", false, untouched }, { "inf", false, untouched }, { "1e999", false, untouched },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        double out = untouched;
        EXPECT_EQ (NumberText::parseExact (juce::String (c.text), out), c.parses);
        EXPECT_DOUBLE_EQ (out, c.expected);
    }
}

TEST (NumberText, FormatsWithPointAndWithoutNegativeZero)
{
    struct Case
    {
        double value;
        int decimals;
        const char* expected;
    };
    // formatFixed rounds to the given number of decimals and drops the sign of a result that
    // rounds to zero: -0.04 at one decimal gives "0.0". 99.96 at one decimal carries into a new
    // digit and gives "100.0". 0.5 with no decimals gives "0".
    const Case cases[] = {
        { 31.5, 1, "31.5" },   { 2.0 / 3.0, 3, "0.667" }, { 20.0, 1, "20.0" },  { -0.04, 1, "0.0" },
        { -0.0, 2, "0.00" },   { -1.25, 2, "-1.25" },     { 1.0e6, 0, "1000000" }, { 0.5, 0, "0" },
        { 99.96, 1, "100.0" }, { 12.0, 3, "12.000" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (NumberText::formatFixed (c.value, c.decimals), c.expected);
    }

    // formatRounded moves halves upward: 2.5 gives 3 and -2.5 gives -2. -0.4 rounds to zero and is
    // written without a minus sign.
    EXPECT_EQ (NumberText::formatRounded (2.5), "3");
    EXPECT_EQ (NumberText::formatRounded (-2.5), "-2");
    EXPECT_EQ (NumberText::formatRounded (-0.4), "0");
    EXPECT_EQ (NumberText::formatRounded (199.49), "199");

    // No trailing zeros are padded on, and negative zero comes out as a plain "0".
    EXPECT_EQ (NumberText::formatShortest (0.1), "0.1");
    EXPECT_EQ (NumberText::formatShortest (31.5), "31.5");
    EXPECT_EQ (NumberText::formatShortest (-0.0), "0");
}

TEST (NumberText, ShortestTextReadsBackExactly)
{
    // The fixed seed makes the 2000 samples the same on every run. Magnitudes range from 1e-30 to
    // 1e30 and alternate in sign. Each one must read back bit for bit through formatShortest and
    // then parseExact, so the check is EXPECT_EQ rather than a tolerance.
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> exponent (-30.0, 30.0);
    for (int i = 0; i < 2000; ++i)
    {
        const double x = std::pow (10.0, exponent (random)) * (i % 2 == 0 ? 1.0 : -1.0);
        double back = 0.0;
        ASSERT_TRUE (NumberText::parseExact (NumberText::formatShortest (x), back));
        EXPECT_EQ (back, x);
    }
}

TEST (NumberText, IgnoresADecimalCommaLocale)
{
    // CommaLocale changes the C locale for the scope of the test. On a system with no such locale
    // the test is skipped, so it does not pass without having checked anything.
    testsupport::CommaLocale locale;
    if (! locale.active())
        GTEST_SKIP() << "no decimal-comma locale available";

    // The C library now writes a comma: the helper must not follow it.
    char libc[32];
    std::snprintf (libc, sizeof (libc), "%.1f", 31.5);
    // This confirms that the locale really took effect, before the helpers are checked against it.
    ASSERT_EQ (std::string (libc), "31,5");

    double out = 0.0;
    ASSERT_TRUE (NumberText::parseLeading (juce::String ("31.5"), out));
    EXPECT_DOUBLE_EQ (out, 31.5);
    ASSERT_TRUE (NumberText::parseExact (juce::String ("-0.125"), out));
    EXPECT_DOUBLE_EQ (out, -0.125);
    EXPECT_EQ (NumberText::formatFixed (31.5, 1), "31.5");
    EXPECT_EQ (NumberText::formatShortest (0.25), "0.25");
}
