/*
 * Runs the plug-in editor: it builds the toggles, knobs and energy slider, binds them to processor
 * parameters, and places everything through productlayout at the current UI scale. A timer thread
 * calls periodicUpdate at a fixed rate. Each tick collects the data items requested on the
 * previous tick, copies changed parameter values into the controls, feeds the analyser spectra and
 * the filter model into the display, and then requests the items again for the next tick. Button
 * clicks and menu choices go back as parameter writes or config values. Window size and scale are
 * kept in the processor's editor properties and the controller's config, and full screen is
 * delegated to fullScreenControl.
 */
#include "editor/ZefBrightfellAudioProcessorEditor.h"

#include "dsp/FilterModel.h"
#include "editor/EditorKeys.h"
#include "editor/ProductDisplayFeed.h"
#include "editor/ProductLayout.h"
#include "editor/ProductMenu.h"
#include "lookandfeel/Palette.h"
#include "plot/PlotLayer.h"
#include "processor/AnalyserRecords.h"
#include "processor/ParameterTypes.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"

using namespace ProductParams;

namespace
{
// Accent goes to the bypass and analyser toggles; rose goes to the harmonic, dynamic and phase
// toggles and to the knob colours.
constexpr juce::uint32 accentColour = 0xff99ccff;
constexpr juce::uint32 roseColour = 0xffff7c8e;
constexpr juce::uint32 whiteColour = 0xffffffff;
// ARGB: white with a small alpha, so the grip triangle stays faint over the plot.
constexpr juce::uint32 resizeGripColour = 0x2bffffff;

// Tick rate of the timer thread, which gives a period of 1000 / 100 = 10 ms. It is also the time
// base handed to the spectrum decay in setUpSpectrum.
constexpr int productFramesPerSecond = 100;
// Same frequency span as the display range set in the constructor, so analyser bins line up with
// the plot's axis.
constexpr double spectrumMinHz = 2.0, spectrumMaxHz = 250.0, spectrumBinSpacing = 1.0;

// Data items arrive as juce::var; a var holding nothing converts to false here.
bool readBool (const juce::var& v)
{
    return static_cast<bool> (v);
}
} // namespace

//==============================================================================================

ZefBrightfellAudioProcessorEditor::ResizeHandle::ResizeHandle() : juce::Button (juce::String())
{
    // The grip is only drawn. Clicks pass through to the components beneath it, and the resizing
    // itself happens in the editor's mouseDown/mouseDrag through its resize areas.
    setInterceptsMouseClicks (false, false);
}

// Highlight and down flags are ignored, so the grip looks the same in every state. The triangle's
// corners are bottom-left, bottom-right and top-right, which fills the lower-right half of the
// bounds.
void ZefBrightfellAudioProcessorEditor::ResizeHandle::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Path grip;
    grip.addTriangle (0.0f, h, w, h, w, 0.0f);
    g.setColour (juce::Colour (resizeGripColour));
    g.fillPath (grip);
}

//==============================================================================================
// Construction

ZefBrightfellAudioProcessorEditor::ZefBrightfellAudioProcessorEditor (ZefBrightfellAudioProcessor& p)
    : VeskoRiltLabsEditor (p),
      productProcessor (p),
      fullScreenControl (*this, [this] (bool on) { fullScreenChanged (on); })
{
    // The plot keeps a raw pointer to the handle area; the destructor clears it before the handle
    // items are destroyed.
    auto& plot = display.plot;
    plot.handleArea = &bandHandleArea;

    // The handle is a child of the plot, so its bounds are in plot coordinates; registerHelpAreas
    // adds the display position to them.
    plot.addAndMakeVisible (resizeHandle);

    // The parent decides the coordinate space: most toggles sit on the plot, while the two
    // analyser toggles sit on the editor itself, and their help areas use their bounds unshifted.
    setUpToggle (bypassButton, "Bypass", accentColour, plot);
    setUpToggle (bypassAllButton, "All", accentColour, plot);
    setUpToggle (dynamicButton, "Dyn Bump", roseColour, plot);
    setUpToggle (subButton, "Sub Harm.", roseColour, plot);
    setUpToggle (analyserInButton, "In", accentColour, *this);
    setUpToggle (analyserOutButton, "Out", accentColour, *this);

    // Each knob is bound to its parameter index and entered in registeredSliders, from which the
    // destructor removes it again.
    setUpKnob (freqSlider, "Freq", freq);
    setUpKnob (mixSlider, "Mix", mix);
    setUpKnob (slopeSlider, "Slope", slope);

    setUpToggle (evenButton, juce::String::fromUTF8 ("x\xc2\xb2"), roseColour, plot);
    setUpToggle (oddButton, juce::String::fromUTF8 ("x\xc2\xb3"), roseColour, plot);
    setUpToggle (mixedPhaseButton, "Mxd", roseColour, plot);
    setUpToggle (minPhaseButton, "Min", roseColour, plot);

    // The 2 and 250 match spectrumMinHz and spectrumMaxHz.
    display.setRanges (-160.0f, 10.0f, 2.0f, 250.0f);

    energyLabel.setLookAndFeel (&lookAndFeelCustom);
    energyLabel.setText ("Energy", juce::dontSendNotification);
    energyLabel.setJustificationType (juce::Justification::centredTop);
    // The label text never changes, so caching it as an image spares re-rendering on each repaint.
    energyLabel.setBufferedToImage (true);
    energyLabel.setColour (juce::Label::textColourId, juce::Colour (whiteColour).withAlpha ((juce::uint8) 0xcc));
    plot.addAndMakeVisible (energyLabel);

    energySlider.setLookAndFeel (&lookAndFeelCustom);
    energySlider.setName ("Energy");
    energySlider.setSliderStyle (juce::Slider::LinearBarVertical);
    energySlider.setColour (juce::Label::textColourId, juce::Colour (whiteColour));
    energySlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x99404040));
    energySlider.addListener (this);
    // Bound like the knobs, but with a vertical bar style; periodicUpdate keeps it in step with
    // filterEnergyFactorNew.
    bindParameter (productProcessor.getController().getManager(), energySlider, filterEnergyFactorNew);
    plot.addAndMakeVisible (energySlider);
    registeredSliders.add (&energySlider);

    // The button text is one symbol character, drawn through symbolLookAndFeel. Its toggle state
    // is rewritten on every tick and in fullScreenChanged, so a click's own toggle never sticks on
    // its own.
    fullScreenButton.setLookAndFeel (&symbolLookAndFeel);
    // Clicking it does not take keyboard focus away, so keys such as Escape keep reaching
    // keyPressed.
    fullScreenButton.setWantsKeyboardFocus (false);
    fullScreenButton.setClickingTogglesState (true);
    fullScreenButton.setBufferedToImage (false);
    fullScreenButton.setRepaintsOnMouseActivity (true);
    fullScreenButton.addListener (this);
    fullScreenButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0xf108));
    addAndMakeVisible (fullScreenButton);

    // Added after the editor-level buttons, so it sits in front of them in z-order.
    addAndMakeVisible (display);

    // Applied again on every tick in periodicUpdate, so menu changes to these config values reach
    // the plot without reopening the editor.
    plot.setFastAnimations (configInt (configkeys::fastAnimations) != 0, false);
    plot.setHighContrast (configInt (configkeys::highContrast) != 0, true);
    // Only a SlopeParameter has a decibel view; with any other parameter type the stored config
    // preference is not applied.
    if (auto* slopeParameter = dynamic_cast<SlopeParameter*> (&param (slope)))
    {
        slopeParameter->setDbView (configInt (configkeys::slopeInDecibels) != 0);
        slopeParameter->applySnapSpecOfView();
    }

    baseWidth = 0;
    baseHeight = 0;
    // Restores the stored size at the current scale. Since constructed is still false,
    // setEditorSize does not write this first size back into the editor properties.
    setUiScale (scale);
    constructed = true;

    productProcessor.sendControl (juce::var());
    // Starts the timer thread last, because each tick touches every member set up above.
    setFrameRate (productFramesPerSecond);
}

