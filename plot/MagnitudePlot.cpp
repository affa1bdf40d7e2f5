/*
 * Turns the plot layers' column values into rows of a packed data texture and draws them with a
 * line shader over a logarithmic frequency grid and a 10 dB grid. curveChanged runs outside the
 * render thread: under plotLock it packs each changed layer's columns into one row of dataImage,
 * works out that row's pixel extent and sets dataDirty. render runs on the GL thread under the
 * same lock: it uploads the image when dirty, steps the four ValueAnimators by clock time, draws
 * the grid meshes and the full-screen quad, and asks for another frame while any opacity still
 * moves. buildGrid fills the two line meshes and needs initialise to have created them.
 */
#include "plot/MagnitudePlot.h"

#include <algorithm>
#include <cmath>

#include "lookandfeel/Palette.h"
#include "plot/OpenGLPlotParts.h"

using namespace juce::gl;

namespace
{
// Colours for the line program are linear-light: (c / 255)^2.2 per colour byte, alpha c / 255.
struct LinearColour
{
    float r, g, b, a;
};

// Byte 128 gives (128 / 255)^2.2 ≈ 0.22, so mid-grey bytes become much darker linear values; alpha
// passes through unchanged.
LinearColour linearise (juce::Colour c)
{
    const auto lin = [] (juce::uint8 v) { return std::pow (static_cast<float> (v) / 255.0f, 2.2f); };
    return { lin (c.getRed()), lin (c.getGreen()), lin (c.getBlue()), c.getFloatAlpha() };
}

// A uniform the shader does not declare is null (makeUniform returns nullptr for it), so it is
// skipped rather than written.
void setColourUniform (const OpenGLPlot::UniformPtr& u, juce::Colour c)
{
    if (u == nullptr)
        return;
    const auto l = linearise (c);
    u->set (l.r, l.g, l.b, l.a);
}

// Every value is cast to GLfloat, so integer extents and column counts also reach the shader as
// floats.
template <typename... Values>
void setUniform (const OpenGLPlot::UniformPtr& u, Values... values)
{
    if (u != nullptr)
        u->set (static_cast<GLfloat> (values)...);
}
} // namespace

//==============================================================================
void ValueAnimator::setCoefficient (double c)
{
    // Worked numbers: c = 0.1 gives cbrt ≈ 0.464 and keepPerStep ≈ 0.536; c = 0.0005 gives cbrt ≈
    // 0.079 and keepPerStep ≈ 0.921, a much slower fade. Because of the clamp, c = 0 keeps the
    // whole distance (never moves) and c = 1 keeps none (jumps).
    coefficient = c;
    // The step a frame of 1/60 s took when the step was d x c^(20 dt).
    keepPerStep = 1.0 - std::cbrt (std::clamp (c, 0.0, 1.0));
}

void ValueAnimator::advance (double seconds)
{
    // Negative time counts as no time, and a frame counts for at most two 1/60 s steps: a 0.5 s
    // stall moves the value exactly as far as 1/30 s would.
    const double elapsed = std::clamp (seconds, 0.0, maxFrameSeconds);
    const double d = target - current;
    if (std::abs (d) <= epsilon)
    {
        current = target;
        return;
    }
    // The remaining distance is scaled by keepPerStep raised to the number of 1/60 s steps
    // elapsed. With keepPerStep 0.921 and 1/30 s elapsed, a distance of 1 becomes 0.921^2 ≈ 0.848.
    current = target - d * std::pow (keepPerStep, elapsed * 60.0);
    if (std::abs (target - current) <= epsilon)
        current = target;
}

bool ValueAnimator::isMoving() const noexcept
{
    return std::abs (target - current) > epsilon;
}

//==============================================================================
MagnitudePlot::MagnitudePlot()
    : clock ([] { return juce::Time::getMillisecondCounter(); })
{
    // The force flag is needed because fastAnimations already starts false: without it
    // setFastAnimations would return early and no animator would get its slow coefficient.
    backgroundColour = juce::Colour (normalBackground);
    setFastAnimations (false, true);
}

MagnitudePlot::~MagnitudePlot()
{
    // First of all: render must not run on a plot that is half destroyed.
    shutdownOpenGL();
}

void MagnitudePlot::setClock (std::function<juce::uint32()> newClock)
{
    const juce::ScopedLock sl (plotLock);
    clock = std::move (newClock);
}

