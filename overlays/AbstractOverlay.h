#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/LookAndFeelOverlay.h"
#include "overlays/OverlayActions.h"

// int(k * scale): the single-precision product truncated toward zero, the way every overlay
// length scales.
inline int scaledLength (float k, float scale) noexcept
{
    return (int) (k * scale);
}

// The base of every panel the editor lays over itself or shows in a dialog window: its four
// look-and-feels, the interface scale and two text painters. An overlay never deletes itself:
// it asks to be closed with a change message, and reports a decision with an action message
// before that.
class AbstractOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster,
                        public juce::ActionBroadcaster
{
public:
    AbstractOverlay();
    ~AbstractOverlay() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override {}
    void buttonClicked (juce::Button*) override {}

    virtual void setScale (float newScale);

    // Text in a rectangle with a white copy one pixel lower (an engraved look).
    virtual void drawMessageText (juce::Graphics& g, const juce::String& text, int x, int y, int width,
                                  int height, bool bold, juce::Justification justification, bool useColour,
                                  juce::Colour colour, float fontHeight);

    // Wrapped paragraph text with a light copy one pixel lower.
    virtual void drawShadowedText (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                                   int maxLineWidth, juce::Colour colour);

    LookAndFeelOverlay overlayLookAndFeel;
    LookAndFeelOverlayButton buttonLookAndFeel;
    LookAndFeelBigLabel bigLabelLookAndFeel;
    LookAndFeelOverlaySymbol symbolLookAndFeel;
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbstractOverlay)
};

// An overlay with a title, shown in a ZEFDialog whose title bar shows the title.
class WindowOverlay : public AbstractOverlay
{
public:
    explicit WindowOverlay (const juce::String& windowTitle);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void setScale (float newScale) override;
    void buttonClicked (juce::Button*) override {}

    // The window background with its top shadow. The title is drawn by the dialog's title bar.
    virtual void paintWindow (juce::Graphics& g, const juce::String& windowTitle);

    juce::String title;

    // The default window geometry, recomputed from the scale by resized().
    int boxWidth = 0, boxHeight = 0, margin = 0;
    int contentLeft = 0, contentTop = 0, contentWidth = 0, contentHeight = 0;
    int boxOriginX = 0, boxOriginY = 0;
};