// Teardown runs in a set order: the tick thread first, then full screen, look-and-feel pointers,
// slider registrations, and finally the band handles.
ZefBrightfellAudioProcessorEditor::~ZefBrightfellAudioProcessorEditor()
{
    // No tick may find the members half gone.
    timerThread->stopThread (5000);

    // Leave full screen without going back into a host window that may be tearing itself down.
    fullScreenControl.leaveForTeardown();

    // Look-and-feel objects that are members may be destroyed before these components; detaching
    // them here means no component still refers to one while it goes away.
    for (auto* c : std::initializer_list<juce::Component*> { &fullScreenButton, &freqSlider, &mixSlider, &slopeSlider,
                                                             &dynamicButton, &bypassButton, &bypassAllButton,
                                                             &analyserInButton, &analyserOutButton, &minPhaseButton,
                                                             &mixedPhaseButton, &subButton, &evenButton, &oddButton,
                                                             &energyLabel, &energySlider })
        c->setLookAndFeel (nullptr);
    // registeredSliders holds raw pointers to these members, so they are taken out before the
    // members are destroyed.
    registeredSliders.removeAllInstancesOf (&freqSlider);
    registeredSliders.removeAllInstancesOf (&mixSlider);
    registeredSliders.removeAllInstancesOf (&slopeSlider);
    registeredSliders.removeAllInstancesOf (&energySlider);
    // Cleared first, so the plot cannot reach the handle area while its items are being destroyed.
    display.plot.handleArea = nullptr;
    bandHandleArea.destroyHandleItems();
}

// Every toggle reports to buttonClicked. Clicking flips its state before that call, and
// buttonClicked reads the new state to write the parameter.
void ZefBrightfellAudioProcessorEditor::setUpToggle (juce::TextButton& b, const juce::String& text, juce::uint32 colour,
                                                     juce::Component& parent)
{
    b.setLookAndFeel (&lookAndFeelCustom);
    b.setWantsKeyboardFocus (false);
    b.setClickingTogglesState (true);
    b.addListener (this);
    b.setButtonText (text);
    applyButtonColours (b, juce::Colour (colour));
    parent.addAndMakeVisible (b);
}

// Knob values are written back from the parameter by knobFrom in periodicUpdate whenever the
// parameter is flagged for the editor.
void ZefBrightfellAudioProcessorEditor::setUpKnob (RotaryVUSlider2& knob, const juce::String& name, int index)
{
    knob.setLookAndFeel (&lookAndFeelCustom);
    knob.setName (name);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    applyKnobColours (knob, juce::Colour (roseColour));
    knob.addListener (this);
    bindParameter (productProcessor.getController().getManager(), knob, index);
    display.plot.addAndMakeVisible (knob);
    registeredSliders.add (&knob);
}

Parameter& ZefBrightfellAudioProcessorEditor::param (int index) const
{
    return productProcessor.getParam (index);
}

// A key that is missing reads as 0, and so does a value that is not a number (getIntValue gives
// 0), so every flag built on this defaults to off.
int ZefBrightfellAudioProcessorEditor::configInt (ConfigKey key)
{
    juce::String value;
    if (! controller->getConfigValue (key, value))
        return 0;
    return value.getIntValue();
}

// Flips a config flag and returns the new state. A missing key counts as off: this stores "1" and
// returns true.
bool ZefBrightfellAudioProcessorEditor::toggleConfig (ConfigKey key)
{
    const bool on = configInt (key) == 0;
    controller->setConfigValue (key, on ? "1" : "0");
    return on;
}

