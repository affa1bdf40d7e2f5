/*
 * Pure arithmetic for the product editor's geometry: compute places every control from one scale
 * and size, and the size helpers turn stored or requested dimensions into pixel sizes and back.
 * All lengths go through scaled, so a design length maps to the same pixels everywhere.
 */
#include "editor/ProductLayout.h"

#include <cfenv>
#include <cmath>

namespace productlayout
{
int scaled (float k, float s) noexcept
{
    // k = 55 at s = 1.25: 68.75 + 0.5 = 69.25, floored to 69.
    return (int) std::floor (k * s + 0.5f);
}

float normaliseScale (float scale) noexcept
{
    // Exact comparisons: a scale of 1.3 is not one of the offered ones and reads as 1.0, which
    // toolbarHeightFor turns into 29.
    if (scale == 1.25f)
        return 1.25f;
    if (scale == 1.5f)
        return 1.5f;
    return 1.0f;
}

int toolbarHeightFor (float scale) noexcept
{
    const auto s = normaliseScale (scale);
    return s == 1.5f ? 43 : (s == 1.25f ? 36 : 29);
}

Layout compute (float s, int W, int H, int T, int helpButtonX) noexcept
{
    const auto R = [s] (float k) { return scaled (k, s); };
    using Rect = juce::Rectangle<int>;

    Layout l;
    // An editor shorter than its toolbar gets a plot height of 0 rather than a negative one.
    const int P = juce::jmax (0, H - T);
    l.display = { 0, T, W, P };

    // The knob row hangs from the editor's bottom edge, whatever the toolbar's height; the
    // frequency knob moves right once the editor is wide enough to centre the row.
    const int u = H - R (146);
    // At s = 1 each of the three terms is 11 + 110, so D = (W - 457) / 3 in integer division; the
    // frequency knob stays at x = 166 until W reaches 958, where D becomes 167.
    const int D = (W - 3 * (R (11) + 2 * R (55)) - R (84) - R (10)) / 3;

    l.fullScreenButton = { helpButtonX - R (25), R (3), R (24), R (22) };
    l.freq = { juce::jmax (R (166), D), u, 2 * R (55), 2 * R (55) };
    l.slope = { l.freq.getRight() + R (11), u, 2 * R (39), 2 * R (39) };
    l.minPhase = { l.slope.getX() + R (5), l.slope.getBottom(), R (32), R (24) };
    l.mixedPhase = { l.minPhase.getRight() + R (3), l.minPhase.getY(), R (32), R (24) };
    const int mixSize = 2 * R (39) + R (12);
    l.mix = { l.slope.getRight() + R (11), u + 2 * R (55) - 2 * R (39) - R (14), mixSize, mixSize };
    l.dynamic = { l.mix.getRight() + R (11) + R (4), u + R (22), R (71), R (24) };
    l.even = { l.dynamic.getX(), l.dynamic.getBottom() + R (7), R (34), R (24) };
    l.odd = { l.even.getRight() + R (3), l.even.getY(), R (34), R (24) };
    l.sub = { l.even.getX(), l.odd.getBottom() + R (1), R (71), R (24) };
    l.bypass = { W - R (90), l.dynamic.getY(), R (71), 2 * R (24) + R (7) };
    l.bypassAll = { l.bypass.getX(), l.bypass.getBottom() + R (1), l.bypass.getWidth(), R (24) };
    l.analyserIn = { l.fullScreenButton.getX() - R (80), R (4), R (32), R (23) };
    l.analyserOut = { l.analyserIn.getRight() + R (3), l.analyserIn.getY(), R (32), R (23) };

    l.knobTextBoxWidth = R (64);
    // The half is rounded before doubling, so the height stays even: 24, 28 and 34 pixels at 1,
    // 1.25 and 1.5.
    l.knobTextBoxHeight = 2 * R (11.5f);

    l.energyLabel = { l.odd.getRight() + R (11) + R (5), u + R (57), R (56), R (20) };
    l.energySlider = { l.energyLabel.getX(), l.energyLabel.getBottom(), R (56), R (24) };

    l.cornerResizeArea = Rect (W - R (30), H - R (30), R (30), R (30));
    l.rightResizeArea = Rect (W - R (10), 0, R (10), H);
    l.dcHelpArea = Rect (0, 0, R (10), H);
    l.bottomResizeArea = Rect (0, H - R (10), W, R (10));

    // Uses the plot height P, not H, so the handle sits in the plot's bottom-right corner in plot
    // coordinates.
    l.resizeHandle = { W - R (16), P - R (16), R (16), R (16) };
    return l;
}

//==============================================================================================

juce::Rectangle<int> minimumSize (float scale, int toolbarHeight) noexcept
{
    return { 0, 0, scaled ((float) minimumWidth, scale), scaled ((float) minimumHeight, scale) + toolbarHeight };
}

int parseCustomDimension (const juce::String& text) noexcept
{
    // Read by hand: a number of any length must not overflow on its way to the bound.
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    int value = 0;
    bool anyDigit = false;
    while (p.isDigit())
    {
        // Checked after each digit, so value never exceeds 10 * 8192 + 9 before returning; a sign
        // or any non-digit stops the scan, so "-5" gives 0 and "800px" gives 800.
        value = value * 10 + (int) (*p - '0');
        anyDigit = true;
        if (value > maximumPixels)
            return 0;
        ++p;
    }
    return anyDigit ? value : 0;
}

juce::Rectangle<int> defaultSize (float scale, int toolbarHeight, int customWidth, int customHeight) noexcept
{
    // Each dimension is checked on its own: a custom width of 900 with a height of 100 gives 900 x
    // 510 design pixels.
    const int w = customWidth > customDefaultThreshold ? customWidth : factoryWidth;
    const int h = customHeight > customDefaultThreshold ? customHeight : factoryHeight;
    return { 0, 0, scaled ((float) w, scale), scaled ((float) h, scale) + toolbarHeight };
}

bool isCustomDefaultUnset (int customWidth, int customHeight) noexcept
{
    return customWidth <= customDefaultThreshold && customHeight <= customDefaultThreshold;
}

juce::Point<int> constrainSize (int width, int height, float scale, int toolbarHeight) noexcept
{
    const auto minimum = minimumSize (scale, toolbarHeight);
    // Raised to the minimum first, then clamped, so the maximum wins; at s = 1.5 the minimum width
    // is 1101.
    width = juce::jlimit (0, maximumPixels, juce::jmax (width, minimum.getWidth()));
    height = juce::jlimit (0, maximumPixels, juce::jmax (height, minimum.getHeight()));
    return { width, height };
}

juce::Point<int> designSizeOf (int width, int height, float scale, int toolbarHeight) noexcept
{
    const auto roundHalfEven = [] (double v)
    {
        // The caller's rounding mode is saved and restored around nearbyint, which under
        // FE_TONEAREST sends a half to the even neighbour.
        const int previous = std::fegetround();
        std::fesetround (FE_TONEAREST);
        const auto r = std::nearbyint (v);
        std::fesetround (previous);
        return (int) r;
    };
    return { roundHalfEven ((double) width / (double) scale),
             roundHalfEven ((double) (height - toolbarHeight) / (double) scale) };
}
} // namespace productlayout
