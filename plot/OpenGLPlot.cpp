/*
 * Base of the OpenGL plot component: it keeps the layers in step with a parallel rows vector,
 * guards shared state with plotLock between UI-thread setters and the render thread, and manages
 * the GL objects over a context's life. PlotMesh hands geometry from the thread that builds it to
 * the render thread through three buffers: writeSet, the atomic pendingSet and uploadSet.
 * newOpenGLContextCreated runs initialise, which creates the texture, meshes and shader programs
 * in that order; shutdown releases all of them. Helpers pack a float plot value into 24 RGB bits
 * and split an embedded shader text into its vertex and fragment stages.
 */
#include "plot/OpenGLPlot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/BandHandleArea.h"
#include "plot/OpenGLPlotParts.h"
#include "processor/SharedHelpers.h"

using namespace juce::gl;

//==============================================================================
OpenGLPlot::PlotMesh::PlotMesh (juce::OpenGLContext& contextToUse, bool isLineMode)
    : context (contextToUse), lineMode (isLineMode)
{
    // Buffer names are generated here, so a mesh may only be created while a GL context is
    // current, as initialise does.
    glGenBuffers (1, &vertexBuffer);
    glGenBuffers (1, &indexBuffer);
}

OpenGLPlot::PlotMesh::~PlotMesh()
{
    glDeleteBuffers (1, &vertexBuffer);
    glDeleteBuffers (1, &indexBuffer);
}

void OpenGLPlot::PlotMesh::setSegments (const juce::Array<juce::Line<float>>& segments)
{
    // Outside line mode any segments given are ignored and an empty set is published.
    writeSet->vertices.clear();
    writeSet->indices.clear();
    if (lineMode)
    {
        GLuint k = 0;
        for (const auto& s : segments)
        {
            // Each segment adds two vertices of two floats, shifted by half a pixel, and two
            // indices: three segments give 12 floats and indices 0..5.
            writeSet->vertices.insert (writeSet->vertices.end(), { s.getStartX() + 0.5f, s.getStartY() + 0.5f,
                                                                   s.getEndX() + 0.5f, s.getEndY() + 0.5f });
            writeSet->indices.insert (writeSet->indices.end(), { k, k + 1 });
            k += 2;
        }
    }
    publish();
}

void OpenGLPlot::PlotMesh::setUnitQuad()
{
    writeSet->vertices = { -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f };
    writeSet->indices = { 0, 2, 1, 0, 3, 2 };
    publish();
}

// A change in index count clears buffersSized, so the next upload reallocates with glBufferData
// instead of overwriting with glBufferSubData.
void OpenGLPlot::PlotMesh::publish()
{
    const auto count = static_cast<int> (writeSet->indices.size());
    if (count != indexCount)
        buffersSized = false;
    indexCount = count;
    // ready is set before the exchange, so the set now left in pendingSet carries the mark that it
    // holds fresh data.
    writeSet->ready = true;
    // The filled set becomes the pending one and the builder gets back whichever set was pending;
    // the two sides never write the same set.
    writeSet = pendingSet.exchange (writeSet);
    uploadPending = true;
    context.triggerRepaint();
}

void OpenGLPlot::PlotMesh::uploadIfPending()
{
    // The outgoing set is marked stale before it is swapped into pendingSet, so only a later
    // publish can make it ready again.
    uploadSet->ready = false;
    uploadSet = pendingSet.exchange (uploadSet);
    if (! uploadSet->ready || uploadSet->vertices.empty())
        return;

    const auto vertexBytes = static_cast<GLsizeiptr> (uploadSet->vertices.size() * sizeof (float));
    // When sizes are unchanged only the vertices are rewritten: in line mode the indices depend
    // only on the count, and the quad's indices are fixed.
    if (buffersSized)
    {
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        glBufferSubData (GL_ARRAY_BUFFER, 0, vertexBytes, uploadSet->vertices.data());
    }
    else
    {
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData (GL_ARRAY_BUFFER, vertexBytes, uploadSet->vertices.data(), GL_DYNAMIC_DRAW);
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData (GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr> (uploadSet->indices.size() * sizeof (GLuint)),
                      uploadSet->indices.data(), GL_DYNAMIC_DRAW);
    }
    drawnCount = static_cast<GLsizei> (uploadSet->indices.size());
    // Swapping with empty vectors frees their capacity as well as clearing them.
    std::vector<float>().swap (uploadSet->vertices);
    std::vector<GLuint>().swap (uploadSet->indices);
    uploadPending = false;
    buffersSized = true;
}

