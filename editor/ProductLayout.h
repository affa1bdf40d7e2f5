#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Geometry of the product editor, kept free of components so that every rule can be checked
// with plain numbers: where each control sits at a given scale and size, and which sizes the
// editor may take.
namespace productlayout
{
// A design length k at UI scale s in pixels: floor (k * s + 0.5), in single precision.
int scaled (float k, float s) noexcept;

// The three scales the editor offers; anything else means 100 %.
float normaliseScale (float scale) noexcept;
// The toolbar strip's height at a scale: 29, 36 or 43.
int toolbarHeightFor (float scale) noexcept;

// Where every component of the editor sits. Rectangles of controls that live in the plot are
// in the plot's coordinates (origin at the editor's (0, toolbarHeight)); the rest are in the
// editor's.
struct Layout
{
    // Editor coordinates.
    juce::Rectangle<int> display, fullScreenButton, analyserIn, analyserOut;
    juce::Rectangle<int> cornerResizeArea, rightResizeArea, dcHelpArea, bottomResizeArea;

    // Plot coordinates.
    juce::Rectangle<int> freq, slope, minPhase, mixedPhase, mix, dynamic, even, odd, sub;
    juce::Rectangle<int> bypass, bypassAll, energyLabel, energySlider, resizeHandle;

    // The knobs' text boxes.
    int knobTextBoxWidth = 0, knobTextBoxHeight = 0;
};

// The layout of an editor of width x height at the given scale, whose toolbar is toolbarHeight
// high and whose toolbar help button starts at helpButtonX.
Layout compute (float scale, int width, int height, int toolbarHeight, int helpButtonX) noexcept;

//==============================================================================================
// Sizes

constexpr int maximumPixels = 8192;
// Design pixels (100 %, toolbar excluded).
constexpr int factoryWidth = 680, factoryHeight = 510;
constexpr int minimumWidth = 734, minimumHeight = 400;
// A custom default dimension counts only above this.
constexpr int customDefaultThreshold = 100;

// (0, 0, R(734), R(400) + T).
juce::Rectangle<int> minimumSize (float scale, int toolbarHeight) noexcept;

// The stored custom default dimension: a decimal integer from 0 to maximumPixels; anything
// else (a larger number, a negative one, no number) reads as 0, which means "not set".
int parseCustomDimension (const juce::String& text) noexcept;

// (0, 0, R(w), R(h) + T) with w and h the custom default where set (> 100), else 680 x 510.
juce::Rectangle<int> defaultSize (float scale, int toolbarHeight, int customWidth, int customHeight) noexcept;

// No custom default in force: neither dimension is set (both design values, so the answer does
// not depend on the scale).
bool isCustomDefaultUnset (int customWidth, int customHeight) noexcept;

// A requested size raised to the minimum and limited to maximumPixels.
juce::Point<int> constrainSize (int width, int height, float scale, int toolbarHeight) noexcept;

// The editor's size in design pixels for "Use This Plugin's Size As New Default": W / s and
// (H - T) / s, each rounded to the nearest integer, halves to even.
juce::Point<int> designSizeOf (int width, int height, float scale, int toolbarHeight) noexcept;
} // namespace productlayout
