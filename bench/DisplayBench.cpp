// The editor's cost while a host plays: the product editor at 100 % in a real window (run under
// Xvfb with Mesa's software renderer), its processor fed a 60 Hz sine on an audio thread, in three
// states: open with audio, open with silence once the display has settled, and hidden (the
// window unmapped behind JUCE's back, as hosts hide plug-in windows). Reported per wall second:
// CPU seconds of the whole process and of the drawing threads (JUCE's OpenGL render thread and
// Mesa's rasteriser threads), and frames drawn. The open-with-audio state is the reference.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include "editor/ZefBrightfellAudioProcessorEditor.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"
#include "support/PacedAudio.h"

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
    return (double) testsupport::drawingCpuTicks() / (double) sysconf (_SC_CLK_TCK);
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
    processor.getController().setConfigValue (configkeys::uiScale, "1.00");
    for (int index : { ProductParams::analyserIn, ProductParams::analyserOut })
        processor.getController().setParameter (index, 1.0f);
    testsupport::PacedAudioThread audio (processor);
    audio.silent = state.range (0) != openWithAudio;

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
            testsupport::setMappedBehindJuce (window, false);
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
}
} // namespace

BENCHMARK (DisplayCpu)->Arg (openWithAudio)->Arg (openIdle)->Arg (hidden)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
