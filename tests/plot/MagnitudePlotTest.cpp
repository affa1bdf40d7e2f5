#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plot/MagnitudePlot.h"
#include "processor/SharedHelpers.h"

namespace
{
juce::uint32 rgbOf (juce::PixelARGB p)
{
    return (static_cast<juce::uint32> (p.getRed()) << 16) | (static_cast<juce::uint32> (p.getGreen()) << 8) | p.getBlue();
}

double decode (juce::PixelARGB p)
{
    return (p.getRed() * 65536.0 + p.getGreen() * 256.0 + p.getBlue()) / 512.0 - 200.0;
}
} // namespace

TEST (OpenGLPlot, PackPlotValue)
{
    struct Case
    {
        float v;
        juce::uint32 rgb;
    };
    for (const Case c : { Case { -200.0f, 0x000000 }, Case { -250.0f, 0x000000 }, Case { 16184.0f, 0x800000 },
                          Case { 1.0e9f, 0x800000 }, Case { 0.0f, 0x019000 }, Case { 30.0f, 0x01cc00 },
                          Case { 30.25f, 0x01cc80 }, Case { std::numeric_limits<float>::quiet_NaN(), 0x000000 } })
    {
        SCOPED_TRACE (c.v);
        const auto p = OpenGLPlot::packPlotValue (c.v);
        EXPECT_EQ (rgbOf (p), c.rgb) << std::hex << rgbOf (p);
        EXPECT_EQ (p.getAlpha(), 255);
    }
    // Nine fractional bits survive the round trip.
    for (const float v : { -199.5f, -0.001953125f, 91.5f, 509.998046875f, 3030.0f })
        EXPECT_NEAR (decode (OpenGLPlot::packPlotValue (v)), v, 1.0 / 1024.0) << v;
}

TEST (OpenGLPlot, DecodeShaderSource)
{
    using Stage = OpenGLPlot::ShaderStage;
    struct Case
    {
        const char* name;
        const char* text;
        const char* vertex;
        const char* fragment;
    };
    for (const Case c : {
             Case { "LF, vertex first", "// head\n#vertex___\nv1\nv2\n#fragment___\nf1\n", "v1\nv2\n", "f1\n" },
             Case { "CR LF, fragment first", "#fragment___ x\r\nf1\r\n#vertex___\r\nv1\r\nv2", "v1\nv2\n", "f1\n" },
             Case { "CR only", "#vertex___\rv1\r#fragment___\rf1\r", "v1\n", "f1\n" },
             Case { "apostrophes in comments", "#vertex___\r\n// the plot's top\r\nv1\r\n#fragment___\r\n// don't\r\nf1\r\n",
                    "// the plot's top\nv1\n", "// don't\nf1\n" },
             Case { "one apostrophe before the markers", "// it's\n#vertex___\nv1\n#fragment___\nf1\n", "v1\n", "f1\n" },
             Case { "no fragment marker", "#vertex___\nv1\n", "v1\n", "" },
             Case { "no markers", "v1\nf1\n", "", "" },
             Case { "empty lines kept", "#vertex___\n\nv1\n\n#fragment___\n", "\nv1\n\n", "" },
         })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (OpenGLPlot::decodeShaderSource (c.text, Stage::vertex), juce::String (c.vertex));
        EXPECT_EQ (OpenGLPlot::decodeShaderSource (c.text, Stage::fragment), juce::String (c.fragment));
    }
}

TEST (OpenGLPlot, EmbeddedShadersAreReadByTheirSizeAndHaveBothStages)
{
    for (const char* name : { "LineShader_shader", "RulerShader_shader" })
    {
        SCOPED_TRACE (name);
        int size = 0;
        ASSERT_NE (getEmbeddedResource (name, size), nullptr);
        const auto text = OpenGLPlot::embeddedShaderText (name);
        EXPECT_EQ (text.length(), size);
        EXPECT_TRUE (text.contains ("\r\n")) << "stored with CR LF line ends";
        for (const auto stage : { OpenGLPlot::ShaderStage::vertex, OpenGLPlot::ShaderStage::fragment })
        {
            const auto code = OpenGLPlot::decodeShaderSource (text, stage);
            EXPECT_TRUE (code.startsWith ("#version 330\n")) << code.substring (0, 40);
            EXPECT_TRUE (code.contains ("void main()"));
            EXPECT_FALSE (code.contains ("___"));
        }
    }
    EXPECT_TRUE (OpenGLPlot::embeddedShaderText ("NoSuchShader_shader").isEmpty());
}

TEST (ValueAnimator, FadesAlikeAtShortAndLongFrames)
{
    // Time to half opacity of a slow fade (the curves' c = 0.0005) with 10 ms and 50 ms frames.
    const auto timeToHalf = [] (double frameSeconds)
    {
        ValueAnimator a (0.0005);
        a.target = 1.0;
        double t = 0.0;
        while (a.current < 0.5 && t < 10.0)
        {
            a.advance (frameSeconds);
            t += frameSeconds;
        }
        return t;
    };
    const double at10 = timeToHalf (0.010), at50 = timeToHalf (0.050);
    // Half opacity after 8.4 steps of 1/60 s: 0.14 s of 10 ms frames; 50 ms frames count for
    // 1/30 s each (five frames, 0.25 s). The old fixed step took over a minute at 50 ms.
    EXPECT_NEAR (at10, 0.14, 0.011);
    EXPECT_NEAR (at50, 0.25, 0.026);

    // At 60 frames per second a frame takes c^(1/3) of the distance, as the fixed step did.
    ValueAnimator fast (0.1);
    fast.target = 1.0;
    fast.advance (1.0 / 60.0);
    EXPECT_NEAR (fast.current, std::cbrt (0.1), 1e-9);

    // A long pause counts as one capped frame: the fade stays visible.
    ValueAnimator paused (0.005);
    paused.target = 1.0;
    paused.advance (5.0);
    EXPECT_NEAR (paused.current, 1.0 - std::pow (1.0 - std::cbrt (0.005), 2.0), 1e-9);
    EXPECT_TRUE (paused.isMoving());

    paused.jumpToTarget();
    EXPECT_FALSE (paused.isMoving());
}

