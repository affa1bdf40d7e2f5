#pragma once

#include <functional>
#include <memory>

#include "overlays/AbstractOverlay.h"
#include "overlays/DynamicHelpTip.h"
#include "overlays/HelpLibrary.h"

// One registered help area: bounds in the overlay's (the editor's) coordinates, the help key and
// where the tip goes (0 below, 1 left, 2 above, 3 right; -1, or any other value, chosen from the
// area's position).
struct HelpArea
{
    juce::Rectangle<int> bounds;
    juce::String key;
    int side = -1;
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

    // The system's inputs; the error box opens over `boxesOver` (the editor the overlay covers),
    // or in the middle of the screen without one.
    static Environment systemEnvironment (juce::Component* boxesOver = nullptr);

    // With the system's inputs and the user's help file.
    explicit DynamicHelpOverlay (juce::Component* boxesOver = nullptr);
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

    // While the host has the editor's window hidden no tip shows: the tip is a window of its
    // own, which would otherwise stay on the screen alone, or come up for a pointer passing
    // where the editor was.
    void setEditorHidden (bool hidden);

    const HelpLibrary& getLibrary() const noexcept { return library; }

    DynamicHelpTip tip;
    juce::Point<int> lastMousePos;
    juce::Array<HelpArea> areas;
    int lastClickCount = 0, lastWheelCount = 0;
    int currentArea = -1, shownArea = -1;
    int delayTicks = 5, hiddenTicks = 0;

private:
    void forgetTip();

    void timerCallback() override { tick(); }
    void refreshTip();
    void hideTip();
    void placeTip();

    Environment env;
    HelpLibrary library;
    bool editorHidden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpOverlay)
};
