/*
 * Implements the parameter kinds that differ from the base class in how value, position and text
 * map onto each other: a two-state switch, numbered or named states, a logarithmic frequency, a
 * finer low frequency and a slope held in percent with an optional dB view. The base Parameter
 * still stores the value and position and raises the change bits. FrequencyParameter caches the
 * logs of its range ends, so every change of range has to refresh them. LowFrequencyParameter
 * inherits that log mapping and the text parsing but writes its own texts. SlopeParameter keeps a
 * percent spec, a dB spec and that dB spec turned into percents, and installs one of them as the
 * snap list to suit the current view.
 */
#include "processor/ParameterTypes.h"

#include <algorithm>
#include <cmath>

#include "processor/NumberText.h"

namespace
{
// Values up to and including this are written in whole hertz; above it in kilohertz with one
// decimal, so 2500 reads "2500" while 12340 becomes 12.3 kHz.
constexpr double kilohertzTextsAbove = 2500.0;

// An empty special text never matches, so blank input cannot select a missing name; whitespace
// around the input and letter case are ignored.
bool matchesSpecialText (const juce::String& text, const juce::String& special)
{
    return special.isNotEmpty() && text.trim().equalsIgnoreCase (special);
}
} // namespace

//==============================================================================
BooleanParameter::BooleanParameter (const juce::String& id, const juce::String& name, const juce::String& unit,
                                    bool defaultValue, const juce::String& valueList, int flags)
    : Parameter (id, name, unit, 0.0, 1.0, defaultValue ? 1.0 : 0.0, 0, valueList, flags)
{
}

int BooleanParameter::getNumSteps() const
{
    // Two states even though setMinMax is ignored; the range stays 0 to 1.
    return 2;
}

void BooleanParameter::setMinMax (double, double)
{
    // A switch always runs from 0 to 1.
}

juce::String BooleanParameter::valueToText (double x) const
{
    // Values below 0.5 take the minimum text, so 0.4 names the first state and 0.5 the second.
    return x < 0.5 ? minimumText : maximumText;
}

//==============================================================================
DiscreteParameter::DiscreteParameter (const juce::String& id, const juce::String& name, const juce::String& unit,
                                      int minimumValue, int maximumValue, int defaultValue,
                                      const juce::String& valueListText)
    : Parameter (id, name, unit, minimumValue, maximumValue, defaultValue, 0, valueListText, 0)
{
    // The value list names every state here, not only the range ends.
    minimumText = {};
    maximumText = {};
    centreText = {};
}

int DiscreteParameter::getNumSteps() const
{
    // Counts both ends: minimum 0 and maximum 3 give floor(3 - 0 + 1) = 4 states.
    return static_cast<int> (std::floor (maximum - minimum + 1.0));
}

double DiscreteParameter::getRoundedValue() const
{
    return getValue();
}

void DiscreteParameter::setMinMax (double newMinimum, double newMaximum)
{
    Parameter::setMinMax (newMinimum, newMaximum);
}

juce::String DiscreteParameter::valueToText (double x) const
{
    if (valueList.isEmpty())
        return NumberText::formatRounded (x);

    // Rounds to the nearest state: with minimum 1, x = 2.6 gives floor(2.6 - 1 + 0.5) = 2, the
    // third item; an index outside the list gives an empty text.
    const double index = std::floor (x - minimum + 0.5);
    if (index < 0.0 || index >= static_cast<double> (valueList.size()))
        return {};
    return valueList[static_cast<int> (index)];
}

bool DiscreteParameter::textToValue (const juce::String& text, double& out) const
{
    // On failure the caller still gets the current value.
    out = getValue();

    // Read as typed (no decimal comma): states are whole numbers, and item names are compared whole.
    double number = 0.0;
    const bool numberRead = NumberText::parseLeading (text, number);
    if (numberRead)
        out = number;

    bool matched = false;
    // No break: when several items match, the last one wins, and any matching name overrides a
    // number read above.
    for (int i = 0; i < valueList.size(); ++i)
    {
        if (matchesSpecialText (text, valueList[i]))
        {
            // Item i stands for state minimum + i.
            out = minimum + static_cast<double> (i);
            matched = true;
        }
    }
    return numberRead || matched;
}