void OpenGLPlot::PlotMesh::draw (Attributes& attributes, GLenum mode)
{
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    attributes.enable();
    glDrawElements (mode, drawnCount, GL_UNSIGNED_INT, nullptr);
    attributes.disable();
}

//==============================================================================
OpenGLPlot::StandardAttributes::StandardAttributes (juce::OpenGLShaderProgram& program)
{
    // The attribute exists only if the program declares aPosition; otherwise enable and disable do
    // nothing.
    if (glGetAttribLocation (program.getProgramID(), "aPosition") >= 0)
        position = std::make_unique<juce::OpenGLShaderProgram::Attribute> (program, "aPosition");
}

void OpenGLPlot::StandardAttributes::enable()
{
    if (position == nullptr)
        return;
    // Two tightly packed floats per vertex, read from offset 0 of the bound vertex buffer.
    glVertexAttribPointer (position->attributeID, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray (position->attributeID);
}

void OpenGLPlot::StandardAttributes::disable()
{
    if (position != nullptr)
        glDisableVertexAttribArray (position->attributeID);
}

OpenGLPlot::UniformPtr OpenGLPlot::makeUniform (juce::OpenGLShaderProgram& program, const char* name)
{
    // A name the linked program lacks yields null; every setter checks for it before writing.
    if (glGetUniformLocation (program.getProgramID(), name) < 0)
        return nullptr;
    return std::make_unique<juce::OpenGLShaderProgram::Uniform> (program, name);
}

OpenGLPlot::LineUniforms::LineUniforms (juce::OpenGLShaderProgram& p)
    : resolution (makeUniform (p, "resolution")),
      dataTexResolution (makeUniform (p, "dataTexResolution")),
      dividePos (makeUniform (p, "dividePos")),
      divideColAbove (makeUniform (p, "divideColAbove")),
      divideColBelow (makeUniform (p, "divideColBelow")),
      mainLineColour (makeUniform (p, "mainLineColour")),
      mainLineThickness (makeUniform (p, "mainLineThickness")),
      fftLineColour (makeUniform (p, "fftLineColour")),
      fftLineThickness (makeUniform (p, "fftLineThickness")),
      backgroundColour (makeUniform (p, "backgroundColour")),
      plotMinY (makeUniform (p, "plotMinY")),
      plotMaxY (makeUniform (p, "plotMaxY")),
      plotMinX (makeUniform (p, "plotMinX")),
      plotMaxX (makeUniform (p, "plotMaxX")),
      maskH (makeUniform (p, "maskH")),
      maskV (makeUniform (p, "maskV")),
      lineAlpha (makeUniform (p, "lineAlpha")),
      mousePosAndAlpha (makeUniform (p, "mousePosAndAlpha")),
      dcLevel (makeUniform (p, "dcLevel")),
      dataTexture (makeUniform (p, "dataTexture"))
{
}

OpenGLPlot::RulerUniforms::RulerUniforms (juce::OpenGLShaderProgram& p)
    : resolution (makeUniform (p, "resolution")),
      position (makeUniform (p, "position")),
      lineColour (makeUniform (p, "lineColour")),
      maskH (makeUniform (p, "maskH")),
      maskV (makeUniform (p, "maskV"))
{
}

//==============================================================================
OpenGLPlot::OpenGLPlot()
{
    // The base attached the context and switched continuous repainting on; the context is created
    // only once the component is shown, so its set-up can still change here.
    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    // With multisampling off, continuous repainting off and component painting on, frames come
    // only from triggerRepaint and the component's own paint.
    openGLContext.setMultisamplingEnabled (false);
    // 8 bits per colour, 8 alpha, 16 depth, no stencil, and no accumulation buffer.
    juce::OpenGLPixelFormat format (8, 8, 16, 0);
    format.accumulationBufferRedBits = format.accumulationBufferGreenBits = 0;
    format.accumulationBufferBlueBits = format.accumulationBufferAlphaBits = 0;
    format.multisamplingLevel = 0;
    openGLContext.setPixelFormat (format);
    openGLContext.setContinuousRepainting (false);
    openGLContext.setComponentPaintingEnabled (true);
}

OpenGLPlot::~OpenGLPlot()
{
    // Normally MagnitudePlot has detached already; this covers a plot used on its own.
    shutdownOpenGL();
    if (auto* source = mouseSource.getComponent())
        source->removeMouseListener (this);
    for (auto* layer : layers)
        layer->removeListener (this);
}

void OpenGLPlot::resized()
{
    // Size and layout change under the lock so that render never sees a half-updated set.
    const juce::ScopedLock sl (plotLock);
    plotWidth = getWidth();
    plotHeight = getHeight();
    layOutLayers();
}

// Callers hold plotLock; each layer is placed on plotArea, rebuilt and republished to its row.
void OpenGLPlot::layOutLayers()
{
    for (auto* layer : layers)
    {
        layer->setBounds (plotArea);
        layer->rebuild();
        publishLayer (layer);
    }
}

void OpenGLPlot::setPlotArea (juce::Rectangle<int> area)
{
    const juce::ScopedLock sl (plotLock);
    if (area == plotArea)
        return;
    plotArea = area;
    layOutLayers();
}

juce::Rectangle<int> OpenGLPlot::getPlotArea() const
{
    const juce::ScopedLock sl (plotLock);
    return plotArea;
}

void OpenGLPlot::setDividers (float below, float beyond, float dcRange)
{
    const juce::ScopedLock sl (plotLock);
    belowAudibleX = below;
    beyondAudibleX = beyond;
    dcRangeY = dcRange;
}

// Copies a layer's style, margins, mapping and DC level pointer into its row; the caller holds
// plotLock and render reads only these copies.
void OpenGLPlot::publishLayer (PlotLayer* layer)
{
    for (int i = 0; i < layers.size(); ++i)
    {
        if (layers.getUnchecked (i) != layer)
            continue;
        auto& row = rows[static_cast<size_t> (i)];
        row.opacityTarget = layer->getCurveOpacity();
        row.strokeColour = layer->getStrokeColour();
        row.strokeWidth = layer->getStrokeWidth();
        row.margins = layer->getMargins();
        row.mapping = layer->getValueMapping();
        row.dcLevel = &layer->dcLevel;
    }
}

void OpenGLPlot::layerMarginsChanged (PlotLayer* layer)
{
    const juce::ScopedLock sl (plotLock);
    publishLayer (layer);
}

void OpenGLPlot::layerStyleChanged (PlotLayer* layer)
{
    {
        const juce::ScopedLock sl (plotLock);
        publishLayer (layer);
    }
    openGLContext.triggerRepaint();
}

void OpenGLPlot::layerDeleted (PlotLayer* layer)
{
    const juce::ScopedLock sl (plotLock);
    // Walking backwards keeps the remaining indices valid after a removal; rows loses the same
    // index, so the two vectors stay parallel.
    for (int i = layers.size(); --i >= 0;)
    {
        if (layers.getUnchecked (i) != layer)
            continue;
        layers.remove (i);
        rows.erase (rows.begin() + i);
    }
}

void OpenGLPlot::addLayer (PlotLayer* layer)
{
    if (layer == nullptr)
        return;
    const juce::ScopedLock sl (plotLock);
    // The layer is hidden because the plot draws its curve; its row is appended, so index i in
    // layers always matches rows[i].
    layer->attached = true;
    layer->addListener (this);
    layer->setVisible (false);
    layers.add (layer);
    rows.emplace_back();
    publishLayer (layer);
}

void OpenGLPlot::setRanges (float newDbMin, float newDbMax, float newFreqMin, float newFreqMax)
{
    // Ranges that plotRangesCanMap rejects leave everything unchanged.
    if (! plotRangesCanMap (newDbMin, newDbMax, newFreqMin, newFreqMax))
        return;
    {
        const juce::ScopedLock sl (plotLock);
        dBMin = newDbMin;
        dBMax = newDbMax;
        freqMin = newFreqMin;
        freqMax = newFreqMax;
    }
    // updateGrid takes the lock itself, so it is called after this block has released it.
    updateGrid();
    repaint();
}

float OpenGLPlot::getFreqMin() const { const juce::ScopedLock sl (plotLock); return freqMin; }
float OpenGLPlot::getFreqMax() const { const juce::ScopedLock sl (plotLock); return freqMax; }
float OpenGLPlot::getDbMin() const { const juce::ScopedLock sl (plotLock); return dBMin; }
float OpenGLPlot::getDbMax() const { const juce::ScopedLock sl (plotLock); return dBMax; }

void OpenGLPlot::setCrosshairEnabled (bool on)
{
    const juce::ScopedLock sl (plotLock);
    crosshairEnabled = on;
    // handleDragged is recomputed whenever the crosshair or mouse changes, and render hides the
    // crosshair while a handle is dragged.
    handleDragged = handleArea != nullptr && handleArea->getDraggedHandle() != nullptr;
}

bool OpenGLPlot::isCrosshairEnabled() const
{
    const juce::ScopedLock sl (plotLock);
    return crosshairEnabled;
}

void OpenGLPlot::setMousePosition (juce::Point<float> positionInPlot)
{
    {
        const juce::ScopedLock sl (plotLock);
        mousePosition = positionInPlot;
        handleDragged = handleArea != nullptr && handleArea->getDraggedHandle() != nullptr;
    }
    // Only a crosshair that can show needs a new frame for a mouse move.
    if (crosshairEnabled || mouseHeld.load())
        openGLContext.triggerRepaint();
}

void OpenGLPlot::updateMouseFrom (const juce::MouseEvent& e, bool over)
{
    // Not over the plot becomes a point far outside it, which render treats as outside.
    setMousePosition (over ? e.getEventRelativeTo (this).position : juce::Point<float> (-1.0e6f, -1.0e6f));
}

void OpenGLPlot::mouseEnter (const juce::MouseEvent& e) { updateMouseFrom (e, true); }
void OpenGLPlot::mouseMove (const juce::MouseEvent& e) { updateMouseFrom (e, true); }
void OpenGLPlot::mouseDrag (const juce::MouseEvent& e) { updateMouseFrom (e, true); }

void OpenGLPlot::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the top-level component leaves the plot; leaving one of its children for another
    // is followed by an enter that brings the position back.
    updateMouseFrom (e, e.eventComponent != mouseSource.getComponent());
}

