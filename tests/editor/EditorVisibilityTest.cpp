// The product editor with its audio running, in a real window under Xvfb: while the window cannot
// be seen its ticks do nothing and the display draws nothing; once the display shows nothing new
// it draws no frame; everything resumes at once when the window shows again.

#include <gtest/gtest.h>

#include "editor/WindowVisibility.h"
#include "editor/ZefBrightfellAudioProcessorEditor.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"
#include "support/PacedAudio.h"
#include "tests/plot/DisplayWindow.h"

using Editor = ZefBrightfellAudioProcessorEditor;

TEST (EditorVisibilityThreaded, HiddenOrSettledItNeitherTicksNorDraws)
{
    ZefBrightfellAudioProcessor processor;
    processor.getController().setConfigValue (configkeys::uiScale, "1.00");
    testsupport::PacedAudioThread audio (processor);
    std::unique_ptr<Editor> editor (static_cast<Editor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    // Both analyser curves on, so that the sine keeps the display moving.
    for (int index : { ProductParams::analyserIn, ProductParams::analyserOut })
        processor.getController().setParameter (index, 1.0f);

    juce::Component window;
    window.setBounds (60, 60, editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);

    auto& plot = editor->display.plot;
    const auto framesGrow = [&] (int by) {
        const int start = plot.getRenderedFrames();
        return testsupport::pumpUntil ([&] { return plot.getRenderedFrames() >= start + by; }, 20000);
    };
    ASSERT_TRUE (framesGrow (10)) << "the display never drew";
    EXPECT_TRUE (isComponentViewable (*editor));

    // The host hides its window behind JUCE's back.
    testsupport::setMappedBehindJuce (window, false);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! isComponentViewable (*editor); }, 30000));
    // A frame asked for before the window went may still be drawn: slowly, with a software
    // renderer under a sanitizer on a loaded machine, where one came more than half a second
    // after the last. After a quiet spell longer than any such frame takes, nothing.
    const auto quietSpell = [&] {
        const int before = plot.getRenderedFrames();
        testsupport::pumpMessages (2000);
        return plot.getRenderedFrames() == before;
    };
    EXPECT_TRUE (testsupport::pumpUntil (quietSpell, 30000)) << "frames while hidden";
    const auto ticks = editor->getTicksRun();
    const int frames = plot.getRenderedFrames();
    testsupport::pumpMessages (500);
    EXPECT_EQ (editor->getTicksRun(), ticks) << "ticks while hidden";
    EXPECT_EQ (plot.getRenderedFrames(), frames) << "frames while hidden";

    testsupport::setMappedBehindJuce (window, true);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return editor->getTicksRun() > ticks + 5; }, 30000)) << "no ticks after showing again";
    EXPECT_TRUE (framesGrow (5)) << "no frames after showing again";

    // Silence: the curves settle, and then ticks go on without a frame.
    audio.silent = true;
    const auto settled = [&] {
        const int before = plot.getRenderedFrames();
        const auto until = editor->getTicksRun() + 30;
        testsupport::pumpUntil ([&] { return editor->getTicksRun() >= until; }, 5000);
        return plot.getRenderedFrames() == before;
    };
    // The curves fall at the analyser's pace per tick: on a loaded machine that takes a while.
    EXPECT_TRUE (testsupport::pumpUntil (settled, 120000)) << "still drawing in silence";

    // A parameter change shows at once.
    processor.getController().setParameter (ProductParams::freq, 0.8f);
    EXPECT_TRUE (framesGrow (1));

    plottest::keepGlDriverLoaded();
    window.removeChildComponent (editor.get());
}