//==============================================================================
FrequencyParameter::FrequencyParameter (const juce::String& id, const juce::String& name, double minimumValue,
                                        double maximumValue, double defaultValue, const juce::String& valueListText)
    : Parameter (id, name, "Hz", minimumValue, maximumValue, defaultValue, 2, valueListText, sampleRateDependent)
{
    // Both ends must be positive for the logs below to exist.
    jassert (minimumValue > 0.0 && maximumValue > minimumValue);
    // normalisedToValue and valueToNormalised use these cached logs rather than recomputing them.
    logMinimum = std::log (minimum);
    logMaximum = std::log (maximum);
    // The base class placed the default on a linear scale.
    resetPositionFromValue();
}

void FrequencyParameter::setMinMax (double newMinimum, double newMaximum)
{
    jassert (newMinimum > 0.0 && newMaximum > newMinimum);
    Parameter::setMinMax (newMinimum, newMaximum);
    // The logs are taken from the stored range after the base call, not from the arguments.
    logMinimum = std::log (minimum);
    logMaximum = std::log (maximum);
}

double FrequencyParameter::getRoundedValue() const
{
    const double x = getValue();
    if ((flags & noRounding) != 0)
        return x;
    // Up to the threshold whole hertz (1234.4 gives 1234); above it a tenth of a kilohertz.
    if (x <= kilohertzTextsAbove)
        return std::floor (x + 0.5);
    return roundToDecimals (x / 1000.0, 1) * 1000.0;
}

double FrequencyParameter::normalisedToValue (float position) const
{
    // The negated test also sends NaN to the minimum.
    if (! (position > 0.0f))
        return minimum;
    if (position >= 1.0f)
        return maximum;
    // Geometric: on 20 to 20000 Hz, position 0.5 gives exp((ln 20 + ln 20000) / 2) = sqrt(400000),
    // about 632.5 Hz.
    return std::exp (logMinimum + (logMaximum - logMinimum) * static_cast<double> (position));
}

float FrequencyParameter::valueToNormalised (double x) const
{
    const double logRange = logMaximum - logMinimum;
    // A range whose logs do not grow, or a NaN value, maps to 0 instead of dividing by zero;
    // clamping keeps the result within 0..1.
    if (! (logRange > 0.0) || std::isnan (x))
        return 0.0f;
    return static_cast<float> ((std::log (std::clamp (x, minimum, maximum)) - logMinimum) / logRange);
}

juce::String FrequencyParameter::frequencyToText (double x, bool kilohertzTexts) const
{
    // A named end takes precedence at and beyond that end.
    if (x <= minimum && minimumText.isNotEmpty())
        return minimumText;
    if (x >= maximum && maximumText.isNotEmpty())
        return maximumText;
    if (x <= kilohertzTextsAbove)
        return NumberText::formatRounded (x);

    const double kilohertz = roundToDecimals (x / 1000.0, 1);
    // With kilohertz texts 12340 reads "12.3", otherwise "12300", which textToValue reads back as
    // hertz because it only multiplies when it finds a "k".
    if (kilohertzTexts)
        return NumberText::formatFixed (kilohertz, 1);
    return NumberText::formatRounded (kilohertz * 1000.0);
}

juce::String FrequencyParameter::valueToText (double x) const
{
    return frequencyToText (x, false);
}