void MagnitudePlot::setFastAnimations (bool fast, bool force)
{
    // First a check without the lock, so an unchanged value does not wait for a frame that holds
    // plotLock; it is then repeated under the lock before anything is written.
    if (fast == fastAnimations && ! force)
        return;
    const juce::ScopedLock sl (plotLock);
    if (fast == fastAnimations && ! force)
        return;
    fastAnimations = fast;
    // The curves fade with coefficient 0.0005 and the crosshair with 0.005 in normal mode; both
    // switch to 0.1 in fast mode.
    curveOpacity0.setCoefficient (fast ? 0.1 : 0.0005);
    curveOpacity1.setCoefficient (fast ? 0.1 : 0.0005);
    curveOpacity2.setCoefficient (fast ? 0.1 : 0.0005);
    crosshairOpacity.setCoefficient (fast ? 0.1 : 0.005);
}

void MagnitudePlot::setHighContrast (bool on, bool force)
{
    // Same double check as setFastAnimations; the repaint is requested only after the lock has
    // been released.
    if (on == highContrast && ! force)
        return;
    {
        const juce::ScopedLock sl (plotLock);
        if (on == highContrast && ! force)
            return;
        highContrast = on;
        backgroundColour = juce::Colour (on ? baseBackground : normalBackground);
    }
    openGLContext.triggerRepaint();
}

bool MagnitudePlot::isFastAnimations() const { const juce::ScopedLock sl (plotLock); return fastAnimations; }
bool MagnitudePlot::isHighContrast() const { const juce::ScopedLock sl (plotLock); return highContrast; }
juce::Colour MagnitudePlot::getBackgroundColour() const { const juce::ScopedLock sl (plotLock); return backgroundColour; }

MagnitudePlot::Extent MagnitudePlot::getExtent (int row) const
{
    const juce::ScopedLock sl (plotLock);
    // A row index outside rows gives an all-zero extent rather than a failure.
    if (! juce::isPositiveAndBelow (row, static_cast<int> (rows.size())))
        return { 0, 0, 0, 0 };
    const auto& r = rows[static_cast<size_t> (row)];
    return { r.extentMinY, r.extentMaxY, r.extentMinX, r.extentMaxX };
}

int MagnitudePlot::getColumnsUsed() const
{
    const juce::ScopedLock sl (plotLock);
    return columnsUsed;
}

double MagnitudePlot::getAnimatedOpacity (int index) const
{
    const juce::ScopedLock sl (plotLock);
    const ValueAnimator* all[] = { &curveOpacity0, &curveOpacity1, &curveOpacity2, &crosshairOpacity };
    // Index 3 is the crosshair; any other index outside 0..3 reads as 0.
    return juce::isPositiveAndBelow (index, 4) ? all[index]->current : 0.0;
}

bool MagnitudePlot::isAnimating() const
{
    const juce::ScopedLock sl (plotLock);
    return curveOpacity0.isMoving() || curveOpacity1.isMoving() || curveOpacity2.isMoving() || crosshairOpacity.isMoving();
}

