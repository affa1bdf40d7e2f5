// The product editor on a real processor under Xvfb: what its tick shows, how its mouse, keys,
// menus and dialogs act, and its sizes.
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

// Each test gets a new processor and an editor made by that processor. The editor's clipboard is
// redirected into clipboardText, so copy and paste can be checked without the system clipboard.
class ProductEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<ZefBrightfellAudioProcessor>();
        // Every test starts at 100 %, whatever an earlier one in this process left.
        processor->getController().setConfigValue (configkeys::uiScale, "1.00");
        // The scale is set before the editor is created, so the editor starts at 100 %.
        open();
    }
    void TearDown() override
    {
        // Tests that showed the editor loaded the GL driver for its plot.
        plottest::keepGlDriverLoaded();
        // The editor is destroyed before the processor that created it.
        close();
        processor.reset();
    }

    void open()
    {
        // createEditorIfNeeded returns the base editor type. The cast is needed to reach this
        // editor's members, and the fixture owns the result.
        editor.reset (static_cast<Editor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // Copies land in clipboardText and pastes read from it. A test can also set clipboardText
        // directly to feed a paste.
        editor->clipboard.write = [this] (const juce::String& t) { clipboardText = t; };
        editor->clipboard.read = [this] { return clipboardText; };
    }
    // close then open gives a fresh editor for the same processor, which shows what the processor
    // keeps between editors.
    void close() { editor.reset(); }

    // Runs the editor's tick on the message thread, as its timer thread has it run.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            editor->periodicUpdate();
    }

    void setValue (int index, double value)
    {
        auto& p = processor->getParam (index);
        // Plain value to normalised, then through the controller, as in StateTextTest.
        processor->getController().setParameter (index, (float) p.valueToNormalised (value));
    }
    bool on (int index) const { return processor->getParam (index).getBoolValue(); }

    juce::MouseEvent mouse (juce::Point<int> p, juce::ModifierKeys mods, juce::Point<int> down, bool dragged = false)
    {
        // Builds an event from the main mouse source with the editor as both source and original
        // component. down is the press position, which the editor needs to measure a drag from.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, editor.get(), editor.get(), juce::Time::getCurrentTime(), down.toFloat(),
                                 juce::Time::getCurrentTime(), 1, dragged);
    }

    void drag (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods)
    {
        // A press, a drag to the midpoint, a drag to the end and a release with no buttons held,
        // so the release itself carries no button.
        editor->mouseDown (mouse (from, mods, from));
        editor->mouseDrag (mouse (from + (to - from) / 2, mods, from, true));
        editor->mouseDrag (mouse (to, mods, from, true));
        editor->mouseUp (mouse (to, juce::ModifierKeys(), from, true));
    }

    std::unique_ptr<ZefBrightfellAudioProcessor> processor;
    std::unique_ptr<Editor> editor;
    juce::String clipboardText;
};

// Button modifiers that mark a press or drag as left or right.
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

//==============================================================================================
// Tick

TEST_F (ProductEditor, EveryToggleFollowsHostPresetAndUndoChangesWithinATick)
{
    // Each on/off parameter paired with the button that shows it.
    struct Toggle { int index; juce::Button* button; };
    const Toggle toggles[] = {
        { bypass, &editor->bypassButton }, { bypassAll, &editor->bypassAllButton }, { dynamic, &editor->dynamicButton },
        { analyserIn, &editor->analyserInButton }, { analyserOut, &editor->analyserOutButton }, { sub, &editor->subButton },
        { even, &editor->evenButton }, { odd, &editor->oddButton },
    };
    // Checks every toggle against its parameter, the phase choice against the two radio buttons (0
    // for minimum, 1 for mixed), and the mix slider, which holds the normalised value and not the
    // plain one.
    const auto expectInStep = [&] (const char* step)
    {
        for (const auto& t : toggles)
            EXPECT_EQ (t.button->getToggleState(), on (t.index)) << step << " " << t.button->getButtonText();
        const int phaseValue = processor->getParam (phase).getValueAsInt();
        EXPECT_EQ (editor->minPhaseButton.getToggleState(), phaseValue == 0) << step;
        EXPECT_EQ (editor->mixedPhaseButton.getToggleState(), phaseValue == 1) << step;
        EXPECT_NEAR (editor->mixSlider.getValue(), processor->getParam (mix).getNormalisedValue(), 1e-6) << step;
    };

    tick();
    expectInStep ("first tick");

    // The host flips every toggle. Its bypass switch is its own (the processor reads it beside
    // the parameter), so the Bypass parameter changes as a paste would change it.
    std::vector<bool> before;
    for (const auto& t : toggles)
    {
        before.push_back (on (t.index));
        // The host's bypass switch is separate from the parameter, so the Bypass parameter is
        // flipped through the controller, as a paste would. All other toggles are flipped through
        // their host adapters.
        if (t.index == bypass)
            processor->getController().setParameter (bypass, on (bypass) ? 0.0f : 1.0f);
        else
            processor->getAdapter (t.index)->setValue (on (t.index) ? 0.0f : 1.0f);
    }
    processor->getAdapter (phase)->setValue (processor->getParam (phase).getValueAsInt() == 0 ? 1.0f : 0.0f);
    // Applies the queued host writes to the parameters before the tick reads them.
    processor->processQueuedHostChanges();
    tick();
    // Makes sure each flip really happened; otherwise the checks below would pass on an unchanged
    // state.
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_NE (on (toggles[i].index), before[i]) << toggles[i].index;
    expectInStep ("host");

    // Undo takes the last of them back.
    ASSERT_TRUE (processor->getController().undo());
    tick();
    expectInStep ("undo");

    // A preset sets them all.
    processor->getController().selectPreset (1);
    tick();
    expectInStep ("preset");
    processor->getController().selectPreset (0);
    tick();
    expectInStep ("preset 0");
}

