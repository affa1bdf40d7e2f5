/*
 * Paints and lays out the shared overlay base and the window-style overlay. setScale stores the
 * interface scale and, when it changed, reruns resized() and repaints, so derived layouts
 * recompute their lengths from scale there. WindowOverlay also passes the scale to two of its
 * looks on every call. The two text painters draw a light offset copy first and the real text over
 * it. WindowOverlay paints a flat background with a shaded top edge and reports a press outside
 * its box as a change message.
 */
#include "overlays/AbstractOverlay.h"

#include "lookandfeel/EmbeddedFontSet.h"

AbstractOverlay::AbstractOverlay() : juce::Component (juce::String())
{
    // The painting is cached in an image, so a change of look shows only after the repaint that
    // setScale issues.
    setBufferedToImage (true);
}

AbstractOverlay::~AbstractOverlay() = default;

void AbstractOverlay::setScale (float newScale)
{
    // An equal scale causes no relayout and no repaint.
    if (newScale == scale)
        return;

    scale = newScale;
    // resized is virtual, so a derived overlay's own layout runs here.
    resized();
    repaint();
}

void AbstractOverlay::drawMessageText (juce::Graphics& g, const juce::String& text, int x, int y, int width,
                                       int height, bool bold, juce::Justification justification,
                                       bool useColour, juce::Colour colour, float fontHeight)
{
    auto* fonts = EmbeddedFontSet::getInstance();
    g.setFont (bold ? fonts->getBoldFont (fontHeight) : fonts->getRegularFont (fontHeight));

    // The light copy goes first, one pixel lower, so the real text is drawn over it.
    g.setColour (juce::Colour (0x7fffffffu));
    g.drawText (text, x, y + 1, width, height, justification, true);

    // Without useColour the text is drawn in translucent black.
    g.setColour (useColour ? colour : juce::Colour (0x55000000u));
    g.drawText (text, x, y, width, height, justification, true);
}

void AbstractOverlay::drawShadowedText (juce::Graphics& g, const juce::String& text, int x, int baselineY,
                                        int maxLineWidth, juce::Colour colour)
{
    // Height 14 at scale 1; at scale 1.5 the font is 21.
    g.setFont (EmbeddedFontSet::getInstance()->getRegularFont (14.0f * scale));

    g.setColour (juce::Colour (0x99ffffffu));
    g.drawMultiLineText (text, x, baselineY + 1, maxLineWidth, juce::Justification::left, 0.0f);

    g.setColour (colour);
    g.drawMultiLineText (text, x, baselineY, maxLineWidth, juce::Justification::left, 0.0f);
}

//==============================================================================
WindowOverlay::WindowOverlay (const juce::String& windowTitle) : title (windowTitle) {}

void WindowOverlay::resized()
{
    // At scale 1.5 the box is 630 by 300 (630.75 and 300.75 truncated), the margin is 21 (21.75
    // truncated) and the content is 588 by 258.
    boxWidth = scaledLength (420.5f, scale);
    boxHeight = scaledLength (200.5f, scale);
    margin = scaledLength (14.5f, scale);
    contentLeft = margin;
    contentTop = 0;
    contentWidth = boxWidth - 2 * margin;
    contentHeight = boxHeight - 2 * margin;
    boxOriginX = 0;
    boxOriginY = 0;
}

void WindowOverlay::setScale (float newScale)
{
    if (newScale != scale)
    {
        scale = newScale;
        resized();
        repaint();
    }
    // The two looks get the scale even when it did not change, unlike the relayout above.
    buttonLookAndFeel.scale = newScale;
    symbolLookAndFeel.scale = newScale;
}

void WindowOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
}

void WindowOverlay::paintWindow (juce::Graphics& g, const juce::String&)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xffeeeeeeu));
    // The fill starts 10 pixels above the top, so only straight edges show inside the component.
    g.fillRoundedRectangle (0.0f, -10.0f, w, h + 10.0f, 0.0f);

    const auto x2 = w - 0.5f;
    // At scale 1 four shade lines are drawn from the left edge; at any other scale five lighter
    // lines are drawn starting one pixel in.
    if (scale == 1.0f)
    {
        const juce::uint32 shades[] = { 0x99000000u, 0x55000000u, 0x22000000u, 0x11000000u };
        for (int i = 0; i < 4; ++i)
        {
            g.setColour (juce::Colour (shades[i]));
            g.drawLine (0.0f, 0.5f + (float) i, x2, 0.5f + (float) i);
        }
    }
    else
    {
        const juce::uint32 shades[] = { 0x99000000u, 0x50000000u, 0x20000000u, 0x10000000u, 0x09000000u };
        for (int i = 0; i < 5; ++i)
        {
            g.setColour (juce::Colour (shades[i]));
            g.drawLine (1.0f, 0.5f + (float) i, x2, 0.5f + (float) i);
        }
    }

    g.setColour (juce::Colour (0xeeffffffu));
    // This light line lies over the darkest shade at y 0.5.
    g.drawLine (0.0f, 0.5f, w, 0.5f);
}

void WindowOverlay::mouseDown (const juce::MouseEvent& e)
{
    // With both origins at 0 the box is the whole component, so the test covers every point of it,
    // edges included.
    const auto inside = boxOriginX <= e.x && e.x <= getWidth() - boxOriginX
                        && boxOriginY <= e.y && e.y <= getHeight() - boxOriginY;
    if (! inside)
        sendChangeMessage();
}