void OpenGLPlot::parentHierarchyChanged()
{
    // The plot listens on its top-level component, nested children included, so it sees moves
    // anywhere in the window; a plot without a parent listens nowhere.
    auto* top = getParentComponent() != nullptr ? getTopLevelComponent() : nullptr;
    if (top == mouseSource.getComponent())
        return;
    if (auto* old = mouseSource.getComponent())
        old->removeMouseListener (this);
    mouseSource = top;
    if (top != nullptr)
        top->addMouseListener (this, true);
}

void OpenGLPlot::setRulerMask (int newFadeLeft, int newFadeRight, int newFadeTop, int newFadeBottom,
                               int newMarginLeft, int newMarginRight, int newMarginTop, int newMarginBottom)
{
    const juce::ScopedLock sl (plotLock);
    if (newFadeLeft == fadeLeft && newFadeRight == fadeRight && newFadeTop == fadeTop && newFadeBottom == fadeBottom
        && newMarginLeft == marginLeft && newMarginRight == marginRight && newMarginTop == marginTop
        && newMarginBottom == marginBottom)
        return;
    // Negative fades count as 0.
    fadeLeft = std::max (0, newFadeLeft);
    fadeRight = std::max (0, newFadeRight);
    fadeTop = std::max (0, newFadeTop);
    fadeBottom = std::max (0, newFadeBottom);
    marginTop = newMarginTop;
    marginBottom = newMarginBottom;
    const int w = getWidth();
    // When the width cannot hold both margins, both become w minus half their sum: w = 100 with 80
    // + 60 gives 100 - 70 = 30 each.
    if (w < newMarginLeft + newMarginRight)
        marginLeft = marginRight = w - (newMarginLeft + newMarginRight) / 2;
    else
    {
        marginLeft = newMarginLeft;
        marginRight = newMarginRight;
    }
}

