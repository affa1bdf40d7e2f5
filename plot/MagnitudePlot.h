#pragma once

#include <atomic>
#include <functional>

#include "plot/OpenGLPlot.h"

// Exponential approach of a displayed value to its target, by elapsed time: per 1/60 s the
// remaining distance shrinks by the factor 1 - c^(1/3). A frame counts for at most 1/30 s, so a
// long pause does not skip a fade; the very first frame jumps to the target.
class ValueAnimator
{
public:
    explicit ValueAnimator (double initialCoefficient = 0.9) { setCoefficient (initialCoefficient); }

    // c in (0, 1): the smaller, the slower.
    void setCoefficient (double c);
    double getCoefficient() const noexcept { return coefficient; }
    void advance (double seconds);
    void jumpToTarget() noexcept { current = target; }
    bool isMoving() const noexcept;

    static constexpr double maxFrameSeconds = 1.0 / 30.0;

    double target = 0.0;
    double current = 0.0;
    double epsilon = 1.0e-5;

private:
    double coefficient = 0.9;
    double keepPerStep = 0.0; // the part of the distance left after 1/60 s
};

// The frequency display's plot: packs the three layers (filter, analyser input, predicted
// output) into the data texture, builds the logarithmic frequency grid and the 10 dB grid,
// animates the curves' opacity and the crosshair, and renders each frame.
class MagnitudePlot : public OpenGLPlot
{
public:
    static constexpr juce::uint32 baseBackground = 0xff232527;
    // The base colour with its brightness x 1.2: the background without high contrast.
    static constexpr juce::uint32 normalBackground = 0xff2a2c2f;
    static constexpr juce::uint32 gridColour = 0x20f0f0f0;
    static constexpr juce::uint32 dottedGridColour = 0x3bf0f0f0;

    MagnitudePlot();
    ~MagnitudePlot() override;

    void render() override;
    void updateGrid() override;
    void curveChanged (PlotLayer* layer) override;

    void setFastAnimations (bool fast, bool force);
    void setHighContrast (bool on, bool force);
    bool isFastAnimations() const;
    bool isHighContrast() const;
    juce::Colour getBackgroundColour() const;

    // The UI scale (message thread); the display sets it and lays the plot out.
    float scale = 1.0f;

    // Milliseconds for the animations; juce::Time::getMillisecondCounter unless a test sets one.
    void setClock (std::function<juce::uint32()> clock);

    // The pixel extent of a data-texture row as the render uses it.
    struct Extent
    {
        int minY, maxY, minX, maxX;
    };
    Extent getExtent (int row) const;
    int getColumnsUsed() const;
    // The displayed opacities of curves 0..2 and of the crosshair (index 3).
    double getAnimatedOpacity (int index) const;
    bool isAnimating() const;

private:
    void buildGrid() override;

    ValueAnimator curveOpacity0, curveOpacity1, curveOpacity2, crosshairOpacity;
    // Written under the plot lock, and read without it too: the editor sets both on every tick,
    // and an unchanged value must not wait for a frame in progress, which holds the lock.
    std::atomic<bool> fastAnimations { false };
    std::atomic<bool> highContrast { false };
    float gridScale = 1.0f; // `scale` as published for the render thread
    std::function<juce::uint32()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnitudePlot)
};
