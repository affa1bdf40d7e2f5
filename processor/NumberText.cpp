#include "processor/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace NumberText
{
namespace
{
bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

juce::String fromChars (const char* begin, const char* end)
{
    return juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (end));
}
} // namespace

bool parseLeading (std::string_view text, double& out, std::size_t* usedChars) noexcept
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;

    while (p != end && isBlank (*p))
        ++p;

    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }

    // A number starts with a digit or with a point followed by a digit. This keeps out every
    // spelling of nan and infinity and a second sign, which from_chars would otherwise take.
    if (p == end)
        return false;
    if (! isDigit (*p) && ! (*p == '.' && p + 1 != end && isDigit (p[1])))
        return false;

    // Hexadecimal floats are no decimal numbers: read "0x1p3" as the 0 before the x, as a decimal
    // reader would, rather than as 8.
    double magnitude = 0.0;
    const auto result = std::from_chars (p, end, magnitude, std::chars_format::general);
    if (result.ec != std::errc() || ! std::isfinite (magnitude))
        return false;

    out = negative ? -magnitude : magnitude;
    if (usedChars != nullptr)
        *usedChars = static_cast<std::size_t> (result.ptr - begin);
    return true;
}

bool parseLeading (const juce::String& text, double& out, int* usedChars)
{
    const auto utf8 = text.toStdString();
    std::size_t usedBytes = 0;
    if (! parseLeading (std::string_view (utf8), out, &usedBytes))
        return false;

    // Everything up to the number's end is ASCII, so bytes and characters agree.
    if (usedChars != nullptr)
        *usedChars = static_cast<int> (usedBytes);
    return true;
}

bool parseExact (std::string_view text, double& out) noexcept
{
    std::size_t used = 0;
    double value = 0.0;
    if (! parseLeading (text, value, &used))
        return false;

    for (auto i = used; i < text.size(); ++i)
        if (! isBlank (text[i]))
            return false;

    out = value;
    return true;
}

bool parseExact (const juce::String& text, double& out)
{
    const auto utf8 = text.toStdString();
    return parseExact (std::string_view (utf8), out);
}

juce::String formatFixed (double value, int decimals)
{
    decimals = std::clamp (decimals, 0, 40);
    // 309 integer digits of the largest double, a sign, a point and the decimals fit in 400.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value,
                                       std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};

    // "-0.0" comes from values that round to zero from below; nobody wants to read it.
    const char* begin = buffer;
    if (*begin == '-' && std::all_of (static_cast<const char*> (begin + 1), static_cast<const char*> (result.ptr), [] (char c) { return c == '0' || c == '.'; }))
        ++begin;
    return fromChars (begin, result.ptr);
}

juce::String formatRounded (double value)
{
    return formatFixed (std::floor (value + 0.5), 0);
}

juce::String formatShortest (double value)
{
    if (value == 0.0)
        value = 0.0; // drops the sign of negative zero
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    if (result.ec != std::errc())
        return {};
    return fromChars (buffer, result.ptr);
}
} // namespace NumberText
