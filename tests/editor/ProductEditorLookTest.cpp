// The product editor as a user sees it, at the three scales: the GL frame of the plot with the
// components over it, written as snapshots.
#include <gtest/gtest.h>

#include "editor/ZefBrightfellAudioProcessorEditor.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"
#include "tests/plot/DisplayWindow.h"

using namespace ProductParams;

namespace
{
using Editor = ZefBrightfellAudioProcessorEditor;

// The whole editor: its own painting, the plot's GL frame, and the plot's children over it.
juce::Image composeEditor (Editor& editor, const juce::Image& gl)
{
    // The snapshot holds the editor's software-painted pixels, children included, at scale 1.0;
    // the grabbed GL frame is drawn over it next, and then the plot's children are painted again
    // so they sit on top of that frame.
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    juce::Graphics g (image);
    // The GL image is in the display's coordinates, so it goes at the display's top-left within
    // the editor; each child is offset from the same point.
    const auto origin = editor.display.getPosition();
    g.drawImageAt (gl, origin.x, origin.y);
    for (auto* child : editor.display.plot.getChildren())
    {
        // Hidden children are skipped so the picture matches what the screen shows.
        if (! child->isVisible())
            continue;
        // Restores origin and clip after each child, so the next one starts again from editor
        // coordinates.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (origin + child->getPosition());
        // Clipping to the child's own bounds keeps anything it paints outside itself out of the
        // snapshot.
        g.reduceClipRegion (child->getLocalBounds());
        child->paintEntireComponent (g, false);
    }
    return image;
}

// Feeds `blocks` stereo blocks of 480 samples at 48 kHz, the same signal on both channels.
void runAudio (ZefBrightfellAudioProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    // Static, so the sample counter runs on across calls and scales and the waveform never
    // restarts at phase zero.
    static int64_t n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++n)
        {
            const double t = (double) n / 48000.0;
            // 40, 9 and 120 Hz sines plus a 0.02 DC offset; the peak stays below 0.3 + 0.2 + 0.05
            // + 0.02 = 0.57.
            const float v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 40.0 * t)
                                     + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 9.0 * t)
                                     + 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 120.0 * t) + 0.02);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        // processBlock runs under the processor's callback lock, as in a host's audio callback.
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (buffer, midi);
    }
}

TEST (ProductEditorLook, AtEachScale)
{
    for (float scale : { 1.0f, 1.25f, 1.5f })
    {
        // A fresh processor and editor for each scale, so no state carries over from the previous
        // one.
        ZefBrightfellAudioProcessor processor;
        processor.prepareToPlay (48000.0, 480);
        // Both analysers on, so the plot has input and output spectra to draw.
        processor.getController().setParameter (analyserIn, 1.0f);
        processor.getController().setParameter (analyserOut, 1.0f);
        std::unique_ptr<Editor> editor (static_cast<Editor*> (processor.createEditorIfNeeded()));
        editor->setUiScale (scale);
        editor->setTopLeftPosition (0, 0);
        // Installed on the plot before the editor goes on the desktop; its hook is removed at the
        // end with setFrameEndHook({}).
        plottest::FrameGrabber grabber;
        grabber.install (editor->display.plot);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // 120 rounds of 10 blocks of 480 samples is 576000 samples, 12 s of audio, with display
        // updates and message pumping in between.
        for (int i = 0; i < 120; ++i)
        {
            runAudio (processor, 10);
            editor->periodicUpdate();
            testsupport::pumpMessages (5);
        }
        const auto gl = grabber.grab (editor->display.plot);
        plottest::keepGlDriverLoaded();
        ASSERT_TRUE (gl.isValid());
        const auto image = composeEditor (*editor, gl);
        // Named by the rounded percentage: product-editor-100, -125 and -150.
        testsupport::writeSnapshot (image, "product-editor-" + juce::String (juce::roundToInt (scale * 100)));

        // The grip's lower-right half is the plot shaded with 0x2bffffff; its upper-left half is not.
        const auto grip = editor->resizeHandle.getBounds() + editor->display.getPosition();
        // Three pixels right of and one below the grip's top-left, in its unshaded half.
        const auto under = testsupport::pixelAt (image, grip.getX() + 3, grip.getY() + 1);
        const auto shaded = testsupport::pixelAt (image, grip.getRight() - 2, grip.getBottom() - 2);
        // The same point in the GL frame's coordinates, found by subtracting the display's
        // position.
        const auto plotBelow = testsupport::pixelAt (gl, grip.getRight() - 2 - editor->display.getX(), grip.getBottom() - 2 - editor->display.getY());
        EXPECT_TRUE (testsupport::coloursClose (shaded, juce::Colour (plotBelow).overlaidWith (juce::Colour (0x2bffffff)).getARGB(), 2))
            << std::hex << shaded << " over " << plotBelow;
        const auto plotUnder = testsupport::pixelAt (gl, grip.getX() + 3 - editor->display.getX(), grip.getY() + 1 - editor->display.getY());
        EXPECT_TRUE (testsupport::coloursClose (under, plotUnder, 2)) << std::hex << under << " vs " << plotUnder;

        // The hook is cleared before the editor leaves the desktop and is destroyed.
        editor->display.plot.setFrameEndHook ({});
        editor->removeFromDesktop();
        editor.reset();
        processor.releaseResources();
    }
}
} // namespace
