#pragma once

#include <memory>
#include <vector>

#include "processor/ParameterTypes.h"

// The sixteen parameters the plug-in shows to the host and to its editor, in host order. Every
// other part of the plug-in refers to them by these indices or by their ids.
namespace ProductParams
{
enum Index : int
{
    freq = 0,
    bypass,
    bypassAll,
    analyserIn,
    analyserOut,
    slope,
    mix,
    dynamic,
    sub,
    even,
    odd,
    phase,
    fixedLatency,
    filterEnergyFactor,    // kept only to convert old sessions
    analyzerSmoothing,     // read only by the editor's analyser display
    filterEnergyFactorNew,
    count
};

// The slope's dB view runs over this range of dB per octave.
constexpr double slopeDbMinimum = 3.0;
constexpr double slopeDbMaximum = 48.0;

// Snap lists of the two knobs that snap to a list, unless the configuration names others.
inline constexpr const char* defaultFreqSnapSpec = "5,6,7,8,9,10,11,12,14,16,18,20,22,25,28,31.5,35,40,45,50";
inline constexpr const char* defaultSlopeSnapSpec = ":0:100:10|3,3.7,4.5,6,9,12,15,18,24,30,36,48";

// The default snap spec of the parameter at index, or an empty text for those without one.
juce::String defaultSnapSpec (int index);

// Creates the sixteen parameters in index order, carrying their construction defaults.
std::vector<std::unique_ptr<Parameter>> createProductParameters();
} // namespace ProductParams
