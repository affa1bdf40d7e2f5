#include "plot/PlotLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "processor/DataInterface.h"
#include "processor/ZefBrightfellAudioProcessor.h"

//==============================================================================
namespace
{
constexpr size_t valuesPerRecord = static_cast<size_t> (analyserValuesPerRecord);
constexpr size_t binRecords = static_cast<size_t> (analyserBinRecords);
// The bins that reach the display: 2..250 Hz, the inner bins of the 1..251 Hz records.
constexpr size_t displayedBins = binRecords - 2;

// Index of the first bin record, or -1 when the records have another shape than exactly 251 bin
// records, optionally preceded by one mean record (frequency 0).
long firstBinRecord (const std::vector<double>& records)
{
    if (records.size() % valuesPerRecord != 0)
        return -1;
    const size_t count = records.size() / valuesPerRecord;
    const bool meanFirst = count > 0 && records[valuesPerRecord - 1] == 0.0;
    if (count == binRecords && ! meanFirst)
        return 0;
    if (count == binRecords + 1 && meanFirst)
        return 1;
    return -1;
}

struct Complex
{
    double re, im;
};

// The complex value of a sliding-Goertzel bin from its record: (cos w s1 - s2) + j sin w s1.
inline Complex binValue (const double* record, int lane) noexcept
{
    const double s1 = record[lane];
    const double s2 = record[2 + lane];
    return { record[4] * s1 - s2, record[5] * s1 };
}

bool readBins (const std::vector<double>& records, std::vector<double>& out, bool laneAOnly)
{
    const long first = firstBinRecord (records);
    if (first < 0)
    {
        out.clear();
        return false;
    }

    const bool hasMean = first == 1;
    const size_t n = displayedBins + (hasMean ? 1u : 0u);
    out.resize (n * static_cast<size_t> (binFrameValuesPerBin));
    double* frequencies = out.data();
    double* quads = out.data() + n;

    size_t o = 0;
    if (hasMean)
    {
        // The lanes' means themselves, on the amplitude scale of the bins.
        const double meanA = records[0];
        const double meanB = laneAOnly ? records[0] : records[1];
        frequencies[0] = 0.0;
        quads[0] = meanA;
        quads[1] = 0.0;
        quads[2] = meanB;
        quads[3] = 0.0;
        o = 1;
    }

    const double* bins = records.data() + static_cast<size_t> (first) * valuesPerRecord;
    const int laneB = laneAOnly ? 0 : 1;
    for (size_t k = 1; k <= displayedBins; ++k, ++o)
    {
        const double* below = bins + (k - 1) * valuesPerRecord;
        const double* centre = bins + k * valuesPerRecord;
        const double* above = bins + (k + 1) * valuesPerRecord;
        frequencies[o] = centre[6];

        double* q = quads + o * 4;
        const int lanes[2] = { 0, laneB };
        for (int slot = 0; slot < 2; ++slot)
        {
            const int lane = lanes[slot];
            const Complex x = binValue (centre, lane);
            const Complex l = binValue (below, lane);
            const Complex r = binValue (above, lane);
            q[slot * 2] = x.re - (l.re + r.re) * 0.5;
            q[slot * 2 + 1] = x.im - (l.im + r.im) * 0.5;
        }
    }
    return true;
}
} // namespace

bool analyserRecordsFromVar (const juce::var& item, std::vector<double>& out)
{
    const auto* array = item.getArray();
    if (array == nullptr)
    {
        out.clear();
        return false;
    }
    out.resize (static_cast<size_t> (array->size()));
    for (int i = 0; i < array->size(); ++i)
        out[static_cast<size_t> (i)] = static_cast<double> (array->getReference (i));
    return true;
}

bool analyserRecordsFromVar (const DataInterface& data, std::vector<double>& out)
{
    return analyserRecordsFromVar (data.getValue (ZefBrightfellAudioProcessor::analyserItem), out);
}

bool analyserRecordsToBins (const std::vector<double>& records, std::vector<double>& out)
{
    return readBins (records, out, false);
}

bool analyserRecordsToBinsStepped (const std::vector<double>& records, std::vector<double>& out)
{
    return readBins (records, out, true);
}

void splitAnalyserLanes (std::vector<double>& frame, std::vector<double>& rightFrame)
{
    const size_t n = frame.size() / static_cast<size_t> (binFrameValuesPerBin);
    rightFrame.resize (frame.size());
    std::copy (frame.begin(), frame.begin() + static_cast<long> (n), rightFrame.begin());
    for (size_t k = 0; k < n; ++k)
    {
        double* q = frame.data() + n + k * 4;
        double* r = rightFrame.data() + n + k * 4;
        r[0] = q[2];
        r[1] = q[3];
        r[2] = q[2];
        r[3] = q[3];
        q[2] = q[0];
        q[3] = q[1];
    }
}

