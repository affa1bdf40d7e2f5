/*
 * Turns a layer's (frequency, value) points into one pixel y per column. setCurveData checks the
 * points and caches them with their log frequencies, computeSlopes prepares straight or monotone
 * cubic slopes, and rebuild samples the curve across the log axis from lnFreqMin to lnFreqMax.
 * Each sample goes through PlotValueMapping, and then every listener is told. Changes to range,
 * margin, stroke, fill and curve all lead to rebuild, while the style setters also call
 * styleChanged so that listeners can publish the new style.
 */
#include "plot/PlotLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

//==============================================================================
bool plotRangesCanMap (float valueMin, float valueMax, float freqMin, float freqMax) noexcept
{
    const bool finite = std::isfinite (valueMin) && std::isfinite (valueMax) && std::isfinite (freqMin) && std::isfinite (freqMax);
    return finite && freqMin > 0.0f && freqMax > freqMin && valueMax > valueMin;
}

float PlotValueMapping::toPixel (float value) const noexcept
{
    // Scales to pixels: with range -12..12, height 240 and no offset, the value 6 gives 60;
    // centring then gives 120 - 60 = 60, measured from the top, and inversion negates the result.
    float v = (valueOffset + value) * height / (valueMax - valueMin);
    if (centred)
        v = height * 0.5f - v;
    if (inverted)
        v = -v;
    return v;
}

bool PlotMargins::operator== (const PlotMargins& o) const noexcept
{
    return padLeft == o.padLeft && padRight == o.padRight && padTop == o.padTop && padBottom == o.padBottom
        && borderLeft == o.borderLeft && borderRight == o.borderRight && borderTop == o.borderTop
        && borderBottom == o.borderBottom;
}

//==============================================================================
PlotLayerBase::PlotLayerBase()
    : lnFreqMin (std::log (static_cast<double> (freqMin))),
      lnFreqMax (std::log (static_cast<double> (freqMax)))
{
    setBufferedToImage (true);
    // A curve is drawn, never pointed at: the pointer over it still belongs to the editor (its
    // hover crosshair would otherwise go out wherever a curve lies under the pointer).
    setInterceptsMouseClicks (false, false);
}

PlotLayerBase::~PlotLayerBase() = default;

void PlotLayerBase::setRanges (float newValueMin, float newValueMax, float newFreqMin, float newFreqMax)
{
    // Refused ranges leave all four values and the cached logs untouched, and nothing is rebuilt.
    if (! plotRangesCanMap (newValueMin, newValueMax, newFreqMin, newFreqMax))
        return;

    valueMin = newValueMin;
    valueMax = newValueMax;
    freqMin = newFreqMin;
    freqMax = newFreqMax;
    // The logs are cached because rebuild spaces the columns evenly in ln f between them.
    lnFreqMin = std::log (static_cast<double> (freqMin));
    lnFreqMax = std::log (static_cast<double> (freqMax));
    rebuild();
}

void PlotLayerBase::refresh (bool repaintNow)
{
    rebuild();
    if (repaintNow)
        repaint();
}

void PlotLayerBase::setCentred (bool shouldBeCentred) { centred = shouldBeCentred; }
void PlotLayerBase::setValueOffset (float offset) { valueOffset = offset; }
void PlotLayerBase::setInverted (bool shouldBeInverted) { inverted = shouldBeInverted; }

// Both are set on every update of the editor: only a change asks the plot for a frame.
void PlotLayerBase::setDimmed (bool shouldBeDimmed)
{
    // Returns early only when both the flag and the alpha derived from it already match, so a call
    // still publishes whenever alpha is out of step with the flag.
    if (shouldBeDimmed == dimmed && alpha == (dimmed ? 0.3f : 1.0f))
        return;
    dimmed = shouldBeDimmed;
    alpha = dimmed ? 0.3f : 1.0f;
    styleChanged();
}

float PlotLayerBase::getCurveOpacity() const
{
    return (shown ? 1.0f : 0.0f) * (dimmed ? 0.4f : 1.0f);
}

void PlotLayerBase::setShown (bool shouldBeShown)
{
    if (shouldBeShown == shown)
        return;
    shown = shouldBeShown;
    styleChanged();
}

PlotValueMapping PlotLayerBase::getValueMapping() const noexcept
{
    return { valueMin, valueMax, valueOffset, static_cast<float> (getHeight()), centred, inverted };
}

//==============================================================================
PlotLayer::PlotLayer() = default;

PlotLayer::~PlotLayer()
{
    // Runs backwards, so a listener that removes itself inside the callback does not make the loop
    // skip another.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->layerDeleted (this);
}

void PlotLayer::addListener (Listener* l)
{
    listeners.addIfNotAlreadyThere (l);
}

void PlotLayer::removeListener (Listener* l)
{
    listeners.removeFirstMatchingValue (l);
}

void PlotLayer::styleChanged()
{
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->layerStyleChanged (this);
}