TEST_F (ProductEditor, BypassDimsTheControlsThatHaveNoEffect)
{
    setValue (dynamic, 0.0);
    setValue (sub, 0.0);
    setValue (even, 0.0);
    setValue (odd, 0.0);
    // sub, even and odd are all off and dynamic is off, so the energy control has nothing to act
    // on and is dimmed to 0.3 alpha.
    tick (2);
    EXPECT_NEAR (editor->mixSlider.getAlpha(), 1.0f, 0.01f);
    EXPECT_NEAR (editor->energySlider.getAlpha(), 0.3f, 0.01f); // no generator and no dynamic mode
    EXPECT_FALSE (editor->display.isDimmed());

    setValue (dynamic, 1.0);
    tick();
    // Dynamic mode alone is enough to make energy active again.
    EXPECT_NEAR (editor->energySlider.getAlpha(), 1.0f, 0.01f);

    setValue (bypass, 1.0);
    tick();
    for (juce::Component* c : { (juce::Component*) &editor->mixSlider, (juce::Component*) &editor->slopeSlider,
                                (juce::Component*) &editor->dynamicButton, (juce::Component*) &editor->analyserInButton,
                                (juce::Component*) &editor->analyserOutButton, (juce::Component*) &editor->evenButton,
                                (juce::Component*) &editor->oddButton, (juce::Component*) &editor->subButton,
                                (juce::Component*) &editor->minPhaseButton, (juce::Component*) &editor->mixedPhaseButton,
                                (juce::Component*) &editor->energySlider, (juce::Component*) &editor->energyLabel })
        EXPECT_NEAR (c->getAlpha(), 0.3f, 0.01f) << c->getName();
    // freq and the bypass button stay at full alpha while bypass is on, so bypass can still be
    // switched off. The plot is dimmed as well.
    EXPECT_NEAR (editor->freqSlider.getAlpha(), 1.0f, 0.01f);
    EXPECT_NEAR (editor->bypassButton.getAlpha(), 1.0f, 0.01f);
    EXPECT_TRUE (editor->display.isDimmed());

    // The host's own bypass dims them as well.
    setValue (bypass, 0.0);
    tick();
    EXPECT_NEAR (editor->mixSlider.getAlpha(), 1.0f, 0.01f);
    // The host's bypass parameter, separate from the product's Bypass parameter, dims the same
    // controls, as isHostBypassed confirms.
    processor->getBypassParameter()->setValue (1.0f);
    ASSERT_TRUE (processor->isHostBypassed());
    tick();
    EXPECT_NEAR (editor->mixSlider.getAlpha(), 0.3f, 0.01f);
    processor->getBypassParameter()->setValue (0.0f);
    tick();
    EXPECT_NEAR (editor->mixSlider.getAlpha(), 1.0f, 0.01f);
}

