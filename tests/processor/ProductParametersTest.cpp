/*
 * Checks that the product parameter factory builds the expected parameters in index order. Each
 * parameter's ID, name, concrete class, unit, range, default, decimals, flags and initial text are
 * compared with a reference table. Further tests cover the single host bypass and the
 * non-automatable analyser switches, parsing typed text with clamping and rejection, and the
 * default snap specs. Each test calls createProductParameters itself, so no parameter state
 * carries over between tests.
 */
#include <gtest/gtest.h>

#include "processor/ProductParameters.h"

namespace
{
enum class Kind
{
    plain,
    boolean,
    discrete,
    lowFrequency,
    slope
};

// Plain needs an exact typeid match, so a subclass never counts as plain. The other kinds use
// dynamic_cast, so any class derived further still passes. A kind outside the enum returns false.
bool isKind (const Parameter& p, Kind kind)
{
    switch (kind)
    {
        case Kind::plain: return typeid (p) == typeid (Parameter);
        case Kind::boolean: return dynamic_cast<const BooleanParameter*> (&p) != nullptr;
        case Kind::discrete: return dynamic_cast<const DiscreteParameter*> (&p) != nullptr;
        case Kind::lowFrequency: return dynamic_cast<const LowFrequencyParameter*> (&p) != nullptr;
        case Kind::slope: return dynamic_cast<const SlopeParameter*> (&p) != nullptr;
    }
    return false;
}

// Holds one expected parameter. The flags are raw masks compared whole with getFlags, so any extra
// or missing bit fails. textAtConstruction is the value text at the default.
struct Row
{
    int index;
    const char* id;
    const char* name;
    Kind kind;
    const char* unit;
    double minimum, maximum, defaultValue;
    int decimals;
    int flags;
    const char* textAtConstruction;
};

// Rows must follow the ProductParams index order, and the test asserts row.index against the loop
// counter. For discrete rows the default is a step index: filterEnergyFactor at 8 shows "100", and
// analyzerSmoothing at 1 shows "1/12 oct".
const Row table[] = {
    { ProductParams::freq, "freq", "Frequency", Kind::lowFrequency, "Hz", 5, 50, 20, 2, 0x08, "20.0" },
    { ProductParams::bypass, "bypass", "Bypass", Kind::boolean, "", 0, 1, 0, 0, 0x1000, "Off" },
    { ProductParams::bypassAll, "bypassAll", "Bypass All", Kind::boolean, "", 0, 1, 0, 0, 0, "Off" },
    { ProductParams::analyserIn, "analyserIn", "Analyser In", Kind::boolean, "", 0, 1, 1, 0, 0x14, "On" },
    { ProductParams::analyserOut, "analyserOut", "Analyser Out", Kind::boolean, "", 0, 1, 1, 0, 0x14, "On" },
    { ProductParams::slope, "slope", "Slope", Kind::slope, "%", 0, 100, 100, 1, 0, "100.0" },
    { ProductParams::mix, "mix", "Mix", Kind::plain, "%", 0, 100, 100, 1, 0, "100.0" },
    { ProductParams::dynamic, "dynamic", "Dynamic", Kind::boolean, "", 0, 1, 0, 0, 0, "Off" },
    { ProductParams::sub, "sub", "Sub", Kind::boolean, "", 0, 1, 0, 0, 0, "Off" },
    { ProductParams::even, "even", "Even", Kind::boolean, "", 0, 1, 0, 0, 0, "Off" },
    { ProductParams::odd, "odd", "Odd", Kind::boolean, "", 0, 1, 0, 0, 0, "Off" },
    { ProductParams::phase, "phase", "Phase", Kind::boolean, "", 0, 1, 0, 0, 0x10, "Min. Phase" },
    { ProductParams::fixedLatency, "fixedLatency", "Fixed Latency", Kind::boolean, "", 0, 1, 0, 0, 0x10, "Off" },
    { ProductParams::filterEnergyFactor, "filterEnergyFactor", "Filtered Energy Factor (old)", Kind::discrete, "%", 0, 11, 8, 0, 0, "100" },
    { ProductParams::analyzerSmoothing, "analyzerSmoothing", "Analyzer Smoothing", Kind::discrete, "", 0, 2, 1, 0, 0, "1/12 oct" },
    { ProductParams::filterEnergyFactorNew, "filterEnergyFactorNew", "Filtered Energy Factor", Kind::plain, "%", 0, 200, 100, 1, 0, "100.0" },
};
} // namespace

