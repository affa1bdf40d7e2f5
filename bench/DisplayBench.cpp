// The editor's cost while a host plays: the product editor at 100 % in a real window (run under
// Xvfb with Mesa's software renderer), its processor fed a 60 Hz sine on an audio thread, in three
// states: open with audio, open with silence once the display has settled, and hidden (the
// window unmapped behind JUCE's back, as hosts hide plug-in windows). Reported per wall second:
// CPU seconds of the whole process and of the drawing threads (JUCE's OpenGL render thread and
// Mesa's rasteriser threads), and frames drawn. The open-with-audio state is the reference.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "editor/ZefBrightfellAudioProcessorEditor.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"

// Last: Xlib defines names (None, Bool, Status) that our headers use.
#include <X11/Xlib.h>

namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

double drawingCpuSeconds()
{
    juce::int64 ticks = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getChildFile ("comm").loadFileAsString().trim();
        if (name != "OpenGL Renderer" && ! name.startsWith ("llvmpipe"))
            continue;
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() > 13)
            ticks += fields[11].getLargeIntValue() + fields[12].getLargeIntValue();
    }
    return (double) ticks / (double) sysconf (_SC_CLK_TCK);
}

void setMapped (juce::Component& window, bool mapped)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const auto w = (::Window) window.getPeer()->getNativeHandle();
    if (mapped)
        XMapWindow (display, w);
    else
        XUnmapWindow (display, w);
    XSync (display, False);
    XCloseDisplay (display);
}

enum DisplayState
{
    openWithAudio,
    openIdle,
    hidden
};

void DisplayCpu (benchmark::State& state)
{
    static const bool xReady = [] { testsupport::installXErrorHandler(); return true; }();
    juce::ignoreUnused (xReady);
    const juce::ScopedJuceInitialiser_GUI gui;

    ZefBrightfellAudioProcessor processor;
    processor.getController().setConfigValue ("ui_scale", "scale", "1.00");
    for (int index : { ProductParams::analyserIn, ProductParams::analyserOut })
        processor.getController().setParameter (index, 1.0f);
    processor.prepareToPlay (44100.0, 256);

    std::atomic<bool> running { true }, silent { state.range (0) != openWithAudio };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        auto due = std::chrono::steady_clock::now();
        while (running)
        {
            for (int i = 0; i < 256; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 60.0 / 44100.0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, silent ? 0.0f : 0.5f * (float) std::sin (phase));
            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            due += std::chrono::microseconds (5805);
            std::this_thread::sleep_until (due);
        }
    });

    {
        std::unique_ptr<ZefBrightfellAudioProcessorEditor> editor (static_cast<ZefBrightfellAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        juce::Component window;
        window.setBounds (40, 40, editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);

        // Warm up (shaders, the analyser's first second); silence then needs time to settle.
        testsupport::pumpMessages (state.range (0) == openIdle ? 20000 : 3000);
        if (state.range (0) == hidden)
            setMapped (window, false);
        testsupport::pumpMessages (500);

        for (auto _ : state)
        {
            const auto wall0 = juce::Time::getMillisecondCounterHiRes();
            const auto cpu0 = processCpuSeconds();
            const auto draw0 = drawingCpuSeconds();
            const auto frames0 = editor->display.plot.getRenderedFrames();
            testsupport::pumpMessages (5000);
            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
            state.counters["process_cpu_per_s"] = (processCpuSeconds() - cpu0) / seconds;
            state.counters["drawing_cpu_per_s"] = (drawingCpuSeconds() - draw0) / seconds;
            state.counters["frames_per_s"] = (editor->display.plot.getRenderedFrames() - frames0) / seconds;
        }

        window.removeChildComponent (editor.get());
    }
    running = false;
    audio.join();
}
} // namespace

BENCHMARK (DisplayCpu)->Arg (openWithAudio)->Arg (openIdle)->Arg (hidden)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