TEST_F (ProductEditor, AnotherInstancesBypassAllDimsThisOneAndItsBypassButton)
{
    ZefBrightfellAudioProcessor other;
    // Bypass All is shared by the whole process, as the static isBypassAllActive shows, so another
    // instance's switch reaches this editor.
    other.getController().setParameter (bypassAll, 1.0f);
    other.tryApplyChangedParameters();
    ASSERT_TRUE (ZefBrightfellAudioProcessor::isBypassAllActive());

    // This editor sees the shared state only on its own ticks.
    tick (3);
    EXPECT_TRUE (editor->dataBypassAll);
    EXPECT_NEAR (editor->mixSlider.getAlpha(), 0.3f, 0.01f);
    EXPECT_NEAR (editor->bypassButton.getAlpha(), 0.3f, 0.01f);
    // This instance's Bypass All button stays at full alpha so it can switch the shared state off,
    // while its own bypass button is dimmed.
    EXPECT_NEAR (editor->bypassAllButton.getAlpha(), 1.0f, 0.01f);

    other.getController().setParameter (bypassAll, 0.0f);
    other.tryApplyChangedParameters();
    tick (3);
    EXPECT_FALSE (editor->dataBypassAll);
    EXPECT_NEAR (editor->bypassButton.getAlpha(), 1.0f, 0.01f);
}

TEST_F (ProductEditor, OutputDcBarFollowsTheMix)
{
    setValue (bypass, 0.0);
    // A normalised mix of 0.5 puts the predicted output DC 20·log10(0.5) ≈ −6.0206 dB below the
    // input.
    processor->getController().setParameter (mix, 0.5f);
    tick (3);
    const float inputDc = editor->display.analyserInLayer.dcLevel.load();
    EXPECT_NEAR (editor->display.predictedOutLayer.dcLevel.load() - inputDc, -6.0206f, 1e-3);

    processor->getController().setParameter (mix, 1.0f);
    tick (2);
    // At mix 1 the predicted DC sits 1000 dB below the input, a floor used in place of minus
    // infinity.
    EXPECT_NEAR (editor->display.predictedOutLayer.dcLevel.load() - editor->display.analyserInLayer.dcLevel.load(), -1000.0f, 1e-2);
}

TEST_F (ProductEditor, NyquistAndSpectrumFollowTheSampleRate)
{
    processor->prepareToPlay (48000.0, 512);
    tick();
    // Nyquist is half the sample rate: 48000 / 2 = 24000, and at 96 kHz it is 48000.
    EXPECT_EQ (editor->display.horizontalRuler.nyquist, 24000.0f);
    EXPECT_EQ (editor->lastSampleRate, 48000.0);
    EXPECT_EQ (editor->display.freqMax, 250.0f);

    processor->prepareToPlay (96000.0, 512);
    tick();
    EXPECT_EQ (editor->display.horizontalRuler.nyquist, 48000.0f);
    EXPECT_EQ (editor->lastSampleRate, 96000.0);
    // Undoes the prepareToPlay calls above.
    processor->releaseResources();
}

TEST_F (ProductEditor, SmoothingChoiceSetsBothSpectrumProcessors)
{
    // Maps each choice to the spectrum's smoothing mode: choice 2 → 2, 1 → 4, 0 → 0. The loop
    // starts at 2 so that each step changes the value.
    const int modes[] = { 0, 4, 2 };
    for (int choice : { 2, 1, 0 })
    {
        setValue (analyzerSmoothing, choice);
        tick();
        EXPECT_EQ (editor->inputSpectrum.smoothingMode, modes[choice]);
        EXPECT_EQ (editor->outputSpectrum.smoothingMode, modes[choice]);
    }
}

TEST (ProductEditorThreaded, TicksAHundredTimesASecondWhateverFrameRateIsAsked)
{
    ZefBrightfellAudioProcessor processor;
    std::unique_ptr<Editor> editor (static_cast<Editor*> (processor.createEditorIfNeeded()));
    editor->setFrameRate (25);
    // A request for 25 fps is raised to 100, which is a period of 1000 / 100 = 10 ms.
    EXPECT_EQ (editor->framesPerSecond, 100);
    EXPECT_EQ (editor->timerThread->periodMs, 10);

    // The period sets the rate; how many ticks a loaded machine manages in a second is not this
    // test's to judge. They do come.
    const auto start = editor->getTicksRun();
    // Passes once 100 more ticks have run within the limit.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return editor->getTicksRun() >= start + 100; }, 60000));
}

//==============================================================================================
// Mouse and keys