juce::String FrequencyParameter::valueToTextWithUnit (double x) const
{
    // A named end is shown without a unit.
    const bool atSpecialEnd = (x <= minimum && minimumText.isNotEmpty()) || (x >= maximum && maximumText.isNotEmpty());
    if (getUnit().isEmpty() || atSpecialEnd)
        return frequencyToText (x, true);
    // The unit word follows the same threshold that chose the number's scale.
    return frequencyToText (x, true) + (x <= kilohertzTextsAbove ? " Hz" : " kHz");
}

bool FrequencyParameter::parseFrequency (const juce::String& text, double& out, bool guessKilohertz) const
{
    out = getValue();

    // A decimal comma is accepted: "2,5k" reads as 2500.
    const auto pointed = text.replaceCharacter (',', '.');
    double number = 0.0;
    int used = 0;
    if (NumberText::parseLeading (pointed, number, &used))
    {
        // Any "k" after the number counts, so "2.5 kHz" gives 2500.
        if (pointed.substring (used).containsChar ('k'))
            number *= 1000.0;
        else if (guessKilohertz && number < minimum && number * 1000.0 >= minimum && number * 1000.0 <= maximum)
            number *= 1000.0;

        // A thousandfold can leave the doubles.
        if (! std::isfinite (number))
            return false;
        out = number;
        return true;
    }

    // Names are tried only when the text does not start with a number.
    if (matchesSpecialText (text, minimumText))
    {
        out = minimum;
        return true;
    }
    if (matchesSpecialText (text, maximumText))
    {
        out = maximum;
        return true;
    }
    return false;
}

bool FrequencyParameter::textToValue (const juce::String& text, double& out) const
{
    return parseFrequency (text, out, false);
}

bool FrequencyParameter::textWithUnitToValue (const juce::String& text, double& out) const
{
    return parseFrequency (text, out, true);
}

bool FrequencyParameter::snapsInValueSteps() const
{
    return false;
}

//==============================================================================
LowFrequencyParameter::LowFrequencyParameter (const juce::String& id, const juce::String& name, double minimumValue,
                                              double maximumValue, double defaultValue, const juce::String& valueListText)
    : FrequencyParameter (id, name, minimumValue, maximumValue, defaultValue, valueListText)
{
}

double LowFrequencyParameter::getRoundedValue() const
{
    // No rounding, so low frequencies keep their fractional hertz.
    return getValue();
}

juce::String LowFrequencyParameter::valueToTextWithUnit (double x) const
{
    const bool atSpecialEnd = (x <= minimum && minimumText.isNotEmpty()) || (x >= maximum && maximumText.isNotEmpty());
    if (getUnit().isEmpty() || atSpecialEnd)
        return frequencyToText (x, true);
    // Always hertz, as this kind never switches to kilohertz.
    return frequencyToText (x, true) + " Hz";
}

bool LowFrequencyParameter::textToValue (const juce::String& text, double& out) const
{
    if (! parseFrequency (text, out, false))
        return false;
    // Unlike the base frequency kind, typed values are clamped.
    out = std::clamp (out, minimum, maximum);
    return true;
}

juce::String LowFrequencyParameter::frequencyToText (double x, bool) const
{
    if (x <= minimum && minimumText.isNotEmpty())
        return minimumText;
    if (x >= maximum && maximumText.isNotEmpty())
        return maximumText;

    // Decimals by size: 0.05 gives "0.050", 0.5 two places, 120.34 "120.3", 600 none.
    const int places = x < 0.1 ? 3 : x < 1.0 ? 2 : x < 500.0 ? 1 : 0;
    return NumberText::formatFixed (roundToDecimals (x, places), places);
}

//==============================================================================
SlopeParameter::SlopeParameter (const juce::String& id, const juce::String& name, double dbMin, double dbMax)
    : Parameter (id, name, "%", 0.0, 100.0, 100.0, 1, {}, 0),
      dbMinimum (dbMin),
      dbMaximum (dbMax)
{
    // Both dB ends must be positive for the log ratio in the conversions.
    jassert (dbMin > 0.0 && dbMax > dbMin);
}