// Converts a design-unit length to pixels at the current scale, the same way productlayout sizes
// things.
int ZefBrightfellAudioProcessorEditor::R (float k) const noexcept
{
    return productlayout::scaled (k, scale);
}

void ZefBrightfellAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

// Only the look changes; the component stays enabled and clickable. A disabled component shows at
// 0.3 even when active is true.
void ZefBrightfellAudioProcessorEditor::setComponentActive (juce::Component& c, bool active)
{
    c.setAlpha (active && c.isEnabled() ? 1.0f : 0.3f);
}

//==============================================================================================
// Layout

void ZefBrightfellAudioProcessorEditor::resized()
{
    // The base lays out the toolbar first; the computed layout depends on the help button's X
    // position, which must already be set.
    VeskoRiltLabsEditor::resized();

    const auto l = productlayout::compute (scale, getWidth(), getHeight(), toolbarHeight, helpButton.getX());

    display.setBounds (l.display);
    // The handle area covers exactly the display, and the handles are repositioned only after its
    // new bounds are set.
    bandHandleArea.setBounds (display.getBounds());
    bandHandleArea.updateHandlePositions();

    fullScreenButton.setBounds (l.fullScreenButton);
    freqSlider.setBounds (l.freq);
    slopeSlider.setBounds (l.slope);
    minPhaseButton.setBounds (l.minPhase);
    mixedPhaseButton.setBounds (l.mixedPhase);
    mixSlider.setBounds (l.mix);
    dynamicButton.setBounds (l.dynamic);
    evenButton.setBounds (l.even);
    oddButton.setBounds (l.odd);
    subButton.setBounds (l.sub);
    bypassButton.setBounds (l.bypass);
    bypassAllButton.setBounds (l.bypassAll);
    analyserInButton.setBounds (l.analyserIn);
    analyserOutButton.setBounds (l.analyserOut);

    // Text box sizes come from the layout, so they follow the UI scale.
    for (auto* knob : { &freqSlider, &mixSlider, &slopeSlider })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, l.knobTextBoxWidth, l.knobTextBoxHeight);

    energyLabel.setBounds (l.energyLabel);
    energySlider.setBounds (l.energySlider);

    // These rectangles are stored for the mouse handlers and the help overlay; no component owns
    // them.
    cornerResizeArea = l.cornerResizeArea;
    rightResizeArea = l.rightResizeArea;
    dcHelpArea = l.dcHelpArea;
    bottomResizeArea = l.bottomResizeArea;

    resizeHandle.setBounds (l.resizeHandle);
}

//==============================================================================================
// Size and scale

juce::Rectangle<int> ZefBrightfellAudioProcessorEditor::getMinimumEditorSize() const
{
    return productlayout::minimumSize (scale, toolbarHeight);
}

// A missing config value leaves its string empty before it is parsed; defaultSize receives the
// parsed custom dimensions next to scale and toolbar height.
juce::Rectangle<int> ZefBrightfellAudioProcessorEditor::getDefaultEditorSize()
{
    juce::String w, h;
    controller->getConfigValue (configkeys::customDefaultWidth, w);
    controller->getConfigValue (configkeys::customDefaultHeight, h);
    return productlayout::defaultSize (scale, toolbarHeight, productlayout::parseCustomDimension (w),
                                       productlayout::parseCustomDimension (h));
}

// Feeds the context menu's state, which decides whether the revert-default-size item applies.
bool ZefBrightfellAudioProcessorEditor::isCustomDefaultSizeUnset()
{
    juce::String w, h;
    controller->getConfigValue (configkeys::customDefaultWidth, w);
    controller->getConfigValue (configkeys::customDefaultHeight, h);
    return productlayout::isCustomDefaultUnset (productlayout::parseCustomDimension (w), productlayout::parseCustomDimension (h));
}

void ZefBrightfellAudioProcessorEditor::setCustomDefaultSize (int width, int height)
{
    controller->setConfigValue (configkeys::customDefaultWidth, juce::String (width));
    controller->setConfigValue (configkeys::customDefaultHeight, juce::String (height));
}

// Does nothing in full screen or when the constrained size equals the current one. The editor
// keeps its position, and only the size changes.
void ZefBrightfellAudioProcessorEditor::setEditorSize (int width, int height)
{
    if (isFullScreen())
        return;

    const auto size = productlayout::constrainSize (width, height, scale, toolbarHeight);
    if (size.x == getWidth() && size.y == getHeight())
        return;

    setBounds (getX(), getY(), size.x, size.y);

    // The constructor's first sizing only restores what is stored.
    if (constructed)
    {
        auto& editorProperties = productProcessor.getEditorProperties();
        editorProperties.setAttribute ("width", size.x);
        editorProperties.setAttribute ("height", size.y);
    }
}

// resized is called explicitly because setEditorSize returns without setBounds when the size does
// not change.
void ZefBrightfellAudioProcessorEditor::restoreInstanceSize()
{
    const auto defaults = getDefaultEditorSize();
    const auto& editorProperties = productProcessor.getEditorProperties();
    setEditorSize (editorProperties.getIntAttribute ("width", defaults.getWidth()),
                   editorProperties.getIntAttribute ("height", defaults.getHeight()));
    resized();
}

// The scale goes back to 1 first, because the default size is computed for the current scale.
// setUiScale has already resized to the stored size, and the default then replaces it and is
// stored.
void ZefBrightfellAudioProcessorEditor::resetSizeToDefault()
{
    setUiScale (1.0f);
    const auto defaults = getDefaultEditorSize();
    setEditorSize (defaults.getWidth(), defaults.getHeight());
}

