#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One preset of the bank, or one of the two A/B states: a name and one plain value per parameter,
// with a mask telling which values the entry really holds.
struct PresetEntry
{
    juce::String name;
    std::vector<double> values;
    std::vector<bool> valueMask;
    // The values as loaded; applying the entry makes them the parameters' defaults, so that a
    // widget's return to its default lands on the preset's value.
    std::vector<double> defaultValues;
    int valueCount = 0;
    bool stored = false;  // a saved or loaded preset (a user slot in use)
    bool partial = false; // only the masked values are applied

    explicit PresetEntry (int count = 0);

    // Stores the value and sets (setMask true) or clears the mask bit; outside indices are ignored.
    void setValue (int index, double value, bool setMask);
    // The value at index, or 0.0 outside the entry.
    double getValue (int index) const noexcept;
    bool isMasked (int index) const noexcept;
    // Returns false when the name was already the same.
    bool setName (const juce::String& text);
    // Name, values, mask, defaults and the stored flag; partial and the value count stay.
    void copyFrom (const PresetEntry& other);
};
