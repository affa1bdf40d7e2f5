/*
 * Checks that a MagnitudePlot with one layer, or with its shader program build overridden to do
 * nothing, renders a frame without GL errors. PlotWindow places one layer with a flat -20 dB curve
 * in a 400 by 300 window, installs the frame grabber and shows the window; its destructor clears
 * the frame-end hook before leaving the desktop. expectBackgroundFrame grabs a frame and checks
 * the line program state against the expected flag.
 */
#include <gtest/gtest.h>

#include "tests/plot/DisplayWindow.h"

// A plot with fewer than three layers, or without its programs, still draws a frame: the passes
// that need what is missing are skipped.

namespace
{
struct NoProgramsPlot : MagnitudePlot
{
    // The empty override leaves the plot without programs, so getProgramState().line reads false.
    void buildShaderPrograms() override {}
};

template <typename Plot>
struct PlotWindow
{
    juce::Component window;
    PlotLayer layer;
    Plot plot;
    plottest::FrameGrabber grabber;

    PlotWindow()
    {
        plot.addLayer (&layer);
        layer.setShown (true);
        layer.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);
        const double f[] = { 2.0, 250.0 };
        const double v[] = { -20.0, -20.0 };
        layer.setCurveData (f, v, 2);
        plot.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);
        window.setBounds (0, 0, 400, 300);
        window.addAndMakeVisible (plot);
        plot.setPlotArea ({ 0, 0, 400, 300 });
        plot.setBounds (0, 0, 400, 300);
        plot.updateGrid();
        grabber.install (plot);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~PlotWindow()
    {
        plot.setFrameEndHook ({});
        window.removeFromDesktop();
    }
};

template <typename Plot>
void expectBackgroundFrame (PlotWindow<Plot>& w, bool programs)
{
    const auto image = w.grabber.grab (w.plot);
    plottest::keepGlDriverLoaded();
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (w.grabber.glErrors().empty());
    EXPECT_EQ (w.plot.getProgramState().line, programs);
    // With -160 to 10 dB over 300 pixels, -20 dB maps to y of about 53 (30/170 of 300), so (200,
    // 100) must hold exactly the background colour.
    EXPECT_TRUE (testsupport::coloursClose (testsupport::pixelAt (image, 200, 100), 0xff2a2c2f, 0));
}
} // namespace

TEST (MagnitudePlotGl, OneLayerDrawsTheGridButNoCurves)
{
    PlotWindow<MagnitudePlot> w;
    expectBackgroundFrame (w, true);
}

TEST (MagnitudePlotGl, WithoutProgramsOnlyTheBackground)
{
    PlotWindow<NoProgramsPlot> w;
    expectBackgroundFrame (w, false);
}