//==============================================================================
void MagnitudePlot::curveChanged (PlotLayer* layer)
{
    bool dirty = false;
    {
        const juce::ScopedLock sl (plotLock);
        // The image is created once, with every texel cleared, at dataWidth x dataHeight; a fresh
        // image counts as changed even when every value packs to zero.
        const bool freshImage = ! dataImage.isValid();
        if (freshImage)
            dataImage = juce::Image (juce::Image::RGB, dataWidth, dataHeight, true);
        // The shader is always told three rows are in use, whether or not three layers exist.
        rowsUsed = 3;

        // The padding around a curve's extent, truncated: scale 1 gives 8 px, scale 2 gives 17 px.
        const int widen = static_cast<int> (8.5f * scale);
        const int W = plotWidth;
        const auto H = static_cast<float> (plotHeight);
        bool processed = false;
        for (int i = 0; i < layers.size(); ++i)
        {
            if (layers.getUnchecked (i) != layer)
                continue;
            publishLayer (layer);
            // The first match passes false and any later entry for the same layer passes true, so
            // a layer listed twice is asked for new data only once as unprocessed.
            const bool hasData = layer->consumeNewData (processed);
            processed = true;
            if (! hasData)
                continue;

            auto& row = rows[static_cast<size_t> (i)];
            const auto& columns = layer->getColumns();
            const int n = static_cast<int> (columns.size());
            if (n == 0)
            {
                // A layer without columns (no width yet) has nothing to draw and must not
                // disturb the other rows' column count.
                row.extentMinY = row.extentMaxY = row.extentMinX = row.extentMaxX = 0;
                continue;
            }
            const int columnsBefore = columnsUsed;
            // The texture never holds more columns than it is wide; the shared count follows the
            // last layer that had columns.
            columnsUsed = std::min (dataWidth, n);
            // Only a texel that changes makes a new frame: a curve that settled (silence, a
            // stopped transport) must not keep the renderer busy at the editor's tick rate.
            bool changed = freshImage || columnsUsed != columnsBefore;

            // minY and maxY start at sentinels that the first column always replaces; minX and
            // maxX start at 0 for the case where no column is in sight.
            int minY = 9999999, maxY = -9999999, minX = 0, maxX = 0;
            bool seenInside = false;
            {
                const juce::Image::BitmapData pixels (dataImage, juce::Image::BitmapData::readWrite);
                for (int j = 0; j < n; ++j)
                {
                    // A curve out of sight below the plot draws nothing wherever it lies, so it
                    // is held at one place there: a curve sinking or flickering below the floor
                    // in silence then stops asking for frames. A column next to one in sight
                    // keeps its value (the segment between them shows); far away, segments into
                    // the plot are upright to within a fraction of a pixel.
                    const auto raw = [&columns, n] (int k) { return columns[static_cast<size_t> (juce::jlimit (0, n - 1, k))]; };
                    // The flattening value: with H = 300 and widen 8 it is 309, so only values
                    // past 309 whose neighbours are also past it are flattened to 309. At each
                    // end, raw clamps the index, so the missing neighbour is the column itself.
                    const float outOfSight = H + static_cast<float> (widen) + 1.0f;
                    // Values are held to [-H, 2H], e.g. [-300, 600] for H = 300, before they are
                    // packed.
                    float v = juce::jlimit (-H, 2.0f * H, raw (j));
                    if (v > outOfSight && raw (j - 1) > outOfSight && raw (j + 1) > outOfSight)
                        v = outOfSight;
                    // Columns or rows beyond the image are skipped for writing but still counted
                    // in the extent.
                    if (j < dataImage.getWidth() && i < dataImage.getHeight())
                    {
                        auto* texel = reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (j, i));
                        const auto packed = packPlotValue (v);
                        // Only a texel whose RGB actually differs is rewritten and marks the row
                        // as changed.
                        if (texel->getRed() != packed.getRed() || texel->getGreen() != packed.getGreen() || texel->getBlue() != packed.getBlue())
                        {
                            texel->set (packed);
                            changed = true;
                        }
                    }
                    // The vertical extent is the span of all values, widened by widen on both
                    // sides.
                    minY = std::min (minY, static_cast<int> (v) - widen);
                    maxY = std::max (maxY, static_cast<int> (v) + widen);
                    // Larger values lie lower on screen; above H a column is out of sight. minX
                    // ends on the last out-of-sight column before the first visible one, and maxX
                    // ends on the last visible one.
                    if (v > H)
                    {
                        if (! seenInside)
                            minX = j;
                    }
                    else
                    {
                        seenInside = true;
                        maxX = j;
                    }
                }
            }
            // Column indices become plot pixels: with n = 512, W = 1024 and widen 8, minX 10
            // becomes 12 and maxX 500 becomes 1008, clamped to [0, W + 1].
            minX = std::max (0, juce::roundToInt (static_cast<double> (minX) * W / n) - widen);
            maxX = std::min (W + 1, juce::roundToInt (static_cast<double> (maxX) * W / n) + widen);
            // With no column in sight, minX ends at n - 1 and maxX stays 0, so the extent
            // collapses to 0..0 and the shader gets an empty range.
            if (minX >= maxX)
                minX = maxX = 0;
            if (minY >= maxY)
                minY = maxY = 0;
            changed = changed || row.extentMinY != minY || row.extentMaxY != maxY || row.extentMinX != minX || row.extentMaxX != maxX;
            row.extentMinY = minY;
            row.extentMaxY = maxY;
            row.extentMinX = minX;
            row.extentMaxX = maxX;
            // dataDirty only accumulates here; render clears it once the image has been loaded
            // into the texture.
            dataDirty = dataDirty || changed;
        }
        dirty = dataDirty;
    }
    // The repaint is requested after plotLock has been released.
    if (dirty)
        openGLContext.triggerRepaint();
}