juce::String SlopeParameter::getUnit() const
{
    return isDbView() ? juce::String ("dB") : unit;
}

double SlopeParameter::roundValue (double x) const
{
    return isDbView() ? x : Parameter::roundValue (x);
}

juce::String SlopeParameter::valueToText (double x) const
{
    if (isDbView())
        return NumberText::formatFixed (x, 3);
    return Parameter::valueToText (x);
}

juce::String SlopeParameter::normalisedToTextWithUnit (float position) const
{
    if (! isDbView())
        return Parameter::normalisedToTextWithUnit (position);

    // Percent goes to dB geometrically: with 6 to 96 dB, 50 % gives 6 * 16^0.5 = 24, shown "24.0
    // dB"; values above 100 dB get no decimal.
    const double db = dbFromPercent (normalisedToValue (position));
    return NumberText::formatFixed (db, db > 100.0 ? 0 : 1) + " dB";
}

bool SlopeParameter::textWithUnitToNormalised (const juce::String& text, float& out) const
{
    double x = 0.0;
    if (! textWithUnitToValue (text, x))
        return false;
    // In dB view the typed number is in dB and is turned into percent before being mapped to a
    // position.
    if (isDbView())
        x = percentFromDb (x);
    out = valueToNormalised (x);
    return true;
}

double SlopeParameter::percentFromDb (double db) const
{
    // Clamping keeps the log defined and the result within 0..100: with 6 to 96 dB, 24 dB gives
    // 100 * ln 4 / ln 16 = 50.
    const double clamped = std::clamp (db, dbMinimum, dbMaximum);
    return 100.0 * std::log (clamped / dbMinimum) / std::log (dbMaximum / dbMinimum);
}

double SlopeParameter::dbFromPercent (double percent) const
{
    return dbMinimum * std::pow (dbMaximum / dbMinimum, percent / 100.0);
}

void SlopeParameter::setSnapValues (const juce::String& spec)
{
    // Splits at the first bar; with no bar the dB spec is cleared.
    const auto bar = spec.indexOfChar ('|');
    const auto percentSpec = bar < 0 ? spec : spec.substring (0, bar);
    dbSnapSpec = bar < 0 ? juce::String() : spec.substring (bar + 1);

    // The percent spec is kept as the list it produced, so that a range spec is written back to
    // the configuration as plain values.
    Parameter::setSnapValues (percentSpec);
    percentSnapSpec = Parameter::getSnapSpec();

    if (dbSnapSpec.isNotEmpty())
    {
        // The dB values are listed as they are: drop the range ends that list parsing adds.
        auto dbValues = parseSnapList (dbSnapSpec, true);
        if (! dbValues.empty())
            dbValues.erase (dbValues.begin());
        if (! dbValues.empty())
            dbValues.pop_back();

        juce::StringArray percents;
        // Three decimals keep the converted points close to the dB values, e.g. 24 dB becomes
        // "50.000" on a 6 to 96 dB range.
        for (const auto db : dbValues)
            percents.add (NumberText::formatFixed (percentFromDb (db), 3));
        dbSnapSpecAsPercent = percents.joinIntoString (",");
    }
    else
    {
        // Without a dB spec, dB view snaps to the same points as percent view.
        dbSnapSpecAsPercent = percentSnapSpec;
    }

    // Installs the list that suits the current view, overwriting the percent list just set above.
    applySnapSpecOfView();
}

juce::String SlopeParameter::getSnapSpec() const
{
    // The bar is always written, so an empty dB spec gives "spec|" and reads back through
    // setSnapValues unchanged.
    return percentSnapSpec + "|" + dbSnapSpec;
}

void SlopeParameter::applySnapSpecOfView()
{
    // Rebuilds the base snap list; call it after setDbView, since switching views does not change
    // the list by itself.
    Parameter::setSnapValues (isDbView() ? dbSnapSpecAsPercent : percentSnapSpec);
}