bool PlotLayer::consumeNewData (bool clear)
{
    // With clear false this only peeks, leaving the flag for a later consuming call.
    const bool had = newData;
    if (clear)
        newData = false;
    return had;
}

float PlotLayer::getColumn (int index) const
{
    // Any index outside the current columns, including a negative one, reads as 0.
    return juce::isPositiveAndBelow (index, getNumColumns()) ? columns[static_cast<size_t> (index)] : 0.0f;
}

bool PlotLayer::setCurveData (const double* frequencies, const double* values, int n)
{
    // Everything is checked before anything changes: a refused call must leave the curve, its
    // cached frequencies and the columns exactly as they were.
    if (frequencies == nullptr || values == nullptr || n < 2)
        return false;
    for (int i = 0; i < n; ++i)
    {
        const double f = frequencies[i];
        const double v = values[i];
        // The tests are written negated so that NaN and infinities, which fail every comparison,
        // are refused too.
        if (! (f > 0.0 && f < 1.0e7) || ! (std::abs (v) < 200000.0))
            return false;
        // A frequency equal to its predecessor is refused: equal x would divide by zero in the
        // secants.
        if (i > 0 && ! (f > frequencies[i - 1]))
            return false;
    }

    const auto count = static_cast<size_t> (n);
    bool shapeChanged = false;
    // The logs are recomputed only when the frequencies differ from the cached set, in count or in
    // any value.
    if (cachedFrequencies.size() != count
        || ! std::equal (cachedFrequencies.begin(), cachedFrequencies.end(), frequencies))
    {
        cachedFrequencies.assign (frequencies, frequencies + n);
        curveX.resize (count);
        curveY.resize (count);
        curveSlope.resize (count);
        for (size_t i = 0; i < count; ++i)
            curveX[i] = std::log (frequencies[i]);
        shapeChanged = true;
    }

    // Compared byte for byte; empty forces the first data through even when it matches the initial
    // cache.
    if (shapeChanged || empty || std::memcmp (curveY.data(), values, count * sizeof (double)) != 0)
    {
        curveY.assign (values, values + n);
        // The slopes depend on the points' x as well as y: new frequencies need them too.
        computeSlopes();
        empty = false;
        if (getParentComponent() != nullptr)
            setVisible (true);
    }

    // Rebuilds even when nothing changed, so listeners get curveChanged on every accepted call.
    rebuild();
    return true;
}

void PlotLayer::computeSlopes()
{
    const size_t n = curveX.size();
    curveSlope.assign (n, 0.0);
    if (n < 2)
        return;

    // Secants are slopes in dB per unit of ln f; the last one repeats the one before so that every
    // point has a value.
    std::vector<double> secants (n);
    for (size_t i = 0; i + 1 < n; ++i)
        secants[i] = (curveY[i + 1] - curveY[i]) / (curveX[i + 1] - curveX[i]);
    secants[n - 1] = secants[n - 2];

    if (interpolationMode != 4 || ! interpolate)
    {
        // Straight segments: evaluateOnSegment interpolates linearly for these modes.
        curveSlope = secants;
        return;
    }

    // Fritsch-Carlson start: the end points take their own secant, and each interior point takes
    // the mean of its neighbours' secants, or 0 at a local peak or dip where the secants change
    // sign.
    curveSlope[0] = secants[0];
    curveSlope[n - 1] = secants[n - 1];
    for (size_t i = 1; i + 1 < n; ++i)
        curveSlope[i] = secants[i - 1] * secants[i] < 0.0 ? 0.0 : (secants[i - 1] + secants[i]) * 0.5;

    for (size_t i = 0; i + 1 < n; ++i)
    {
        // A flat segment forces both end slopes to 0, so the cubic cannot overshoot it.
        if (secants[i] == 0.0)
        {
            curveSlope[i] = 0.0;
            curveSlope[i + 1] = 0.0;
            continue;
        }
        const double a = curveSlope[i] / secants[i];
        const double b = curveSlope[i + 1] / secants[i];
        const double h = a * a + b * b;
        // When the slope ratios lie outside the circle of radius 3, both are scaled back onto it;
        // a = b = 3 gives h = 18 and t of about 0.707, so both ratios become about 2.12.
        if (h > 9.0)
        {
            const double t = 3.0 / std::sqrt (h);
            curveSlope[i] = t * a * secants[i];
            curveSlope[i + 1] = t * b * secants[i];
        }
    }
}