void OpenGLPlot::setFrameEndHook (FrameHook hook)
{
    const juce::ScopedLock sl (plotLock);
    frameEndHook = std::move (hook);
}

// The hook receives the viewport size in device pixels, and renderedFrames counts every frame that
// reaches the end.
void OpenGLPlot::frameEnd (int width, int height)
{
    if (frameEndHook)
        frameEndHook (width, height);
    ++renderedFrames;
}

OpenGLPlot::ProgramState OpenGLPlot::getProgramState() const
{
    const juce::ScopedLock sl (plotLock);
    return { lineProgram != nullptr, rulerProgram != nullptr, lastShaderError };
}

//==============================================================================
void OpenGLPlot::initialise()
{
    const juce::ScopedLock sl (plotLock);

    // The data image outlives every context: the new texture is loaded from it on the first frame,
    // so the curves come back without new data (and without reading the layers on this thread).
    if (dataImage.isValid())
        dataDirty = true;

    if (dataTexture != nullptr)
        dataTexture->release();
    dataTexture = std::make_unique<juce::OpenGLTexture>();

    // Mesh 0 takes the solid grid and mesh 1 the dotted line; they must exist before buildGrid,
    // which does nothing without them.
    gridMeshes.clear();
    gridMeshes.push_back (std::make_unique<PlotMesh> (openGLContext, true));
    gridMeshes.push_back (std::make_unique<PlotMesh> (openGLContext, true));
    buildGrid();

    quadMesh = std::make_unique<PlotMesh> (openGLContext, false);
    quadMesh->setUnitQuad();

    buildShaderPrograms();
}

