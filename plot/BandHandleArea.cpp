/*
 * Converts each band handle's frequency and level into pixel positions inside `bounds`, and
 * converts them back when the handles are dragged. Frequency maps to x on a log axis, and level
 * (plus `valueOffset`) maps to y on a linear axis. `setRanges` and `setBounds` change the mapping,
 * so they recompute every handle through `updateHandlePosition`, which calls `setHandleValue` and
 * then `updateLevels`. `moveHandles` clamps each enabled handle to its own pixel limits, maps the
 * new position back into values and notifies the listeners. The hovered and active flags are plain
 * per-handle state that the caller sets and clears.
 */
#include "plot/BandHandleArea.h"

#include <algorithm>
#include <cmath>

#include "plot/PlotLayer.h"

float positionToFrequency (float x, float width, float freqMin, float freqMax)
{
    // Written as a negated comparison so that a NaN width also returns freqMin, because every
    // comparison with NaN is false.
    if (! (width > 0.0f))
        return freqMin;
    const float t = x / width;
    if (! (t > 0.0f))
        return freqMin;
    if (t >= 1.0f)
        return freqMax;
    // Interpolates on a log scale. With width 100, freqMin 10, freqMax 1000 and x 50: t is 0.5, so
    // the result is exp(ln 10 + ln 100 × 0.5) = 100 Hz, the geometric middle.
    return std::exp (std::log (freqMin) + (std::log (freqMax) - std::log (freqMin)) * t);
}

float levelAtPosition (float y, float height, float low, float high)
{
    if (! (height > 0.0f))
        return low;
    // t is measured up from the bottom because y grows downward. With height 200, y 50, low -12
    // and high 12: t is 0.75, so the level is 6.
    const float t = (height - y) / height;
    if (! (t > 0.0f))
        return low;
    if (t >= 1.0f)
        return high;
    return low + (high - low) * t;
}

void BandHandleArea::setRanges (float newFreqMin, float newFreqMax, float newDbMin, float newDbMax, float newValueOffset)
{
    // Ranges that can't be mapped leave the stored ranges and all handle positions as they were.
    if (! plotRangesCanMap (newDbMin, newDbMax, newFreqMin, newFreqMax) || ! std::isfinite (newValueOffset))
        return;
    freqMin = newFreqMin;
    freqMax = newFreqMax;
    dBMin = newDbMin;
    dBMax = newDbMax;
    valueOffset = newValueOffset;
    updateHandlePositions();
}

void BandHandleArea::setBounds (juce::Rectangle<int> r)
{
    bounds = r;
    updateHandlePositions();
}

float BandHandleArea::frequencyToX (float f) const
{
    const float lnMin = std::log (freqMin);
    return (std::log (f) - lnMin) / (std::log (freqMax) - lnMin) * static_cast<float> (bounds.getWidth());
}

float BandHandleArea::levelToY (float v) const
{
    // Positions are relative to the area's own top-left corner; only the width and height of
    // `bounds` are used. With dBMax 12, dBMin -12, height 240, v 0 and offset 0, y is 120.
    return (dBMax - (v + valueOffset)) / (dBMax - dBMin) * static_cast<float> (bounds.getHeight());
}

void BandHandleArea::updateLevels (BandHandle& h) const
{
    h.y = levelToY (h.level);
    h.yOfMinLevel = levelToY (h.minLevel);
    h.yOfMaxLevel = levelToY (h.maxLevel);
}

void BandHandleArea::updateHandlePositions()
{
    for (size_t i = 0; i < handles.size(); ++i)
        updateHandlePosition (static_cast<int> (i));
}

void BandHandleArea::updateHandlePosition (int index)
{
    if (! isValidIndex (index))
        return;
    // Setting the same frequency again still recomputes x and both x limits from the current
    // mapping.
    setHandleValue (index, handles[static_cast<size_t> (index)].frequency);
    updateLevels (handles[static_cast<size_t> (index)]);
}

void BandHandleArea::setHandleValue (int index, float f)
{
    if (! isValidIndex (index))
        return;
    auto& h = handles[static_cast<size_t> (index)];
    h.frequency = f;
    h.x = frequencyToX (f);
    h.minX = frequencyToX (h.minFrequency);
    h.maxX = frequencyToX (h.maxFrequency);
}