TEST_F (ProductEditor, ResizeGesturesFromTheCornerAndTheStrips)
{
    ASSERT_EQ (editor->getWidth(), 734);
    ASSERT_EQ (editor->getHeight(), 539);

    // The press at (720, 525) is inside the corner area of the 734 × 539 editor. Dragging by
    // (+100, +60) gives 834 × 599.
    drag ({ 720, 525 }, { 820, 585 }, left); // corner
    EXPECT_EQ (editor->getWidth(), 834);
    EXPECT_EQ (editor->getHeight(), 599);

    // Dragging by (+40, +40) from the right strip adds 40 to the width only, giving 874, and the
    // bottom strip likewise adds 40 to the height only, giving 639.
    drag ({ 830, 100 }, { 870, 140 }, left); // right strip: width only
    EXPECT_EQ (editor->getWidth(), 874);
    EXPECT_EQ (editor->getHeight(), 599);

    drag ({ 300, 595 }, { 340, 635 }, left); // bottom strip: height only
    EXPECT_EQ (editor->getWidth(), 874);
    EXPECT_EQ (editor->getHeight(), 639);

    drag ({ 870, 635 }, { 10, 10 }, left); // below the minimum
    // Dragging far up and left stops at the minimum, 734 × 429, instead of shrinking further.
    EXPECT_EQ (editor->getWidth(), 734);
    EXPECT_EQ (editor->getHeight(), 429);

    // The size is kept for the next editor of this instance.
    close();
    open();
    // The processor, not the editor, keeps the last size, so a new editor opens at 734 × 429.
    EXPECT_EQ (editor->getWidth(), 734);
    EXPECT_EQ (editor->getHeight(), 429);
}

TEST_F (ProductEditor, RightPressOpensTheMenuAndNeverResizes)
{
    // The press below starts on the resize corner, so the size must not change even though the
    // drag moves away from it.
    const auto size = editor->getBounds().getBottomRight();
    editor->setVisible (true);
    // The popup menu needs an editor on the desktop to open from.
    editor->addToDesktop (0);
    editor->mouseDown (mouse ({ 720, 525 }, right, { 720, 525 }));
    // The menu waits for the release of the click that asks for it.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    editor->mouseDrag (mouse ({ 800, 600 }, right, { 720, 525 }, true));
    editor->mouseUp (mouse ({ 800, 600 }, right, { 720, 525 }, true));
    // The menu is shown asynchronously after the release, so messages are pumped until a modal
    // component appears.
    EXPECT_TRUE (testsupport::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 30000));
    EXPECT_EQ (editor->getBounds().getBottomRight(), size);
    // A right press must neither freeze the analyser nor hold the plot's read-out.
    EXPECT_FALSE (editor->freezeAnalyser);
    EXPECT_FALSE (editor->display.plot.mouseHeld.load());
    // Closes the menu and lets its messages run before the editor leaves the desktop.
    juce::PopupMenu::dismissAllActiveMenus();
    testsupport::pumpMessages (50);
    plottest::keepGlDriverLoaded();
    editor->removeFromDesktop();
}

TEST_F (ProductEditor, LeftPressInTheAnalysisAreaHoldsTheReadOutAndFreezes)
{
    editor->mouseDown (mouse ({ 300, 200 }, left, { 300, 200 }));
    EXPECT_TRUE (editor->display.plot.mouseHeld.load());
    EXPECT_TRUE (editor->freezeAnalyser);
    // A press in the plot area must not start a resize.
    EXPECT_FALSE (editor->resizing);
    editor->mouseUp (mouse ({ 300, 200 }, juce::ModifierKeys(), { 300, 200 }));
    EXPECT_FALSE (editor->display.plot.mouseHeld.load());
    EXPECT_FALSE (editor->freezeAnalyser);

    // With freezing switched off in the configuration the read-out stays.
    processor->getController().setConfigValue (configkeys::freezeAnalyser, "1");
    editor->mouseDown (mouse ({ 300, 200 }, left, { 300, 200 }));
    EXPECT_TRUE (editor->display.plot.mouseHeld.load());
    EXPECT_FALSE (editor->freezeAnalyser);
    editor->mouseUp (mouse ({ 300, 200 }, juce::ModifierKeys(), { 300, 200 }));
}