// Rescales everything and then refits the window: the scale is normalised, the toolbar height is
// derived from it, the look is rescaled, and the stored or default size is re-applied at the new
// scale.
void ZefBrightfellAudioProcessorEditor::setUiScale (float newScale)
{
    scale = productlayout::normaliseScale (newScale);
    toolbarHeight = productlayout::toolbarHeightFor (scale);

    applyUiScale();

    // Resizing reaches the host, which may close the editor from inside the call.
    const juce::Component::SafePointer<ZefBrightfellAudioProcessorEditor> self (this);
    const auto defaults = getDefaultEditorSize();
    const auto& editorProperties = productProcessor.getEditorProperties();
    setEditorSize (editorProperties.getIntAttribute ("width", defaults.getWidth()),
                   editorProperties.getIntAttribute ("height", defaults.getHeight()));
    if (self == nullptr)
        return;
    resized();

    // Runs only once the editor has survived the resize and been laid out again.
    publishScale();
}

// Pushes the new scale into every object that draws with it; display.resized relays out the
// display even when its bounds do not change.
void ZefBrightfellAudioProcessorEditor::applyUiScale()
{
    VeskoRiltLabsEditor::applyUiScale();
    lookAndFeelCustom.scale = scale;
    resizeHandle.scale = scale;
    display.setScale (scale);
    display.resized();
}

//==============================================================================================
// Full screen

void ZefBrightfellAudioProcessorEditor::enterFullScreen()
{
    fullScreenControl.enter();
}

void ZefBrightfellAudioProcessorEditor::exitFullScreen()
{
    fullScreenControl.exit();
}

void ZefBrightfellAudioProcessorEditor::maintainFullScreen()
{
    fullScreenControl.maintain();
}

// Callback from fullScreenControl.
void ZefBrightfellAudioProcessorEditor::fullScreenChanged (bool on)
{
    // The resize grip is hidden while in full screen, because mouseMove and mouseDown ignore the
    // resize areas then.
    if (on)
    {
        resizeHandle.setVisible (false);
        // Escape has to reach the editor.
        grabKeyboardFocus();
    }
    else
    {
        // Re-lays out for the window size before the grip reappears.
        resized();
        resizeHandle.setVisible (true);
    }
    // Written without notification, so buttonClicked does not fire and enter or exit again.
    fullScreenButton.setToggleState (on, juce::dontSendNotification);
}

//==============================================================================================
// Tick

void ZefBrightfellAudioProcessorEditor::setFrameRate (int)
{
    framesPerSecond = productFramesPerSecond;
    timerThread->stopThread (5000);
    timerThread->editor = this;
    timerThread->periodMs = 1000 / productFramesPerSecond;
    timerThread->startThread();
}

// Asks the OpenGL context for a frame; the render happens later, not inside this call.
void ZefBrightfellAudioProcessorEditor::requestRepaintOfPlot()
{
    display.plot.openGLContext.triggerRepaint();
}

// Resets an analyser for the fixed frequency span. It runs again whenever the sample rate or the
// smoothing choice changes. The time constant uses framesPerSecond because the spectrum advances
// once per tick.
void ZefBrightfellAudioProcessorEditor::setUpSpectrum (SpectrumDisplayProcessor& spectrum, int smoothingChoice)
{
    spectrum.setup (spectrumMinHz, spectrumMaxHz, 0.0, spectrumBinSpacing);
    spectrum.channelMode = 0;
    spectrum.prepareDecay();
    spectrum.setTimeConstant ((double) framesPerSecond, 0.0);
    spectrum.setSmoothingMode (displayfeed::smoothingModeFor (smoothingChoice));
}

// Turns the processor's analyser records into bins and pushes them as spectrum frames. A mono
// layout without harmonics uses the stepped conversion. Without harmonics, only the input spectrum
// gets a frame.
void ZefBrightfellAudioProcessorEditor::feedAnalyser (bool harmonics)
{
    analyserRecordsFromVar (productProcessor.getValue (ZefBrightfellAudioProcessor::analyserItem), records);

    if (dataMonoLayout && ! harmonics)
    {
        analyserRecordsToBinsStepped (records, bins);
        inputSpectrum.pushFrame (bins);
        return;
    }

    analyserRecordsToBins (records, bins);
    if (! harmonics)
    {
        inputSpectrum.pushFrame (bins);
        return;
    }

    // With a generator running, lane A carries the signal before it and lane B after it.
    splitAnalyserLanes (bins, rightBins);
    inputSpectrum.pushFrame (bins);
    outputSpectrum.pushFrame (rightBins);
}

// Updates the two ruler read-outs under the pointer. They show only while the left button is held
// in the read-out area and no band handle is active.
void ZefBrightfellAudioProcessorEditor::showReadOuts (juce::Point<int> mouse, bool inReadOutArea)
{
    const auto relative = mouse - display.getPosition();
    const bool show = display.plot.mouseHeld.load() && inReadOutArea && ! bandHandleArea.isAnyActive();

    // A ruler repaints only if it shows a read-out now or did before. Example: after the button is
    // released, the first tick repaints to hide the read-out, and later ticks only store values
    // without repainting.
    const auto update = [show] (Ruler& ruler, float value)
    {
        if (value == ruler.readOutValue && show == ruler.showReadOut)
            return;
        const bool wasShown = ruler.showReadOut;
        ruler.readOutValue = value;
        ruler.showReadOut = show;
        if (show || wasShown)
            ruler.repaint();
    };

    update (display.horizontalRuler,
            positionToFrequency ((float) relative.x, (float) getWidth(), display.freqMin, display.freqMax));
    update (display.verticalRuler,
            levelAtPosition ((float) relative.y, (float) display.getHeight(), display.dBMin, display.dBMax));
}

