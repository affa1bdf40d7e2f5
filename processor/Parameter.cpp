/*
 * Keeps a parameter's plain value and its normalised position as a pair of atomics, converting
 * between them linearly over minimum..maximum, flipped when the inverted flag is set. Setters
 * raise change bits that other threads test or consume without locks, and a read-only sentinel
 * ignores every write. Text goes both ways through optional words for the minimum, centre and
 * maximum, taken from the value list. Snap points come from a spec, either a list or a ':' range,
 * and are kept as plain values; lookups compare them as positions. niceStep picks the 1-2-5-10
 * grids used for the control step and the default snap points.
 */
#include "processor/Parameter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "processor/NumberText.h"

static_assert (std::atomic<double>::is_always_lock_free, "the audio thread reads values without locks");
static_assert (std::atomic<float>::is_always_lock_free, "the audio thread reads positions without locks");
static_assert (std::atomic<int>::is_always_lock_free, "change bits are raised and consumed without locks");

namespace
{
double powerOfTen (int n)
{
    return std::pow (10.0, static_cast<double> (n));
}

// Halves round towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
double roundHalfUp (double x)
{
    return std::floor (x + 0.5);
}

int roundHalfUpToInt (double x)
{
    // Values are read clamped to their range, so this only guards against a range beyond int.
    const auto r = roundHalfUp (x);
    if (r >= static_cast<double> (std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double> (std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int> (r);
}

// How many whole steps of size step lead from start towards end, and whether the last of them
// lands on end. A step count that comes within a ten-thousandth of a step of a whole number is
// taken as that number: positions are floats and value steps such as 0.1 are not exact in
// binary, so a sum or a quotient can miss the end by a rounding error, and a range that a spec
// cuts into equal steps must still end on its end point.
struct StepCount
{
    int count = -1; // -1: the step leads away from end, no point at all
    bool endsOnEnd = false;
};

StepCount countSteps (double start, double end, double step, int maximumPoints)
{
    StepCount result;
    // Equal ends make a single point, which counts as the end.
    if (start == end)
        return { 0, true };
    // A zero or non-finite step yields only the start point.
    if (step == 0.0 || ! std::isfinite (step))
        return { 0, false };

    const double k = (end - start) / step;
    if (! std::isfinite (k))
        return result;

    const double nearest = std::round (k);
    constexpr double tolerance = 1.0e-4;
    double whole = std::floor (k);
    if (std::abs (k - nearest) <= tolerance)
    {
        whole = nearest;
        result.endsOnEnd = true;
    }
    if (whole < 0.0)
        return result;

    // The cap keeps the points at maximumPoints; the last one kept then falls short of end.
    if (whole > static_cast<double> (maximumPoints - 1))
    {
        whole = static_cast<double> (maximumPoints - 1);
        result.endsOnEnd = false;
    }
    result.count = static_cast<int> (whole);
    return result;
}

// The points start, start + step, ... of a count, the last one replaced by end when it lands there.
template <typename Convert>
void addSteps (std::vector<double>& out, double start, double end, double step, StepCount steps, Convert convert)
{
    // The loop runs to count inclusive, so count + 1 points are added, and none when count is -1.
    for (int i = 0; i <= steps.count; ++i)
    {
        // Putting end itself in place avoids a sum such as 0.30000000000000004 standing for 0.3.
        const double point = (i == steps.count && steps.endsOnEnd) ? end : start + step * static_cast<double> (i);
        out.push_back (convert (point));
    }
}
} // namespace

//==============================================================================
Parameter::Parameter (const juce::String& idText, const juce::String& nameText, const juce::String& unitText,
                      double minimumValue, double maximumValue, double defaultValue, int decimalCount,
                      const juce::String& valueListText, int flagBits)
    : name (nameText),
      unit (unitText),
      minimum (minimumValue),
      maximum (maximumValue),
      centre ((minimumValue + maximumValue) / 2.0),
      currentDefault (defaultValue),
      constructionDefault (defaultValue),
      decimals (decimalCount),
      flags (flagBits)
{
    // "gain|vol" gives the id "gain" and the alternative id "vol".
    const auto bar = idText.indexOfChar ('|');
    if (bar >= 0)
    {
        id = idText.substring (0, bar);
        alternativeId = idText.substring (bar + 1);
    }
    else
    {
        id = idText;
    }

    // Double quotes keep a '|' inside a token. One token names the minimum; two name minimum and
    // maximum; three name minimum, centre and maximum; other counts give no special words.
    valueList.addTokens (valueListText, "|", "\"");
    switch (valueList.size())
    {
        case 1:
            minimumText = valueList[0];
            break;
        case 2:
            minimumText = valueList[0];
            maximumText = valueList[1];
            break;
        case 3:
            minimumText = valueList[0];
            centreText = valueList[1];
            maximumText = valueList[2];
            break;
        default:
            break;
    }

    // The bounds are ordered first, because std::clamp needs its low bound not above its high one.
    value.store (std::clamp (defaultValue, std::min (minimum, maximum), std::max (minimum, maximum)));
    resetPositionFromValue();
}

// A fixed 0..1 range; readOnly then turns every setter below into a no-op.
Parameter::Parameter (ReadOnlyTag) : Parameter ("invalid", {}, {}, 0.0, 1.0, 0.0, 0, {}, 0)
{
    readOnly = true;
}

Parameter::~Parameter() = default;

void Parameter::resetPositionFromValue()
{
    normalisedValue.store (valueToNormalised (value.load()));
}

juce::String Parameter::getID() const { return id; }
bool Parameter::hasAlternativeID() const { return alternativeId.isNotEmpty(); }
juce::String Parameter::getAlternativeID() const { return alternativeId; }
juce::String Parameter::getName() const { return name; }
juce::String Parameter::getUnit() const { return unit; }
int Parameter::getFlags() const { return flags; }

float Parameter::getNormalisedValue() const
{
    return std::clamp (normalisedValue.load(), 0.0f, 1.0f);
}

// NaN and read-only are ignored. Without force, an unchanged position and value return early, and
// bits may drop to zero; the pair is still stored then, only no change bit is raised.
void Parameter::setNormalisedValue (float position, bool force, int bits)
{
    if (readOnly || ! std::isfinite (position))
        return;

    const double newValue = normalisedToValue (position);
    if (! force)
    {
        if (position == normalisedValue.load() && newValue == value.load())
            return;
        // Moving a stepped control within one state tells nobody.
        if (getNumSteps() != 0 && static_cast<double> (getValueAsInt()) == roundHalfUp (newValue))
            bits = 0;
    }

    normalisedValue.store (position);
    value.store (newValue);
    if (bits != 0)
        changeFlags.fetch_or (bits);
}

// Example: one decimal over 0..10 gives 100 divisions, halved to 50; niceStep returns 50, so the
// step is 0.02 of the travel, 0.2 in value. An empty range gives 0 and falls back to 1.
float Parameter::getStep() const
{
    const double steps = niceStep (powerOfTen (decimals) * (maximum - minimum), minimum, maximum, 90.0);
    if (! (steps > 0.0) || ! std::isfinite (steps))
        return 1.0f;
    return static_cast<float> (1.0 / steps);
}

// With noRounding the value passes through. Otherwise 1.25 at one decimal gives floor(12.5 + 0.5)
// / 10 = 1.3.
double Parameter::roundToDecimals (double x, int n) const
{
    if ((flags & noRounding) != 0)
        return x;
    const double scale = powerOfTen (n);
    return roundHalfUp (x * scale) / scale;
}

double Parameter::roundValue (double x) const
{
    return roundToDecimals (x, decimals);
}

int Parameter::getNumSteps() const
{
    return 0;
}

void Parameter::setMinMax (double newMinimum, double newMaximum)
{
    if (readOnly)
        return;
    minimum = newMinimum;
    maximum = newMaximum;
}

// The value is stored unclamped, getValue clamps it on reading, and every change bit is raised.
void Parameter::setValue (double x, bool force)
{
    if (readOnly || ! std::isfinite (x))
        return;

    const float position = valueToNormalised (x);
    if (! force && x == value.load() && position == normalisedValue.load())
        return;

    value.store (x);
    normalisedValue.store (position);
    changeFlags.fetch_or (allChangeBits);
}

double Parameter::getRoundedValue() const
{
    return roundValue (getValue());
}

int Parameter::getValueAsInt() const
{
    return roundHalfUpToInt (getValue());
}

// Any value from 0.5 upwards reads as on.
bool Parameter::getBoolValue() const
{
    return getValue() >= 0.5;
}

// The stored value may lie outside the range; readers always get it clamped.
double Parameter::getValue() const
{
    return std::clamp (value.load(), std::min (minimum, maximum), std::max (minimum, maximum));
}

double Parameter::getMinimum() const { return minimum; }
double Parameter::getMaximum() const { return maximum; }
double Parameter::getDefaultValue() const { return currentDefault; }

void Parameter::setDefaultNormalised (float position)
{
    if (! std::isfinite (position))
        return;
    setDefaultValue (normalisedToValue (position));
}

// Only a real change raises defaultChanged, so repeated writes of the same default stay silent.
void Parameter::setDefaultValue (double x)
{
    if (readOnly || ! std::isfinite (x))
        return;
    if (x != currentDefault)
    {
        currentDefault = x;
        changeFlags.fetch_or (defaultChanged);
    }
}

int Parameter::getMinimumAsInt() const { return roundHalfUpToInt (minimum); }
int Parameter::getMaximumAsInt() const { return roundHalfUpToInt (maximum); }
int Parameter::getDefaultAsInt() const { return roundHalfUpToInt (currentDefault); }

juce::String Parameter::getValueText() const
{
    return valueToText (getValue());
}

juce::String Parameter::getValueTextWithUnit() const
{
    return valueToTextWithUnit (getValue());
}

// The text becomes a position first, so the stored value is the one the position maps back to.
bool Parameter::setValueFromText (const juce::String& text)
{
    if (readOnly)
        return false;

    float position = 0.0f;
    if (! textToNormalised (text, position))
        return false;

    // A typed value always counts as a change.
    setNormalisedValue (position, true, allChangeBits);
    return true;
}

double Parameter::normalisedToValue (float position) const
{
    if ((flags & inverted) != 0)
        position = 1.0f - position;
    if (! (position > 0.0f)) // also catches NaN
        return minimum;
    if (position >= 1.0f)
        return maximum;
    return minimum + (maximum - minimum) * static_cast<double> (position);
}

// An empty or reversed range and NaN give position 0, which inversion turns into 1.
float Parameter::valueToNormalised (double x) const
{
    const double range = maximum - minimum;
    double p = 0.0;
    if (range > 0.0 && ! std::isnan (x))
        p = (std::clamp (x, minimum, maximum) - minimum) / range;
    if ((flags & inverted) != 0)
        p = 1.0 - p;
    return static_cast<float> (p);
}

juce::String Parameter::normalisedToText (float position) const
{
    return valueToText (normalisedToValue (position));
}

juce::String Parameter::normalisedToTextWithUnit (float position) const
{
    return valueToTextWithUnit (normalisedToValue (position));
}

// Special words win over numbers; the centre word needs an exact match with the midpoint. Zero
// decimals go through formatRounded, others are rounded first and printed fixed.
juce::String Parameter::valueToText (double x) const
{
    if (x <= minimum && minimumText.isNotEmpty())
        return minimumText;
    if (x >= maximum && maximumText.isNotEmpty())
        return maximumText;
    if (x == centre && centreText.isNotEmpty())
        return centreText;
    if (decimals == 0)
        return NumberText::formatRounded (x);
    return NumberText::formatFixed (roundValue (x), decimals);
}

// The minimum and maximum words come without the unit, whereas the centre word still gets it
// appended.
juce::String Parameter::valueToTextWithUnit (double x) const
{
    const auto unitText = getUnit();
    if (unitText.isEmpty())
        return valueToText (x);
    if (x <= minimum && minimumText.isNotEmpty())
        return minimumText;
    if (x >= maximum && maximumText.isNotEmpty())
        return maximumText;
    return valueToText (x) + " " + unitText;
}

// out starts as the current value, so a failed read leaves it there. A leading number is tried
// before the special words, which then match case-insensitively after trimming. The result is not
// clamped here.
bool Parameter::textToValue (const juce::String& text, double& out) const
{
    out = getValue();

    // A decimal comma is read like a point, whatever the locale.
    double number = 0.0;
    if (NumberText::parseLeading (text.replaceCharacter (',', '.'), number))
    {
        out = number;
        return true;
    }

    const auto trimmed = text.trim();
    if (minimumText.isNotEmpty() && trimmed.equalsIgnoreCase (minimumText))
    {
        out = minimum;
        return true;
    }
    if (maximumText.isNotEmpty() && trimmed.equalsIgnoreCase (maximumText))
    {
        out = maximum;
        return true;
    }
    if (centreText.isNotEmpty() && trimmed.equalsIgnoreCase (centreText))
    {
        out = centre;
        return true;
    }
    return false;
}

bool Parameter::textWithUnitToValue (const juce::String& text, double& out) const
{
    return textToValue (text, out);
}

bool Parameter::textToNormalised (const juce::String& text, float& out) const
{
    double x = 0.0;
    if (! textToValue (text, x))
        return false;
    out = valueToNormalised (x);
    return true;
}

bool Parameter::textWithUnitToNormalised (const juce::String& text, float& out) const
{
    double x = 0.0;
    if (! textWithUnitToValue (text, x))
        return false;
    out = valueToNormalised (x);
    return true;
}

bool Parameter::testChangeFlags (int bits) const
{
    return (changeFlags.load() & bits) != 0;
}

// fetch_and returns the old word, so when two pollers race for one bit only one of them sees it.
bool Parameter::consumeChangeFlags (int bits)
{
    if (readOnly)
        return false;
    // The plain load keeps the audio thread's poll from writing the word when nothing is raised;
    // a bit raised after it simply waits for the next poll.
    if ((changeFlags.load() & bits) == 0)
        return false;
    return (changeFlags.fetch_and (~bits) & bits) != 0;
}

void Parameter::setChangeFlags (int bits)
{
    if (readOnly)
        return;
    changeFlags.fetch_or (bits);
}

//==============================================================================
void Parameter::setSnapValues (const juce::String& spec)
{
    if (readOnly)
        return;

    // A leading ':' selects the range form; any other spec is a list to which the range ends are
    // added.
    snapValues.clear();
    if (spec.startsWithChar (':'))
        setSnapRange (spec.substring (1));
    else
        snapValues = parseSnapList (spec, true);
}

// Example: range 0..10 with "2,5" gives 0, 2, 5, 10. Empty or unreadable items are skipped, and
// the list stops two short of maximumSnapPoints to leave room for the ends.
std::vector<double> Parameter::parseSnapList (const juce::String& spec, bool addRangeEnds) const
{
    juce::StringArray items;
    items.addTokens (spec, ",", "");

    std::vector<double> values;
    for (int i = 0; i < items.size() && static_cast<int> (values.size()) < maximumSnapPoints - 2; ++i)
    {
        double x = 0.0;
        if (items[i].trim().isEmpty() || ! textToValue (items[i], x))
            continue;
        if (addRangeEnds && i == 0 && x != minimum)
            values.push_back (minimum);
        values.push_back (x);
    }
    if (addRangeEnds && (values.empty() || values.back() != maximum))
        values.push_back (maximum);
    return values;
}

// The spec is low:high:step; a missing or unreadable low or high falls back to the range end.
void Parameter::setSnapRange (const juce::String& spec)
{
    juce::StringArray parts;
    parts.addTokens (spec, ":", "");
    const auto lowText = parts[0].trim();
    const auto highText = parts[1].trim();
    const auto stepText = parts[2].trim();

    double low = minimum;
    if (lowText.isEmpty() || ! textToValue (lowText, low))
        low = minimum;
    double high = maximum;
    if (highText.isEmpty() || ! textToValue (highText, high))
        high = maximum;

    // The number after an optional letter; 0, missing or unreadable give the fallback.
    const auto stepNumber = [] (const juce::String& text, double fallback) {
        double x = 0.0;
        if (! NumberText::parseLeading (text.replaceCharacter (',', '.'), x) || x == 0.0)
            return fallback;
        return x;
    };

    const auto positionToValue = [this] (double p) { return normalisedToValue (static_cast<float> (p)); };
    const auto identity = [] (double x) { return x; };
    const double lowPosition = valueToNormalised (low);
    const double highPosition = valueToNormalised (high);

    // "S" cuts the position travel into n equal parts, 10 by default. On a linear 0..10,
    // ":0:10:S4" gives 0, 2.5, 5, 7.5, 10.
    if (stepText.startsWithChar ('S'))
    {
        double n = std::floor (stepNumber (stepText.substring (1), 10.0));
        if (! (n >= 1.0))
            n = 10.0;
        n = std::min (n, static_cast<double> (maximumSnapPoints - 1));
        const double step = (highPosition - lowPosition) / n;
        addSteps (snapValues, lowPosition, highPosition, step,
                  countSteps (lowPosition, highPosition, step, maximumSnapPoints), positionToValue);
    }
    else if (stepText.startsWithChar ('L'))
    {
        // "L" always steps in plain values, even for a parameter that would otherwise snap in
        // positions.
        const double step = stepNumber (stepText.substring (1), 1.0);
        addSteps (snapValues, low, high, step, countSteps (low, high, step, maximumSnapPoints), identity);
    }
    else
    {
        const double step = stepNumber (stepText, 1.0);
        // The base class always steps in values; otherwise one value step, measured as a position
        // distance from low, is used as a fixed position step.
        if (snapsInValueSteps())
        {
            addSteps (snapValues, low, high, step, countSteps (low, high, step, maximumSnapPoints), identity);
        }
        else
        {
            const double positionStep = static_cast<double> (valueToNormalised (low + step)) - lowPosition;
            addSteps (snapValues, lowPosition, highPosition, positionStep,
                      countSteps (lowPosition, highPosition, positionStep, maximumSnapPoints), positionToValue);
        }
    }
}

// Special words appear as they are, and textToValue reads them back, so the spec can be stored and
// applied again.
juce::String Parameter::getSnapSpec() const
{
    juce::StringArray texts;
    for (const auto x : snapValues)
        texts.add (valueToText (x));
    return texts.joinIntoString (",");
}

// Example: zero decimals over 0..100 gives 100 divisions, halved to 12.5; the step 8 rounds to 10,
// so n is 10 and the points read 0, 10, ... 100. When no grid exists, the empty spec leaves the
// maximum as the only point.
void Parameter::buildDefaultSnapValues()
{
    if (readOnly)
        return;

    const double n = niceStep (powerOfTen (decimals) * (maximum - minimum), minimum, maximum, 15.0);
    if (! (n > 0.0) || ! std::isfinite (n))
    {
        setSnapValues ({});
        return;
    }

    const auto steps = countSteps (0.0, 1.0, 1.0 / n, maximumSnapPoints);
    juce::StringArray texts;
    for (int i = 0; i <= steps.count; ++i)
    {
        const double p = (i == steps.count && steps.endsOnEnd) ? 1.0 : static_cast<double> (i) / n;
        texts.add (normalisedToText (static_cast<float> (p)));
    }
    setSnapValues (texts.joinIntoString (","));
}

bool Parameter::snapsInValueSteps() const
{
    return true;
}

// 0 is the first candidate and 1 is checked last, so both ends are always reachable; on a tie the
// earlier candidate stays.
float Parameter::getNearestSnapPosition (float position) const
{
    float best = 0.0f;
    float bestDistance = std::abs (position);
    for (const auto x : snapValues)
    {
        const float p = valueToNormalised (x);
        const float distance = std::abs (p - position);
        if (distance < bestDistance)
        {
            best = p;
            bestDistance = distance;
        }
    }
    if (std::abs (1.0f - position) < bestDistance)
        best = 1.0f;
    return best;
}

// Positions are compared exactly, as both sides come from valueToNormalised. A nearest end that is
// not in the list maps to the first or the last index, chosen by which half the position is in.
int Parameter::getNearestSnapIndex (float position) const
{
    const float nearest = getNearestSnapPosition (position);
    for (size_t i = 0; i < snapValues.size(); ++i)
        if (valueToNormalised (snapValues[i]) == nearest)
            return static_cast<int> (i);
    return position < 0.5f ? 0 : static_cast<int> (snapValues.size()) - 1;
}

//==============================================================================
Parameter& invalidParameter() noexcept
{
    // Built on first call and shared by every caller that needs a parameter that cannot be found.
    static Parameter sentinel { Parameter::ReadOnlyTag {} };
    return sentinel;
}

// Halves the divisions until they fit under maxDivisions, rounds the mantissa of the resulting
// step to 1, 2, 5 or 10, and answers how many such steps span the range. The mantissa correction
// covers log10 landing just beside a whole number.
double niceStep (double divisions, double low, double high, double maxDivisions)
{
    if (! (divisions > 0.0) || ! (maxDivisions > 0.0) || ! std::isfinite (divisions))
        return 0.0;
    while (divisions > maxDivisions)
        divisions /= 2.0;

    const double raw = std::abs (high - low) / divisions;
    if (! (raw > 0.0) || ! std::isfinite (raw))
        return 0.0;

    int exponent = static_cast<int> (std::floor (std::log10 (raw)));
    double mantissa = raw / powerOfTen (exponent);
    if (mantissa >= 10.0)
    {
        mantissa /= 10.0;
        ++exponent;
    }
    else if (mantissa < 1.0)
    {
        mantissa *= 10.0;
        --exponent;
    }

    double choice = 1.0;
    for (const double candidate : { 2.0, 5.0, 10.0 })
        if (std::abs (candidate - mantissa) < std::abs (choice - mantissa))
            choice = candidate;

    return (high - low) / (choice * powerOfTen (exponent));
}
