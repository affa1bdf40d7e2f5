/*
 * Pure helpers that turn parameter values and the filter model into the numbers the spectrum
 * display draws; none keeps state, so the editor's tick may call them in any order.
 */
#include "editor/ProductDisplayFeed.h"

#include <cmath>

#include "dsp/FilterModel.h"
#include "processor/SharedHelpers.h"

namespace displayfeed
{
int smoothingModeFor (int choice) noexcept
{
    switch (choice)
    {
        // Choice 1 (1/12 oct) maps to mode 4 and choice 2 (1/3 oct) to mode 2; any other choice,
        // out-of-range ones too, gives 0.
        case 1: return 4;
        case 2: return 2;
        default: return 0;
    }
}

float outputDcOffsetDb (bool bypassOn, double mixNormalised) noexcept
{
    if (bypassOn || mixNormalised >= 1.0)
        return noDcDb;
    return (float) gainToDb (1.0 - mixNormalised);
}

void evaluateFilterCurve (const FilterModel& model, const std::vector<double>& frequencies, std::vector<double>& curve)
{
    // 20 / ln 10 turns a natural log into dB: m = 0.5 gives about -6.02.
    static const double dbPerLn = 20.0 / std::log (10.0);

    curve.resize (frequencies.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const double m = model.filterMagnitudeModel (frequencies[i]);
        // Not a number (a model without a cut-off) draws as nothing, like a zero.
        curve[i] = m > magnitudeFloor ? dbPerLn * std::log (m) : emptyCurveDb;
    }
}

bool isInReadoutArea (juce::Point<int> p, juce::Rectangle<int> display, int bottomMargin) noexcept
{
    // Half-open on every side; a display no taller than bottomMargin has no read-out area at all.
    return p.x >= display.getX() && p.x < display.getRight()
        && p.y >= display.getY() && p.y < display.getY() + juce::jmax (0, display.getHeight() - bottomMargin);
}
} // namespace displayfeed
