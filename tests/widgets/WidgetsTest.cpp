// The parameter-bound slider, the knob and button colour schemes and the small widgets, driven
// through real windows (wheel and mouse events enter through the window's peer, as X11 delivers
// them).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "processor/ParameterTypes.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"
#include "widgets/BetterSlider.h"
#include "widgets/BetterTextEditor.h"
#include "widgets/MenuMarker.h"
#include "widgets/MouseToggleButton.h"
#include "widgets/ParamManagerComponent.h"
#include "widgets/PresetComboBox.h"
#include "widgets/WidgetColours.h"

using namespace ProductParams;

namespace
{
// Everything a slider tells its listeners.
struct SliderRecorder : public juce::Slider::Listener
{
    // Each value change is stored in order, and each gesture's start and end are counted, so a
    // test can check that one wheel event makes one gesture and at most one value.
    void sliderValueChanged (juce::Slider* s) override { values.push_back (s->getValue()); }
    void sliderDragStarted (juce::Slider*) override { ++starts; }
    void sliderDragEnded (juce::Slider*) override { ++ends; }

    std::vector<double> values;
    int starts = 0, ends = 0;
};

// A bound slider alone in a window of its own.
class SliderWindow
{
public:
    // Puts the bound slider on the desktop as a 200 x 40 window of its own, because `wheel` and
    // `mouse` send their events through `getPeer()` and need that peer to exist; the messages
    // pumped afterwards let the window come up before the first event.
    SliderWindow (Parameter& p, int index)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // JUCE swaps to velocity mode while Ctrl is held unless told otherwise; the editor turns
        // that off for every slider it registers.
        slider.setVelocityModeParameters (1.0, 1, 0.0, false);
        slider.setParameter (&p, index);
        slider.setBounds (0, 0, 200, 40);
        // The recorder is attached before the window is shown. `recorder` is destroyed before
        // `slider` because members are destroyed in reverse order, so the destructor detaches it
        // first and the slider never keeps a pointer to a dead listener.
        slider.addListener (&recorder);
        slider.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        slider.setVisible (true);
        testsupport::pumpMessages (30);
    }

    ~SliderWindow() { slider.removeListener (&recorder); }

    // `handleMouseWheel` takes no modifier keys, so the slider can only learn of Ctrl, Shift or
    // Alt from the global `currentModifiers`. They are set just for this event and cleared
    // afterwards, so the next case starts unmodified. The default point (100, 20) is the middle of
    // the window.
    void wheel (float deltaY, bool smooth = false, juce::ModifierKeys mods = {}, bool reversed = false,
                juce::Point<float> at = { 100.0f, 20.0f })
    {
        juce::ModifierKeys::currentModifiers = mods;
        juce::MouseWheelDetails w;
        w.deltaX = 0.0f;
        w.deltaY = deltaY;
        w.isReversed = reversed;
        w.isSmooth = smooth;
        w.isInertial = false;
        // Each event is stamped 100 ms later than the window's previous one: the first is at now +
        // 100, the next at now + 200. Times from one window therefore always rise and never
        // repeat.
        slider.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at,
                                            juce::Time::currentTimeMillis() + (++clock) * 100, w);
        juce::ModifierKeys::currentModifiers = {};
    }

    // `mods` also carries the button state. Given a button modifier, an event is a press, or a
    // drag if the button is already down; without one it is a release or a move. The modifiers are
    // not cleared here, and a later release call with no modifiers resets them.
    void mouse (juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        slider.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis() + (++clock) * 100);
    }

    BetterSlider slider;
    SliderRecorder recorder;
    juce::int64 clock = 0;
};

constexpr float notch = 50.0f / 256.0f; // one notch of an X11 wheel

// The processor owns every parameter the tests bind. `snapPosition` turns the snap-th entry of a
// parameter's snap list into a 0..1 slider position and does not check the index against the
// list's size.
class BetterSliderTest : public ::testing::Test
{
protected:
    ZefBrightfellAudioProcessor processor;
    Parameter& param (int i) { return processor.getParam (i); }
    float snapPosition (int i, int snap) { return param (i).valueToNormalised (param (i).getSnapValues()[(size_t) snap]); }
};
} // namespace