//==============================================================================
bool plotRangesCanMap (float valueMin, float valueMax, float freqMin, float freqMax) noexcept
{
    const bool finite = std::isfinite (valueMin) && std::isfinite (valueMax) && std::isfinite (freqMin) && std::isfinite (freqMax);
    return finite && freqMin > 0.0f && freqMax > freqMin && valueMax > valueMin;
}

float PlotValueMapping::toPixel (float value) const noexcept
{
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
    if (! plotRangesCanMap (newValueMin, newValueMax, newFreqMin, newFreqMax))
        return;

    valueMin = newValueMin;
    valueMax = newValueMax;
    freqMin = newFreqMin;
    freqMax = newFreqMax;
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
    const bool had = newData;
    if (clear)
        newData = false;
    return had;
}

float PlotLayer::getColumn (int index) const
{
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
        if (! (f > 0.0 && f < 1.0e7) || ! (std::abs (v) < 200000.0))
            return false;
        if (i > 0 && ! (f > frequencies[i - 1]))
            return false;
    }

    const auto count = static_cast<size_t> (n);
    bool shapeChanged = false;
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

    if (shapeChanged || empty || std::memcmp (curveY.data(), values, count * sizeof (double)) != 0)
    {
        curveY.assign (values, values + n);
        // The slopes depend on the points' x as well as y: new frequencies need them too.
        computeSlopes();
        empty = false;
        if (getParentComponent() != nullptr)
            setVisible (true);
    }

    rebuild();
    return true;
}

void PlotLayer::computeSlopes()
{
    const size_t n = curveX.size();
    curveSlope.assign (n, 0.0);
    if (n < 2)
        return;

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

    curveSlope[0] = secants[0];
    curveSlope[n - 1] = secants[n - 1];
    for (size_t i = 1; i + 1 < n; ++i)
        curveSlope[i] = secants[i - 1] * secants[i] < 0.0 ? 0.0 : (secants[i - 1] + secants[i]) * 0.5;

    for (size_t i = 0; i + 1 < n; ++i)
    {
        if (secants[i] == 0.0)
        {
            curveSlope[i] = 0.0;
            curveSlope[i + 1] = 0.0;
            continue;
        }
        const double a = curveSlope[i] / secants[i];
        const double b = curveSlope[i + 1] / secants[i];
        const double h = a * a + b * b;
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
    const size_t b = std::min (segment, n - 2);
    const double t = x - curveX[b];
    const double h = curveX[b + 1] - curveX[b];
    const double d = curveY[b + 1] - curveY[b];
    if (interpolationMode != 4 || ! interpolate)
        return curveY[b] + d * t / h;
    const double m0 = curveSlope[b];
    const double m1 = curveSlope[b + 1];
    return ((t / (h * h)) * ((m0 + m1 - 2.0 * d / h) * t - (2.0 * m0 + m1) * h + 3.0 * d) + m0) * t + curveY[b];
}

double PlotLayer::evaluate (double lnFrequency) const
{
    if (curveX.size() < 2)
        return 0.0;
    const auto it = std::upper_bound (curveX.begin(), curveX.end(), lnFrequency);
    const auto segment = it == curveX.begin() ? size_t { 0 } : static_cast<size_t> (it - curveX.begin()) - 1;
    return evaluateOnSegment (lnFrequency, segment);
}

void PlotLayer::rebuild()
{
    if (empty)
        return;

    int count = std::max (0, getWidth());
    if (attached)
        count = std::min (count, maxAttachedColumns);
    const auto columnCount = static_cast<size_t> (count);
    const auto height = static_cast<float> (getHeight());
    columns.resize (columnCount);
    previousColumns.resize (columnCount);

    const size_t n = curveX.size();
    const double perLn = static_cast<double> (count) / (lnFreqMax - lnFreqMin);
    const double halfWidth = 0.4 / perLn;
    const PlotValueMapping mapping { valueMin, valueMax, valueOffset, height, centred, inverted };

    size_t j = 0;
    for (size_t k = 0; k < columnCount; ++k)
    {
        const auto lnf = static_cast<double> (static_cast<float> (static_cast<double> (k) / perLn + lnFreqMin));
        while (j + 1 < n && curveX[j + 1] <= lnf)
            ++j;

        double value;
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

    if (attached)
        newData = true;
    previousColumns = columns;
}

void PlotLayer::setStroke (float width, juce::Colour colour)
{
    if (strokeOn && width == strokeWidth && colour == strokeColour)
        return;
    strokeWidth = width;
    strokeColour = colour;
    strokeOn = true;
    styleChanged();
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
    const PlotMargins wanted { std::max (0, padLeft), std::max (0, padRight), std::max (0, padTop),
                               std::max (0, padBottom), borderLeft, borderRight, borderTop, borderBottom };
    if (wanted == margins)
        return;
    margins = wanted;
    rebuild();
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->layerMarginsChanged (this);
}
