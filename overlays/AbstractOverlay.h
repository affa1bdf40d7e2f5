#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-in until the overlay library lands: an overlay keeps its scale and reports to the editor
// with change messages (closing) and action messages (a confirmed choice).
class AbstractOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster,
                        public juce::ActionBroadcaster
{
public:
    AbstractOverlay() : juce::Component (juce::String()) {}
    ~AbstractOverlay() override = default;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override {}
    void buttonClicked (juce::Button*) override {}

    virtual void setScale (float newScale)
    {
        if (newScale == scale)
            return;
        scale = newScale;
        resized();
        repaint();
    }

    float scale = 1.0f;
};

// An overlay shown in a dialog window under its title.
class WindowOverlay : public AbstractOverlay
{
public:
    explicit WindowOverlay (const juce::String& windowTitle) : title (windowTitle) { setSize (420, 200); }
    ~WindowOverlay() override = default;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xffeeeeee)); }

    juce::String title;
};
