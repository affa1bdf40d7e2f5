/*
 * Tests for the parameter subclasses: on/off, stepped, logarithmic frequency, low frequency with
 * extra decimals, and a slope type shown in percent or decibels. Most checks run through two table
 * helpers. checkTexts compares the plain and unit-bearing text for each value. checkParsing takes
 * a pointer to either of the two parse methods, so one case table can check textToValue or
 * textWithUnitToValue against the same expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "processor/ParameterTypes.h"

namespace
{
struct TextCase
{
    double value;
    const char* text;
    const char* textWithUnit;
};

// On a refused text, the expected value is the parameter's current value, because the parse method
// writes that to its output.
struct ParseCase
{
    const char* text;
    bool understood;
    double expected;
};

void checkTexts (const Parameter& p, std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (p.getID() + " " + juce::String (c.value, 4));
        EXPECT_EQ (p.valueToText (c.value), c.text);
        EXPECT_EQ (p.valueToTextWithUnit (c.value), c.textWithUnit);
    }
}

using TextToValue = bool (Parameter::*) (const juce::String&, double&) const;

// Both textToValue and textWithUnitToValue match this const member signature, so either can be
// passed in.
void checkParsing (const Parameter& p, TextToValue parse, std::initializer_list<ParseCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (p.getID() + " '" + c.text + "'");
        // Seeding -1 shows that the call writes out on every row; the finite check catches any
        // non-finite result that slips through.
        double out = -1.0;
        EXPECT_EQ ((p.*parse) (c.text, out), c.understood);
        EXPECT_NEAR (out, c.expected, 1.0e-9);
        EXPECT_TRUE (std::isfinite (out));
    }
}

// The same helper as in the other test file, but here the caller must give the tolerance.
void expectValuesNear (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "at index " << i;
}
} // namespace

//==============================================================================
TEST (BooleanParameter, TextsAndParsing)
{
    const BooleanParameter power ("power", "Power", "", false, "Off|On", 0);
    // A true default stores the value 1.
    const BooleanParameter phase ("phase", "Phase", "", true, "Min. Phase|Mix. Phase", 0);
    EXPECT_EQ (power.getNumSteps(), 2);
    EXPECT_DOUBLE_EQ (phase.getValue(), 1.0);

    // Every value shows a name, with 0.5 as the switch point: 0.49 reads Off and 0.5 reads On.
    checkTexts (power, { { 0.0, "Off", "Off" }, { 0.49, "Off", "Off" }, { 0.5, "On", "On" }, { 1.0, "On", "On" } });
    checkTexts (phase, { { 0.0, "Min. Phase", "Min. Phase" }, { 1.0, "Mix. Phase", "Mix. Phase" } });

    // Names match regardless of case. A number such as 0,7 is taken as typed, without rounding to
    // a state or clamping.
    checkParsing (power, &Parameter::textToValue,
                  { { "on", true, 1.0 }, { "OFF", true, 0.0 }, { "0,7", true, 0.7 }, { "1", true, 1.0 },
                    { "maybe", false, 0.0 }, { "nan", false, 0.0 }, { "inf", false, 0.0 } });
    checkParsing (phase, &Parameter::textToValue,
                  { { "mix. phase", true, 1.0 }, { "MIN. PHASE", true, 0.0 }, { "Linear Phase", false, 1.0 } });
}

TEST (BooleanParameter, RangeCannotBeChanged)
{
    BooleanParameter p ("p", "P", "", false, "Off|On", 0);
    // The range stays 0..1 whatever setMinMax is given.
    p.setMinMax (-5.0, 5.0);
    EXPECT_DOUBLE_EQ (p.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (p.getMaximum(), 1.0);
}

// Moving the position within one state stores it but raises no bit. Force raises just the bits
// passed in. Crossing into the other state, as 0.7 does, reads true and raises the engine bit.
TEST (BooleanParameter, MovingWithinOneStateTellsNobody)
{
    BooleanParameter p ("p", "P", "", false, "Off|On", 0);
    p.setNormalisedValue (0.3f, false, Parameter::allChangeBits);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.3f) << "the position is stored";
    EXPECT_FALSE (p.testChangeFlags (~0));

    p.setNormalisedValue (0.3f, true, Parameter::reportToHost);
    EXPECT_TRUE (p.consumeChangeFlags (Parameter::reportToHost)) << "force raises the given bits";
    EXPECT_FALSE (p.testChangeFlags (~0));

    p.setNormalisedValue (0.7f, false, Parameter::allChangeBits);
    EXPECT_TRUE (p.getBoolValue());
    EXPECT_TRUE (p.consumeChangeFlags (Parameter::applyToEngine));
}

//==============================================================================
TEST (DiscreteParameter, TextsAndParsingWithAndWithoutNames)
{
    // The step count is max - min + 1, so 1..200 gives 200. The names of the three-item list name
    // each state, not the minimum, centre and maximum, which is why those texts stay empty.
    const DiscreteParameter numbered ("n", "N", "", 1, 200, 100, "");
    const DiscreteParameter smoothing ("s", "S", "", 0, 2, 1, "Raw|1/12 oct|1/3 oct");
    const DiscreteParameter energy ("e", "E", "%", 0, 11, 8, "2|5|10|15|20|25|50|75|100|125|150|200");

    EXPECT_EQ (numbered.getNumSteps(), 200);
    EXPECT_EQ (smoothing.getNumSteps(), 3);
    EXPECT_TRUE (smoothing.getMinimumText().isEmpty());
    EXPECT_TRUE (smoothing.getCentreText().isEmpty());
    EXPECT_TRUE (smoothing.getMaximumText().isEmpty());

    checkTexts (numbered, { { 100.0, "100", "100" }, { 1.0, "1", "1" }, { 99.5, "100", "100" } });
    // A fractional value rounds to its state (1.4 gives 1), while values outside the states, such
    // as 3 and -1, read as empty text.
    checkTexts (smoothing, { { 0.0, "Raw", "Raw" }, { 1.0, "1/12 oct", "1/12 oct" }, { 1.4, "1/12 oct", "1/12 oct" },
                             { 2.0, "1/3 oct", "1/3 oct" }, { 3.0, "", "" }, { -1.0, "", "" } });
    checkTexts (energy, { { 8.0, "100", "100 %" }, { 0.0, "2", "2 %" }, { 11.0, "200", "200 %" } });

    // The typed 2,5 lands on state 2 rather than rounding up. Refused texts give the current value
    // of 100.
    checkParsing (numbered, &Parameter::textToValue,
                  { { "150", true, 150.0 }, { "2,5", true, 2.0 }, { "abc", false, 100.0 }, { "nan", false, 100.0 } });
    checkParsing (smoothing, &Parameter::textToValue,
                  { { "1/3 OCT", true, 2.0 }, { "raw", true, 0.0 }, { "1/12 oct", true, 1.0 }, { "2", true, 2.0 },
                    { "1/24 oct", true, 1.0 }, { "fine", false, 1.0 }, { "-inf", false, 1.0 } });
    // Item names beat numbers: 10 is the item "10", while 3 (no such item) is state 3.
    checkParsing (energy, &Parameter::textToValue,
                  { { "10", true, 2.0 }, { "3", true, 3.0 }, { "200", true, 11.0 }, { "100", true, 8.0 } });
}

TEST (DiscreteParameter, ValuesAreNotRoundedAndStepsStayQuiet)
{
    DiscreteParameter p ("p", "P", "", 0, 10, 5, "");
    p.setValue (1.3, false);
    EXPECT_DOUBLE_EQ (p.getRoundedValue(), 1.3);
    EXPECT_EQ (p.getValueAsInt(), 1);
    p.consumeChangeFlags (~0);

    // 0.14 on 0..10 is 1.4, which rounds to the current state 1.
    p.setNormalisedValue (0.14f, false, Parameter::allChangeBits); // 1.4: still state 1
    EXPECT_FALSE (p.testChangeFlags (~0));
    // 1.6 rounds to state 2, so the state changed and the bits are raised; bits follow the state,
    // not the raw position.
    p.setNormalisedValue (0.16f, false, Parameter::allChangeBits); // 1.6: state 2
    EXPECT_TRUE (p.testChangeFlags (Parameter::refreshEditor));
    EXPECT_TRUE (p.setValueFromText ("7"));
    EXPECT_EQ (p.getValueAsInt(), 7);
}

//==============================================================================
TEST (FrequencyParameter, LogarithmicPositions)
{
    // The unit, two decimals and the sampleRateDependent flag come with the type. Positions are
    // logarithmic: position = log (value / min) / log (max / min), so 200 gives log 10 / log 1000
    // = 1/3, and position 0.5 gives the geometric mean sqrt (20 x 20000), about 632.5. Positions
    // outside 0..1 and values outside the range clamp.
    const FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, "");
    EXPECT_EQ (f.getUnit(), "Hz");
    EXPECT_EQ (f.getDecimals(), 2);
    EXPECT_EQ (f.getFlags(), Parameter::sampleRateDependent);
    EXPECT_NEAR (f.normalisedToValue (0.5f), std::sqrt (20.0 * 20000.0), 1.0e-3);
    EXPECT_NEAR (f.valueToNormalised (200.0), 1.0f / 3.0f, 1.0e-6);
    EXPECT_NEAR (f.getNormalisedValue(), std::log (50.0) / std::log (1000.0), 1.0e-6) << "the default's position is logarithmic too";
    EXPECT_DOUBLE_EQ (f.normalisedToValue (0.0f), 20.0);
    EXPECT_DOUBLE_EQ (f.normalisedToValue (1.0f), 20000.0);
    EXPECT_DOUBLE_EQ (f.normalisedToValue (-1.0f), 20.0);
    EXPECT_DOUBLE_EQ (f.normalisedToValue (2.0f), 20000.0);
    EXPECT_FLOAT_EQ (f.valueToNormalised (1.0), 0.0f);
    EXPECT_FLOAT_EQ (f.valueToNormalised (1.0e9), 1.0f);

    FrequencyParameter g ("g", "G", 20.0, 20000.0, 1000.0, "");
    // The logarithmic mapping follows a new range, so position 0.5 on 10..1000 gives sqrt (10 x
    // 1000) = 100.
    g.setMinMax (10.0, 1000.0);
    EXPECT_NEAR (g.normalisedToValue (0.5f), 100.0, 1.0e-4);
}

TEST (FrequencyParameter, Texts)
{
    const FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, "");
    const FrequencyParameter named ("n", "N", 20.0, 20000.0, 1000.0, "Off|Max");
    // Plain text stays in hertz with no decimals, while the unit form switches to kHz above 2500:
    // 2500 gives 2500 Hz, but 2600 gives 2.6 kHz. Larger values also round to fewer significant
    // digits, so 3160 shows as 3200.
    checkTexts (f, { { 20.0, "20", "20 Hz" }, { 999.5, "1000", "1000 Hz" }, { 2500.0, "2500", "2500 Hz" },
                     { 2600.0, "2600", "2.6 kHz" }, { 3160.0, "3200", "3.2 kHz" }, { 20000.0, "20000", "20.0 kHz" } });
    checkTexts (named, { { 20.0, "Off", "Off" }, { 20000.0, "Max", "Max" }, { 440.0, "440", "440 Hz" } });
}

TEST (FrequencyParameter, Parsing)
{
    const FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, "Off|Max");
    // A k suffix multiplies by 1000 and the typed value is not clamped, so 25k gives 25000 and 0.1
    // gives 0.1. 1e306k is refused because 1e306 x 1000 = 1e309 is beyond the largest double and
    // so is not finite. The names Off and Max map to the range ends.
    checkParsing (f, &Parameter::textToValue,
                  { { "2.5k", true, 2500.0 }, { "2,5 kHz", true, 2500.0 }, { "100", true, 100.0 },
                    { "0.1", true, 0.1 }, { "25k", true, 25000.0 }, { "OFF", true, 20.0 }, { "max", true, 20000.0 },
                    { "kHz", false, 1000.0 }, { "nan", false, 1000.0 }, { "inf k", false, 1000.0 },
                    { "1e306k", false, 1000.0 } });
    // The editor's text boxes also take a number below the range as kilohertz when that fits.
    checkParsing (f, &Parameter::textWithUnitToValue,
                  { { "0.1", true, 100.0 }, { "10", true, 10000.0 }, { "0.01", true, 0.01 }, { "30", true, 30.0 },
                    { "2.5k", true, 2500.0 }, { "1e306", true, 1.0e306 }, { "nan", false, 1000.0 } });
}

TEST (FrequencyParameter, RoundedValue)
{
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, "");
    // Below a few kilohertz the rounded value drops its fraction, as 1234.4 gives 1234. Higher
    // values round more coarsely: 3160 gives 3200 and 19951 gives 20000.
    const std::pair<double, double> cases[] = { { 1234.4, 1234.0 }, { 2500.0, 2500.0 }, { 3160.0, 3200.0 },
                                                { 19951.0, 20000.0 }, { 20.4, 20.0 } };
    for (const auto& [value, rounded] : cases)
    {
        f.setValue (value, false);
        EXPECT_DOUBLE_EQ (f.getRoundedValue(), rounded) << value;
    }
}

TEST (FrequencyParameter, SnapStepsAreGeometric)
{
    FrequencyParameter f ("f", "F", 20.0, 20000.0, 1000.0, "");
    // Equal steps are equal ratios here: three steps over a factor of 1000 multiply by 10 each
    // time.
    f.setSnapValues (":20:20000:S3");
    expectValuesNear (f.getSnapValues(), { 20.0, 200.0, 2000.0, 20000.0 }, 1.0e-2);
    f.setSnapValues (":20:2000:20"); // the first step doubles, so every step doubles
    expectValuesNear (f.getSnapValues(), { 20.0, 40.0, 80.0, 160.0, 320.0, 640.0, 1280.0 }, 1.0e-2);
    // L keeps value steps linear even on this logarithmic type.
    f.setSnapValues (":20:100:L20");
    expectValuesNear (f.getSnapValues(), { 20.0, 40.0, 60.0, 80.0, 100.0 }, 1.0e-9);
    f.setSnapValues (":20:20000:S10");
    ASSERT_EQ (f.getSnapValues().size(), 11u);
    // Ten geometric steps must still end exactly on the maximum.
    EXPECT_DOUBLE_EQ (f.getSnapValues().back(), 20000.0);
}

//==============================================================================
TEST (LowFrequencyParameter, Texts)
{
    const LowFrequencyParameter f ("freq", "Frequency", 5.0, 50.0, 20.0, "");
    // A value at one decimal reads as typed, and 31.54 rounds to 31.5.
    checkTexts (f, { { 20.0, "20.0", "20.0 Hz" }, { 31.5, "31.5", "31.5 Hz" }, { 31.54, "31.5", "31.5 Hz" },
                     { 5.0, "5.0", "5.0 Hz" }, { 50.0, "50.0", "50.0 Hz" } });

    // More decimals the lower the frequency.
    const LowFrequencyParameter wide ("w", "W", 0.01, 1000.0, 1.0, "");
    // 0.05 shows three decimals, 0.5 and 0.123 show two, and 12.34 shows one. 499.96 rounds up to
    // 500.0 but keeps its decimal, whereas 500 itself and 999.5 (shown as 1000) show none.
    checkTexts (wide, { { 0.05, "0.050", "0.050 Hz" }, { 0.5, "0.50", "0.50 Hz" }, { 0.123, "0.12", "0.12 Hz" },
                        { 12.34, "12.3", "12.3 Hz" }, { 499.96, "500.0", "500.0 Hz" }, { 500.0, "500", "500 Hz" },
                        { 999.5, "1000", "1000 Hz" } });

    // The names replace the number only at the exact range ends.
    const LowFrequencyParameter named ("n", "N", 5.0, 50.0, 20.0, "Off|Max");
    checkTexts (named, { { 5.0, "Off", "Off" }, { 50.0, "Max", "Max" }, { 10.0, "10.0", "10.0 Hz" } });
}

TEST (LowFrequencyParameter, ParsingClampsTypedValues)
{
    LowFrequencyParameter f ("freq", "Frequency", 5.0, 50.0, 20.0, "");
    // Unlike the base class, this parse clamps, so 60 becomes 50 and 2 becomes 5; 0.03k is read as
    // 30.
    checkParsing (f, &Parameter::textToValue,
                  { { "60", true, 50.0 }, { "2", true, 5.0 }, { "31,5", true, 31.5 }, { "0.03k", true, 30.0 },
                    { "abc", false, 20.0 }, { "nan", false, 20.0 }, { "inf", false, 20.0 } });
    // The unit-text parse does not clamp, so 60 stays 60. It reads 0.02 as 20 Hz because 0.02 kHz
    // falls inside 5..50.
    checkParsing (f, &Parameter::textWithUnitToValue,
                  { { "0.02", true, 20.0 }, { "60", true, 60.0 }, { "31.5 Hz", true, 31.5 } });

    // Writing from text clamps as well, so 60 is stored as 50.
    EXPECT_TRUE (f.setValueFromText ("60"));
    EXPECT_DOUBLE_EQ (f.getValue(), 50.0);
    EXPECT_TRUE (f.setValueFromText ("31.5"));
    EXPECT_EQ (f.getValueText(), "31.5") << "a value typed at its decimals reads back the same";
    f.setValue (31.57, false);
    // The rounded value keeps 31.57, even though the text shows only one decimal.
    EXPECT_DOUBLE_EQ (f.getRoundedValue(), 31.57);
}

//==============================================================================
TEST (SlopeParameter, PercentAndDecibelConversions)
{
    // Every 25 percent doubles the dB value: dB = 3 x (48 / 3)^(percent / 100), so 50 percent
    // gives 3 x 4 = 12. The inverse clamps to 0..100 percent, so 1 dB and 0 dB give 0 and 100 dB
    // gives 100. The forward direction does not clamp: 200 percent gives 3 x 2^8 = 768.
    const SlopeParameter s ("slope", "Slope", 3.0, 48.0);
    const std::pair<double, double> percentToDb[] = { { 0.0, 3.0 }, { 25.0, 6.0 }, { 50.0, 12.0 }, { 75.0, 24.0 }, { 100.0, 48.0 } };
    for (const auto& [percent, db] : percentToDb)
    {
        EXPECT_NEAR (s.dbFromPercent (percent), db, 1.0e-9) << percent;
        EXPECT_NEAR (s.percentFromDb (db), percent, 1.0e-9) << db;
    }
    EXPECT_DOUBLE_EQ (s.percentFromDb (1.0), 0.0);
    EXPECT_DOUBLE_EQ (s.percentFromDb (0.0), 0.0);
    EXPECT_DOUBLE_EQ (s.percentFromDb (100.0), 100.0);
    EXPECT_NEAR (s.dbFromPercent (200.0), 768.0, 1.0e-9) << "not clamped";
}

TEST (SlopeParameter, TextsInPercentAndDecibelView)
{
    SlopeParameter s ("slope", "Slope", 3.0, 48.0);
    // The slope's stored value is a percentage, and it starts at 100.
    EXPECT_DOUBLE_EQ (s.getValue(), 100.0);
    EXPECT_EQ (s.getUnit(), "%");
    EXPECT_EQ (s.valueToText (50.0), "50.0");
    EXPECT_EQ (s.normalisedToTextWithUnit (0.5f), "50.0 %");
    EXPECT_DOUBLE_EQ (s.roundValue (12.345), 12.3);

    // The dB view changes the unit to dB, prints values with three decimals and turns off
    // roundValue. normalisedToTextWithUnit then shows a position as decibels, so 0.25 gives 6.0
    // dB.
    s.setDbView (true);
    EXPECT_EQ (s.getUnit(), "dB");
    EXPECT_EQ (s.valueToText (50.0), "50.000");
    EXPECT_DOUBLE_EQ (s.roundValue (12.345), 12.345);
    const std::pair<float, const char*> cases[] = { { 0.0f, "3.0 dB" }, { 0.25f, "6.0 dB" }, { 0.5f, "12.0 dB" }, { 1.0f, "48.0 dB" } };
    for (const auto& [position, text] : cases)
        EXPECT_EQ (s.normalisedToTextWithUnit (position), text) << position;

    const SlopeParameter steep ("steep", "Steep", 3.0, 480.0);
    // setDbView needs a non-const object, hence the cast on this const one.
    const_cast<SlopeParameter&> (steep).setDbView (true);
    // At 480 dB no decimal is shown, while 3.0 dB at the bottom keeps one.
    EXPECT_EQ (steep.normalisedToTextWithUnit (1.0f), "480 dB");
    EXPECT_EQ (steep.normalisedToTextWithUnit (0.0f), "3.0 dB");
}

TEST (SlopeParameter, TypedDecibelsInDecibelView)
{
    SlopeParameter s ("slope", "Slope", 3.0, 48.0);
    struct Case
    {
        const char* text;
        bool understood;
        float position;
    };
    // In the percent view the number is a percentage whatever unit follows it, so 12 dB gives
    // position 0.12. A refused text leaves the output at its -1 seed.
    const Case percentView[] = { { "25", true, 0.25f }, { "12 dB", true, 0.12f }, { "nan", false, -1.0f } };
    for (const auto& c : percentView)
    {
        float out = -1.0f;
        EXPECT_EQ (s.textWithUnitToNormalised (c.text, out), c.understood) << c.text;
        EXPECT_NEAR (out, c.position, 1.0e-6) << c.text;
    }

    s.setDbView (true);
    // In the dB view typed numbers are decibels mapped back to positions. Values past the range
    // clamp, so 100 gives 1 and 1 gives 0.
    const Case dbView[] = { { "6", true, 0.25f },  { "12 dB", true, 0.5f }, { "100", true, 1.0f },
                            { "1", true, 0.0f },   { "48", true, 1.0f },    { "nan", false, -1.0f },
                            { "inf", false, -1.0f } };
    for (const auto& c : dbView)
    {
        float out = -1.0f;
        EXPECT_EQ (s.textWithUnitToNormalised (c.text, out), c.understood) << c.text;
        EXPECT_NEAR (out, c.position, 1.0e-6) << c.text;
    }
}

TEST (SlopeParameter, SnapSpecsInBothViews)
{
    SlopeParameter s ("slope", "Slope", 3.0, 48.0);
    // The spec's part before the bar builds the percent list and the part after it holds decibels.
    // The dB spec 3, 6, 12, 24, 48 reads back in percent as 0, 25, 50, 75, 100 at three decimals.
    s.setSnapValues (":0:100:25|3,6,12,24,48");
    expectValuesNear (s.getSnapValues(), { 0.0, 25.0, 50.0, 75.0, 100.0 }, 1.0e-9);
    EXPECT_EQ (s.getPercentSnapSpec(), "0.0,25.0,50.0,75.0,100.0");
    EXPECT_EQ (s.getDbSnapSpecAsPercent(), "0.000,25.000,50.000,75.000,100.000");

    s.setSnapValues (":0:100:10|3,6,12,24,48");
    EXPECT_EQ (s.getSnapValues().size(), 11u);
    s.setDbView (true);
    // After each view switch, applySnapSpecOfView installs that view's list; here it is the dB
    // list's five points.
    s.applySnapSpecOfView();
    expectValuesNear (s.getSnapValues(), { 0.0, 25.0, 50.0, 75.0, 100.0 }, 1.0e-3);
    s.setDbView (false);
    s.applySnapSpecOfView();
    EXPECT_EQ (s.getSnapValues().size(), 11u);

    // Set while in dB view, the dB list is the one installed.
    s.setDbView (true);
    s.setSnapValues (":0:100:10|3,12,48");
    expectValuesNear (s.getSnapValues(), { 0.0, 50.0, 100.0 }, 1.0e-3);

    // Without a dB list both views snap to the percent list.
    s.setSnapValues (":0:100:50");
    expectValuesNear (s.getSnapValues(), { 0.0, 50.0, 100.0 }, 1.0e-9);
    EXPECT_EQ (s.getDbSnapSpecAsPercent(), s.getPercentSnapSpec());
}

TEST (SlopeParameter, SnapSpecTextReadsBackWithTheSameMeaning)
{
    SlopeParameter s ("slope", "Slope", 3.0, 48.0);
    // The written spec expands the percent rule into its 11 points at one decimal but keeps the dB
    // list as given. Reading it back must give the same lists as the original spec in both views:
    // 11 points in percent, 12 in dB.
    const juce::String spec (":0:100:10|3,3.7,4.5,6,9,12,15,18,24,30,36,48");
    s.setSnapValues (spec);
    const auto written = s.getSnapSpec();
    EXPECT_EQ (written, "0.0,10.0,20.0,30.0,40.0,50.0,60.0,70.0,80.0,90.0,100.0|3,3.7,4.5,6,9,12,15,18,24,30,36,48");

    for (const bool db : { false, true })
    {
        SCOPED_TRACE (db ? "dB view" : "percent view");
        SlopeParameter a ("a", "A", 3.0, 48.0);
        SlopeParameter b ("b", "B", 3.0, 48.0);
        a.setDbView (db);
        b.setDbView (db);
        a.setSnapValues (spec);
        b.setSnapValues (written);
        expectValuesNear (b.getSnapValues(), a.getSnapValues(), 1.0e-3);
        EXPECT_EQ (a.getSnapValues().size(), db ? 12u : 11u);
    }
}
