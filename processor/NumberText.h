#pragma once

#include <cstddef>
#include <string_view>

#include <juce_core/juce_core.h>

// Number texts that meet the outside world (host text calls, typed values, configuration files,
// state and preset XML) are read and written here, never through the C library's printf/scanf
// family, whose decimal separator follows the process locale that the host may have changed.
// Only finite decimal numbers are understood: "nan", "inf", "infinity", hexadecimal floats and
// numbers too large for a double are not numbers to us, so no outside text can ever put a
// non-finite value into the plug-in.
namespace NumberText
{
// Reads the number at the start of text in the way "%lf" reads it: leading blanks are skipped,
// an optional sign, digits with an optional "." and an optional exponent; whatever follows the
// number (a unit, for example) is ignored. Returns false, leaving out alone, when no finite number
// starts the text. usedChars (optional) receives the count of characters up to the number's end.
bool parseLeading (std::string_view text, double& out, std::size_t* usedChars = nullptr) noexcept;
bool parseLeading (const juce::String& text, double& out, int* usedChars = nullptr);

// As parseLeading, but the whole text (blanks around it allowed) must be the number.
bool parseExact (std::string_view text, double& out) noexcept;
bool parseExact (const juce::String& text, double& out);

// "%.*f": fixed notation with the given count of decimals (0 to 40), the point as separator.
// Negative zero is written without its sign.
juce::String formatFixed (double value, int decimals);

// "%d" of floor(value + 0.5): the value rounded half up, without decimals.
juce::String formatRounded (double value);

// The shortest text that reads back as exactly the same double.
juce::String formatShortest (double value);
} // namespace NumberText
