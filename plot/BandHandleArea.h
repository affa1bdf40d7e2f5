#pragma once

#include <vector>

#include <juce_graphics/juce_graphics.h>

// The frequency of position x across a width: freqMin at or left of 0, freqMax at or right of the
// width, logarithmic in between; freqMin for a width of 0 or less.
float positionToFrequency (float x, float width, float freqMin, float freqMax);
// The level of position y down a height (0 at the top): high at or above the top, low at or below
// the bottom, linear in between; low for a height of 0 or less.
float levelAtPosition (float y, float height, float low, float high);

// One draggable handle over the display: a frequency and a level with the ranges it may be
// dragged in, and its positions in pixels.
struct BandHandle
{
    juce::String name;
    float frequency = 0.0f, minFrequency = 0.0f, maxFrequency = 0.0f;
    float level = 0.0f, minLevel = 0.0f, maxLevel = 0.0f;
    float x = 0.0f, y = 0.0f;
    float minX = 0.0f, yOfMinLevel = 0.0f, maxX = 0.0f, yOfMaxLevel = 0.0f;
    bool hovered = false, active = false, enabled = true;
};

// The handles over the frequency display and the mapping between their values and pixels. A
// plain record owned by the editor; message thread only. This product adds no handle, so every
// per-handle operation finds nothing to do, but the mapping and the hit test are complete.
class BandHandleArea
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void bandHandleChanged (BandHandleArea* area, int index) = 0;
    };

    std::vector<Listener*> listeners;
    float scale = 1.0f;
    std::vector<BandHandle> handles;
    juce::Rectangle<int> bounds;
    float freqMin = 10.0f, freqMax = 20000.0f;
    float dBMin = 12.0f, dBMax = -12.0f;
    float valueOffset = 0.0f;

    // Ignored unless all five are finite, freqMin > 0, freqMax > freqMin and dBMax > dBMin.
    void setRanges (float newFreqMin, float newFreqMax, float newDbMin, float newDbMax, float newValueOffset);
    void setBounds (juce::Rectangle<int> r);

    // x of a frequency and y of a level (the value offset added) with the current ranges and
    // bounds: (ln f - ln fMin) / (ln fMax - ln fMin) x width and
    // (dBMax - (v + offset)) / (dBMax - dBMin) x height.
    float frequencyToX (float f) const;
    float levelToY (float v) const;

    void updateHandlePositions();
    void updateHandlePosition (int index);
    void setHandleValue (int index, float f);
    void setHandleLevel (int index, float v);

    // The enabled handle nearest to (x, y) closer than 12 x scale (strictly); the first wins ties.
    BandHandle* findHandleAt (float x, float y);
    juce::Rectangle<float> getHandlesBounds() const;
    void moveHandles (float dx, float dy);

    void clearHovered (int index);
    void clearActive (int index);
    void clearAllHovered();
    void clearAllActive();
    bool isAnyActive() const;
    BandHandle* getDraggedHandle();
    const BandHandle* getDraggedHandle() const;

    // Releases the handles and the listener list (the editor's destructor).
    void destroyHandleItems();

private:
    bool isValidIndex (int index) const noexcept { return index >= 0 && static_cast<size_t> (index) < handles.size(); }
    void updateLevels (BandHandle& h) const;
};
