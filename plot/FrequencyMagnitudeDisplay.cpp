/*
 * Draws the editor's spectrum display. Two rulers paint the axis labels and an optional read-out
 * label under the mouse. The display owns three PlotLayers, hands them to the MagnitudePlot, and
 * puts the rulers and logo inside the plot. `setRanges` goes through `takeNewRanges` and, only on
 * a real change, forwards the ranges to the rulers, plot, handle area and layers. `resized` lays
 * out every child with `scaled` lengths, then restyles the curves and sets the plot's masks and
 * the layers' margins. `setCurves` takes each new set of curve data, builds the predicted output
 * and asks for an OpenGL frame only when a DC bar would visibly move.
 */
#include "plot/FrequencyMagnitudeDisplay.h"

#include <cmath>

#include "lookandfeel/EmbeddedFontSet.h"
#include "lookandfeel/Palette.h"
#include "plot/BandHandleArea.h"

namespace
{
// int(k x s): the single-precision product truncated toward zero.
int scaled (float k, float s)
{
    // For example, scaled(30.5, 1.5) is int(45.75) = 45, and scaled(0.5, 1) is 0, so the 0.5 terms
    // add a pixel only from scale 2 up.
    return static_cast<int> (k * s);
}

// Stores new ranges that can be mapped and differ from the stored ones; true when it did.
bool takeNewRanges (float& dBMin, float& dBMax, float& freqMin, float& freqMax,
                    float newDbMin, float newDbMax, float newFreqMin, float newFreqMax)
{
    if (! plotRangesCanMap (newDbMin, newDbMax, newFreqMin, newFreqMax))
        return false;
    // Exact equality, so repeating the same ranges returns false and callers skip repainting and
    // passing the ranges on.
    if (newDbMin == dBMin && newDbMax == dBMax && newFreqMin == freqMin && newFreqMax == freqMax)
        return false;
    dBMin = newDbMin;
    dBMax = newDbMax;
    freqMin = newFreqMin;
    freqMax = newFreqMax;
    return true;
}

// (ln f - ln fMin) / (ln fMax - ln fMin) x width.
float logPosition (double f, float fMin, float fMax, float width)
{
    // Computed in double. With fMin 5, fMax 500, width 200 and f 50, the position is 100.
    const double lnMin = std::log (static_cast<double> (fMin));
    return static_cast<float> ((std::log (f) - lnMin) / (std::log (static_cast<double> (fMax)) - lnMin) * width);
}

// The grid's frequencies: 5, 10, then every 10 Hz up to 50, then every 50 Hz.
template <typename Visit>
void forEachGridFrequency (double below, Visit visit)
{
    double step = 5.0;
    // Visits 5, then 10 (after which the step becomes 10), 20, 30, 40, 50 (after which the step
    // becomes 50), 100, 150 and so on. The exact comparisons hold because these sums are exact in
    // double. The loop ends when visit returns false or f reaches `below`.
    for (double f = 5.0; f < below; f += step)
    {
        if (! visit (f))
            return;
        if (f == 10.0)
            step = 10.0;
        else if (f == 50.0)
            step = 50.0;
    }
}
} // namespace

