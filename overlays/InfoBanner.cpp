/*
 * Implements the banner, whose ways of closing all go through timerCallback, which stops the timer
 * and sends the change message. These are the time-out, the close glyph and a click on text that
 * has no action. A click on text with an action sends an action message instead and leaves the
 * banner open.
 */
#include "overlays/InfoBanner.h"

InfoBanner::InfoBanner (juce::Colour bannerColour, const juce::String& messageText, const juce::String& action,
                        int, int timeoutMs)
    : InfoBanner (bannerColour, messageText, action, timeoutMs)
{
}

InfoBanner::InfoBanner (juce::Colour bannerColour, const juce::String& messageText, const juce::String& action,
                        int timeoutMs)
    : closeButton (juce::String::charToString ((juce::juce_wchar) 0xf00d)),
      colour (bannerColour),
      actionText (action),
      message (messageText)
{
    closeButton.setLookAndFeel (&closeLookAndFeel);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
    setOpaque (true);

    // A time-out of 0 starts no timer; a negative one becomes 1 ms, so the banner closes almost at
    // once.
    if (timeoutMs != 0)
        startTimer (juce::jmax (1, timeoutMs));
}

InfoBanner::~InfoBanner()
{
    stopTimer();
    // The look-and-feel member is detached before destruction, since JUCE expects a LookAndFeel to
    // be unused when it is deleted.
    closeButton.setLookAndFeel (nullptr);
}

juce::Colour InfoBanner::fillColourFor (juce::Colour base)
{
    // Moves each channel two thirds of the way to 255: 0 becomes 170, and 255 stays 255.
    const auto lighten = [] (juce::uint8 c)
    { return (juce::uint8) (int) (255.0f - (float) (255 - c) * 0.33333334f); };
    return juce::Colour (lighten (base.getRed()), lighten (base.getGreen()), lighten (base.getBlue()),
                         base.getAlpha());
}

void InfoBanner::paint (juce::Graphics& g)
{
    g.fillAll (fillColourFor (colour));
    drawMessageText (g, message, 6, 3, getWidth() - scaledLength (40.5f, scale),
                     getHeight() - scaledLength (6.5f, scale), false, juce::Justification::centredLeft, true,
                     juce::Colour (0xff000000u), 15.5f * scale);
}

void InfoBanner::resized()
{
    if (closeButton.getParentComponent() == this)
        closeButton.setBounds (getWidth() - scaledLength (3.5f, scale) - scaledLength (20.5f, scale),
                               scaledLength (3.5f, scale), scaledLength (20.5f, scale),
                               getHeight() - scaledLength (6.5f, scale));
}

void InfoBanner::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    closeLookAndFeel.scale = newScale;
    repaint();
}

void InfoBanner::timerCallback()
{
    stopTimer();
    sendChangeMessage();
}

void InfoBanner::mouseUp (const juce::MouseEvent& e)
{
    const auto x = juce::roundToInt (e.mouseDownPosition.x);
    // Presses within 34 px of the right edge belong to the close glyph. The press position is
    // used, so a drag from there onto the text is ignored too.
    if (x >= getWidth() - 34)
        return;

    if (actionText.isNotEmpty())
        sendActionMessage (actionText);
    else
        timerCallback();
}

void InfoBanner::buttonClicked (juce::Button* b)
{
    // Close clicks are dropped while any desktop animation is running.
    if (juce::Desktop::getInstance().getAnimator().isAnimating())
        return;
    if (b == &closeButton)
        timerCallback();
}
