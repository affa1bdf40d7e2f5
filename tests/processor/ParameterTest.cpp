/*
 * Unit tests for Parameter, written mostly as tables of cases walked under SCOPED_TRACE so that a
 * failing row names itself. They cover several areas: how the ID and value-list strings split at
 * the bar, how values turn into text and back, how values map to 0..1 positions, and how change
 * bits are raised and consumed, including by two threads at once. They also cover how snap specs
 * build snap lists and how the shared invalidParameter sentinel ignores every write. Helpers in
 * the anonymous namespace build a two-state switch, copy a snap list, build evenly stepped
 * expected lists and compare lists within a tolerance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "processor/Parameter.h"

namespace
{
// A 0..1 range at zero decimals with the value list Off|On, so the minimum reads Off and the
// maximum reads On; the final 0 passes no flag bits such as noRounding or inverted.
Parameter makeSwitch() { return Parameter ("power", "Power", "", 0.0, 1.0, 0.0, 0, "Off|On", 0); }

// Returns by value, so the caller holds its own copy of the list rather than a reference into the
// parameter.
std::vector<double> snapsOf (const Parameter& p) { return p.getSnapValues(); }

// Builds the expected list from, from+step, ... up to to, so range (0, 100, 10) gives the 11
// values 0, 10, ..., 100.
std::vector<double> range (double from, double to, double step)
{
    std::vector<double> v;
    // The count is rounded, not truncated, so a quotient such as (1 - 0) / 0.1 that lands a hair
    // under 10 still yields the last point.
    const int n = static_cast<int> (std::round ((to - from) / step));
    for (int i = 0; i <= n; ++i)
        v.push_back (from + step * i);
    return v;
}

// The size check is an ASSERT so the loop never indexes past the shorter list; the default 1e-5
// absorbs float-position round trips.
void expectValuesNear (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1.0e-5)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "at index " << i;
}
} // namespace

// The ID splits at its first bar into the main ID and everything after it, so a|b|c gives a and
// b|c. One value-list item sets only the minimum text, two set minimum and maximum, three add the
// centre, and four set none. A quoted item keeps both its quotes and its inner bar.
TEST (Parameter, SplitsIdAndValueList)
{
    struct Case
    {
        const char* id;
        const char* valueList;
        const char* expectedId;
        const char* expectedAlternative;
        const char* minText;
        const char* centreText;
        const char* maxText;
    };
    const Case cases[] = {
        { "gain", "", "gain", "", "", "", "" },
        { "gain|oldGain", "Off", "gain", "oldGain", "Off", "", "" },
        { "a|b|c", "Off|On", "a", "b|c", "Off", "", "On" },
        { "x", "Left|Centre|Right", "x", "", "Left", "Centre", "Right" },
        { "x", "one|two|three|four", "x", "", "", "", "" },
        { "x", "\"a|b\"|c", "x", "", "\"a|b\"", "", "c" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " / " + c.valueList);
        Parameter p (c.id, "Name", "", 0.0, 10.0, 0.0, 0, c.valueList, 0);
        EXPECT_EQ (p.getID(), c.expectedId);
        EXPECT_EQ (p.getAlternativeID(), c.expectedAlternative);
        // hasAlternativeID must agree exactly with whether the alternative text is non-empty.
        EXPECT_EQ (p.hasAlternativeID(), juce::String (c.expectedAlternative).isNotEmpty());
        EXPECT_EQ (p.getMinimumText(), c.minText);
        EXPECT_EQ (p.getCentreText(), c.centreText);
        EXPECT_EQ (p.getMaximumText(), c.maxText);
    }
}

// A default of 30 on a -10..10 range reads back as value 10 and position 1, yet both default
// getters keep the raw 30, and construction raises no change bit.
TEST (Parameter, ConstructionClampsTheDefaultIntoTheRange)
{
    Parameter p ("level", "Level", "dB", -10.0, 10.0, 30.0, 1, "", 0);
    EXPECT_DOUBLE_EQ (p.getValue(), 10.0);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 1.0f);
    EXPECT_DOUBLE_EQ (p.getDefaultValue(), 30.0);
    EXPECT_DOUBLE_EQ (p.getConstructionDefault(), 30.0);
    EXPECT_FALSE (p.testChangeFlags (~0));
}

TEST (Parameter, ValueToText)
{
    const Parameter onOff = makeSwitch();
    const Parameter pan ("pan", "Pan", "%", -100.0, 100.0, 0.0, 0, "Left|Centre|Right", 0);
    const Parameter mix ("mix", "Mix", "%", 0.0, 100.0, 100.0, 1, "", 0);
    const Parameter fine ("fine", "Fine", "", 0.0, 1.0, 0.0, 3, "", 0);
    const Parameter raw ("raw", "Raw", "dB", 0.0, 10.0, 0.0, 1, "", Parameter::noRounding);

    struct Case
    {
        const Parameter* p;
        double x;
        const char* text;
        const char* textWithUnit;
    };
    // The rows show that named texts follow the clamped value, not the rounded one. For example,
    // -3 clamps to 0 and reads Off, while 0.4 rounds to 0 at zero decimals but reads 0, and 0.001
    // on the pan reads 0 rather than Centre. With a unit, the centre name gets the unit appended
    // but the end names do not. Decimals are kept after rounding, so 99.96 at one decimal reads
    // 100.0.
    const Case cases[] = {
        { &onOff, 0.0, "Off", "Off" },
        { &onOff, 1.0, "On", "On" },
        { &onOff, -3.0, "Off", "Off" },
        { &onOff, 0.4, "0", "0" },
        { &onOff, 0.6, "1", "1" },
        { &pan, 0.0, "Centre", "Centre %" },
        { &pan, 0.001, "0", "0 %" },
        { &pan, -0.5, "0", "0 %" },
        { &pan, -100.0, "Left", "Left" },
        { &pan, 250.0, "Right", "Right" },
        { &pan, 49.5, "50", "50 %" },
        { &mix, 31.5, "31.5", "31.5 %" },
        { &mix, 31.25, "31.3", "31.3 %" },
        { &mix, 99.96, "100.0", "100.0 %" },
        { &mix, 0.0, "0.0", "0.0 %" },
        { &fine, 2.0 / 3.0, "0.667", "0.667" },
        { &raw, 1.25, "1.2", "1.2 dB" }, // printed at one decimal, but not rounded half up first
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p->getID() + " " + juce::String (c.x));
        EXPECT_EQ (c.p->valueToText (c.x), c.text);
        EXPECT_EQ (c.p->valueToTextWithUnit (c.x), c.textWithUnit);
    }
}

// Rounding goes half up towards positive infinity rather than away from zero, so 31.25 becomes
// 31.3 but -31.25 becomes -31.2. With noRounding, roundValue returns its input unchanged.
TEST (Parameter, RoundingIsHalfUpUnlessSwitchedOff)
{
    const Parameter mix ("mix", "Mix", "%", 0.0, 100.0, 100.0, 1, "", 0);
    const Parameter raw ("raw", "Raw", "", 0.0, 100.0, 0.0, 1, "", Parameter::noRounding);
    EXPECT_DOUBLE_EQ (mix.roundValue (31.25), 31.3);
    EXPECT_DOUBLE_EQ (mix.roundValue (-31.25), -31.2);
    EXPECT_DOUBLE_EQ (mix.roundToDecimals (2.345, 0), 2.0);
    EXPECT_DOUBLE_EQ (raw.roundValue (31.25), 31.25);

    Parameter p ("p", "P", "", 0.0, 10.0, 0.0, 0, "", 0);
    // The integer and bool readers follow the same half-up rounding: 2.5 gives 3 and true, 0.49
    // gives 0 and false.
    p.setValue (2.5, false);
    EXPECT_EQ (p.getValueAsInt(), 3);
    EXPECT_TRUE (p.getBoolValue());
    p.setValue (0.49, false);
    EXPECT_EQ (p.getValueAsInt(), 0);
    EXPECT_FALSE (p.getBoolValue());
}

// Parsing trims spaces, matches value-list names regardless of case, takes a comma as the decimal
// point and skips a trailing unit. Numbers are not clamped. A text that fails, or that gives a
// non-finite number such as 1e999, is refused and writes the parameter's current value to out,
// which is 20 for the pan.
TEST (Parameter, TextToValue)
{
    const Parameter onOff = makeSwitch();
    const Parameter pan ("pan", "Pan", "%", -100.0, 100.0, 20.0, 0, "Left|Centre|Right", 0);
    struct Case
    {
        const Parameter* p;
        const char* text;
        bool understood;
        double expected;
    };
    const Case cases[] = {
        { &onOff, "Off", true, 0.0 },
        { &onOff, "on", true, 1.0 },
        { &onOff, " ON ", true, 1.0 },
        { &onOff, "0,75", true, 0.75 },
        { &onOff, "7", true, 7.0 }, // numbers are not clamped by the parse
        { &onOff, "maybe", false, 0.0 },
        { &pan, "centre", true, 0.0 },
        { &pan, "RIGHT", true, 100.0 },
        { &pan, "-12.5 %", true, -12.5 },
        { &pan, "", false, 20.0 },
        { &pan, "nan", false, 20.0 },
        { &pan, "-inf", false, 20.0 },
        { &pan, "Infinity", false, 20.0 },
        { &pan, "1e999", false, 20.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p->getID() + " '" + c.text + "'");
        // The -999 seed shows that out is written on every row, including refused ones.
        double out = -999.0;
        EXPECT_EQ (c.p->textToValue (c.text, out), c.understood);
        EXPECT_DOUBLE_EQ (out, c.expected);
        EXPECT_TRUE (std::isfinite (out));
        double withUnit = -999.0;
        EXPECT_EQ (c.p->textWithUnitToValue (c.text, withUnit), c.understood);
        EXPECT_DOUBLE_EQ (withUnit, c.expected);
    }
}

// Every text here is empty or non-finite, whether by name or by overflow as with 1e400, so each is
// refused and the value stays at its default of 3 with no change bit.
TEST (Parameter, TextFromOutsideNeverStoresANonFiniteValue)
{
    Parameter p ("gain", "Gain", "dB", -24.0, 24.0, 3.0, 1, "", 0);
    for (const char* text : { "nan", "NaN dB", "inf", "-inf", "infinity", "1e400", "-1e999", "" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (p.setValueFromText (text));
        float position = -1.0f;
        EXPECT_FALSE (p.textToNormalised (text, position));
        // Unlike textToValue, a refused textToNormalised leaves its output untouched at the -1
        // seed.
        EXPECT_FLOAT_EQ (position, -1.0f);
    }
    EXPECT_DOUBLE_EQ (p.getValue(), 3.0);
    EXPECT_FALSE (p.testChangeFlags (~0));

    // Hosts hand positions and values too; a non-finite one changes nothing.
    p.setNormalisedValue (std::numeric_limits<float>::quiet_NaN(), true, Parameter::allChangeBits);
    p.setNormalisedValue (std::numeric_limits<float>::infinity(), true, Parameter::allChangeBits);
    p.setValue (std::numeric_limits<double>::quiet_NaN(), true);
    p.setValue (-std::numeric_limits<double>::infinity(), true);
    p.setDefaultValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (p.getValue(), 3.0);
    EXPECT_DOUBLE_EQ (p.getDefaultValue(), 3.0);
    EXPECT_FALSE (p.testChangeFlags (~0));

    // A comma decimal followed by the unit is still understood, so this write goes through.
    EXPECT_TRUE (p.setValueFromText ("-7,5 dB"));
    EXPECT_NEAR (p.getValue(), -7.5, 1.0e-5);
}

// A linear position is (value - min) / (max - min), so 0 on -50..150 gives 50 / 200 = 0.25.
// Out-of-range values clamp to 0 or 1. The inverted flag flips the mapping, so 25 on 0..100 gives
// 1 - 0.25 = 0.75.
TEST (Parameter, PositionsOfLinearAndInvertedParameters)
{
    const Parameter linear ("l", "L", "", -50.0, 150.0, 0.0, 1, "", 0);
    const Parameter inverted ("i", "I", "", 0.0, 100.0, 0.0, 1, "", Parameter::inverted);
    struct Case
    {
        const Parameter* p;
        double value;
        float position;
    };
    const Case cases[] = {
        { &linear, -50.0, 0.0f }, { &linear, 0.0, 0.25f }, { &linear, 150.0, 1.0f },
        { &linear, 1000.0, 1.0f }, { &linear, -1000.0, 0.0f },
        { &inverted, 100.0, 0.0f }, { &inverted, 0.0, 1.0f }, { &inverted, 25.0, 0.75f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p->getID() + " " + juce::String (c.value));
        EXPECT_FLOAT_EQ (c.p->valueToNormalised (c.value), c.position);
        // Positions are clamped to 0..1, so turning one back into a value can only reproduce the
        // clamped value; 1000 comes back as 150.
        const double clamped = juce::jlimit (c.p->getMinimum(), c.p->getMaximum(), c.value);
        EXPECT_NEAR (c.p->normalisedToValue (c.position), clamped, 1.0e-4);
    }
    EXPECT_DOUBLE_EQ (linear.normalisedToValue (-0.5f), -50.0);
    EXPECT_DOUBLE_EQ (linear.normalisedToValue (1.5f), 150.0);
    // For the inverted parameter a position below 0 clamps to the bottom of the position range,
    // which is the maximum value, 100.
    EXPECT_DOUBLE_EQ (inverted.normalisedToValue (-0.5f), 100.0);
    EXPECT_EQ (linear.normalisedToText (0.25f), "0.0");
    EXPECT_EQ (inverted.normalisedToTextWithUnit (0.0f), "100.0");
}

TEST (Parameter, ValuesAreStoredUnclampedButReadClamped)
{
    Parameter p ("p", "P", "", 0.0, 100.0, 50.0, 1, "", 0);
    // Both the value and the position readers clamp to the range, as does the text reader.
    p.setValue (150.0, false);
    EXPECT_DOUBLE_EQ (p.getValue(), 100.0);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 1.0f);
    EXPECT_EQ (p.getValueText(), "100.0");

    p.setNormalisedValue (1.7f, false, Parameter::allChangeBits);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 1.0f);
    EXPECT_DOUBLE_EQ (p.getValue(), 100.0);
    p.setNormalisedValue (-0.2f, false, Parameter::allChangeBits);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.0f);
    EXPECT_DOUBLE_EQ (p.getValue(), 0.0);
}

// A set raises bits only when the value differs or force is passed. consumeChangeFlags reports
// whether any of the asked bits was set and clears only those bits. That lets each reader (engine,
// editor, host) take its own notification once without disturbing the others.
TEST (Parameter, SettingRaisesChangeBitsOnlyOnChangeOrForce)
{
    Parameter p ("p", "P", "%", 0.0, 100.0, 50.0, 1, "", 0);

    p.setValue (50.0, false);
    EXPECT_FALSE (p.testChangeFlags (~0)) << "the same value without force is no change";

    p.setValue (50.0, true);
    EXPECT_TRUE (p.consumeChangeFlags (Parameter::allChangeBits));

    p.setValue (60.0, false);
    // A plain value change raises each named bit and also the raw 0x8000 bit, but not
    // defaultChanged.
    for (const int bit : { int (Parameter::applyToEngine), int (Parameter::refreshEditor), int (Parameter::reportToHost), 0x8000 })
        EXPECT_TRUE (p.testChangeFlags (bit)) << bit;
    EXPECT_FALSE (p.testChangeFlags (Parameter::defaultChanged));

    // Each reader consumes its own bit exactly once.
    EXPECT_TRUE (p.consumeChangeFlags (Parameter::applyToEngine));
    EXPECT_FALSE (p.consumeChangeFlags (Parameter::applyToEngine));
    EXPECT_TRUE (p.testChangeFlags (Parameter::refreshEditor));
    EXPECT_TRUE (p.consumeChangeFlags (Parameter::refreshEditor | Parameter::reportToHost));
    EXPECT_FALSE (p.testChangeFlags (Parameter::refreshEditor | Parameter::reportToHost));
    // Consuming the editor and host bits leaves the other raised bits, such as 0x8, still set.
    EXPECT_TRUE (p.testChangeFlags (0x8));

    // Clearing every bit first isolates the next check from leftovers.
    p.consumeChangeFlags (~0);
    // The last argument picks which bits a position write may raise, so allButApplyToEngine leaves
    // the engine bit clear.
    p.setNormalisedValue (0.7f, false, Parameter::allButApplyToEngine);
    EXPECT_FALSE (p.testChangeFlags (Parameter::applyToEngine));
    EXPECT_TRUE (p.testChangeFlags (Parameter::refreshEditor));

    p.consumeChangeFlags (~0);
    // Writing back the current position without force raises nothing, and with force it raises
    // only the bits passed in.
    p.setNormalisedValue (p.getNormalisedValue(), false, Parameter::allChangeBits);
    EXPECT_FALSE (p.testChangeFlags (~0));
    p.setNormalisedValue (p.getNormalisedValue(), true, Parameter::reportToHost);
    EXPECT_TRUE (p.consumeChangeFlags (Parameter::reportToHost));
    EXPECT_FALSE (p.testChangeFlags (~0));

    EXPECT_TRUE (p.setValueFromText ("60"));
    EXPECT_TRUE (p.consumeChangeFlags (Parameter::allChangeBits)) << "a typed value always counts";
}

// A default write raises only defaultChanged, and only when the default actually moves. After
// consuming that bit nothing remains, so a new default does not notify value readers. The position
// 0.25 on 0..100 maps to 25, while the construction default stays 50.
TEST (Parameter, DefaultChangeRaisesItsOwnBit)
{
    Parameter p ("p", "P", "%", 0.0, 100.0, 50.0, 1, "", 0);
    p.setDefaultValue (50.0);
    EXPECT_FALSE (p.testChangeFlags (~0));
    p.setDefaultNormalised (0.25f);
    EXPECT_DOUBLE_EQ (p.getDefaultValue(), 25.0);
    EXPECT_EQ (p.getDefaultAsInt(), 25);
    EXPECT_DOUBLE_EQ (p.getConstructionDefault(), 50.0);
    EXPECT_TRUE (p.consumeChangeFlags (Parameter::defaultChanged));
    EXPECT_FALSE (p.testChangeFlags (~0));
}

TEST (ParameterThreaded, ChangeBitsSurviveTwoThreadsRaisingAndConsumingAtOnce)
{
    // Two threads each raise and then consume their own bit in the shared word. A lost update
    // (a read-modify-write on one thread overwriting the other's) shows as a consume that finds
    // its own freshly raised bit gone.
    Parameter p ("p", "P", "", 0.0, 1.0, 0.0, 0, "", 0);
    // Many rounds make it likely that the two threads' read-modify-write steps on the shared word
    // overlap.
    constexpr int rounds = 200000;
    std::atomic<int> lost { 0 };
    std::atomic<bool> go { false };

    const auto worker = [&] (int bit) {
        // Both threads spin until go is set, so neither runs its loop alone while the other is
        // still being created.
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < rounds; ++i)
        {
            p.setChangeFlags (bit);
            if (! p.consumeChangeFlags (bit))
                ++lost;
        }
    };
    std::thread engine (worker, int (Parameter::applyToEngine));
    std::thread editor (worker, int (Parameter::refreshEditor));
    go = true;
    engine.join();
    editor.join();

    EXPECT_EQ (lost.load(), 0);
    // Every raised bit was consumed by its own thread, so the word must end empty.
    EXPECT_FALSE (p.testChangeFlags (~0));
}

TEST (Parameter, NiceStepAndPositionStep)
{
    struct Case
    {
        double divisions, low, high, maxDivisions, expected;
    };
    const Case cases[] = {
        { 100.0, 0.0, 100.0, 15.0, 10.0 },  // 12.5 divisions: step 8 becomes 10
        { 2000.0, 0.0, 200.0, 15.0, 10.0 }, // step 25.6 becomes 20
        { 4500.0, 5.0, 50.0, 15.0, 9.0 },   // step 5.12 becomes 5
        { 17.0, 0.0, 17.0, 15.0, 8.5 },     // step 2
        { 1000.0, 0.0, 100.0, 90.0, 50.0 }, // step 1.6 becomes 2
        { 3.0, 0.0, 4.5, 15.0, 4.5 },       // step 1.5: a tie between 1 and 2 takes 1
        { 0.0, 0.0, 1.0, 15.0, 0.0 },
        { 10.0, 1.0, 1.0, 15.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.divisions) + " " + juce::String (c.low) + ".." + juce::String (c.high));
        EXPECT_NEAR (niceStep (c.divisions, c.low, c.high, c.maxDivisions), c.expected, 1.0e-9);
    }

    const Parameter mix ("mix", "Mix", "%", 0.0, 100.0, 100.0, 1, "", 0);
    EXPECT_FLOAT_EQ (mix.getStep(), 0.02f);
    const Parameter flat ("flat", "Flat", "", 1.0, 1.0, 1.0, 1, "", 0);
    EXPECT_FLOAT_EQ (flat.getStep(), 1.0f);
}

TEST (Parameter, SnapSpecsOnALinearRange)
{
    struct Case
    {
        const char* spec;
        std::vector<double> expected;
    };
    // In :min:max:step, a plain step counts up in values and stops before passing max (0, 30, 60,
    // 90). S n makes n equal steps, where S and S0 give 10, and L forces linear value steps. Empty
    // fields, and fields that do not parse, fall back to the range ends, and L0 falls back to a
    // step of 1. A negative step or a reversed range gives an empty list. In the comma form, order
    // is kept, the maximum is appended when missing, and non-finite or empty entries are dropped;
    // the entry 5;6 reads as 5.
    const Case cases[] = {
        { ":0:100:10", range (0.0, 100.0, 10.0) },
        { ":0:100:S4", { 0.0, 25.0, 50.0, 75.0, 100.0 } },
        { ":0:100:L20", range (0.0, 100.0, 20.0) },
        { ":0:100:S", range (0.0, 100.0, 10.0) },
        { ":0:100:S0", range (0.0, 100.0, 10.0) },
        { ":0:100:S20", range (0.0, 100.0, 5.0) },
        { ":20:80:30", { 20.0, 50.0, 80.0 } },
        { ":0:100:30", { 0.0, 30.0, 60.0, 90.0 } },
        { ":::25", range (0.0, 100.0, 25.0) },
        { ":abc:nan:L0", range (0.0, 100.0, 1.0) },
        { ":50", range (50.0, 100.0, 1.0) },
        { ":0:100:L-5", {} },
        { ":80:20:10", {} },
        { ":40:40:10", { 40.0 } },
        { "10,20", { 0.0, 10.0, 20.0, 100.0 } },
        { "0,50", { 0.0, 50.0, 100.0 } },
        { "30,10,100", { 0.0, 30.0, 10.0, 100.0 } },
        { "abc,50,nan,,inf,60", { 50.0, 60.0, 100.0 } },
        { "", { 100.0 } },
        { "0,5;6", { 0.0, 5.0, 100.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.spec);
        Parameter p ("p", "P", "", 0.0, 100.0, 0.0, 0, "", 0);
        // A stale 5, 6, 7 list would show up as extra entries if the second call added to it
        // instead of replacing it.
        p.setSnapValues ("5,6,7"); // the previous list is always dropped
        p.setSnapValues (c.spec);
        expectValuesNear (snapsOf (p), c.expected);
    }
}

TEST (Parameter, RangeSnapSpecsEndOnTheirEndPoint)
{
    // Cutting a range into equal position or value steps must land exactly on its end, whatever
    // rounding the steps carry (0.1 has no exact binary form; positions are floats).
    struct Case
    {
        double minimum, maximum;
        int decimals;
        const char* spec;
        size_t count;
    };
    const Case cases[] = {
        { 0.0, 1.0, 1, ":0:1:S10", 11 },       { 0.0, 1.0, 1, ":0:1:S", 11 },
        { 0.0, 1.0, 2, ":0:1:S20", 21 },       { 0.0, 0.7, 1, ":0:0.7:S7", 8 },
        { -3.3, 7.9, 2, ":::S20", 21 },        { 5.0, 50.0, 2, ":::S10", 11 },
        { 0.0, 1.0, 1, ":0:1:0.1", 11 },       { 0.0, 0.7, 1, ":0:0.7:L0.1", 8 },
        { 0.0, 3.0, 1, ":0:3:0.3", 11 },       { 0.0, 100.0, 3, ":0:100:S30", 31 },
        { 0.0, 100.0, 1, ":0:100:S49", 50 },   { 0.0, 200.0, 1, ":0:200:S70", 71 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.spec) + " on " + juce::String (c.minimum) + ".." + juce::String (c.maximum));
        Parameter p ("p", "P", "", c.minimum, c.maximum, c.minimum, c.decimals, "", 0);
        p.setSnapValues (c.spec);
        const auto& v = p.getSnapValues();
        // S n, or an equivalent value step, gives n + 1 points that begin exactly on the minimum
        // and end exactly on the maximum.
        ASSERT_EQ (v.size(), c.count);
        EXPECT_DOUBLE_EQ (v.front(), c.minimum);
        EXPECT_DOUBLE_EQ (v.back(), c.maximum);
        // Points must rise strictly, so rounding must neither repeat the last point nor place one
        // past the end.
        for (size_t i = 1; i < v.size(); ++i)
            EXPECT_GT (v[i], v[i - 1]);
    }

    // Every count of equal steps ends on the range's end.
    for (int n = 1; n <= 200; ++n)
    {
        // Three decimals on 0..1 make it easy for a rounded step to miss 1.0 exactly.
        Parameter p ("p", "P", "", 0.0, 1.0, 0.0, 3, "", 0);
        p.setSnapValues (":::S" + juce::String (n));
        ASSERT_EQ (p.getSnapValues().size(), static_cast<size_t> (n + 1)) << n;
        EXPECT_DOUBLE_EQ (p.getSnapValues().back(), 1.0) << n;
    }
}

// A huge S count and tiny L or plain steps all produce exactly maximumSnapPoints entries, still
// starting at the range start. For an explicit list three times that long, only the upper bound is
// checked.
TEST (Parameter, SnapSpecsFromAFileCannotAskForUnboundedLists)
{
    Parameter p ("p", "P", "", 0.0, 20000.0, 0.0, 0, "", 0);
    for (const char* spec : { ":0:20000:S1000000000", ":0:20000:L0.0000001", ":0:20000:1e-9" })
    {
        SCOPED_TRACE (spec);
        p.setSnapValues (spec);
        EXPECT_EQ (p.getSnapValues().size(), static_cast<size_t> (Parameter::maximumSnapPoints));
        EXPECT_DOUBLE_EQ (p.getSnapValues().front(), 0.0);
    }

    juce::String longList;
    for (int i = 0; i < 3 * Parameter::maximumSnapPoints; ++i)
        longList << "1,";
    p.setSnapValues (longList);
    EXPECT_LE (p.getSnapValues().size(), static_cast<size_t> (Parameter::maximumSnapPoints));
}

TEST (Parameter, SnapSpecTextReadsBackTheSameList)
{
    Parameter p ("p", "P", "%", 0.0, 100.0, 0.0, 1, "", 0);
    // With no snap list, the written spec is empty.
    EXPECT_EQ (p.getSnapSpec(), "");
    p.setSnapValues (":0:100:S4");
    // The written spec lists every point at the parameter's decimals, so 25 prints as 25.0.
    EXPECT_EQ (p.getSnapSpec(), "0.0,25.0,50.0,75.0,100.0");

    Parameter q ("q", "Q", "", 0.0, 1.0, 0.0, 0, "Off|On", 0);
    q.setSnapValues ("on");
    // Values that carry a name are written as the name. Reading the written spec back gives the
    // same 0 and 1.
    EXPECT_EQ (q.getSnapSpec(), "Off,On");
    q.setSnapValues (q.getSnapSpec());
    expectValuesNear (snapsOf (q), { 0.0, 1.0 });
}

// Each row's step matches the niceStep table above, for example 0..200 at one decimal against its
// 2000-division row. When the step misses the top of the range, the maximum is still appended, as
// 17 is after 16. A single-point range gives just that point.
TEST (Parameter, DefaultSnapListsIncludeBothEnds)
{
    struct Case
    {
        double minimum, maximum;
        int decimals;
        std::vector<double> expected;
    };
    const Case cases[] = {
        { 0.0, 100.0, 0, range (0.0, 100.0, 10.0) },
        { 0.0, 200.0, 1, range (0.0, 200.0, 20.0) },
        { 5.0, 50.0, 2, range (5.0, 50.0, 5.0) },
        { 0.0, 17.0, 0, { 0, 2, 4, 6, 8, 10, 12, 14, 16, 17 } },
        { 0.0, 1.0, 2, range (0.0, 1.0, 0.1) },
        { 3.0, 3.0, 0, { 3.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.minimum) + ".." + juce::String (c.maximum));
        Parameter p ("p", "P", "", c.minimum, c.maximum, c.minimum, c.decimals, "", 0);
        p.buildDefaultSnapValues();
        expectValuesNear (snapsOf (p), c.expected);
    }
}

TEST (Parameter, NearestSnapPoint)
{
    Parameter p ("p", "P", "", 0.0, 100.0, 0.0, 0, "", 0);
    p.setSnapValues (":40:60:20");
    ASSERT_EQ (p.getSnapValues().size(), 2u);

    struct Case
    {
        float position;
        float nearest;
        int index;
    };
    // Besides the two listed points, the range start and end are candidates too. Ties go to the
    // earlier candidate, so the end wins only when strictly nearer. The index refers to the snap
    // list, so the start maps to index 0 and the end to the last index.
    const Case cases[] = {
        { 0.5f, 0.4f, 0 },   // equally near 0.4 and 0.6: the first wins
        { 0.55f, 0.6f, 1 },
        { 0.45f, 0.4f, 0 },
        { 0.1f, 0.0f, 0 },   // the range start is a candidate
        { 0.2f, 0.0f, 0 },   // equally near 0 and 0.4: 0 came first
        { 0.95f, 1.0f, 1 },  // the range end, when strictly nearest
        { 0.8f, 0.6f, 1 },   // equally near 0.6 and 1: the end is not taken
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        EXPECT_FLOAT_EQ (p.getNearestSnapPosition (c.position), c.nearest);
        EXPECT_EQ (p.getNearestSnapIndex (c.position), c.index);
    }

    p.setSnapValues ("25,50");
    // Index 3 for the top position means this list holds four entries. Following the 10,20 row,
    // these are 0, 25, 50 and 100, so 0.3 picks 25 at index 1.
    EXPECT_EQ (p.getNearestSnapIndex (1.0f), 3);
    EXPECT_EQ (p.getNearestSnapIndex (0.3f), 1);
}

TEST (Parameter, InvalidParameterReadsAsASentinel)
{
    Parameter& invalid = invalidParameter();
    // Each call hands back the same object, so every caller shares one sentinel.
    EXPECT_EQ (&invalid, &invalidParameter());
    EXPECT_EQ (invalid.getID(), "invalid");
    EXPECT_TRUE (invalid.getName().isEmpty());
    EXPECT_TRUE (invalid.getUnit().isEmpty());
    EXPECT_FALSE (invalid.hasAlternativeID());
    EXPECT_DOUBLE_EQ (invalid.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (invalid.getMaximum(), 1.0);
    EXPECT_DOUBLE_EQ (invalid.getValue(), 0.0);
    EXPECT_EQ (invalid.getFlags(), 0);
    // The zero-decimal 0..1 range with no value list prints the value 0 as plain 0.
    EXPECT_EQ (invalid.getValueText(), "0");
    EXPECT_TRUE (invalid.isReadOnly());
}

TEST (Parameter, InvalidParameterCannotBeChangedThroughAnyCall)
{
    // Every instance shares the sentinel: a write through one instance's out-of-range lookup must
    // not show in another's.
    const std::vector<std::pair<const char*, std::function<void (Parameter&)>>> writes = {
        { "setValue", [] (Parameter& p) { p.setValue (0.7, true); } },
        { "setNormalisedValue", [] (Parameter& p) { p.setNormalisedValue (0.7f, true, Parameter::allChangeBits); } },
        { "setValueFromText", [] (Parameter& p) { EXPECT_FALSE (p.setValueFromText ("0.7")); } },
        { "setDefaultValue", [] (Parameter& p) { p.setDefaultValue (0.7); } },
        { "setDefaultNormalised", [] (Parameter& p) { p.setDefaultNormalised (0.7f); } },
        { "setMinMax", [] (Parameter& p) { p.setMinMax (-5.0, 5.0); } },
        { "setChangeFlags", [] (Parameter& p) { p.setChangeFlags (~0); } },
        { "consumeChangeFlags", [] (Parameter& p) { EXPECT_FALSE (p.consumeChangeFlags (~0)); } },
        { "setSnapValues", [] (Parameter& p) { p.setSnapValues (":0:1:S4"); } },
        { "buildDefaultSnapValues", [] (Parameter& p) { p.buildDefaultSnapValues(); } },
    };
    // Each write is followed by a full read-back. Value, position, default, range, change bits and
    // snap list must all still be in their initial state, and the two calls that return a result
    // must report failure.
    for (const auto& [name, write] : writes)
    {
        SCOPED_TRACE (name);
        write (invalidParameter());

        const Parameter& p = invalidParameter();
        EXPECT_DOUBLE_EQ (p.getValue(), 0.0);
        EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.0f);
        EXPECT_DOUBLE_EQ (p.getDefaultValue(), 0.0);
        EXPECT_DOUBLE_EQ (p.getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (p.getMaximum(), 1.0);
        EXPECT_FALSE (p.testChangeFlags (~0));
        EXPECT_TRUE (p.getSnapValues().empty());
    }
}
