#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <juce_opengl/juce_opengl.h>

#include "plot/PlotLayer.h"

class BandHandleArea;

// The drawing engine of the frequency display: an OpenGL 3.2 core component that draws the curves
// of its plot layers on the GPU. Each curve is packed into one row of a small data texture
// (1024 x 4 texels, one pixel y per column); the line program draws all curves per fragment on
// one full-plot quad, the ruler program draws the grid meshes.
//
// Threads: the message thread changes layers, geometry and styles; JUCE's render thread runs
// initialise, render and shutdown. Everything the render reads is published by the message
// thread under the plot lock (sizes, mouse, styles, opacities, masks, ranges); the render never
// reads a component, a layer's columns or the desktop. The message thread never holds the plot
// lock while it waits for the render thread (detaching the context, for one).
//
// Data texture format: image row r holds layer r; a value v (pixel y, 0 at the top) is stored as
// n = (v + 200) x 512 + 0.5 clamped to [0, 8388608], red = bits 16-23, green 8-15, blue 0-7,
// alpha 255, and decoded as (red x 65536 + green x 256 + blue) / 512 - 200.
class OpenGLPlot : public juce::OpenGLAppComponent, public PlotLayer::Listener
{
public:
    using UniformPtr = std::unique_ptr<juce::OpenGLShaderProgram::Uniform>;

    enum class ShaderStage
    {
        vertex,
        fragment
    };

    OpenGLPlot();
    ~OpenGLPlot() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void initialise() override;
    void shutdown() override;
    // JUCE's render thread, right after it created and made current a new context.
    void newOpenGLContextCreated() override;
    void render() override {}

    virtual void buildShaderPrograms();
    // Rebuilds the grid meshes from the ranges and the size (message thread).
    virtual void updateGrid() {}

    void curveChanged (PlotLayer*) override {}
    void layerAreaChanged (PlotLayer*) override {}
    void layerMarginsChanged (PlotLayer* layer) override;
    void layerStyleChanged (PlotLayer* layer) override;
    void layerDeleted (PlotLayer* layer) override;

    // Registers a curve source: layer 0 is the main curve, 1 and 2 the analyser curves.
    void addLayer (PlotLayer* layer);
    // Ignored unless every value is finite, freqMin > 0, freqMax > freqMin and dBMax > dBMin.
    void setRanges (float dBMin, float dBMax, float freqMin, float freqMax);
    float getFreqMin() const;
    float getFreqMax() const;
    float getDbMin() const;
    float getDbMax() const;

    // The crosshair shows while it is enabled (or the mouse is held, see mouseHeld) and the mouse
    // lies over the plot above the control strip. The plot follows the mouse over its top-level
    // component by itself; an editor may also pass positions in plot coordinates explicitly.
    void setCrosshairEnabled (bool on);
    bool isCrosshairEnabled() const;
    void setMousePosition (juce::Point<float> positionInPlot);
    // Set by the editor while the left button, pressed over the plot, is held.
    std::atomic<bool> mouseHeld { false };

    void setRulerMask (int fadeLeft, int fadeRight, int fadeTop, int fadeBottom,
                       int marginLeft, int marginRight, int marginTop, int marginBottom);
    // The layers' area (their bounds) and the grid's offset.
    void setPlotArea (juce::Rectangle<int> area);
    juce::Rectangle<int> getPlotArea() const;
    // x of the lower and upper audible limits and y of the DC bars' reference level.
    void setDividers (float belowAudibleX, float beyondAudibleX, float dcRangeY);

    // The editor's handle area; the plot hides the crosshair while a handle is dragged.
    BandHandleArea* handleArea = nullptr;

    static juce::PixelARGB packPlotValue (float v);
    // One stage of a combined shader text: the lines after the stage's marker line ("#vertex___"
    // or "#fragment___") up to the other marker, each ended by "\n". Lines end at CR LF, LF or CR.
    static juce::String decodeShaderSource (const juce::String& text, ShaderStage stage);
    // An embedded shader text, exactly the resource's bytes; empty when there is no such resource.
    static juce::String embeddedShaderText (const char* resourceName);

    // For tests and diagnostics.
    struct ProgramState
    {
        bool line = false, ruler = false;
        juce::String lastError;
    };
    ProgramState getProgramState() const;
    // Runs on the render thread at the end of every drawn frame, context current, plot lock held,
    // with the size of the viewport drawn into (in the window's pixels).
    using FrameHook = std::function<void (int width, int height)>;
    void setFrameEndHook (FrameHook hook);
    int getRenderedFrames() const noexcept { return renderedFrames.load(); }

    // MouseListener of the top-level component (message thread).
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;

protected:
    class Attributes
    {
    public:
        virtual ~Attributes() = default;
        virtual void enable() {}
        virtual void disable() {}
    };

    class StandardAttributes;
    // A uniform of a linked program, or null when the program does not declare it.
    static UniformPtr makeUniform (juce::OpenGLShaderProgram& program, const char* name);
    struct LineUniforms;
    struct RulerUniforms;
    class PlotMesh;

    // What the render draws a data-texture row with: copied from its layer under the plot lock
    // whenever the layer changes, plus the extent the plot maintains.
    struct RowState
    {
        float opacityTarget = 0.0f;
        juce::Colour strokeColour;
        float strokeWidth = 0.0f;
        PlotMargins margins;
        PlotValueMapping mapping;
        const std::atomic<float>* dcLevel = nullptr;
        int extentMinY = 9999999, extentMaxY = -9999999, extentMinX = 9999999, extentMaxX = 0;
    };

    // Lock held.
    void publishLayer (PlotLayer* layer);
    void layOutLayers();
    virtual void buildGrid() {}
    void frameEnd (int width, int height);
    void updateMouseFrom (const juce::MouseEvent& e, bool over);

    juce::CriticalSection plotLock;

    juce::Rectangle<int> plotArea;
    float freqMax = 40000.0f, freqMin = 20.0f, dBMax = 10.0f, dBMin = -100.0f;
    bool crosshairEnabled = false;
    int fadeLeft = 0, fadeRight = 0, fadeTop = 0, fadeBottom = 0;
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    float beyondAudibleX = 0.0f, belowAudibleX = 0.0f, dcRangeY = 0.0f;
    int dataWidth = 1024, dataHeight = 4, columnsUsed = 0, rowsUsed = 0;
    bool dataDirty = false;
    juce::Colour backgroundColour;
    juce::uint32 frameTime = 0;
    bool firstFrame = true;
    std::unique_ptr<juce::OpenGLShaderProgram> lineProgram, rulerProgram;
    std::unique_ptr<StandardAttributes> lineAttributes, rulerAttributes;
    std::unique_ptr<LineUniforms> lineUniforms;
    std::unique_ptr<RulerUniforms> rulerUniforms;
    std::unique_ptr<juce::OpenGLTexture> dataTexture;
    juce::Array<PlotLayer*> layers;
    std::vector<RowState> rows;
    std::vector<std::unique_ptr<PlotMesh>> gridMeshes;
    std::unique_ptr<PlotMesh> quadMesh;
    juce::Image dataImage;

    // Published by the message thread for the render.
    int plotWidth = 0, plotHeight = 0;
    juce::Point<float> mousePosition { -1.0e6f, -1.0e6f };
    bool handleDragged = false;
    juce::String lastShaderError;
    FrameHook frameEndHook;
    std::atomic<int> renderedFrames { 0 };

private:
    juce::Component::SafePointer<juce::Component> mouseSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLPlot)
};