// Binding must set the slider to the 0..1 range, take its grid from the parameter (0 for
// continuous, 1 for a boolean, 0.5 for a three-position grid) and take its value, wheel step,
// double-click default and texts from the parameter as well.
TEST_F (BetterSliderTest, BindingTakesRangeGridDefaultAndTextsFromTheParameter)
{
    struct Case
    {
        int index;
        double interval;
        bool editable;
    };
    for (const auto& c : { Case { freq, 0.0, true }, Case { dynamic, 1.0, false }, Case { analyzerSmoothing, 0.5, false },
                           Case { mix, 0.0, true } })
    {
        SCOPED_TRACE (c.index);
        BetterSlider s;
        // Editing is turned off before binding, so freq and mix only come out editable if the
        // binding switches it back on from the parameter.
        s.setTextBoxIsEditable (false);
        auto& p = param (c.index);
        bindParameter (processor.getController().getManager(), s, c.index);
        EXPECT_TRUE (s.bound);
        EXPECT_EQ (s.parameter, &p);
        EXPECT_EQ (s.index, c.index);
        EXPECT_EQ (s.getMinimum(), 0.0);
        EXPECT_EQ (s.getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (s.getInterval(), c.interval);
        EXPECT_NEAR (s.getValue(), p.getNormalisedValue(), 1e-6);
        EXPECT_DOUBLE_EQ (s.wheelStep, (double) p.getStep());
        EXPECT_NEAR (s.getDoubleClickReturnValue(), p.valueToNormalised (p.getDefaultValue()), 1e-6);
        EXPECT_EQ (s.isTextBoxEditable(), c.editable);
        EXPECT_EQ (s.getTextFromValue (0.5), p.normalisedToTextWithUnit (0.5f));
    }

    // An index outside the list binds the sentinel, never nothing.
    BetterSlider outside;
    // 99 lies past the parameter list. The slider keeps the index as given but points at the
    // shared invalid parameter, never at null.
    bindParameter (processor.getController().getManager(), outside, 99);
    EXPECT_EQ (outside.parameter, &invalidParameter());
    EXPECT_EQ (outside.index, 99);

    // Unbound: bare value texts, typed text ignored, the initial wheel step.
    BetterSlider unbound;
    // Without a parameter the text is the bare value to two decimals, and typed text gives back
    // the current value (0.25) rather than a parsed one.
    EXPECT_EQ (unbound.getTextFromValue (0.5), "0.50");
    unbound.setValue (0.25);
    EXPECT_EQ (unbound.getValueFromText ("0.9"), 0.25);
    EXPECT_EQ (unbound.wheelStep, 0.05);
}

// For mix, a typed "50" with or without its unit must map to position 0.5. Text that does not
// parse, such as "abc", leaves the current value 0.3 in place.
TEST_F (BetterSliderTest, TypedTextConvertsThroughTheParameterOrIsIgnored)
{
    BetterSlider s;
    bindParameter (processor.getController().getManager(), s, mix);
    s.setValue (0.3);
    EXPECT_NEAR (s.getValueFromText ("50"), 0.5, 1e-6);
    EXPECT_NEAR (s.getValueFromText ("50 %"), 0.5, 1e-6);
    EXPECT_EQ (s.getValueFromText ("abc"), 0.3);
}

TEST_F (BetterSliderTest, WheelEventsThroughTheWindowStepAsTheTableSays)
{
    // Mix: continuous, with its default snap list; freq: a list of snap values on a log scale.
    const double mixStep = (double) param (mix).getStep();
    // Positions of freq's snap entries 11 and 12. `between`, their midpoint, is a start that lies
    // on no snap.
    const float f20 = snapPosition (freq, 11), f22 = snapPosition (freq, 12);
    const int lastFreq = (int) param (freq).getSnapValues().size() - 1;
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto shiftCtrl = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);

    struct Case
    {
        const char* name;
        int index;
        double start;
        float deltaY;
        bool smooth;
        juce::ModifierKeys mods;
        bool reversed;
        bool stepMode;
        double expected;
    };
    const double mid = 0.5;
    const double between = (f20 + f22) / 2.0;
    // Continuous parameters move by `mixStep` per notch, scaled by the amount (three notches give
    // three steps, a smooth half notch gives half a step); Shift takes a tenth of that and
    // `reversed` flips the sign. Ctrl, or `stepMode` without Ctrl, moves to the next snap in the
    // wheel's direction, or to the nearest snap for smooth input. Grid parameters move one grid
    // step whatever the amount.
    const Case cases[] = {
        { "one notch moves one wheel step", mix, mid, notch, false, {}, false, false, mid + mixStep },
        { "one notch down", mix, mid, -notch, false, {}, false, false, mid - mixStep },
        { "three notches at once", mix, mid, 3 * notch, false, {}, false, false, mid + 3 * mixStep },
        { "smooth half notch", mix, mid, notch / 2, true, {}, false, false, mid + mixStep / 2 },
        { "shift: a tenth", mix, mid, notch, false, shift, false, false, mid + mixStep / 10 },
        { "reversed", mix, mid, notch, false, {}, true, false, mid - mixStep },
        { "ctrl steps to the next snap", freq, f20, notch, false, ctrl, false, false, f22 },
        { "shift+ctrl snaps, no tenth", freq, f20, notch, false, shiftCtrl, false, false, f22 },
        { "between snaps up lands on the next", freq, between, notch, false, ctrl, false, false, f22 },
        { "between snaps down lands on the previous", freq, between, -notch, false, ctrl, false, false, f20 },
        { "smooth snap goes to the nearest", freq, f20 + 0.001, notch, true, ctrl, false, false, f20 },
        { "last snap stays", freq, 1.0, notch, false, ctrl, false, false, snapPosition (freq, lastFreq) },
        { "first snap stays", freq, 0.0, -notch, false, ctrl, false, false, snapPosition (freq, 0) },
        { "stepped mode snaps without ctrl", freq, f20, notch, false, {}, false, true, f22 },
        { "stepped mode with ctrl is continuous", freq, f20, notch, false, ctrl, false, true, f20 + param (freq).getStep() },
        { "stepped grid: one step", analyzerSmoothing, 0.0, notch, false, {}, false, false, 0.5 },
        { "stepped grid ignores the amount", analyzerSmoothing, 0.0, 3 * notch, false, {}, false, false, 0.5 },
        { "boolean on", dynamic, 0.0, notch, false, {}, false, false, 1.0 },
        { "boolean stays on", dynamic, 1.0, notch, false, {}, false, false, 1.0 },
        { "smooth on a grid changes nothing", dynamic, 0.0, notch, true, {}, false, false, 0.0 },
        { "clamped at the top", mix, 1.0, notch, false, {}, false, false, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh window, so the recorder's counts start at zero and no state
        // carries over from the case before.
        SliderWindow w (param (c.index), c.index);
        w.slider.stepMode = c.stepMode;
        // Set without notification, so `values` holds only what the wheel event itself changed.
        w.slider.setValue (c.start, juce::dontSendNotification);
        w.wheel (c.deltaY, c.smooth, c.mods, c.reversed);
        EXPECT_NEAR (w.slider.getValue(), c.expected, 1e-6);
        // Every event is one gesture, even one that changes nothing.
        EXPECT_EQ (w.recorder.starts, 1);
        EXPECT_EQ (w.recorder.ends, 1);
        // At most one value: cases that change nothing, such as the clamped top, a boolean already
        // on or a smooth wheel on a grid, send no value at all but still count one gesture.
        EXPECT_LE (w.recorder.values.size(), 1u);
    }
}

TEST_F (BetterSliderTest, WheelOnAnInvertedParameterInSteppedModeRunsBackwards)
{
    // A 0..10 parameter with step 1, default 5 and the `inverted` flag, snapping to every even
    // value.
    Parameter inverted ("inv", "Inverted", "", 0.0, 10.0, 5.0, 1, "", Parameter::inverted);
    inverted.setSnapValues ("0,2,4,6,8,10");
    SliderWindow w (inverted, 0);
    w.slider.setValue (inverted.valueToNormalised (4.0), juce::dontSendNotification);
    w.slider.stepMode = true;
    // In stepped mode one notch up from 4 must land on 2, the snap below.
    w.wheel (notch);
    EXPECT_NEAR (w.slider.getValue(), inverted.valueToNormalised (2.0), 1e-6);
    w.slider.stepMode = false;
    // Ctrl with `stepMode` off also snaps, but from 2 it must go up to 4, so only stepped mode
    // runs backwards here.
    w.wheel (notch, false, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_NEAR (w.slider.getValue(), inverted.valueToNormalised (4.0), 1e-6);
}

TEST_F (BetterSliderTest, OnlyTheWheelTargetReachesListenersWhateverTheMouseAndAlt)
{
    // An absolute-drag linear slider with the mouse far from the thumb, with and without Alt:
    // no jump to the mouse, no reset to the default.
    for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::altModifier) })
    {
        SliderWindow w (param (mix), mix);
        w.slider.setValue (0.2, juce::dontSendNotification);
        // x = 190 is far right of a thumb at 0.2 in a 200-wide slider. Exactly one notified value,
        // 0.2 plus one step, proves that neither the mouse position nor Alt changed it.
        w.wheel (notch, false, mods, false, { 190.0f, 20.0f });
        ASSERT_EQ (w.recorder.values.size(), 1u);
        EXPECT_NEAR (w.recorder.values[0], 0.2 + param (mix).getStep(), 1e-6);
    }
}