TEST (ProductParameters, TheSixteenParametersInHostOrder)
{
    const auto params = ProductParams::createProductParameters();
    // The size is tied to count, and count is then pinned at 16, which is the table's row count.
    // This keeps table[i] inside the array.
    ASSERT_EQ (params.size(), static_cast<size_t> (ProductParams::count));
    ASSERT_EQ (ProductParams::count, 16);

    for (int i = 0; i < ProductParams::count; ++i)
    {
        const auto& row = table[i];
        ASSERT_EQ (row.index, i);
        // The trace is set after the index check, so every later failure names the parameter ID.
        SCOPED_TRACE (row.id);
        const Parameter& p = *params[static_cast<size_t> (i)];
        EXPECT_EQ (p.getID(), row.id);
        EXPECT_FALSE (p.hasAlternativeID());
        EXPECT_EQ (p.getName(), row.name);
        EXPECT_TRUE (isKind (p, row.kind));
        EXPECT_EQ (p.getUnit(), row.unit);
        EXPECT_DOUBLE_EQ (p.getMinimum(), row.minimum);
        EXPECT_DOUBLE_EQ (p.getMaximum(), row.maximum);
        EXPECT_DOUBLE_EQ (p.getDefaultValue(), row.defaultValue);
        EXPECT_DOUBLE_EQ (p.getValue(), row.defaultValue);
        EXPECT_EQ (p.getDecimals(), row.decimals);
        EXPECT_EQ (p.getFlags(), row.flags);
        EXPECT_EQ (p.getValueText(), row.textAtConstruction);
        // Passing all bits checks that construction leaves no change flag of any kind set.
        EXPECT_FALSE (p.testChangeFlags (~0));
        EXPECT_EQ ((p.getFlags() & Parameter::meta), 0) << "no meta parameters";
    }
}

TEST (ProductParameters, HostSeesOneBypassAndTwoHiddenAnalyserSwitches)
{
    const auto params = ProductParams::createProductParameters();
    int bypassCount = 0;
    // Exactly one parameter may carry the hostBypass bit, and it must be "bypass". bypassAll does
    // not carry it.
    for (const auto& p : params)
        if ((p->getFlags() & Parameter::hostBypass) != 0)
        {
            ++bypassCount;
            EXPECT_EQ (p->getID(), "bypass");
        }
    EXPECT_EQ (bypassCount, 1);
    for (const int i : { int (ProductParams::analyserIn), int (ProductParams::analyserOut) })
        EXPECT_NE (params[size_t (i)]->getFlags() & Parameter::notAutomatable, 0);
}

TEST (ProductParameters, TypedTexts)
{
    auto params = ProductParams::createProductParameters();
    auto& freq = *params[ProductParams::freq];
    // Out-of-range input is clamped, not rejected: "60" gives the maximum 50 and "4" gives the
    // minimum 5, and both still return true. A comma decimal with a unit suffix parses, while
    // "nan" is refused and leaves 31.5 in place.
    EXPECT_TRUE (freq.setValueFromText ("60"));
    EXPECT_DOUBLE_EQ (freq.getValue(), 50.0);
    EXPECT_TRUE (freq.setValueFromText ("4"));
    EXPECT_DOUBLE_EQ (freq.getValue(), 5.0);
    EXPECT_TRUE (freq.setValueFromText ("31,5 Hz"));
    EXPECT_EQ (freq.getValueTextWithUnit(), "31.5 Hz");
    EXPECT_FALSE (freq.setValueFromText ("nan"));
    EXPECT_EQ (freq.getValueTextWithUnit(), "31.5 Hz");

    auto& phase = *params[ProductParams::phase];
    // Choice texts match without regard to case. "Linear" is no listed choice, so it returns false
    // and the value stays at 1.
    EXPECT_TRUE (phase.setValueFromText ("mix. PHASE"));
    EXPECT_DOUBLE_EQ (phase.getValue(), 1.0);
    EXPECT_FALSE (phase.setValueFromText ("Linear"));
    EXPECT_DOUBLE_EQ (phase.getValue(), 1.0);
    EXPECT_TRUE (phase.setValueFromText ("Min. Phase"));
    EXPECT_DOUBLE_EQ (phase.getValue(), 0.0);

    auto& smoothing = *params[ProductParams::analyzerSmoothing];
    EXPECT_TRUE (smoothing.setValueFromText ("1/3 oct"));
    EXPECT_EQ (smoothing.getValueText(), "1/3 oct");
}

TEST (ProductParameters, DefaultSnapSpecs)
{
    auto params = ProductParams::createProductParameters();
    for (int i = 0; i < ProductParams::count; ++i)
    {
        // Only freq and slope have a default spec. Empty specs are skipped, so setSnapValues never
        // receives one.
        const auto spec = ProductParams::defaultSnapSpec (i);
        EXPECT_EQ (spec.isNotEmpty(), i == ProductParams::freq || i == ProductParams::slope) << i;
        if (spec.isNotEmpty())
            params[size_t (i)]->setSnapValues (spec);
    }

    const auto& freqSnaps = params[ProductParams::freq]->getSnapValues();
    // The freq spec expands to 20 snaps, from 5 to 50 with 31.5 at index 15. getSnapSpec writes
    // each snap back with one decimal.
    ASSERT_EQ (freqSnaps.size(), 20u);
    EXPECT_DOUBLE_EQ (freqSnaps.front(), 5.0);
    EXPECT_DOUBLE_EQ (freqSnaps[15], 31.5);
    EXPECT_DOUBLE_EQ (freqSnaps.back(), 50.0);
    EXPECT_EQ (params[ProductParams::freq]->getSnapSpec(),
               "5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0,14.0,16.0,18.0,20.0,22.0,25.0,28.0,31.5,35.0,40.0,45.0,50.0");

    const auto& slopeSnaps = params[ProductParams::slope]->getSnapValues();
    ASSERT_EQ (slopeSnaps.size(), 11u);
    EXPECT_DOUBLE_EQ (slopeSnaps.back(), 100.0);
}
