#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/Logo.h"
#include "lookandfeel/ScalableComponent.h"
#include "plot/MagnitudePlot.h"
#include "plot/PlotLayer.h"

// The labels along one axis of the display. Buffered to an image; clicks pass through.
class Ruler : public ScalableComponent
{
public:
    Ruler();

    // Repaints when anything changed; ignored unless the ranges can be mapped (finite values,
    // freqMin > 0, freqMax > freqMin, dBMax > dBMin).
    void setRanges (float newDbMin, float newDbMax, float newFreqMin, float newFreqMax);

    // The read-out at the mouse (Hz on the horizontal ruler, dB on the vertical one), written by
    // the editor, which then repaints the ruler. While shown, a label with the value is drawn at
    // its place on the axis.
    float readOutValue = 0.0f;
    bool showReadOut = false;

    float getFreqMin() const noexcept { return freqMin; }
    float getFreqMax() const noexcept { return freqMax; }
    float getDbMin() const noexcept { return dBMin; }
    float getDbMax() const noexcept { return dBMax; }

    static constexpr juce::uint32 labelColour = 0xffb0b0b0;

protected:
    juce::Font labelFont() const;
    // The read-out label: the text on a dark plate, centred on `anchor` along the ruler's axis.
    void drawReadOut (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box) const;

    float freqMin = 20.0f, freqMax = 40000.0f, dBMin = -180.0f, dBMax = 10.0f;
};

// Frequency labels 5, 10, 20, 30, 40, 50, 100, 150, 200 ... Hz along the bottom of the plot.
class HorizontalRuler : public Ruler
{
public:
    void paint (juce::Graphics& g) override;
    // x of a frequency across a width, on the display's logarithmic axis.
    float xOf (double f, float width) const;

    // Half the processor's sample rate, kept for the editor.
    float nyquist = 0.0f;
};

// Level labels every 10 dB along the left edge of the plot.
class VerticalRuler : public Ruler
{
public:
    void paint (juce::Graphics& g) override;
    float yOf (float level, float height) const;
};

// The editor's spectrum display: the filter curve, the input spectrum and the predicted output
// spectrum over a logarithmic frequency axis, with rulers and the logo. Owns the three layers and
// the OpenGL plot that draws them. Message thread only. Takes no clicks itself, so presses on
// empty plot areas reach the editor behind; its children take theirs.
class FrequencyMagnitudeDisplay : public ScalableComponent, public juce::ChangeBroadcaster
{
public:
    FrequencyMagnitudeDisplay();
    ~FrequencyMagnitudeDisplay() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // When anything differs (and the ranges can be mapped), passes the ranges to the rulers, the
    // plot's grid, the plot's band-handle area and the three layers.
    void setRanges (float newDbMin, float newDbMax, float newFreqMin, float newFreqMax);
    void updateCurveStyles();
    void setDimmed (bool shouldBeDimmed);
    bool isDimmed() const noexcept { return dimmed; }
    void setAnalyserInShown (bool shown);
    void setPredictedOutShown (bool shown);
    // The editor's tick hands every new set of curves over here. n points in dB at `frequencies`:
    // the filter curve, the input spectrum and the output spectrum; the predicted output drawn is
    // the output spectrum shaped by the filter (their sum per point). dcLevels: the input and
    // output DC levels in dB, or null to hide the bars. Asks for a frame only for a DC change
    // that shows: the layers ask for one themselves when their curves change.
    void setCurves (const double* frequencies, const double* filterDb, const double* inputDb, const double* outputDb,
                    int n, const double* dcLevels);
    // Keeps the upper frequency at 250 Hz and lays out again when hz changed.
    void setNyquistFrequency (float hz);
    void setScale (float s);

    PlotLayer filterLayer, analyserInLayer, predictedOutLayer;
    MagnitudePlot plot;
    // The predicted output curve (filter dB plus output spectrum dB per point).
    juce::Array<double> outputSum;
    bool analyserInShown = true;
    bool predictedOutShown = false;
    // The editor's name for the predicted output's flag.
    bool& analyserOutShown = predictedOutShown;

    // The ranges last given to setRanges (read-only: change them through setRanges).
    float freqMin = 2.0f, freqMax = 1000.0f, dBMin = -200.0f, dBMax = 0.0f;
    float nyquist = 0.0f;

    static constexpr juce::uint32 curveColour = 0xffcce5ff;     // the accent at half saturation
    static constexpr juce::uint32 curveFillColour = 0x36cce5ff; // that at alpha x 0.21
    static constexpr juce::uint32 filterFillColour = 0x36cce5ff;

    HorizontalRuler horizontalRuler;
    VerticalRuler verticalRuler;
    Logo logo;

private:
    float xOf (double f, float width) const;

    bool dimmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyMagnitudeDisplay)
};