void MagnitudePlot::updateGrid()
{
    const juce::ScopedLock sl (plotLock);
    // The UI-thread scale is copied under the lock, so render and buildGrid read gridScale rather
    // than scale.
    gridScale = scale;
    buildGrid();
}

void MagnitudePlot::buildGrid()
{
    // Nothing to fill before initialise creates the meshes or after shutdown clears them.
    if (gridMeshes.empty())
        return;

    const auto W = static_cast<float> (plotWidth);
    const auto H = static_cast<float> (plotHeight);
    const float s = gridScale;
    const double lnMin = std::log (static_cast<double> (freqMin));
    const double lnMax = std::log (static_cast<double> (freqMax));
    // Log-frequency mapping: freqMin lands at x = 0 and freqMax at x = W.
    const auto xOf = [&] (double f) { return (std::log (f) - lnMin) / (lnMax - lnMin) * W; };
    // Grid lines stop 130 px above the bottom at scale 1 (truncated 130.5 x scale).
    const auto lineBottom = H - static_cast<float> (static_cast<int> (130.5f * s));

    juce::Array<juce::Line<float>> solid;
    // Lines fall at 5 and 10 Hz, then every 10 Hz up to 50 Hz, then every 50 Hz (100, 150, ...).
    // The loop stops at freqMax or once x passes W + 1. The equality tests hold because f only
    // ever adds whole numbers.
    double step = 5.0;
    for (double f = 5.0; f < freqMax && xOf (f) <= W + 1.0; f += step)
    {
        // Truncating to a pixel and subtracting 0.5 cancels the +0.5 that setSegments adds, so
        // vertices land on whole pixel coordinates.
        const float x = static_cast<float> (static_cast<int> (xOf (f))) - 0.5f;
        // 20 Hz is left out of the solid lines because the dotted mesh draws it.
        if (x >= 0.0f && x <= W && f != 20.0)
            solid.add ({ x, 0.0f, x, lineBottom });
        if (f == 10.0)
            step = 10.0;
        else if (f == 50.0)
            step = 50.0;
    }

    // With dBMin -90 and dBMax 12, top is 10 and bottom is -90, giving 11 lines from 10 dB down to
    // -90 dB.
    const float top = std::floor (dBMax / 10.0f) * 10.0f;
    const float bottom = std::ceil (dBMin / 10.0f) * 10.0f;
    // More 10 dB lines than pixels would draw nothing useful.
    const int count = std::min (1 + static_cast<int> ((top - bottom) / 10.0f), 4096);
    for (int j = 0; j < count; ++j)
    {
        const float level = top - 10.0f * static_cast<float> (j);
        // The level is mapped linearly so that dBMax sits at y = -1 and dBMin at y = H - 1; lines
        // that fall outside [0, H] are dropped.
        const float y = H - (level - dBMin) / (dBMax - dBMin) * H - 1.0f;
        if (y >= 0.0f && y <= H)
            solid.add ({ 0.0f, y, W, y });
    }
    gridMeshes[0]->setSegments (solid);

    if (gridMeshes.size() < 2)
        return;
    juce::Array<juce::Line<float>> dotted;
    // The 20 Hz column, truncated to a pixel.
    const auto x20 = static_cast<float> (static_cast<int> (xOf (20.0)));
    // Dashes are 2 x s long and start every 4 x s, e.g. 2 px on and 2 px off at scale 1; the step
    // is at least 1 px, so a tiny scale still ends the loop.
    const float stepY = std::max (4.0f * s, 1.0f);
    for (float t = 0.0f; t < lineBottom; t += stepY)
        dotted.add ({ x20, t, x20, t + 2.0f * s });
    gridMeshes[1]->setSegments (dotted);
}