void OpenGLPlot::newOpenGLContextCreated()
{
    initialise();
    // JUCE 7.0.5 leaves a context it has just created current on its shared render thread when
    // that frame then stops early (nothing to draw yet, or the message thread asking for the
    // lock back, as it does when an editor closes). Closing that editor then destroys the context
    // and its window from the message thread while the context is still current on the render
    // thread, and the render thread's next switch to another editor's context ends in Mesa on
    // the freed drawable. Every later frame makes the context current and releases it itself.
    juce::OpenGLContext::deactivateCurrentContext();
}

// After this, render skips every drawing step whose object is null and buildGrid returns early
// until initialise runs again.
void OpenGLPlot::shutdown()
{
    const juce::ScopedLock sl (plotLock);
    if (dataTexture != nullptr)
        dataTexture->release();
    dataTexture.reset();
    rulerProgram.reset();
    lineProgram.reset();
    lineAttributes.reset();
    rulerAttributes.reset();
    lineUniforms.reset();
    rulerUniforms.reset();
    quadMesh.reset();
    gridMeshes.clear();
}

void OpenGLPlot::buildShaderPrograms()
{
    // Both stages come from one embedded text; on failure the error is kept for getProgramState
    // and null is returned.
    const auto build = [this] (const char* name) -> std::unique_ptr<juce::OpenGLShaderProgram>
    {
        const auto text = embeddedShaderText (name);
        auto program = std::make_unique<juce::OpenGLShaderProgram> (openGLContext);
        if (program->addVertexShader (decodeShaderSource (text, ShaderStage::vertex))
            && program->addFragmentShader (decodeShaderSource (text, ShaderStage::fragment))
            && program->link())
            return program;
        lastShaderError = juce::String (name) + ": " + program->getLastError();
        return nullptr;
    };

    // Attributes and uniforms are created only for a program that linked; a failed program leaves
    // its part of the render skipped.
    if (auto program = build ("LineShader_shader"))
    {
        lineProgram = std::move (program);
        lineAttributes = std::make_unique<StandardAttributes> (*lineProgram);
        lineUniforms = std::make_unique<LineUniforms> (*lineProgram);
    }
    if (auto program = build ("RulerShader_shader"))
    {
        rulerProgram = std::move (program);
        rulerAttributes = std::make_unique<StandardAttributes> (*rulerProgram);
        rulerUniforms = std::make_unique<RulerUniforms> (*rulerProgram);
    }
}

