#pragma once

#include <atomic>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// Whether a value range and a frequency range can be mapped to pixels: all four finite,
// freqMin > 0, freqMax > freqMin and valueMax > valueMin. Every setRanges of the display's parts
// ignores ranges that cannot.
bool plotRangesCanMap (float valueMin, float valueMax, float freqMin, float freqMax) noexcept;

// How a layer maps a value (dB) to a pixel y. Copyable, so the plot can keep the mapping of the
// last published state for its render thread.
struct PlotValueMapping
{
    float valueMin = -12.0f;
    float valueMax = 12.0f;
    float valueOffset = 0.0f;
    float height = 0.0f;
    bool centred = true;
    bool inverted = true;

    float toPixel (float value) const noexcept;
};

// Pads and borders of a layer's curve area (pixels), in the order the setters take them.
struct PlotMargins
{
    int padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0;

    bool operator== (const PlotMargins& o) const noexcept;
    bool operator!= (const PlotMargins& o) const noexcept { return ! operator== (o); }
};

// One curve of the display, given as (frequency, value) points and evaluated once per pixel
// column on a logarithmic frequency axis. Layers are never part of a component tree: the OpenGL
// plot reads their columns and styles. Message thread only.
class PlotLayerBase : public juce::Component
{
public:
    PlotLayerBase();
    ~PlotLayerBase() override;

    // The DC level of this curve in dB, written by the editor after each curve update and drawn
    // by the plot as a bar. Atomic because the plot's render thread reads it.
    std::atomic<float> dcLevel { -1000.0f };

    // Ignored unless every value is finite, freqMin > 0, freqMax > freqMin and
    // valueMax > valueMin; otherwise stores them and rebuilds.
    virtual void setRanges (float valueMin, float valueMax, float freqMin, float freqMax);
    virtual void rebuild() {}
    virtual void refresh (bool repaintNow);
    virtual void setCentred (bool shouldBeCentred);
    virtual void setValueOffset (float offset);
    virtual void setInverted (bool shouldBeInverted);
    virtual void setDimmed (bool shouldBeDimmed);
    // (shown ? 1 : 0) x (dimmed ? 0.4 : 1): the target of the plot's opacity animation.
    virtual float getCurveOpacity() const;

    void setShown (bool shouldBeShown);
    bool isShown() const noexcept { return shown; }
    bool isDimmed() const noexcept { return dimmed; }
    float getAlpha() const noexcept { return alpha; }

    float valueToPixel (float value) const noexcept { return getValueMapping().toPixel (value); }
    PlotValueMapping getValueMapping() const noexcept;

    float getValueMin() const noexcept { return valueMin; }
    float getValueMax() const noexcept { return valueMax; }
    float getFreqMin() const noexcept { return freqMin; }
    float getFreqMax() const noexcept { return freqMax; }

protected:
    // Called after a change of anything the plot draws the curve with (stroke, fill, shown,
    // dimmed), so that it can publish the new style to its render thread.
    virtual void styleChanged() {}

    float valueMin = -12.0f, valueMax = 12.0f;
    float freqMin = 9.0f, freqMax = 44000.0f;
    double lnFreqMin = 0.0, lnFreqMax = 0.0;
    bool inverted = true;
    bool centred = true;
    float valueOffset = 0.0f;
    bool dimmed = false;
    float alpha = 1.0f;
    bool shown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotLayerBase)
};

class PlotLayer : public PlotLayerBase
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void curveChanged (PlotLayer*) {}
        virtual void layerAreaChanged (PlotLayer*) {}
        virtual void layerMarginsChanged (PlotLayer*) {}
        virtual void layerStyleChanged (PlotLayer*) {}
        // The layer is being destroyed: forget it.
        virtual void layerDeleted (PlotLayer*) {}
    };

    PlotLayer();
    ~PlotLayer() override;

    // Set by the plot that registers the layer; caps the columns at the data texture's width.
    bool attached = false;
    static constexpr int maxAttachedColumns = 1024;

    // 4: monotone cubic (Fritsch-Carlson); any other mode, or interpolate off, joins the points
    // with straight lines.
    int interpolationMode = 0;
    bool interpolate = true;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    void rebuild() override;

    // Takes n points (Hz, dB), rebuilds and notifies the plot, also when nothing changed. Data
    // is refused as a whole, changing nothing, unless: both pointers are set, n >= 2, every
    // frequency is finite, above 0, below 1e7 and above its predecessor, and every value is
    // finite with a magnitude below 200000. Returns whether the data was taken.
    bool setCurveData (const double* frequencies, const double* values, int n);

    void setStroke (float width, juce::Colour colour);
    void setFill (bool on, juce::Colour colour);
    // Pads are kept at 0 or more; borders are stored as given.
    void setMargins (int padLeft, int padRight, int padTop, int padBottom,
                     int borderLeft, int borderRight, int borderTop, int borderBottom);

    bool consumeNewData (bool clear);
    float getColumn (int index) const;
    void copyColumns (std::vector<float>& out) const { out = columns; }
    const std::vector<float>& getColumns() const noexcept { return columns; }
    int getNumColumns() const noexcept { return static_cast<int> (columns.size()); }
    bool isEmpty() const noexcept { return empty; }

    bool isStrokeOn() const noexcept { return strokeOn; }
    juce::Colour getStrokeColour() const noexcept { return strokeColour; }
    float getStrokeWidth() const noexcept { return strokeWidth; }
    bool isFillOn() const noexcept { return fillOn; }
    juce::Colour getFillColour() const noexcept { return fillColour; }
    PlotMargins getMargins() const noexcept { return margins; }

    // The interpolated curve at ln f (for tests and read-outs); 0 with fewer than two points.
    double evaluate (double lnFrequency) const;

private:
    void styleChanged() override;
    void computeSlopes();
    double evaluateOnSegment (double x, size_t segment) const;

    juce::Array<Listener*> listeners;
    bool empty = true;
    bool newData = true;
    std::vector<float> columns, previousColumns;
    std::vector<double> curveX { 0.0 }, curveY { 0.0 }, curveSlope { 0.0 };
    std::vector<double> cachedFrequencies;

    bool strokeOn = true;
    juce::Colour strokeColour { 0xffff0000 };
    float strokeWidth = 2.0f;
    bool fillOn = false;
    juce::Colour fillColour { 0xff008000 };
    PlotMargins margins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotLayer)
};