TEST_F (BetterSliderTest, ADisabledSliderIgnoresTheWheel)
{
    // A disabled slider must neither change its value nor start a gesture.
    SliderWindow w (param (mix), mix);
    w.slider.setValue (0.2, juce::dontSendNotification);
    w.slider.setEnabled (false);
    w.wheel (notch);
    EXPECT_EQ (w.slider.getValue(), 0.2);
    EXPECT_EQ (w.recorder.starts, 0);
    EXPECT_TRUE (w.recorder.values.empty());
}

TEST_F (BetterSliderTest, DragsSnapByModeAndCtrlOrRightButton)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    struct Case
    {
        bool stepMode;
        int mods;
        bool snaps;
    };
    std::vector<std::pair<Case, double>> results;
    // The expected snapping is `stepMode` XOR (Ctrl or right button). For example, in stepped mode
    // Ctrl turns snapping off, and a right-button drag without `stepMode` turns it on.
    for (const auto& c : { Case { false, left, false }, Case { false, left | ctrl, true }, Case { false, right, true },
                           Case { true, left, true }, Case { true, left | ctrl, false }, Case { true, right, false } })
    {
        SliderWindow w (param (freq), freq);
        w.slider.stepMode = c.stepMode;
        // The press at x = 60 and the drag to x = 97 use the same button modifiers; the third
        // call, with none, is the release.
        w.mouse ({ 60.0f, 20.0f }, juce::ModifierKeys (c.mods));
        w.mouse ({ 97.0f, 20.0f }, juce::ModifierKeys (c.mods));
        results.emplace_back (c, w.slider.getValue());
        w.mouse ({ 97.0f, 20.0f }, juce::ModifierKeys());
        // After the release the slider must no longer think a button is down.
        EXPECT_FALSE (w.slider.mouseIsDown);
    }

    // The free drag lands between snap values; the snapping drags land on the nearest one.
    const double free = results[0].second;
    const double nearest = param (freq).getNearestSnapPosition ((float) free);
    // If the free drag happened to end on a snap, a snapping drag and a free one would give the
    // same value and the comparisons below could not tell them apart.
    ASSERT_GT (std::abs (free - nearest), 1e-3);
    for (const auto& [c, v] : results)
    {
        SCOPED_TRACE (juce::String (c.stepMode ? "stepped " : "continuous ") + juce::String (c.mods));
        EXPECT_NEAR (v, c.snaps ? nearest : free, 1e-6);
    }
}