TEST_F (ProductEditor, CopyKeysAndEscape)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    setValue (freq, 15.8149);
    // The lower-case, upper-case and Shift forms of Ctrl+C all copy the state.
    for (auto key : { juce::KeyPress ('c', ctrl, 0), juce::KeyPress ('C', ctrl, 0), juce::KeyPress ('C', ctrl | shift, 0) })
    {
        clipboardText.clear();
        EXPECT_TRUE (editor->keyPressed (key, editor.get()));
        EXPECT_TRUE (clipboardText.startsWith ("<ZEFMurkhollow ")) << key.getTextDescription();
    }
    clipboardText.clear();
    // A plain c, with no Ctrl, is not consumed and copies nothing, so the key passes on to the
    // host.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('c', 0, 'c'), editor.get()));
    EXPECT_TRUE (clipboardText.isEmpty());

    // Escape is not consumed when the editor is not full screen.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), editor.get()));
}

TEST_F (ProductEditor, PastedStateReachesASecondInstanceAtFullPrecision)
{
    setValue (freq, 15.8149);
    setValue (slope, 17.3333);
    editor->handleMenuResult (5, editor.get()); // Copy State

    ZefBrightfellAudioProcessor second;
    std::unique_ptr<Editor> secondEditor (static_cast<Editor*> (second.createEditorIfNeeded()));
    // The second editor reads the first editor's clipboard, so the pasted text is exactly what
    // Copy State wrote.
    secondEditor->clipboard.read = [this] { return clipboardText; };
    EXPECT_TRUE (secondEditor->keyPressed (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0), secondEditor.get()));
    // Exact equality shows the paste kept full precision.
    EXPECT_EQ (second.getParam (freq).getValue(), processor->getParam (freq).getValue());
    EXPECT_EQ (second.getParam (slope).getValue(), processor->getParam (slope).getValue());

    // Text that is not our state changes nothing.
    const double freqBefore = second.getParam (freq).getValue();
    clipboardText = "<!DOCTYPE x [<!ENTITY a \"b\">]><ZEFMurkhollow freq=\"&a;\"/>";
    // Menu result 6 with text that declares an entity leaves freq unchanged.
    secondEditor->handleMenuResult (6, secondEditor.get());
    EXPECT_EQ (second.getParam (freq).getValue(), freqBefore);
}

//==============================================================================================
// Full screen, sizes and menus

TEST_F (ProductEditor, FullScreenFromTheButtonAndBackWithEscape)
{
    juce::Component window;
    window.setBounds (50, 50, editor->getWidth(), editor->getHeight());
    // The editor becomes a child of a titled desktop window, as in a host. This gives full screen
    // a parent to return to.
    window.addAndMakeVisible (*editor);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    testsupport::pumpMessages (50);
    const auto windowed = editor->getBounds();

    editor->fullScreenButton.triggerClick();
    testsupport::pumpMessages (50);
    ASSERT_TRUE (editor->isFullScreen());
    // Full screen covers the primary display's whole area and hides the resize handle.
    EXPECT_EQ (editor->getBounds(), juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea);
    EXPECT_FALSE (editor->resizeHandle.isVisible());
    tick();
    EXPECT_TRUE (editor->fullScreenButton.getToggleState());

    // No resizing from the former areas while full screen.
    const auto fullBounds = editor->getBounds();
    // A drag from 5 px inside the full-screen corner would resize a windowed editor. Here the
    // bounds must stay unchanged.
    drag ({ fullBounds.getWidth() - 5, fullBounds.getHeight() - 5 }, { fullBounds.getWidth() - 100, fullBounds.getHeight() - 100 }, left);
    EXPECT_EQ (editor->getBounds(), fullBounds);

    // In full screen, Escape is consumed and leaves full screen, returning to the earlier bounds
    // and parent.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), editor.get()));
    EXPECT_FALSE (editor->isFullScreen());
    EXPECT_EQ (editor->getBounds(), windowed);
    EXPECT_EQ (editor->getParentComponent(), &window);
    EXPECT_TRUE (editor->resizeHandle.isVisible());

    plottest::keepGlDriverLoaded();
    // The window is a local that dies here, while the fixture's editor lives until TearDown, so
    // the editor is detached first.
    window.removeChildComponent (editor.get());
}

