#pragma once

#include <atomic>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>
#include <vector>

#include <juce_opengl/juce_opengl.h>

#include "plot/BandHandleArea.h"
#include "plot/FrequencyMagnitudeDisplay.h"
#include "plot/PlotLayer.h"
#include "support/GuiTest.h"
#include "tests/plot/AnalyserFeed.h"

// The frequency display in a real window under Xvfb, with a frame grabber that reads the GL
// content back with glReadPixels at the end of a frame (JUCE paints the rulers and the logo over
// it afterwards; componentsOver adds them for snapshots).
namespace plottest
{
// Keeps the GL driver that Mesa loaded for this process mapped until exit. Closing the X display
// unloads it before the leak check runs, and its blocks would then be reported against unknown
// modules; resident, they carry the driver's name, which the sanitizer suppressions match.
//
// The names are collected first and opened only once dl_iterate_phdr has returned. It holds the
// loader's list lock while it calls back, and a dlopen there takes the loader's main lock after
// it: the reverse of dlopen and dlclose on other threads. Mesa's render thread opens and closes
// libraries while it compiles shaders (LLVM's JIT), so opening in the callback deadlocked now and
// then against a frame in flight; under ThreadSanitizer, whose dlopen and dlclose interceptors
// take a lock of their own and then walk the list, about one run in five.
inline void keepGlDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found) -> int
    {
        if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "_dri.so") != nullptr)
            static_cast<std::vector<std::string>*> (found)->emplace_back (info->dlpi_name);
        return 0;
    }, &drivers);
    for (const auto& name : drivers)
        dlopen (name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class FrameGrabber
{
public:
    void install (OpenGLPlot& plot)
    {
        plot.setFrameEndHook ([this] (int w, int h) { onFrameEnd (w, h); });
    }

    // Asks for a frame and waits for it; an invalid image when none came.
    juce::Image grab (OpenGLPlot& plot, int timeoutMs = 20000)
    {
        got = false;
        wanted = true;
        plot.openGLContext.triggerRepaint();
        if (! testsupport::pumpUntil ([this] { return got.load(); }, timeoutMs))
            return {};
        const std::lock_guard<std::mutex> l (mutex);
        return image;
    }

    std::vector<unsigned> glErrors()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return errors;
    }

private:
    void onFrameEnd (int w, int h)
    {
        using namespace juce::gl;
        std::vector<unsigned> found;
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
            found.push_back (e);
        juce::Image frame;
        if (wanted)
        {
            std::vector<juce::uint8> rgba (static_cast<size_t> (w * h * 4));
            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            frame = juce::Image (juce::Image::ARGB, w, h, false);
            juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto* p = rgba.data() + (static_cast<size_t> ((h - 1 - y) * w + x)) * 4;
                    pixels.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
                }
        }
        const std::lock_guard<std::mutex> l (mutex);
        errors.insert (errors.end(), found.begin(), found.end());
        if (wanted)
        {
            image = frame;
            wanted = false;
            got = true;
        }
    }

    std::mutex mutex;
    juce::Image image;
    std::vector<unsigned> errors;
    std::atomic<bool> wanted { false }, got { false };
};

// The display at 734 x 510 (times the scale) in a window at the screen's top left.
struct DisplayWindow
{
    explicit DisplayWindow (float scale = 1.0f)
    {
        display.plot.handleArea = &handles;
        display.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);
        display.setScale (scale);
        const int w = static_cast<int> (734 * scale), h = static_cast<int> (510 * scale);
        window.setOpaque (true);
        window.setBounds (0, 0, w, h);
        window.addAndMakeVisible (display);
        display.setBounds (0, 0, w, h);
        display.setNyquistFrequency (500.0f);
        grabber.install (display.plot);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~DisplayWindow()
    {
        display.plot.setFrameEndHook ({});
        window.removeFromDesktop();
    }

    bool waitForFirstFrame (int timeoutMs = 20000)
    {
        const bool rendered = testsupport::pumpUntil ([this] { return display.plot.getRenderedFrames() > 0; }, timeoutMs);
        keepGlDriverLoaded();
        return rendered;
    }

    // A frame after every animation has settled.
    juce::Image settledFrame()
    {
        juce::Image image;
        for (int i = 0; i < 200; ++i)
        {
            image = grabber.grab (display.plot);
            if (! image.isValid() || ! display.plot.isAnimating())
                break;
        }
        return image;
    }

    // The GL frame with the plot's child components (rulers, logo) painted over it, as on screen.
    juce::Image withComponentsOver (const juce::Image& gl)
    {
        auto composed = gl.createCopy();
        juce::Graphics g (composed);
        for (auto* child : display.plot.getChildren())
        {
            if (! child->isVisible())
                continue;
            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (child->getPosition());
            g.reduceClipRegion (child->getLocalBounds());
            child->paintEntireComponent (g, false);
        }
        return composed;
    }

    juce::Component window;
    FrequencyMagnitudeDisplay display;
    BandHandleArea handles;
    FrameGrabber grabber;
};

inline int brightness (juce::uint32 argb)
{
    return static_cast<int> (((argb >> 16) & 0xff) + ((argb >> 8) & 0xff) + (argb & 0xff));
}
} // namespace plottest