TEST_F (BetterSliderTest, DoubleClickAndAltClickSetTheDefaultInOneGesture)
{
    const double def = param (mix).valueToNormalised (param (mix).getDefaultValue());
    {
        SliderWindow w (param (mix), mix);
        w.slider.setValue (0.1, juce::dontSendNotification);
        // Alt with the left button is pressed and then released with Alt alone; one click must
        // reset mix to its default inside exactly one gesture.
        const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
        w.mouse ({ 30.0f, 20.0f }, alt);
        w.mouse ({ 30.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier));
        EXPECT_NEAR (w.slider.getValue(), def, 1e-6);
        EXPECT_EQ (w.recorder.starts, 1);
        EXPECT_EQ (w.recorder.ends, 1);
    }
    {
        SliderWindow w (param (mix), mix);
        w.slider.setValue (0.1, juce::dontSendNotification);
        // Velocity mode is on while two clicks are made. By the window's clock the two presses are
        // 200 ms apart (times +100 and +300), and the test expects them to count as a double click
        // that sets the default.
        w.slider.setVelocityBasedMode (true);
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        for (int click = 0; click < 2; ++click)
        {
            w.mouse ({ 30.0f, 20.0f }, down);
            w.mouse ({ 30.0f, 20.0f }, juce::ModifierKeys());
        }
        EXPECT_NEAR (w.slider.getValue(), def, 1e-6);
        // However many gestures the two clicks make, every start must be matched by an end.
        EXPECT_EQ (w.recorder.starts, w.recorder.ends);
    }
}