double PlotLayer::evaluateOnSegment (double x, size_t segment) const
{
    const size_t n = curveX.size();
    if (n < 2)
        return 0.0;
    // Clamping to the last segment extrapolates beyond the last point with that segment's line or
    // cubic.
    const size_t b = std::min (segment, n - 2);
    const double t = x - curveX[b];
    const double h = curveX[b + 1] - curveX[b];
    const double d = curveY[b + 1] - curveY[b];
    if (interpolationMode != 4 || ! interpolate)
        return curveY[b] + d * t / h;
    const double m0 = curveSlope[b];
    const double m1 = curveSlope[b + 1];
    // Hermite cubic in nested form: t = 0 gives curveY[b] and t = h gives curveY[b + 1], with
    // slopes m0 and m1 at the ends.
    return ((t / (h * h)) * ((m0 + m1 - 2.0 * d / h) * t - (2.0 * m0 + m1) * h + 3.0 * d) + m0) * t + curveY[b];
}

double PlotLayer::evaluate (double lnFrequency) const
{
    if (curveX.size() < 2)
        return 0.0;
    const auto it = std::upper_bound (curveX.begin(), curveX.end(), lnFrequency);
    // upper_bound finds the first point beyond x, so the segment starts at the point before it.
    // With points at 0, 1 and 2, x = 1.5 uses segment 1; an x below the first point uses segment
    // 0.
    const auto segment = it == curveX.begin() ? size_t { 0 } : static_cast<size_t> (it - curveX.begin()) - 1;
    return evaluateOnSegment (lnFrequency, segment);
}

void PlotLayer::rebuild()
{
    if (empty)
        return;

    // Columns follow the component's width, capped at 1024 only while a plot has attached the
    // layer.
    int count = std::max (0, getWidth());
    if (attached)
        count = std::min (count, maxAttachedColumns);
    const auto columnCount = static_cast<size_t> (count);
    const auto height = static_cast<float> (getHeight());
    columns.resize (columnCount);
    previousColumns.resize (columnCount);

    const size_t n = curveX.size();
    const double perLn = static_cast<double> (count) / (lnFreqMax - lnFreqMin);
    // Each column samples a window 0.8 column wide; with width 1000 and 9..44000 Hz, perLn is
    // about 117.7.
    const double halfWidth = 0.4 / perLn;
    const PlotValueMapping mapping { valueMin, valueMax, valueOffset, height, centred, inverted };

    size_t j = 0;
    for (size_t k = 0; k < columnCount; ++k)
    {
        // The column's ln f is rounded to float precision before it is compared against the
        // points.
        const auto lnf = static_cast<double> (static_cast<float> (static_cast<double> (k) / perLn + lnFreqMin));
        // Column frequencies rise with k, so j only moves forward and the whole pass stays linear
        // in the points.
        while (j + 1 < n && curveX[j + 1] <= lnf)
            ++j;

        double value;
        // Columns at or beyond the last point show valueMin; columns before the first point
        // extrapolate segment 0.
        if (j + 1 >= n)
        {
            value = valueMin;
        }
        else
        {
            // The largest of the curve at both edges of the column and of every point between them,
            // so that a peak narrower than a column still reaches its height.
            const double left = lnf - halfWidth;
            const double right = lnf + halfWidth;
            size_t segLeft = j;
            // These loops widen the segment range to cover the window's left and right edges
            // without going past the first or last segment.
            while (segLeft > 0 && curveX[segLeft] > left)
                --segLeft;
            size_t segRight = j;
            while (segRight + 2 < n && curveX[segRight + 1] <= right)
                ++segRight;
            value = std::max (evaluateOnSegment (left, segLeft), evaluateOnSegment (right, segRight));
            for (size_t i = segLeft + 1; i <= std::min (segRight + 1, n - 1); ++i)
                if (curveX[i] > left && curveX[i] < right)
                    value = std::max (value, curveY[i]);
        }
        columns[k] = mapping.toPixel (static_cast<float> (value));
    }

    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->curveChanged (this);

    // Only an attached layer raises newData, and the plot's consumeNewData call clears it.
    if (attached)
        newData = true;
    previousColumns = columns;
}

void PlotLayer::setStroke (float width, juce::Colour colour)
{
    // Setting a stroke always turns it on; a repeated call with the same values does nothing.
    if (strokeOn && width == strokeWidth && colour == strokeColour)
        return;
    strokeWidth = width;
    strokeColour = colour;
    strokeOn = true;
    styleChanged();
    // Rebuilds without repainting the component, since the plot draws the columns itself.
    refresh (false);
}

void PlotLayer::setFill (bool on, juce::Colour colour)
{
    if (on == fillOn && colour == fillColour)
        return;
    fillOn = on;
    fillColour = colour;
    styleChanged();
    refresh (false);
}

void PlotLayer::setMargins (int padLeft, int padRight, int padTop, int padBottom,
                            int borderLeft, int borderRight, int borderTop, int borderBottom)
{
    // Negative pads become 0, but borders are stored as given; margins that are already current
    // change nothing.
    const PlotMargins wanted { std::max (0, padLeft), std::max (0, padRight), std::max (0, padTop),
                               std::max (0, padBottom), borderLeft, borderRight, borderTop, borderBottom };
    if (wanted == margins)
        return;
    margins = wanted;
    rebuild();
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->layerMarginsChanged (this);
}
