#pragma once

#include <functional>
#include <memory>

#include "overlays/AbstractOverlay.h"
#include "overlays/HelpLibrary.h"

class DynamicHelpOverlay;

// One registered help area: bounds in the overlay's (the editor's) coordinates, the help key and
// where the tip goes (0 below, 1 left, 2 above, 3 right; -1, or any other value, chosen from the
// area's position).
struct HelpArea
{
    juce::Rectangle<int> bounds;
    juce::String key;
    int side = -1;
};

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

// The transparent layer over the whole editor while the help button is on. Every 100 ms it looks
// where the mouse rests and shows the tip of the help area there after a short delay. It takes
// no clicks and sends no messages; the editor deletes it when help is switched off.
class DynamicHelpOverlay : public AbstractOverlay, private juce::Timer
{
public:
    // What the overlay reads from the system on each tick; tests replace them.
    struct Environment
    {
        std::function<bool (DynamicHelpOverlay&)> windowIsActive;
        std::function<juce::Point<int>()> mouseScreenPosition;
        std::function<bool()> mouseButtonDown;
        std::function<int()> clickCounter;
        std::function<int()> wheelCounter;
        // Shows the "Help.json Error" box for a refused user file.
        std::function<void (const juce::String& reason)> showUserFileError;
        // Whether desktop windows can be see-through (a compositing manager runs); when not set,
        // JUCE's answer.
        std::function<bool()> semiTransparentWindows;
    };

    static Environment systemEnvironment();

    DynamicHelpOverlay();
    DynamicHelpOverlay (Environment environment, const juce::File& userHelpFile);
    ~DynamicHelpOverlay() override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override;
    void setScale (float newScale) override;

    void addHelpArea (juce::Rectangle<int> bounds, const juce::String& key, int side);
    void clearHelpAreas();
    int findAreaAt (juce::Point<int> p) const;

    // One tick of the 100 ms timer.
    void tick();

    const HelpLibrary& getLibrary() const noexcept { return library; }

    DynamicHelpTip tip;
    juce::Point<int> lastMousePos;
    juce::Array<HelpArea> areas;
    int lastClickCount = 0, lastWheelCount = 0;
    int currentArea = -1, shownArea = -1;
    int delayTicks = 5, hiddenTicks = 0;

private:
    void timerCallback() override { tick(); }
    void refreshTip();
    void hideTip();
    void placeTip();

    Environment env;
    HelpLibrary library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpOverlay)
};