TEST (WidgetColours, KnobColoursKeepTheAccentAtAlphaBf)
{
    // Whatever the accent's own alpha, the outline keeps its RGB and takes alpha 0xbf: 0x4011aa22
    // becomes 0xbf11aa22 and 0x00ff7c8e becomes 0xbfff7c8e. The fill is opaque white and the text
    // box background fully transparent.
    for (const juce::uint32 accent : { 0xff99ccffu, 0x4011aa22u, 0x00ff7c8eu })
    {
        juce::Slider knob;
        applyKnobColours (knob, juce::Colour (accent));
        EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), 0xffffffffu);
        EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderOutlineColourId).getARGB(), (accent & 0x00ffffffu) | 0xbf000000u);
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxBackgroundColourId).getARGB(), 0x00000000u);
    }
}

TEST (WidgetColours, ButtonColoursFromTheAccent)
{
    juce::TextButton b;
    applyButtonColours (b, juce::Colour (0xff99ccff));
    EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff414346u);
    // The "on" colour is the accent unchanged.
    EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff99ccffu);
    EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId).getARGB(), 0xffffffffu);
    // Grey of the accent's brightness (1.0 x 0.6 = 0x99), alpha 0.9 x 255 = 230.
    EXPECT_TRUE (testsupport::coloursClose (b.findColour (juce::TextButton::textColourOffId).getARGB(), 0xe6999999u, 1));
}

namespace
{
// Renders the component and its children at scale 1 into an image, so pixels can be checked
// without the component being on screen.
juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Counts a pixel as dark only if it is more than half opaque and has brightness below 0.3, so
// transparent background and faint anti-aliased edges do not count.
bool isDark (juce::uint32 argb)
{
    const juce::Colour c (argb);
    return c.getAlpha() > 0x80 && c.getBrightness() < 0.3f;
}
} // namespace