namespace
{
// A plot with the display's three layers, never shown: no GL context, message thread only.
struct PlotWithLayers
{
    MagnitudePlot plot;
    PlotLayer layers[3];

    PlotWithLayers()
    {
        for (auto& l : layers)
        {
            l.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);
            l.setCentred (false);
            l.setValueOffset (-10.0f);
            l.interpolationMode = 4;
            plot.addLayer (&l);
            l.setShown (true);
        }
        plot.setPlotArea ({ 0, 0, 734, 510 });
        plot.setBounds (0, 0, 734, 510);
    }

    bool feed (int index, double level)
    {
        const double f[] = { 2.0, 20.0, 250.0 };
        const double v[] = { level, level, level };
        return layers[index].setCurveData (f, v, 3);
    }
};
} // namespace

TEST (MagnitudePlot, ExtentsOfCurvesInsideAndBelowThePlot)
{
    PlotWithLayers p;
    ASSERT_TRUE (p.feed (0, -20.0));
    EXPECT_EQ (p.plot.getColumnsUsed(), 734);
    const auto inside = p.plot.getExtent (0);
    EXPECT_EQ (inside.minY, 90 - 8);
    EXPECT_EQ (inside.maxY, 90 + 8);
    EXPECT_EQ (inside.minX, 0);
    // The last column before 250 Hz, widened by 8 pixels and capped at W + 1.
    EXPECT_EQ (inside.maxX, 734 + 1);

    // -200 dB lies below the bottom (y 630 > 510): no columns to draw in.
    ASSERT_TRUE (p.feed (1, -200.0));
    const auto below = p.plot.getExtent (1);
    EXPECT_EQ (below.minX, 0);
    EXPECT_EQ (below.maxX, 0);
}

TEST (MagnitudePlot, LayerWithoutColumnsLeavesTheOthersAlone)
{
    PlotWithLayers p;
    ASSERT_TRUE (p.feed (0, -20.0));
    ASSERT_EQ (p.plot.getColumnsUsed(), 734);

    // A layer of width 0 has no columns: its extent is empty, the column count stays.
    p.layers[2].setBounds (0, 0, 0, 510);
    ASSERT_TRUE (p.feed (2, -30.0));
    EXPECT_EQ (p.layers[2].getNumColumns(), 0);
    EXPECT_EQ (p.plot.getColumnsUsed(), 734);
    const auto e = p.plot.getExtent (2);
    EXPECT_EQ (e.minX, 0);
    EXPECT_EQ (e.maxX, 0);
    EXPECT_EQ (e.minY, 0);
    EXPECT_EQ (e.maxY, 0);
    EXPECT_EQ (p.plot.getExtent (0).maxY, 98);
}

TEST (MagnitudePlot, BackgroundAndAnimationSettings)
{
    MagnitudePlot plot;
    EXPECT_EQ (plot.getBackgroundColour().getARGB(), 0xff2a2c2fu);
    plot.setHighContrast (true, false);
    EXPECT_EQ (plot.getBackgroundColour().getARGB(), 0xff232527u);
    plot.setHighContrast (true, false);
    EXPECT_TRUE (plot.isHighContrast());
    plot.setHighContrast (false, true);
    EXPECT_EQ (plot.getBackgroundColour().getARGB(), 0xff2a2c2fu);

    plot.setFastAnimations (true, false);
    EXPECT_TRUE (plot.isFastAnimations());
    plot.setFastAnimations (true, true);
    EXPECT_TRUE (plot.isFastAnimations());
}

TEST (MagnitudePlot, RangesThatCannotMapAreIgnored)
{
    MagnitudePlot plot;
    plot.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& r : { std::array<float, 4> { -160, 10, 0, 250 }, { -160, 10, 250, 2 }, { 10, 10, 2, 250 },
                           { nan, 10, 2, 250 }, { -160, 10, 2, std::numeric_limits<float>::infinity() } })
    {
        plot.setRanges (r[0], r[1], r[2], r[3]);
        EXPECT_EQ (plot.getFreqMin(), 2.0f);
        EXPECT_EQ (plot.getFreqMax(), 250.0f);
        EXPECT_EQ (plot.getDbMin(), -160.0f);
        EXPECT_EQ (plot.getDbMax(), 10.0f);
    }
}

TEST (MagnitudePlot, LayersAndPlotMayGoInEitherOrder)
{
    // A layer that goes first is forgotten by the plot; a plot that goes first leaves the
    // listeners of the layers that remain (both orders run clean under the sanitizers).
    auto plot = std::make_unique<MagnitudePlot>();
    auto first = std::make_unique<PlotLayer>();
    PlotLayer second;
    plot->addLayer (first.get());
    plot->addLayer (&second);
    plot->setBounds (0, 0, 100, 100);
    first.reset();
    EXPECT_EQ (plot->getExtent (1).maxX, 0) << "one row left";
    const double f[] = { 2.0, 250.0 };
    const double v[] = { -20.0, -20.0 };
    second.setBounds (0, 0, 100, 100);
    EXPECT_TRUE (second.setCurveData (f, v, 2));
    EXPECT_EQ (plot->getColumnsUsed(), 100);
    plot.reset();
    EXPECT_TRUE (second.setCurveData (f, v, 2));
}
