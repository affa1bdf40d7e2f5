#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "overlays/AbstractOverlay.h"

// Stand-in until the overlay library lands: a one-line banner that sends its action text when
// clicked and a change message when it closes (by the close call or after its time-out).
class InfoBanner : public AbstractOverlay, private juce::Timer
{
public:
    InfoBanner (juce::Colour bannerColour, const juce::String& messageText, const juce::String& actionTextToSend, int,
                int timeoutMs)
        : colour (bannerColour), message (messageText), actionText (actionTextToSend), timeout (timeoutMs)
    {
        if (timeoutMs > 0)
            startTimer (timeoutMs);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colour);
        g.setColour (juce::Colours::black);
        g.drawText (message, getLocalBounds().reduced (4, 0), juce::Justification::centredLeft, true);
    }

    void mouseUp (const juce::MouseEvent&) override { sendActionMessage (actionText); }

    void close() { sendChangeMessage(); }

    juce::Colour colour;
    juce::String message, actionText;
    int timeout = 0;

private:
    void timerCallback() override
    {
        stopTimer();
        close();
    }
};
