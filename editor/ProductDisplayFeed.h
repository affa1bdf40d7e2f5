#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

struct FilterModel;

// The numbers the product editor's tick hands to its spectrum display, apart from the display.
namespace displayfeed
{
// A curve without data.
constexpr double emptyCurveDb = -200.0;
// The DC bar of a signal that carries no DC: far below the plot.
constexpr float noDcDb = -1000.0f;
// Magnitudes below this draw as emptyCurveDb.
constexpr double magnitudeFloor = 1.0e-10;

// The spectrum processors' smoothing mode for the analyzerSmoothing choice: "Raw" none, "1/12
// oct" a twelfth of an octave (4), "1/3 oct" a third (2).
int smoothingModeFor (int choice) noexcept;

// How far the output's DC lies below the input's: the DC is removed except for the part the mix
// lets through.
float outputDcOffsetDb (bool bypassOn, double mixNormalised) noexcept;

// The filter's magnitude in dB at every grid frequency.
void evaluateFilterCurve (const FilterModel& model, const std::vector<double>& frequencies, std::vector<double>& curve);

// The read-out area: the display less a margin at its bottom (editor coordinates).
bool isInReadoutArea (juce::Point<int> position, juce::Rectangle<int> display, int bottomMargin) noexcept;
} // namespace displayfeed
