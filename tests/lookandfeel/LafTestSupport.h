#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// Helpers for the look-and-feel drawing tests.
namespace laftest
{
// An image of w x h filled with `background`, painted by `paint`.
inline juce::Image paintInto (int w, int h, juce::uint32 background, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    if (background != 0)
        g.fillAll (juce::Colour (background));
    paint (g);
    return image;
}

// Bounding box of the pixels for which `ink` holds, within `within` (default: whole image).
inline juce::Rectangle<int> inkBounds (const juce::Image& image, const std::function<bool (juce::Colour)>& ink,
                                       juce::Rectangle<int> within = {})
{
    if (within.isEmpty())
        within = image.getBounds();
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (ink (image.getPixelAt (x, y)))
            {
                x0 = std::min (x0, x);
                y0 = std::min (y0, y);
                x1 = std::max (x1, x);
                y1 = std::max (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// A button of the given size and look, drawn as JUCE would (toggle, text and state set first).
template <typename ButtonType>
juce::Image paintButton (ButtonType& button, juce::LookAndFeel& lf, int w, int h, bool toggled, bool down, bool enabled,
                         bool highlighted = false, juce::uint32 background = 0)
{
    button.setLookAndFeel (&lf);
    button.setSize (w, h);
    button.setToggleState (toggled, juce::dontSendNotification);
    button.setEnabled (enabled);
    auto image = paintInto (w, h, background, [&] (juce::Graphics& g) {
        if constexpr (std::is_base_of_v<juce::ToggleButton, ButtonType>)
            lf.drawToggleButton (g, button, highlighted, down);
        else
        {
            lf.drawButtonBackground (g, button, juce::Colour(), highlighted, down);
            lf.drawButtonText (g, button, highlighted, down);
        }
    });
    button.setLookAndFeel (nullptr);
    return image;
}

// Average of the red channel over the columns of `image` that lie in [x0, x1), row y.
inline int channel (juce::Colour c) { return c.getRed(); }
} // namespace laftest
