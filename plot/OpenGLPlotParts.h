#pragma once

#include <atomic>
#include <vector>

#include "plot/OpenGLPlot.h"

// The GPU-side parts of OpenGLPlot, shared by its implementation and MagnitudePlot's.

// The vertex input "aPosition" (two floats per vertex, tightly packed), when the program has it.
class OpenGLPlot::StandardAttributes : public OpenGLPlot::Attributes
{
public:
    explicit StandardAttributes (juce::OpenGLShaderProgram& program);
    void enable() override;
    void disable() override;

    std::unique_ptr<juce::OpenGLShaderProgram::Attribute> position;
};

struct OpenGLPlot::LineUniforms
{
    explicit LineUniforms (juce::OpenGLShaderProgram& program);

    UniformPtr resolution, dataTexResolution, dividePos, divideColAbove, divideColBelow, mainLineColour,
        mainLineThickness, fftLineColour, fftLineThickness, backgroundColour, plotMinY, plotMaxY, plotMinX,
        plotMaxX, maskH, maskV, lineAlpha, mousePosAndAlpha, dcLevel, dataTexture;
};

struct OpenGLPlot::RulerUniforms
{
    explicit RulerUniforms (juce::OpenGLShaderProgram& program);

    UniformPtr resolution, position, lineColour, maskH, maskV;
};

// Vertex and index data of one GPU buffer pair. Triple-buffered: the writer fills its set and
// swaps it with the pending one; the render swaps the pending set with its own and uploads it.
// Created and destroyed on the render thread (context current); written under the plot lock.
class OpenGLPlot::PlotMesh
{
public:
    PlotMesh (juce::OpenGLContext& context, bool lineMode);
    ~PlotMesh();

    // Line meshes: one segment per line, each end moved by half a pixel onto pixel centres.
    void setSegments (const juce::Array<juce::Line<float>>& segments);
    // Triangle meshes: the quad (-1, -1) .. (1, 1) as two triangles.
    void setUnitQuad();

    bool isUploadPending() const noexcept { return uploadPending.load(); }
    bool areBuffersSized() const noexcept { return buffersSized; }
    void uploadIfPending();
    void drawLines (Attributes& a) { draw (a, juce::gl::GL_LINES); }
    void drawTriangles (Attributes& a) { draw (a, juce::gl::GL_TRIANGLES); }

private:
    struct DataSet
    {
        std::vector<float> vertices;
        std::vector<GLuint> indices;
        bool ready = false;
    };

    void publish();
    void draw (Attributes& attributes, GLenum mode);

    juce::OpenGLContext& context;
    GLuint vertexBuffer = 0, indexBuffer = 0;
    int indexCount = 0;
    GLsizei drawnCount = 0;
    bool lineMode;
    DataSet sets[3];
    DataSet* writeSet = &sets[0];
    std::atomic<DataSet*> pendingSet { &sets[1] };
    DataSet* uploadSet = &sets[2];
    std::atomic<bool> uploadPending { false };
    bool buffersSized = false;
};
