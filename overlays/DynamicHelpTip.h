#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/LookAndFeelOverlay.h"

class DynamicHelpOverlay;

// The speech bubble with a bold title and a wrapped description, a window of its own on the
// desktop that never takes clicks or keys.
//
// The bubble's window has transparent margins (its pointer and shadow lie there) and rounded
// corners. Without a compositing manager (common on Linux audio machines) an X window cannot be
// see-through: those margins came out as a hard black frame over the editor. There the tip is an
// opaque box without margins instead.
class DynamicHelpTip : public juce::Component
{
public:
    DynamicHelpTip();
    ~DynamicHelpTip() override;

    void paint (juce::Graphics& g) override;
    void setScale (float newScale);

    // The scale the editor is shown at on top of its interface scale (a host's); the tip's
    // window is drawn at it, as JUCE draws its menus and tooltips for a scaled editor. Its
    // bounds are then in units of that scale.
    float hostScale = 1.0f;
    float getDesktopScaleFactor() const override;

    // Whether the window can show see-through parts (the bubble) or must be opaque (the box).
    void setTranslucentWindow (bool canBeTranslucent);
    bool isTranslucentWindow() const noexcept { return translucentWindow; }
    // The window's margin around the bubble: where pointer and shadow go; none for the box.
    int getWindowMargin() const noexcept;

    // Where the tip goes beside `area` (overlay coordinates), before the shadow margin; also
    // places the description inside the tip. Sets `shift` when the tip would leave the screens.
    juce::Rectangle<int> computeBounds();

    juce::Point<int> shift;
    LfBubbleTextEditor bubbleLookAndFeel;
    juce::TextEditor descriptionEditor;
    juce::String title;
    int side = -1;
    juce::Rectangle<int> area;
    int maxWidth = 300;
    DynamicHelpOverlay* owner = nullptr;
    float scale = 1.0f;

private:
    juce::Rectangle<int> placeOnSide (int whichSide, juce::Rectangle<int> size) const;
    int chooseSide() const;

    bool translucentWindow = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpTip)
};
