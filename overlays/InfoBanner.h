#pragma once

#include "overlays/AbstractOverlay.h"

// A one-line coloured strip over the editor's toolbar with a close glyph. A click on its text
// sends its action text as an action message (and the banner stays), or, without an action,
// closes it; the close glyph and the optional time-out close it. Closing is a change message.
class InfoBanner : public AbstractOverlay, private juce::Timer
{
public:
    // unused: the editor passes one more int, which the banner ignores.
    InfoBanner (juce::Colour colour, const juce::String& message, const juce::String& actionText, int unused,
                int timeoutMs);
    InfoBanner (juce::Colour colour, const juce::String& message, const juce::String& actionText, int timeoutMs);
    ~InfoBanner() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void setScale (float newScale) override;
    void buttonClicked (juce::Button* b) override;

    // The fill colour: the base colour two thirds of the way to white.
    static juce::Colour fillColourFor (juce::Colour base);

    LookAndFeelOverlaySymbol closeLookAndFeel;
    juce::ToggleButton closeButton;
    juce::Colour colour;
    juce::String actionText;
    juce::String message;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoBanner)
};
