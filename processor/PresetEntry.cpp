/*
 * Holds one preset's name and, per parameter, a value, a mask bit and a default, in vectors sized
 * once by the constructor. The accessors check every index, so a read outside the entry gives 0.0
 * or false, and a write outside it is ignored.
 */
#include "processor/PresetEntry.h"

// A negative count gives an empty entry, with all three vectors of size 0 and valueCount 0.
PresetEntry::PresetEntry (int count)
    : values ((size_t) juce::jmax (0, count), 0.0),
      valueMask ((size_t) juce::jmax (0, count), false),
      defaultValues ((size_t) juce::jmax (0, count), 0.0),
      valueCount (juce::jmax (0, count))
{
}

void PresetEntry::setValue (int index, double value, bool setMask)
{
    if (index < 0 || (size_t) index >= values.size())
        return;

    values[(size_t) index] = value;
    if ((size_t) index < valueMask.size())
        valueMask[(size_t) index] = setMask;
}

double PresetEntry::getValue (int index) const noexcept
{
    return index >= 0 && (size_t) index < values.size() ? values[(size_t) index] : 0.0;
}

bool PresetEntry::isMasked (int index) const noexcept
{
    return index >= 0 && (size_t) index < valueMask.size() && valueMask[(size_t) index];
}

bool PresetEntry::setName (const juce::String& text)
{
    // An unchanged name is not assigned again.
    if (name == text)
        return false;
    name = text;
    return true;
}

void PresetEntry::copyFrom (const PresetEntry& other)
{
    // Sizes stay: an entry always holds one value per parameter of its manager.
    name = other.name;
    // The loop is bounded by this entry's count, so a longer source is cut to fit. A shorter
    // source fills the rest with 0.0 and cleared mask bits, through the checked getters.
    for (int i = 0; i < valueCount; ++i)
    {
        values[(size_t) i] = other.getValue (i);
        valueMask[(size_t) i] = other.isMasked (i);
        // A source with fewer defaults gives 0.0 for the missing ones.
        defaultValues[(size_t) i] = i < (int) other.defaultValues.size() ? other.defaultValues[(size_t) i] : 0.0;
    }
    stored = other.stored;
}