// Runs once per timer period. Data items requested at the end of the previous tick are read here,
// so a value shown lags one tick behind.
void ZefBrightfellAudioProcessorEditor::periodicUpdate()
{
    // Flush-to-zero and denormals-are-zero for this tick only.
    const juce::ScopedNoDenormals noDenormals;
    ++ticksRun;

    // Going back into the host's window can make a host tear the window and the editor down.
    const juce::Component::SafePointer<ZefBrightfellAudioProcessorEditor> self (this);
    maintainFullScreen();
    if (self == nullptr)
        return;

    auto& plot = display.plot;
    plot.setFastAnimations (configInt (configkeys::fastAnimations) != 0, false);
    plot.setHighContrast (configInt (configkeys::highContrast) != 0, false);

    auto& data = productProcessor;
    // Pulls in the replies to last tick's requests. Items not ready keep their previous values in
    // the data flags.
    data.collectRequestedData();
    if (data.isReady (ZefBrightfellAudioProcessor::bypassedCallItem))
        dataBypassedCall = readBool (data.getValue (ZefBrightfellAudioProcessor::bypassedCallItem));
    if (data.isReady (ZefBrightfellAudioProcessor::bypassAllItem))
        dataBypassAll = readBool (data.getValue (ZefBrightfellAudioProcessor::bypassAllItem));
    if (data.isReady (ZefBrightfellAudioProcessor::monoLayoutItem))
        dataMonoLayout = readBool (data.getValue (ZefBrightfellAudioProcessor::monoLayoutItem));

    display.setNyquistFrequency ((float) (productProcessor.getSampleRateValue() * 0.5));
    fullScreenButton.setToggleState (isFullScreen(), juce::dontSendNotification);

    // Mouse position in editor coordinates, used for the read-outs even when no mouse event
    // arrives.
    const auto mouse = getLocalPoint (nullptr, juce::Desktop::getMousePosition());
    const bool inReadOutArea = displayfeed::isInReadoutArea (mouse, display.getBounds(), R (140));

    // Consumes the parameter's refresh flag, so each change is applied once. Every call clears the
    // flag, which is why bypass's flag is dropped below without using the result.
    const auto refreshed = [this] (int index) { return param (index).consumeChangeFlags (Parameter::refreshEditor); };
    const auto toggleFrom = [this, &refreshed] (int index, juce::Button& b)
    {
        if (refreshed (index))
            b.setToggleState (param (index).getBoolValue(), juce::dontSendNotification);
    };
    const auto knobFrom = [this, &refreshed] (int index, BetterSlider& s)
    {
        if (refreshed (index))
            s.setValueSnapped (param (index).getNormalisedValue(), juce::dontSendNotification);
    };

    // A frequency change also moves band handle 0 to the plain value and requests a new frame of
    // the plot.
    if (refreshed (freq))
    {
        freqSlider.setValueSnapped (param (freq).getNormalisedValue(), juce::dontSendNotification);
        bandHandleArea.setHandleValue (0, (float) param (freq).getValue());
        requestRepaintOfPlot();
    }
    if (refreshed (analyserIn))
    {
        const bool on = param (analyserIn).getBoolValue();
        analyserInButton.setToggleState (on, juce::dontSendNotification);
        display.setAnalyserInShown (on);
    }
    if (refreshed (analyserOut))
    {
        const bool on = param (analyserOut).getBoolValue();
        analyserOutButton.setToggleState (on, juce::dontSendNotification);
        display.setPredictedOutShown (on);
    }

    showReadOuts (mouse, inReadOutArea);

    knobFrom (mix, mixSlider);
    knobFrom (slope, slopeSlider);
    toggleFrom (dynamic, dynamicButton);
    toggleFrom (sub, subButton);
    toggleFrom (even, evenButton);
    toggleFrom (odd, oddButton);
    knobFrom (filterEnergyFactorNew, energySlider);
    if (refreshed (phase))
    {
        const int phaseValue = param (phase).getValueAsInt();
        minPhaseButton.setToggleState (phaseValue == 0, juce::dontSendNotification);
        mixedPhaseButton.setToggleState (phaseValue == 1, juce::dontSendNotification);
    }
    // Bypass and All follow host, preset and undo changes like the other toggles, so that their
    // next click sends the opposite of what they show. Bypass is shown on every tick with the
    // host's bypass (periodicUpdateHook): the two are one switch.
    refreshed (bypass);
    toggleFrom (bypassAll, bypassAllButton);

    // When the rate changes, the || skips refreshed, so the smoothing flag is not consumed and the
    // spectra are set up again on a later tick when that flag is still set.
    const double rate = productProcessor.getSampleRateValue();
    const bool rateChanged = rate != lastSampleRate;
    if (rateChanged || refreshed (analyzerSmoothing))
    {
        lastSampleRate = rate;
        const int choice = juce::roundToInt (param (analyzerSmoothing).getValue());
        setUpSpectrum (inputSpectrum, choice);
        setUpSpectrum (outputSpectrum, choice);
    }

    // With a generator on, the input and output spectra are separate lanes; without one, the
    // output curve copies the input curve.
    const bool harmonics = param (even).getBoolValue() || param (odd).getBoolValue() || param (sub).getBoolValue();

    if (data.isReady (ZefBrightfellAudioProcessor::analyserItem))
        feedAnalyser (harmonics);

    const auto& grid = inputSpectrum.getFrequencies();
    const bool inOn = param (analyserIn).getBoolValue();
    const bool outOn = param (analyserOut).getBoolValue();
    bool draw = false;

    // With both analysers off, the spectra do not advance and the curves only keep grid size,
    // filled with emptyCurveDb. Drawing happens only if a filter model arrives.
    if (! inOn && ! outOn)
    {
        for (auto* curve : { &inputCurve, &outputCurve })
            if (curve->size() != grid.size())
                curve->assign (grid.size(), displayfeed::emptyCurveDb);
    }
    else
    {
        inputSpectrum.advance();
        inputSpectrum.getCurve (inputCurve);
        if (harmonics)
        {
            outputSpectrum.advance();
            outputSpectrum.getCurve (outputCurve);
        }
        else
        {
            outputCurve = inputCurve;
        }
        // Held false while freezeAnalyser is set from a mouse press, so the display keeps its last
        // curves.
        draw = ! freezeAnalyser;
    }

    // The filter curve is evaluated on the analyser's frequency grid, so all three curves share
    // one x axis.
    if (data.isReady (ZefBrightfellAudioProcessor::filterModelItem))
    {
        FilterModel model;
        model.fromVar (data.getValue (ZefBrightfellAudioProcessor::filterModelItem));
        displayfeed::evaluateFilterCurve (model, grid, filterCurve);
        draw = ! freezeAnalyser;
    }
    else if (filterCurve.size() != grid.size())
    {
        filterCurve.assign (grid.size(), displayfeed::emptyCurveDb);
    }

    // Nothing is sent to the display until all three curves match the grid, for example before the
    // first advance fills inputCurve.
    const int n = (int) grid.size();
    if (draw && n > 0 && (int) inputCurve.size() == n && (int) outputCurve.size() == n && (int) filterCurve.size() == n)
    {
        const float inputDc = (float) inputSpectrum.getDcLevel();
        // The output DC level is the input level shifted by an offset that depends on bypass and
        // the normalised mix.
        const float outputDc = inputDc + displayfeed::outputDcOffsetDb (param (bypass).getBoolValue(), param (mix).getNormalisedValue());

        const double dcLevels[] = { inputDc, outputDc };
        display.setCurves (grid.data(), filterCurve.data(), inputCurve.data(), outputCurve.data(), n, dcLevels);
    }

    // Requests for the next tick. The analyser item is requested only while at least one analyser
    // is shown, so it arrives only then.
    data.requestItem (ZefBrightfellAudioProcessor::monoLayoutItem);
    data.requestItem (ZefBrightfellAudioProcessor::bypassedCallItem);
    if (inOn || outOn)
        data.requestItem (ZefBrightfellAudioProcessor::analyserItem);
    data.requestItem (ZefBrightfellAudioProcessor::bypassAllItem);
    data.requestItem (ZefBrightfellAudioProcessor::filterModelItem);

    VeskoRiltLabsEditor::periodicUpdate();
}

