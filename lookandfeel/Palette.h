#pragma once

#include <juce_graphics/juce_graphics.h>

// The plug-in's named colours, shared by the look-and-feels, the display and the editor.
// Immutable after the module is loaded; safe to read from any thread.
namespace Palette
{
// Knob and ruler accent; the custom look's button and combo colours derive from it.
inline const juce::Colour accent { 0xff99ccff };
// The dynamic section's controls and its curve in the plot.
inline const juce::Colour dynamicAccent { 0xffff7c8e };
// The latency-change banner draws this with its saturation set to 0.5.
inline const juce::Colour notice { 0xffadff2f };
// Behind text editors, labels and slider text boxes of the custom look.
inline const juce::Colour fieldBackground { 0xff141414 };
// Label text (drawn with its alpha set to 0xcc).
inline const juce::Colour text { 0xffffffff };
} // namespace Palette