void BandHandleArea::setHandleLevel (int index, float v)
{
    if (! isValidIndex (index))
        return;
    auto& h = handles[static_cast<size_t> (index)];
    h.level = v;
    updateLevels (h);
}

BandHandle* BandHandleArea::findHandleAt (float x, float y)
{
    BandHandle* best = nullptr;
    // Starts from a large distance so that any handle inside the radius can win; the strict `<`
    // keeps the earlier handle when two are equally near.
    float bestDistance = 100000000.0f;
    for (auto& h : handles)
    {
        if (! h.enabled)
            continue;
        const float d = std::sqrt ((x - h.x) * (x - h.x) + (y - h.y) * (y - h.y));
        // The hit radius grows with the scale: at scale 2 a handle 20 px away is hit, one 24 px
        // away is not.
        if (d < 12.0f * scale && d < bestDistance)
        {
            best = &h;
            bestDistance = d;
        }
    }
    return best;
}

juce::Rectangle<float> BandHandleArea::getHandlesBounds() const
{
    juce::Rectangle<float> area;
    bool first = true;
    for (const auto& h : handles)
    {
        // Covers the handle's whole drag range; the higher level has the smaller y, so the top is
        // the smaller of the two level y values.
        const auto r = juce::Rectangle<float>::leftTopRightBottom (std::min (h.minX, h.maxX),
                                                                   std::min (h.yOfMinLevel, h.yOfMaxLevel),
                                                                   h.maxX, h.yOfMinLevel);
        // Starts from the first handle's rectangle rather than joining it to the empty default one
        // at the origin; with no handles the result is that empty rectangle.
        area = first ? r : area.getUnion (r);
        first = false;
    }
    return area;
}

void BandHandleArea::moveHandles (float dx, float dy)
{
    const auto w = static_cast<float> (bounds.getWidth());
    const auto hgt = static_cast<float> (bounds.getHeight());
    for (size_t i = 0; i < handles.size(); ++i)
    {
        auto& h = handles[i];
        if (! h.enabled)
            continue;
        const float nx = h.x + dx;
        h.x = nx < h.minX ? h.minX : std::min (h.maxX, nx);
        const float ny = h.y + dy;
        // yOfMaxLevel is the upper limit on screen, because higher levels map to smaller y.
        h.y = ny < h.yOfMaxLevel ? h.yOfMaxLevel : std::min (h.yOfMinLevel, ny);
        h.frequency = positionToFrequency (h.x, w, freqMin, freqMax);
        // Subtracts the offset that levelToY adds, so `level` stays in the same units that
        // setHandleLevel takes.
        h.level = levelAtPosition (h.y, hgt, dBMin, dBMax) - valueOffset;
        // Every listener hears about each moved handle by its index, last listener first.
        for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
            (*l)->bandHandleChanged (this, static_cast<int> (i));
    }
}

void BandHandleArea::clearHovered (int index)
{
    if (isValidIndex (index))
        handles[static_cast<size_t> (index)].hovered = false;
}

void BandHandleArea::clearActive (int index)
{
    if (isValidIndex (index))
        handles[static_cast<size_t> (index)].active = false;
}

void BandHandleArea::clearAllHovered()
{
    for (auto& h : handles)
        h.hovered = false;
}

void BandHandleArea::clearAllActive()
{
    for (auto& h : handles)
        h.active = false;
}

bool BandHandleArea::isAnyActive() const
{
    return std::any_of (handles.begin(), handles.end(), [] (const BandHandle& h) { return h.active; });
}

BandHandle* BandHandleArea::getDraggedHandle()
{
    for (auto& h : handles)
        if (h.enabled && h.active)
            return &h;
    return nullptr;
}

const BandHandle* BandHandleArea::getDraggedHandle() const
{
    // Reuses the non-const search, which only reads the handles.
    return const_cast<BandHandleArea*> (this)->getDraggedHandle();
}

void BandHandleArea::destroyHandleItems()
{
    handles.clear();
    // shrink_to_fit asks for the capacity to be released as well; the standard makes this a
    // non-binding request.
    handles.shrink_to_fit();
    listeners.clear();
    listeners.shrink_to_fit();
}