// Sets the bypass toggle and dims controls from the combined bypass state on each call.
void ZefBrightfellAudioProcessorEditor::periodicUpdateHook()
{
    // The host's bypass never reaches the bypassed block call in JUCE 7: ask the processor too.
    const bool bypassSwitch = param (bypass).getBoolValue() || productProcessor.isHostBypassed();
    bypassButton.setToggleState (bypassSwitch, juce::dontSendNotification);
    // Bypassed also covers the processor's reports of a bypassed call and of bypass-all.
    const bool bypassed = bypassSwitch || dataBypassedCall || dataBypassAll;

    for (auto* c : std::initializer_list<juce::Component*> { &mixSlider, &slopeSlider, &dynamicButton, &analyserInButton, &analyserOutButton })
        setComponentActive (*c, ! bypassed);
    // The bypass toggle dims only under bypass-all; the frequency knob and the bypass-all toggle
    // are never dimmed here.
    setComponentActive (bypassButton, ! dataBypassAll);
    display.setDimmed (bypassed);
    setComponentActive (evenButton, ! bypassed);
    setComponentActive (oddButton, ! bypassed);

    // The energy control counts as active only when something it affects is switched on: an odd,
    // even, dynamic or sub toggle.
    const bool energyMatters = ! bypassed
                            && (oddButton.getToggleState() || evenButton.getToggleState() || dynamicButton.getToggleState()
                                || subButton.getToggleState());
    setComponentActive (energySlider, energyMatters);
    setComponentActive (energyLabel, energyMatters);

    for (auto* c : std::initializer_list<juce::Component*> { &subButton, &minPhaseButton, &mixedPhaseButton })
        setComponentActive (*c, ! bypassed);
}

//==============================================================================================
// Mouse, buttons, keys

void ZefBrightfellAudioProcessorEditor::updateHoverCrosshair (juce::Point<int> p)
{
    // The plot tracks the pointer itself and draws the crosshair only above its control strip;
    // the editor says whether the pointer hovers over the display at all. A resize drag rules it
    // out (a held left button shows it through mouseHeld instead).
    const bool over = display.getBounds().contains (p) && ! resizing && bandHandleArea.getDraggedHandle() == nullptr;
    // Told to the plot only on a change, not on every move.
    if (over != hoverCrosshair)
    {
        hoverCrosshair = over;
        display.plot.setCrosshairEnabled (over);
    }
}

// Repaints the plot while the pointer is in the upper area, the height minus R(160), and picks the
// resize cursor.
void ZefBrightfellAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    updateHoverCrosshair (p);
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < juce::jmax (0, getHeight() - R (160)))
        requestRepaintOfPlot();

    auto pointerShape = juce::MouseCursor::NormalCursor;
    // In full screen the resize areas give no cursor. Otherwise the corner wins over the right
    // edge, and the right edge wins over the bottom edge.
    if (! isFullScreen())
    {
        if (cornerResizeArea.contains (p))
            pointerShape = juce::MouseCursor::BottomRightCornerResizeCursor;
        else if (rightResizeArea.contains (p))
            pointerShape = juce::MouseCursor::RightEdgeResizeCursor;
        else if (bottomResizeArea.contains (p))
            pointerShape = juce::MouseCursor::BottomEdgeResizeCursor;
    }
    setMouseCursor (pointerShape);
}