TEST_F (ProductEditor, SizesPerInstanceAndScale)
{
    // Each side is limited to 8192.
    editor->setEditorSize (9000, 9000);
    EXPECT_EQ (editor->getWidth(), 8192);
    EXPECT_EQ (editor->getHeight(), 8192);
    editor->setEditorSize (1000, 700);

    // A size stored at 100 % is kept in pixels at 150 %, raised to that scale's minimum.
    editor->setUiScale (1.5f);
    EXPECT_EQ (editor->toolbarHeight, 43);
    EXPECT_EQ (editor->getWidth(), 1101);
    EXPECT_EQ (editor->getHeight(), 700);
    juce::String scaleText;
    // The scale is stored as text with two decimals.
    processor->getController().getConfigValue (configkeys::uiScale, scaleText);
    EXPECT_EQ (scaleText, "1.50");

    // "Use This Plugin's Size As New Default" at 150 %, then Revert is offered at 150 %.
    editor->setEditorSize (1101, 643);
    editor->handleMenuResult (60001, editor.get());
    juce::String w, h;
    processor->getController().getConfigValue (configkeys::customDefaultWidth, w);
    processor->getController().getConfigValue (configkeys::customDefaultHeight, h);
    // The stored default is given at 100 %: 1101 / 1.5 = 734, and 643 minus the 43 px toolbar is
    // 600, with 600 / 1.5 = 400.
    EXPECT_EQ (w, "734");
    EXPECT_EQ (h, "400");
    EXPECT_FALSE (editor->isCustomDefaultSizeUnset());

    // Reset goes back to 100 % and the custom default.
    editor->handleMenuResult (60000, editor.get());
    EXPECT_EQ (editor->scale, 1.0f);
    EXPECT_EQ (editor->getWidth(), 734);
    // At 100 % the stored 734 × 400 opens as 734 × 429.
    EXPECT_EQ (editor->getHeight(), 429);

    // Menu result 60002 clears the custom default again.
    editor->handleMenuResult (60002, editor.get());
    EXPECT_TRUE (editor->isCustomDefaultSizeUnset());

    // A huge stored default does not overflow: it is ignored.
    processor->getController().setConfigValue (configkeys::customDefaultWidth, "99999999999");
    // A width that would not fit in an int is ignored, so the default width falls back to 680.
    EXPECT_EQ (editor->getDefaultEditorSize().getWidth(), 680);
}

TEST_F (ProductEditor, MenuTogglesOfTheConfigurationAndTheParameters)
{
    // Menu result 61000 switches fastAnimations between "1" and "0".
    editor->handleMenuResult (61000, editor.get());
    juce::String value;
    processor->getController().getConfigValue (configkeys::fastAnimations, value);
    EXPECT_EQ (value, "1");
    editor->handleMenuResult (61000, editor.get());
    processor->getController().getConfigValue (configkeys::fastAnimations, value);
    EXPECT_EQ (value, "0");

    const auto slopeTextBefore = editor->slopeSlider.getTextFromValue (editor->slopeSlider.getValue());
    // Menu result 70001 changes how the slope slider formats its value, and a second use restores
    // the original text.
    editor->handleMenuResult (70001, editor.get());
    EXPECT_NE (editor->slopeSlider.getTextFromValue (editor->slopeSlider.getValue()), slopeTextBefore);
    editor->handleMenuResult (70001, editor.get());
    EXPECT_EQ (editor->slopeSlider.getTextFromValue (editor->slopeSlider.getValue()), slopeTextBefore);

    // Menu result 90012 sets analyzerSmoothing to choice 2, and 70000 flips fixedLatency.
    editor->handleMenuResult (90012, editor.get());
    EXPECT_EQ (processor->getParam (analyzerSmoothing).getValueAsInt(), 2);
    const bool latency = on (fixedLatency);
    editor->handleMenuResult (70000, editor.get());
    EXPECT_NE (on (fixedLatency), latency);
}

//==============================================================================================
// Dialogs

TEST_F (ProductEditor, OnlyTheDialogsOwnOverlayClosesIt)
{
    editor->handleMenuResult (99, editor.get()); // Rename
    ASSERT_NE (editor->dialog, nullptr);

    editor->showInfoBanner (0xffcdff80, "Plugin latency changed to 5 samples.", {}, 10);
    // The banner closes by itself. Its closing must leave the open dialog in place.
    EXPECT_TRUE (testsupport::pumpUntil ([this] { return editor->infoBanner == nullptr; }, 30000));
    EXPECT_NE (editor->dialog, nullptr);

    // Opening and then closing help must not close the dialog either.
    editor->helpButton.triggerClick();
    testsupport::pumpMessages (30);
    editor->helpButton.triggerClick();
    testsupport::pumpMessages (30);
    EXPECT_EQ (editor->helpOverlay, nullptr);
    EXPECT_NE (editor->dialog, nullptr);

    // A change message from the dialog's own overlay is the one thing here that closes it.
    editor->windowOverlay->sendSynchronousChangeMessage();
    testsupport::pumpMessages (30);
    EXPECT_EQ (editor->dialog, nullptr);
}

} // namespace