//==============================================================================
juce::PixelARGB OpenGLPlot::packPlotValue (float v)
{
    // Fixed point with 1/512 px resolution and an offset of 200, rounded: v = 0 gives 102400 =
    // 0x019000, so R 0x01, G 0x90, B 0x00.
    const double scaled = (static_cast<double> (v) + 200.0) * 512.0 + 0.5;
    // NaN and values at or below -200 pack to 0; the top is held at 8388608, which is 0x800000, so
    // values beyond about 16184 all pack alike.
    const auto n = ! (scaled > 0.0) ? 0u : (scaled >= 8388608.0 ? 8388608u : static_cast<juce::uint32> (scaled));
    return juce::PixelARGB (255, static_cast<juce::uint8> ((n >> 16) & 0xff), static_cast<juce::uint8> ((n >> 8) & 0xff),
                            static_cast<juce::uint8> (n & 0xff));
}

juce::String OpenGLPlot::decodeShaderSource (const juce::String& text, ShaderStage stage)
{
    const std::string source = text.toStdString();
    std::string out;
    bool inStage = false;

    // Marker lines switch the stage and are not copied; lines before the first marker are dropped.
    // For example, "#vertex___\nA\n#fragment___\nB" gives "A\n" for vertex and "B\n" for fragment.
    const auto takeLine = [&] (const std::string& line)
    {
        if (line.find ("#vertex___") != std::string::npos)
            inStage = stage == ShaderStage::vertex;
        else if (line.find ("#fragment___") != std::string::npos)
            inStage = stage == ShaderStage::fragment;
        else if (inStage)
            out += line + "\n";
    };

    size_t start = 0;
    for (size_t i = 0; i < source.size(); ++i)
    {
        const char ch = source[i];
        if (ch != '\r' && ch != '\n')
            continue;
        takeLine (source.substr (start, i - start));
        // \r\n counts as one line break, while a lone \r or \n each end a line.
        if (ch == '\r' && i + 1 < source.size() && source[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < source.size())
        takeLine (source.substr (start));
    return juce::String (out);
}

juce::String OpenGLPlot::embeddedShaderText (const char* resourceName)
{
    int size = 0;
    const char* data = getEmbeddedResource (resourceName, size);
    // A missing or empty resource gives an empty text, so the shader build fails and records its
    // error.
    if (data == nullptr || size <= 0)
        return {};
    return juce::String (std::string (data, static_cast<size_t> (size)));
}