void ZefBrightfellAudioProcessorEditor::mouseEnter (const juce::MouseEvent& e)
{
    updateHoverCrosshair (e.getPosition());
    requestRepaintOfPlot();
}

void ZefBrightfellAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    hoverCrosshair = false;
    display.plot.setCrosshairEnabled (false);
    bandHandleArea.clearAllActive();
    requestRepaintOfPlot();
}

// Decides at press time whether this gesture resizes, holds the plot, or freezes the analyser.
void ZefBrightfellAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    lastMousePosition = p;

    const bool inCorner = cornerResizeArea.contains (p);
    const bool inRight = rightResizeArea.contains (p);
    const bool inBottom = bottomResizeArea.contains (p);
    const bool right = e.mods.isRightButtonDown();
    const bool middle = e.mods.isMiddleButtonDown();

    // A right-button press never resizes, so it stays free for the context menu.
    resizing = (inCorner || inRight || inBottom) && ! isFullScreen() && ! right;
    // The mode is 0 for the corner, 1 for the right edge and 2 for the bottom edge. A point in
    // both edge areas but not the corner gets 2.
    resizeMode = inCorner ? 0 : (inBottom ? 2 : (inRight ? 1 : 0));

    armContextMenu (e);

    const auto d = display.getBounds();
    // The analysis area is the display's width across, from its top down to the editor height
    // minus R(160).
    const bool inAnalysis = p.x >= d.getX() && p.x < d.getRight() && p.y >= d.getY()
                         && p.y < d.getY() + juce::jmax (0, getHeight() - R (160));
    display.plot.mouseHeld = e.mods.isLeftButtonDown() && inAnalysis && ! resizing && ! right && ! middle;
    requestRepaintOfPlot();

    // The analyser freezes for the length of a press only when the freezeAnalyser config is unset
    // or 0, and never on a right-button press; mouseUp clears it.
    freezeAnalyser = configInt (configkeys::freezeAnalyser) == 0 && ! right;
}

void ZefBrightfellAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int dx = p.x - lastMousePosition.x;
    const int dy = p.y - lastMousePosition.y;

    if (resizing)
    {
        updateHoverCrosshair (p);
        // The origin stays put while the size changes, so the deltas add up over the gesture.
        if (resizeMode == 0)
            setEditorSize (getWidth() + dx, getHeight() + dy);
        else if (resizeMode == 1)
            setEditorSize (getWidth() + dx, getHeight());
        else
            setEditorSize (getWidth(), getHeight() + dy);
        // The last position advances only while resizing, because a plot drag needs no deltas.
        lastMousePosition = p;
        return;
    }

    if (display.plot.mouseHeld.load() && ! e.mods.isMiddleButtonDown() && ! e.mods.isRightButtonDown())
        requestRepaintOfPlot();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Ends every gesture state, then opens a context menu if mouseDown armed one.
void ZefBrightfellAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    display.plot.mouseHeld = false;
    resizing = false;
    freezeAnalyser = false;
    requestRepaintOfPlot();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // The hover state is recomputed only while the pointer is still over the editor; mouseExit has
    // already cleared it otherwise.
    if (isMouseOver())
        updateHoverCrosshair (e.getPosition());
    openArmedContextMenu (e);
}

// The base handles its own buttons first, and then the full-screen button or the parameter toggles
// are handled.
void ZefBrightfellAudioProcessorEditor::buttonClicked (juce::Button* b)
{
    VeskoRiltLabsEditor::buttonClicked (b);

    if (b == &fullScreenButton)
    {
        if (isFullScreen())
            exitFullScreen();
        else
            enterFullScreen();
        return;
    }

    // The toggle state has already flipped by the time of this call, so on is the new state.
    const bool on = b->getToggleState();
    const struct
    {
        juce::Button* button;
        int index;
        float valueWhenOn, valueWhenOff;
    } toggles[] = {
        { &bypassButton, bypass, 1.0f, 0.0f },      { &bypassAllButton, bypassAll, 1.0f, 0.0f },
        { &dynamicButton, dynamic, 1.0f, 0.0f },    { &analyserInButton, analyserIn, 1.0f, 0.0f },
        { &analyserOutButton, analyserOut, 1.0f, 0.0f }, { &subButton, sub, 1.0f, 0.0f },
        { &evenButton, even, 1.0f, 0.0f },          { &oddButton, odd, 1.0f, 0.0f },
        { &minPhaseButton, phase, 0.0f, 1.0f },     { &mixedPhaseButton, phase, 1.0f, 0.0f },
    };
    for (const auto& t : toggles)
        if (t.button == b)
        {
            auto& p = param (t.index);
            productProcessor.setParameterFromEditor (t.index, p.valueToNormalised (on ? t.valueWhenOn : t.valueWhenOff));
            return;
        }
}

// Returning true swallows the key; none returns false, so the key goes on to other handlers.
bool ZefBrightfellAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // As behind a modal dialog: the editor's keys do nothing while its dialog is open.
    if (isShieldedByDialog())
        return true;
    // The command depends on full screen, so a key may mean exit only while in it.
    switch (editorkeys::commandFor (key, isFullScreen()))
    {
        case editorkeys::Command::copyState: copyStateToClipboard(); return true;
        case editorkeys::Command::pasteState: pasteStateFromClipboard(); return true;
        case editorkeys::Command::exitFullScreen: exitFullScreen(); return true;
        case editorkeys::Command::none: break;
    }
    return false;
}

