#pragma once

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The base of every look-and-feel of the plug-in: JUCE's V4 look plus the interface scale, which
// the derived looks multiply into every length, corner and font height they draw. Owners write
// `scale` directly when the interface scale changes and then lay out and repaint; nothing here
// caches anything that depends on it.
class ScalableLookAndFeel : public LookAndFeel_V4
{
public:
    ScalableLookAndFeel() = default;
    ~ScalableLookAndFeel() override = default;

    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (ScalableLookAndFeel)
};
} // namespace juce

// One row of the standard colour list: a JUCE colour id, its reference value, and whether the
// short form of the list (79 ids, without lasso, keyboard, code editor, colour selector and
// key-mapping rows) holds it.
struct StandardColour
{
    int id;
    juce::uint32 argb;
    bool inShortForm;
};

// The 98 colour ids every colour table of the plug-in covers, in table order, with their reference
// values (JUCE's classic V2 colours; 0xff000000 for Label::textWhenEditingColourId).
extern const std::array<StandardColour, 98> standardColourList;

// A colour table: (id, ARGB) pairs applied with setColour in this order.
using ColourTable = std::vector<std::pair<int, juce::uint32>>;

// The standard list (full form, or the short form of 79 ids) with the given rows changed. A change
// for an id the chosen form does not hold is ignored.
ColourTable makeColourTable (bool fullForm, std::initializer_list<std::pair<int, juce::uint32>> changes);

// setColour for every row of the table, in order.
void applyColourTable (juce::LookAndFeel& lookAndFeel, const ColourTable& table);