TEST (SmallWidgets, MouseToggleButtonDrawsLabelsAroundTheMouse)
{
    MouseToggleButton button;
    button.setSize (200, 60);

    // Scans the columns x0 to x1 - 1 over rows 5 to 20 and gives (-1, -1) when no dark pixel is
    // found, which the ASSERT_GE checks below catch.
    const auto textSpan = [] (const juce::Image& img, int x0, int x1)
    {
        // The first and last column with a dark label pixel in the label band (above baseline 20).
        int first = -1, last = -1;
        for (int x = x0; x < x1; ++x)
            for (int y = 5; y <= 20; ++y)
                if (isDark (testsupport::pixelAt (img, x, y)))
                {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::make_pair (first, last);
    };

    button.setToggleState (false, juce::dontSendNotification);
    const auto off = snapshotOf (button);
    testsupport::writeSnapshot (off, "MouseToggleButton_off");
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = snapshotOf (button);
    testsupport::writeSnapshot (on, "MouseToggleButton_on");

    for (const auto* img : { &off, &on })
    {
        // Left label ends at 60, right label starts at 140; nothing of them reaches the middle.
        const auto left = textSpan (*img, 0, 70);
        const auto right = textSpan (*img, 130, 200);
        ASSERT_GE (left.first, 0);
        ASSERT_GE (right.first, 0);
        EXPECT_LE (left.second, 60);
        EXPECT_GE (left.second, 55);
        EXPECT_GE (right.first, 140);
        EXPECT_LE (right.first, 145);
        // Black text with a white edge one pixel above it.
        bool edge = false;
        // The search starts at row 2 so that the pixel above, at y - 1, always lies inside the
        // image.
        for (int x = 0; x < 70 && ! edge; ++x)
            for (int y = 2; y <= 20 && ! edge; ++y)
                edge = isDark (testsupport::pixelAt (*img, x, y))
                       && juce::Colour (testsupport::pixelAt (*img, x, y - 1)).getBrightness() > 0.8f;
        EXPECT_TRUE (edge);
        // The mouse outline: dark grey inside (40, 0, 120, 60), centred.
        EXPECT_TRUE (testsupport::coloursClose (testsupport::pixelAt (*img, 100, 1), 0xff202020u, 8));
        EXPECT_TRUE (testsupport::coloursClose (testsupport::pixelAt (*img, 100, 58), 0xff202020u, 8));
    }
    // "Continuous" (on the left when on) is wider than "Stepped".
    EXPECT_LT (textSpan (on, 0, 70).first, textSpan (off, 0, 70).first);
    EXPECT_GT (textSpan (off, 130, 200).second, textSpan (on, 130, 200).second);
}

TEST (SmallWidgets, MenuMarkerIsABlueDotWithAWhiteMark)
{
    MenuMarker marker;
    marker.setSize (24, 24);
    const auto img = snapshotOf (marker);
    testsupport::writeSnapshot (img, "MenuMarker");
    // The top-left corner is fully transparent, so the dot does not fill the square. The
    // tolerances of 2 and 30 allow for anti-aliasing of the dot and of the thinner white mark.
    EXPECT_EQ (testsupport::pixelAt (img, 0, 0) >> 24, 0u);
    EXPECT_TRUE (testsupport::coloursClose (testsupport::pixelAt (img, 5, 12), 0xff0084f2u, 2));
    bool white = false;
    for (int y = 4; y < 20; ++y)
        white = white || testsupport::coloursClose (testsupport::pixelAt (img, 12, y), 0xffffffffu, 30);
    EXPECT_TRUE (white);

    // The 96-pixel rendering is only written out for inspection; nothing in it is checked.
    marker.setSize (96, 96);
    testsupport::writeSnapshot (snapshotOf (marker), "MenuMarker_96");
}

TEST (SmallWidgets, PresetMenuItemsFollowTheFlags)
{
    PresetComboBox box;
    struct Row
    {
        int id;
        const char* text;
    };
    // The expected menu order and texts. Ids 2, 8 and 5 each start a group that must be preceded
    // by a separator.
    const Row all[] = { { 1, "Reset to Original State" }, { 2, "Save As New Global User Preset..." },
                        { 3, "Overwrite/Rename Selected User Preset..." }, { 4, "Delete Selected User Preset" },
                        { 8, "Save As Default State" }, { 9, "Revert Default State To Factory Setting" },
                        { 5, "Copy State (Ctrl+C)" }, { 6, "Paste State (Ctrl+V)" }, { 7, "Share State..." } };

    // Flattens the menu into (id, text, enabled) rows, with id 0 for separators. No item may be
    // ticked.
    const auto items = [&box]
    {
        std::vector<std::tuple<int, juce::String, bool>> out;
        auto menu = box.buildPresetMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            EXPECT_FALSE (item.isTicked);
            out.emplace_back (item.isSeparator ? 0 : item.itemID, item.text, item.isEnabled);
        }
        return out;
    };

    // Without user slots the menu holds only the reset entry; its enabled state is not checked
    // here.
    box.hasUserSlots = false;
    auto only = items();
    ASSERT_EQ (only.size(), 1u);
    EXPECT_EQ (std::get<1> (only[0]), "Reset to Original State");

    for (const bool flags : { false, true })
    {
        box.hasUserSlots = true;
        // All three flags get the same value, so each pass enables or disables items 1, 4 and 9
        // together, while every other item must stay enabled.
        box.canResetPreset = box.canDeleteUserPreset = box.canRevertDefaultPreset = flags;
        auto got = items();
        std::vector<std::tuple<int, juce::String, bool>> expected;
        for (const auto& r : all)
        {
            if (r.id == 2 || r.id == 8 || r.id == 5)
                expected.emplace_back (0, juce::String(), true);
            const bool enabled = (r.id == 1 || r.id == 4 || r.id == 9) ? flags : true;
            expected.emplace_back (r.id, r.text, enabled);
        }
        ASSERT_EQ (got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ (std::get<0> (got[i]), std::get<0> (expected[i])) << i;
            // For separators only the position is compared; their text and enabled state are not.
            if (std::get<0> (got[i]) != 0)
            {
                EXPECT_EQ (std::get<1> (got[i]), std::get<1> (expected[i])) << i;
                EXPECT_EQ (std::get<2> (got[i]), std::get<2> (expected[i])) << i;
            }
        }
    }
}