//==============================================================================
Ruler::Ruler()
{
    // The labels change only with the ranges, scale or read-out, so they are drawn once into an
    // image.
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

void Ruler::setRanges (float newDbMin, float newDbMax, float newFreqMin, float newFreqMax)
{
    if (! takeNewRanges (dBMin, dBMax, freqMin, freqMax, newDbMin, newDbMax, newFreqMin, newFreqMax))
        return;
    repaint();
}

juce::Font Ruler::labelFont() const
{
    // Falls back to the default typeface when there is no embedded font set instance.
    if (auto* fonts = EmbeddedFontSet::getInstance())
        return fonts->getSemiBoldFont (15.0f * scale);
    return juce::Font (15.0f * scale);
}

void Ruler::drawReadOut (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box) const
{
    g.setColour (juce::Colour (MagnitudePlot::baseBackground).withAlpha (0.9f));
    g.fillRoundedRectangle (box, 3.0f * scale);
    g.setColour (juce::Colours::white);
    g.drawText (text, box, juce::Justification::centred, true);
}

float HorizontalRuler::xOf (double f, float width) const
{
    return logPosition (f, freqMin, freqMax, width);
}

void HorizontalRuler::paint (juce::Graphics& g)
{
    const auto W = static_cast<float> (getWidth());
    const float s = scale;
    g.setFont (labelFont());
    g.setColour (juce::Colour (labelColour));
    forEachGridFrequency (freqMax, [&] (double f)
    {
        // Snaps to a whole pixel and then moves half a pixel left: an x of 123.7 becomes 122.5.
        const float xg = static_cast<float> (static_cast<int> (xOf (f, W))) - 0.5f;
        // Labels within 30.5 × scale px of the right edge are left out so they aren't cut off;
        // enumeration still continues.
        if (xg < W - static_cast<float> (scaled (30.5f, s)))
            g.drawText (juce::String (juce::roundToInt (f)),
                        static_cast<int> (xg) - scaled (20.5f, s) + scaled (0.5f, s), scaled (0.5f, s) + scaled (4.5f, s),
                        scaled (40.5f, s), scaled (20.5f, s), juce::Justification::centred, true);
        // Stops once a grid frequency lies past the right edge, since every later one lies further
        // right.
        return xg <= W;
    });

    if (showReadOut && readOutValue > 0.0f)
    {
        // Below 100 Hz the value keeps one decimal (47.5 gives "47.5 Hz"); from 100 Hz it is
        // rounded (440.4 gives "440 Hz").
        const auto text = readOutValue < 100.0f ? juce::String (readOutValue, 1) + " Hz" : juce::String (juce::roundToInt (readOutValue)) + " Hz";
        const auto width = static_cast<float> (scaled (64.5f, s));
        // Centres the label on the frequency and keeps it inside the ruler; on a ruler narrower
        // than the label, x is 0.
        const auto x = juce::jlimit (0.0f, std::max (0.0f, W - width), xOf (readOutValue, W) - width * 0.5f);
        drawReadOut (g, text, { x, static_cast<float> (scaled (4.5f, s)), width, static_cast<float> (scaled (20.5f, s)) });
    }
}

float VerticalRuler::yOf (float level, float height) const
{
    // Linear mapping with dBMax at the top. With dBMax 10, dBMin -180, height 190 and level -90, y
    // is 100.
    return (dBMax - level) / (dBMax - dBMin) * height;
}

void VerticalRuler::paint (juce::Graphics& g)
{
    const auto H = static_cast<float> (getHeight());
    const float s = scale;
    g.setFont (labelFont());
    g.setColour (juce::Colour (labelColour));
    const float top = std::floor (dBMax / 10.0f) * 10.0f;
    const float bottom = std::ceil (dBMin / 10.0f) * 10.0f;
    // The ends are rounded inward to multiples of 10. With dBMax 10 and dBMin -185, top is 10,
    // bottom is -180 and n is 19, so labels 0 to -170 are drawn and both ends are skipped. The cap
    // bounds the loop for very wide ranges.
    const int n = std::min (static_cast<int> ((top - bottom) / 10.0f), 4096);
    for (int i = 1; i < n; ++i)
    {
        const float level = top - 10.0f * static_cast<float> (i);
        const float y = yOf (level, H);
        // Levels in the bottom 150.5 × scale px are skipped: that strip holds the logo and the
        // frequency ruler.
        if (y < H - static_cast<float> (scaled (150.5f, s)))
            g.drawText (juce::String (juce::roundToInt (level)), scaled (0.5f, s) + scaled (8.5f, s),
                        static_cast<int> (y) - scaled (10.5f, s), scaled (26.5f, s), scaled (20.5f, s),
                        juce::Justification::centredRight, true);
    }

    // There is no positive-value test as on the frequency ruler, since a dB read-out can be zero
    // or negative.
    if (showReadOut)
    {
        const auto height = static_cast<float> (scaled (20.5f, s));
        const auto y = juce::jlimit (0.0f, std::max (0.0f, H - height), yOf (readOutValue, H) - height * 0.5f);
        drawReadOut (g, juce::String (readOutValue, 1), { static_cast<float> (scaled (2.5f, s)), y,
                                                          static_cast<float> (getWidth() - scaled (2.5f, s)), height });
    }
}

//==============================================================================
FrequencyMagnitudeDisplay::FrequencyMagnitudeDisplay()
{
    setInterceptsMouseClicks (false, true);

    // All three layers get the same set-up. Only the filter layer starts visible; the other two
    // become visible through setAnalyserInShown and setPredictedOutShown.
    PlotLayer* all[] = { &filterLayer, &analyserInLayer, &predictedOutLayer };
    for (auto* layer : all)
    {
        layer->setRanges (dBMin, dBMax, freqMin, freqMax);
        layer->setCentred (false);
        layer->setInverted (true);
        // The same -10 offset that setRanges passes to the plot's handle area.
        layer->setValueOffset (-10.0f);
        layer->interpolationMode = 4;
        layer->interpolate = true;
        if (layer == &filterLayer)
            layer->setFill (false, juce::Colour (filterFillColour));
        else
            layer->setFill (true, juce::Colour (curveFillColour));
        layer->setBufferedToImage (false);
        if (layer != &filterLayer)
            layer->setVisible (false);
        plot.addLayer (layer);
        layer->setShown (true);
    }

    plot.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (plot);
    // The rulers and logo are children of the plot; the plot fills the display, so the coordinates
    // in resized apply to them too.
    plot.addAndMakeVisible (horizontalRuler);
    plot.addAndMakeVisible (verticalRuler);
    plot.addAndMakeVisible (logo);
}

FrequencyMagnitudeDisplay::~FrequencyMagnitudeDisplay() = default;

float FrequencyMagnitudeDisplay::xOf (double f, float width) const
{
    return logPosition (f, freqMin, freqMax, width);
}

void FrequencyMagnitudeDisplay::resized()
{
    const int W = getWidth(), H = getHeight();
    const float s = scale;
    const auto fW = static_cast<float> (W), fH = static_cast<float> (H);

    // Dividers at 20 Hz, 20 kHz and the y of -60 dB. With dBMax 0, dBMin -200 and height 400, the
    // -60 dB line lies at y 120.
    plot.setDividers (xOf (20.0, fW), xOf (20000.0, fW), (dBMax - (-60.0f)) / (dBMax - dBMin) * fH);

    // Wide enough for the names: the product's is wider than the corner leaves it, and the logo
    // would cut its last letter.
    logo.setBounds (scaled (2.5f, s), H - scaled (148.5f, s), std::max (scaled (150.5f, s), Logo::widthToHoldNames (s)),
                    scaled (148.5f, s));
    // Sits just above the logo strip, which takes the bottom 148.5 × scale px.
    horizontalRuler.setBounds (scaled (0.5f, s), H - scaled (156.5f, s), W, scaled (26.5f, s));
    verticalRuler.setBounds (scaled (4.5f, s), 0, scaled (52.5f, s), H);

    const int a = scaled (0.5f, s);
    plot.setPlotArea ({ a, a, W - a, H - a });
    plot.setBounds (0, 0, W, H);
    // The grid is rebuilt after the plot area and bounds are set, because it depends on both.
    plot.updateGrid();

    // Stroke widths depend on the scale, so the curves are restyled on every layout.
    updateCurveStyles();

    plot.setRulerMask (scaled (30.5f, s), scaled (20.5f, s), scaled (30.5f, s), scaled (50.5f, s),
                       scaled (46.5f, s), scaled (20.5f, s), scaled (10.5f, s), scaled (150.5f, s));

    filterLayer.setMargins (scaled (100.5f, s), scaled (50.5f, s), scaled (0.5f, s), scaled (50.5f, s),
                            scaled (26.5f, s), scaled (0.5f, s), scaled (0.5f, s), scaled (154.5f, s));
    for (auto* layer : { &analyserInLayer, &predictedOutLayer })
        layer->setMargins (scaled (60.5f, s), scaled (50.5f, s), scaled (0.5f, s), scaled (50.5f, s),
                           scaled (36.5f, s), scaled (0.5f, s), scaled (0.5f, s), scaled (154.5f, s));
}

void FrequencyMagnitudeDisplay::setRanges (float newDbMin, float newDbMax, float newFreqMin, float newFreqMax)
{
    if (! takeNewRanges (dBMin, dBMax, freqMin, freqMax, newDbMin, newDbMax, newFreqMin, newFreqMax))
        return;

    verticalRuler.setRanges (dBMin, dBMax, freqMin, freqMax);
    horizontalRuler.setRanges (dBMin, dBMax, freqMin, freqMax);
    plot.setRanges (dBMin, dBMax, freqMin, freqMax);
    // The handle area is optional; its values carry the same -10 offset as the layers.
    if (plot.handleArea != nullptr)
        plot.handleArea->setRanges (freqMin, freqMax, dBMin, dBMax, -10.0f);
    for (auto* layer : { &analyserInLayer, &predictedOutLayer, &filterLayer })
        layer->setRanges (dBMin, dBMax, freqMin, freqMax);
}

void FrequencyMagnitudeDisplay::updateCurveStyles()
{
    const float s = scale;
    filterLayer.setStroke (1.25f * s, Palette::accent);
    analyserInLayer.setStroke (s, juce::Colour (curveColour));
    predictedOutLayer.setStroke (s, juce::Colour (curveColour));
    predictedOutLayer.setFill (true, juce::Colour (curveFillColour));
    analyserInLayer.setFill (true, juce::Colour (curveFillColour));
    for (auto* layer : { &filterLayer, &analyserInLayer, &predictedOutLayer })
        layer->setDimmed (dimmed);
    analyserInLayer.setShown (analyserInShown);
    predictedOutLayer.setShown (predictedOutShown);
}

void FrequencyMagnitudeDisplay::setDimmed (bool shouldBeDimmed)
{
    if (shouldBeDimmed == dimmed)
        return;
    dimmed = shouldBeDimmed;
    horizontalRuler.setAlpha (dimmed ? 0.3f : 1.0f);
    verticalRuler.setAlpha (dimmed ? 0.3f : 1.0f);
    updateCurveStyles();
}

void FrequencyMagnitudeDisplay::setAnalyserInShown (bool shown)
{
    analyserInShown = shown;
    analyserInLayer.setVisible (shown);
    updateCurveStyles();
}

void FrequencyMagnitudeDisplay::setPredictedOutShown (bool shown)
{
    predictedOutShown = shown;
    predictedOutLayer.setVisible (shown);
    updateCurveStyles();
}

void FrequencyMagnitudeDisplay::setCurves (const double* frequencies, const double* filterDb, const double* inputDb,
                                           const double* outputDb, int n, const double* dcLevels)
{
    filterLayer.setCurveData (frequencies, filterDb, n);
    analyserInLayer.setCurveData (frequencies, inputDb, n);
    analyserInLayer.setShown (analyserInShown);
    // clearQuick keeps the allocation. When either input is null the sum stays empty, so the
    // predicted layer gets zero points.
    outputSum.clearQuick();
    if (filterDb != nullptr && outputDb != nullptr)
        for (int i = 0; i < n; ++i)
            outputSum.add (filterDb[i] + outputDb[i]);
    predictedOutLayer.setCurveData (frequencies, outputSum.getRawDataPointer(), outputSum.size());

    // Without levels, -1000 dB puts the bars far below any floor, which hides them.
    const float inputDc = dcLevels != nullptr ? static_cast<float> (dcLevels[0]) : -1000.0f;
    const float outputDc = dcLevels != nullptr ? static_cast<float> (dcLevels[1]) : -1000.0f;

    // The curves ask for a frame only when they change; the DC bars must do so themselves,
    // for a change that shows (a level below the display's floor does not).
    const auto shows = [this] (float before, float after)
    {
        // Clamps to one dB beyond each end, so all levels below the floor compare equal: with
        // dBMin -200, both -1000 and -500 become -201 and cause no frame.
        const auto onDisplay = [this] (float level) { return juce::jlimit (dBMin - 1.0f, dBMax + 1.0f, level); };
        return std::abs (onDisplay (before) - onDisplay (after)) > 0.01f;
    };
    if (shows (analyserInLayer.dcLevel, inputDc) || shows (predictedOutLayer.dcLevel, outputDc))
        plot.openGLContext.triggerRepaint();
    // The new levels are stored only after the comparison with the old ones.
    analyserInLayer.dcLevel = inputDc;
    predictedOutLayer.dcLevel = outputDc;
}

void FrequencyMagnitudeDisplay::setNyquistFrequency (float hz)
{
    // Runs even when hz is unchanged; takeNewRanges makes it a no-op when the ranges already
    // match.
    setRanges (dBMin, dBMax, freqMin, 250.0f);
    if (hz == nyquist)
        return;
    nyquist = hz;
    horizontalRuler.nyquist = hz;
    horizontalRuler.repaint();
    resized();
}

void FrequencyMagnitudeDisplay::setScale (float s)
{
    // The scale is set on every child before resized recomputes all the scaled lengths.
    scale = s;
    plot.scale = s;
    horizontalRuler.scale = s;
    verticalRuler.scale = s;
    logo.scale = s;
    repaint();
    plot.repaint();
    horizontalRuler.repaint();
    verticalRuler.repaint();
    logo.repaint();
    resized();
}