// Help areas are in editor coordinates. Controls that are children of the plot are shifted by the
// display position, while editor children use their bounds as they are.
void ZefBrightfellAudioProcessorEditor::registerHelpAreas (DynamicHelpOverlay& overlay)
{
    VeskoRiltLabsEditor::registerHelpAreas (overlay);

    const auto shifted = [this] (const juce::Component& c) { return c.getBounds() + display.getPosition(); };
    const bool windowed = ! isFullScreen();

    overlay.addHelpArea (fullScreenButton.getBounds(), "fullscreen", 0);
    // The resize areas get help only when windowed, the same as for the cursors and dragging.
    if (windowed)
    {
        overlay.addHelpArea (cornerResizeArea, "resize", 3);
        overlay.addHelpArea (rightResizeArea, "resizeH", 3);
        overlay.addHelpArea (bottomResizeArea, "resizeV", 0);
        overlay.addHelpArea (shifted (resizeHandle), "resizeHandle", 2);
    }
    overlay.addHelpArea (shifted (energySlider).getUnion (shifted (energyLabel)), "energy", 3);
    overlay.addHelpArea (shifted (freqSlider), "frequency", 2);
    overlay.addHelpArea (shifted (slopeSlider), "slope", 2);
    overlay.addHelpArea (shifted (mixSlider), "mix", 2);
    overlay.addHelpArea (shifted (dynamicButton), "dynamic", 3);
    overlay.addHelpArea (shifted (bypassButton), "bypass", 3);
    overlay.addHelpArea (shifted (bypassAllButton), "bypassall", 3);
    overlay.addHelpArea (analyserInButton.getBounds(), "analyzerIn", 0);
    overlay.addHelpArea (analyserOutButton.getBounds(), "analyzerOut", 0);
    overlay.addHelpArea (dcHelpArea, "dc", 3);
    overlay.addHelpArea (shifted (evenButton), "even", 1);
    overlay.addHelpArea (shifted (oddButton), "odd", 3);
    overlay.addHelpArea (shifted (subButton), "sub", 0);
    overlay.addHelpArea (shifted (minPhaseButton), "min", 0);
    overlay.addHelpArea (shifted (mixedPhaseButton), "lin", 0);
    // The display's help area starts R(20) below the toolbar and stops above the control strip at
    // the bottom, with its height clamped at 0.
    overlay.addHelpArea ({ display.getX(), toolbarHeight + R (20), display.getWidth(), juce::jmax (0, getHeight() - R (170)) },
                         "display", 2);
}

//==============================================================================================
// Menus

void ZefBrightfellAudioProcessorEditor::showContextMenu (const juce::MouseEvent& e, juce::PopupMenu menu)
{
    productmenu::State state;
    state.fixedLatencyOn = param (fixedLatency).getValue() >= 0.5;
    state.smoothingChoice = juce::roundToInt (param (analyzerSmoothing).getValue());
    state.slopeInDecibels = configInt (configkeys::slopeInDecibels) != 0;
    state.fastAnimations = configInt (configkeys::fastAnimations) != 0;
    state.highContrast = configInt (configkeys::highContrast) != 0;
    state.fullScreen = isFullScreen();
    state.customDefaultSizeUnset = isCustomDefaultSizeUnset();

    productmenu::appendItems (menu, state);
    // The scale items are hidden in full screen, where setEditorSize ignores size changes.
    showScaleItems = ! isFullScreen();
    VeskoRiltLabsEditor::showContextMenu (e, menu);
}

// Handles menu choices that belong to this editor and passes every other result to the base.
void ZefBrightfellAudioProcessorEditor::handleMenuResult (int result, juce::Component* source)
{
    switch (result)
    {
        case productmenu::enterFullScreen: enterFullScreen(); return;
        case productmenu::exitFullScreen: exitFullScreen(); return;
        case productmenu::resetSize: resetSizeToDefault(); return;
        case productmenu::useSizeAsDefault:
        {
            // Stores the size converted back to design units, so the default holds at any later
            // scale.
            const auto design = productlayout::designSizeOf (getWidth(), getHeight(), scale, toolbarHeight);
            setCustomDefaultSize (design.x, design.y);
            return;
        }
        // Writes 0 for both dimensions to the config.
        case productmenu::revertDefaultSize: setCustomDefaultSize (0, 0); return;
        case productmenu::fastAnimations: toggleConfig (configkeys::fastAnimations); return;
        case productmenu::highContrast: toggleConfig (configkeys::highContrast); return;
        case productmenu::fixedLatency:
        {
            auto& p = param (fixedLatency);
            // The plain value flips against 0.5, and the result is passed straight in as a
            // normalised 0 or 1.
            productProcessor.setParameterFromEditor (fixedLatency, p.getValue() >= 0.5 ? 0.0f : 1.0f);
            return;
        }
        case productmenu::slopeInDecibels:
        {
            // The slope's view and text change at once; the base also sees the result.
            const bool on = toggleConfig (configkeys::slopeInDecibels);
            if (auto* slopeParameter = dynamic_cast<SlopeParameter*> (&param (slope)))
            {
                slopeParameter->setDbView (on);
                slopeParameter->applySnapSpecOfView();
            }
            slopeSlider.updateText();
            VeskoRiltLabsEditor::handleMenuResult (result, source);
            return;
        }
        case productmenu::smoothingRaw:
        case productmenu::smoothingTwelfth:
        case productmenu::smoothingThird:
        {
            // The three smoothing ids are taken as consecutive, so the choice is the offset from
            // smoothingRaw; for example, smoothingRaw gives 0.
            const int choice = result - productmenu::smoothingRaw;
            productProcessor.setParameterFromEditor (analyzerSmoothing, param (analyzerSmoothing).valueToNormalised ((double) choice));
            return;
        }
        default: VeskoRiltLabsEditor::handleMenuResult (result, source); return;
    }
}
