#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/GuiTest.h"

namespace testsupport
{
// What the X server shows in an area of the screen, read back from the root window: every window
// as the user sees it (GL content, desktop windows over the editor, and what a window without a
// compositor makes of see-through pixels). An invalid image when the area cannot be read.
inline juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = openTestDisplay();
    if (display == nullptr)
        return {};
    const auto root = DefaultRootWindow (display);
    XWindowAttributes rootAttributes;
    XGetWindowAttributes (display, root, &rootAttributes);
    area = area.getIntersection ({ 0, 0, rootAttributes.width, rootAttributes.height });
    juce::Image image;
    if (! area.isEmpty())
        if (auto* x = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int px = 0; px < area.getWidth(); ++px)
                    pixels.setPixelColour (px, y, juce::Colour ((juce::uint32) (XGetPixel (x, px, y) | 0xff000000ul)));
            XDestroyImage (x);
        }
    closeTestDisplay (display);
    return image;
}
} // namespace testsupport