//==============================================================================
void MagnitudePlot::render()
{
    // The whole frame holds plotLock, which is why the setters that must not wait check their
    // value before taking it.
    const juce::ScopedLock sl (plotLock);

    const int W = plotWidth, H = plotHeight;
    if (W < 1 || H < 1)
        return;

    // JUCE has set the viewport to the pixels the component covers in the context's window: its
    // size times the display's scale and every transform above it, a host's scale among them
    // (JUCE's VST3 and VST2 wrappers scale the editor with a transform). The rendering scale is
    // only the display's: a viewport made from it covered the lower left part of the window at a
    // host scale above 1. Everything below is drawn in plot pixels, mapped onto that viewport.
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    // A zero-sized viewport falls back to the plot size times the display's rendering scale only.
    if (viewport[2] < 1 || viewport[3] < 1)
    {
        const auto renderScale = openGLContext.getRenderingScale();
        viewport[2] = juce::roundToInt (W * renderScale);
        viewport[3] = juce::roundToInt (H * renderScale);
        glViewport (0, 0, viewport[2], viewport[3]);
    }
    juce::OpenGLHelpers::clear (backgroundColour);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable (GL_MULTISAMPLE);
    glDisable (GL_LINE_SMOOTH);
    glDisable (GL_DEPTH_TEST);

    // The line shader needs three rows; with fewer layers only the grid is drawn.
    const bool threeLayers = layers.size() >= 3 && rows.size() >= 3;
    if (threeLayers)
    {
        const float o0 = rows[0].opacityTarget, o1 = rows[1].opacityTarget, o2 = rows[2].opacityTarget;
        curveOpacity0.target = o0;
        // When both row 1 and row 2 are fully opaque, curve 1 aims for half its target; otherwise
        // it keeps its own target.
        curveOpacity1.target = o1 * o2 == 1.0f ? o1 * 0.5f : o1;
        curveOpacity2.target = o2;
    }

    // The crosshair shows only above a band of 140 px at scale 1 at the bottom of the plot, and
    // only while it is enabled or the mouse is held, no handle is dragged, and the pointer is
    // inside.
    const int crosshairBottom = H - static_cast<int> (140.5f * gridScale);
    const bool mouseInside = mousePosition.x >= 0.0f && mousePosition.x < static_cast<float> (W)
                          && mousePosition.y >= 0.0f && mousePosition.y < static_cast<float> (crosshairBottom);
    crosshairOpacity.target = (crosshairEnabled || mouseHeld.load()) && mouseInside && ! handleDragged ? 1.0 : 0.0;

    // Unsigned subtraction of millisecond counts below stays correct across a counter wrap.
    const juce::uint32 now = clock != nullptr ? clock() : juce::Time::getMillisecondCounter();
    ValueAnimator* animators[] = { &curveOpacity0, &curveOpacity1, &curveOpacity2, &crosshairOpacity };
    for (auto* a : animators)
    {
        // The first frame after construction shows the targets at once instead of fading in from
        // 0.
        if (firstFrame)
            a->jumpToTarget();
        else
            a->advance (static_cast<double> (now - frameTime) / 1000.0);
    }
    firstFrame = false;
    frameTime = now;

    // The texture is reloaded from the whole image only when curveChanged or initialise marked it
    // dirty.
    if (dataDirty && dataImage.isValid() && dataTexture != nullptr)
    {
        dataTexture->loadImage (dataImage);
        dataDirty = false;
    }

    const auto fW = static_cast<float> (W), fH = static_cast<float> (H);
    if (rulerProgram != nullptr && rulerUniforms != nullptr && rulerAttributes != nullptr)
    {
        rulerProgram->use();
        for (size_t k = 0; k < gridMeshes.size(); ++k)
        {
            auto& mesh = *gridMeshes[k];
            // Each mesh is drawn only after a first upload has sized its buffers.
            if (mesh.isUploadPending())
                mesh.uploadIfPending();
            if (! mesh.areBuffersSized())
                continue;
            glPolygonMode (GL_FRONT_AND_BACK, GL_LINE);
            glDisable (GL_LINE_SMOOTH);
            glLineWidth (1.0f);
            setUniform (rulerUniforms->resolution, fW, fH);
            setUniform (rulerUniforms->position, plotArea.getX(), plotArea.getY());
            setUniform (rulerUniforms->maskH, marginLeft, fW - static_cast<float> (marginRight), marginLeft + fadeLeft,
                        fW - static_cast<float> (marginRight + fadeRight));
            setUniform (rulerUniforms->maskV, marginTop, fH - static_cast<float> (marginBottom), marginTop + fadeTop,
                        fH - static_cast<float> (marginBottom + fadeBottom));
            // Mesh 0 is the solid grid and mesh 1 the dotted 20 Hz line; ruler colours are passed
            // as plain float components and do not go through linearise.
            const juce::Colour c (k == 0 ? gridColour : dottedGridColour);
            setUniform (rulerUniforms->lineColour, c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha());
            mesh.drawLines (*rulerAttributes);
        }
    }

    if (quadMesh != nullptr && quadMesh->isUploadPending())
        quadMesh->uploadIfPending();

    if (threeLayers && lineProgram != nullptr && lineUniforms != nullptr && lineAttributes != nullptr
        && quadMesh != nullptr && quadMesh->areBuffersSized())
    {
        lineProgram->use();
        auto& u = *lineUniforms;
        setUniform (u.resolution, fW, fH);
        // The shader gets the used columns and rows along with the full texture size.
        setUniform (u.dataTexResolution, columnsUsed, rowsUsed, dataWidth, dataHeight);
        setUniform (u.mousePosAndAlpha, mousePosition.x, mousePosition.y, crosshairOpacity.current);
        setUniform (u.dividePos, belowAudibleX, beyondAudibleX, dcRangeY);
        setColourUniform (u.divideColAbove, Palette::dynamicAccent);
        setColourUniform (u.divideColBelow, Palette::dynamicAccent);
        setUniform (u.plotMinY, rows[0].extentMinY, rows[1].extentMinY, rows[2].extentMinY);
        setUniform (u.plotMaxY, rows[0].extentMaxY, rows[1].extentMaxY, rows[2].extentMaxY);
        setUniform (u.plotMinX, rows[0].extentMinX, rows[1].extentMinX, rows[2].extentMinX);
        setUniform (u.plotMaxX, rows[0].extentMaxX, rows[1].extentMaxX, rows[2].extentMaxX);
        setColourUniform (u.mainLineColour, rows[0].strokeColour);
        // Each line thickness is sent as a pair: the stroke width and a multiple of it (10 x for
        // the main line, 3 x for the analyser line).
        setUniform (u.mainLineThickness, rows[0].strokeWidth, 10.0f * rows[0].strokeWidth);
        setColourUniform (u.fftLineColour, rows[1].strokeColour);
        setUniform (u.fftLineThickness, rows[1].strokeWidth, 3.0f * rows[1].strokeWidth);
        setUniform (u.lineAlpha, curveOpacity0.current, curveOpacity1.current, curveOpacity2.current);
        const auto& m = rows[1].margins;
        setUniform (u.maskH, m.borderLeft, fW - static_cast<float> (m.borderRight), m.borderLeft + m.padLeft,
                    fW - static_cast<float> (m.borderRight + m.padRight));
        setUniform (u.maskV, m.borderTop, fH - static_cast<float> (m.borderBottom), m.borderTop + m.padTop,
                    fH - static_cast<float> (m.borderBottom + m.padBottom));
        // A row without a DC level gets -1e6, a pixel far outside the plot.
        const auto dcPixel = [] (const RowState& r)
        {
            return r.dcLevel != nullptr ? r.mapping.toPixel (r.dcLevel->load()) : -1.0e6f;
        };
        setUniform (u.dcLevel, dcPixel (rows[1]), dcPixel (rows[2]));
        const auto bg = linearise (backgroundColour);
        // Alpha is 0 here; the background colour itself was already painted by the clear.
        setUniform (u.backgroundColour, bg.r, bg.g, bg.b, 0.0f);
        if (u.dataTexture != nullptr)
            u.dataTexture->set (static_cast<GLint> (0));

        // The sampler was set to unit 0 just above, so the texture is bound there.
        glActiveTexture (GL_TEXTURE0);
        const bool haveTexture = dataTexture != nullptr && dataTexture->getTextureID() != 0;
        if (haveTexture)
            dataTexture->bind();
        glDisable (GL_CULL_FACE);
        glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
        quadMesh->drawTriangles (*lineAttributes);
        if (haveTexture)
            dataTexture->unbind();
    }

    glDisable (GL_CULL_FACE);
    glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);

    frameEnd (viewport[2], viewport[3]);

    // Continuous repainting is off, so a fade keeps running only because each frame asks for the
    // next while some animator still moves.
    if (curveOpacity0.isMoving() || curveOpacity1.isMoving() || curveOpacity2.isMoving() || crosshairOpacity.isMoving())
        openGLContext.triggerRepaint();
}