TEST (SmallWidgets, PresetBoxScaleReachesItsMenuLook)
{
    PresetComboBox box;
    box.setBounds (0, 0, 200, 22);
    // Setting a scale stores it on the box and passes it on to the box's menu look.
    box.setScale (1.5f);
    EXPECT_EQ (box.scale, 1.5f);
    EXPECT_EQ (box.lookAndFeel.scale, 1.5f);
    box.lookAndFeel.scale = 2.0f; // a look changed behind the box's back stays until a new scale
    // Setting the same scale again leaves the look alone, so a look changed from outside keeps its
    // 2.0. `resized()` then pushes the box's 1.5 into the look again.
    box.setScale (1.5f);
    EXPECT_EQ (box.lookAndFeel.scale, 2.0f);
    box.resized();
    EXPECT_EQ (box.lookAndFeel.scale, 1.5f);
}

TEST (SmallWidgets, BetterTextEditorLeavesTextUnselectedOnEntry)
{
    juce::Component window;
    window.setSize (200, 40);
    BetterTextEditor text ("name");
    text.setBounds (0, 0, 200, 24);
    text.setText ("my preset");
    window.addAndMakeVisible (text);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    // The editor is put on a shown desktop window, and messages are pumped, before it is given the
    // keyboard focus.
    testsupport::pumpMessages (30);

    struct FocusRecorder : juce::TextEditor::Listener
    {
        void textEditorFocusLost (juce::TextEditor&) override { ++lost; }
        int lost = 0;
    } focus;
    text.addListener (&focus);
    text.grabKeyboardFocus();
    testsupport::pumpMessages (30);
    // After taking the focus no text may be selected. The test also requires that the focus-lost
    // listener has been called at least once by this point.
    EXPECT_TRUE (text.getHighlightedRegion().isEmpty());
    EXPECT_GE (focus.lost, 1);
    text.removeListener (&focus);
}
