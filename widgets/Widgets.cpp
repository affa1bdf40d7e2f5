/*
 * Implements the widget set: the parameter-binding mix-in, a normalised slider with snapping and
 * its own wheel stepping, a knob, the preset combo box with its right-click menu, a text editor,
 * the mouse-mode toggle, a notice marker, a text-field double-click reset and the button colours.
 * bindParameter hands a parameter to a widget, and the slider's setParameter derives its range,
 * value, default and wheel step from it. The slider's mouse handlers record button and modifier
 * state, which snapValue reads on every value JUCE or setValueSnapped sets. Wheel events compute a
 * target in wheelTarget and send it clamped, inside one drag gesture.
 */
#include "widgets/Widgets.h"

#include <cmath>

#include "lookandfeel/EmbeddedFontSet.h"
#include "processor/ParamList.h"
#include "processor/Parameter.h"

//==============================================================================================
// ParamManagerComponent

void ParamManagerComponent::setParameter (Parameter* p, int newIndex)
{
    // Pointer and index are stored as given; a null pointer is accepted.
    parameter = p;
    index = newIndex;
}

void bindParameter (const ParamList& list, ParamManagerComponent& component, int index)
{
    // The address comes from the list's reference. Because setParameter is virtual, a slider
    // configures its range and default here before bound is set.
    component.setParameter (&list.getParameter (index), index);
    component.bound = true;
}

//==============================================================================================
// BetterSlider

BetterSlider::BetterSlider() : juce::Slider (juce::String())
{
    // Transparent, not repainted on hover or press, and cached as an image between repaints.
    setOpaque (false);
    setRepaintsOnMouseActivity (false);
    setBufferedToImage (true);
}

BetterSlider::~BetterSlider() = default;

void BetterSlider::setParameter (Parameter* p, int newIndex)
{
    ParamManagerComponent::setParameter (p, newIndex);
    // A null parameter clears the binding but keeps the range, value and default of the previous
    // one.
    if (p == nullptr)
        return;

    const int n = p->getNumSteps();
    // The grid has n positions over 0..1: three steps give an interval of 0.5. One step or none
    // gives 0, a continuous range that wheelTarget treats separately.
    const double interval = n > 1 ? 1.0 / (double) (n - 1) : 0.0;
    // The parameter's positions run 0..1 whatever its orientation.
    setRange (0.0, 1.0, interval);
    // Outside a press snapValue passes the value through, so this shows the stored position
    // without notifying listeners.
    setValueSnapped ((double) p->getNormalisedValue(), juce::dontSendNotification);
    wheelStep = (double) p->getStep();
    // Alt+click and double-click return to the default, converted to its normalised position.
    setDoubleClickReturnValue (true, (double) p->valueToNormalised (p->getDefaultValue()), juce::ModifierKeys::altModifier);
    if (n == 0)
        setTextBoxIsEditable (true);
}

void BetterSlider::setValueSnapped (double value, juce::NotificationType notification)
{
    setValue (snapValue (value, notDragging), notification);
}

double BetterSlider::snapValue (double attemptedValue, DragMode)
{
    // Nothing snaps without a parameter, without snap values or without a held button, so values
    // set outside a press pass unchanged.
    if (parameter == nullptr || parameter->getSnapValues().empty() || ! mouseIsDown)
        return attemptedValue;

    const bool modifierHeld = lastMods.isCtrlDown() || lastMods.isRightButtonDown();
    // Equal states mean no snapping: stepMode off with no modifier, or stepMode on with Ctrl or
    // the right button held.
    if (stepMode == modifierHeld)
        return attemptedValue;
    return (double) parameter->getNearestSnapPosition ((float) attemptedValue);
}

void BetterSlider::mouseDown (const juce::MouseEvent& e)
{
    mouseIsDown = true;
    lastMods = e.mods;
    // The modifiers are stored first, because JUCE's press may already set a value, jumping to the
    // click in absolute drag modes, and that value goes through snapValue.
    juce::Slider::mouseDown (e);
}

void BetterSlider::mouseDrag (const juce::MouseEvent& e)
{
    mouseIsDown = true;
    lastMods = e.mods;
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void BetterSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // Base first, so a value set during JUCE's release still sees the button as down.
    mouseIsDown = false;
}

double BetterSlider::wheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const
{
    const double current = getValue();
    const bool ctrl = e.mods.isCtrlDown();
    const bool useSnap = stepMode != ctrl;
    // Notched wheels give +1 or -1 from deltaY's sign. Smooth wheels give 0, so they never step
    // past a snap or a grid interval.
    const int dir = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);
    // inverted comes from the parameter's flag bit 0x20 and flips the direction only when stepMode
    // is on.
    const bool inverted = parameter != nullptr && (parameter->getFlags() & 0x20) != 0;

    if (useSnap && parameter != nullptr && ! parameter->getSnapValues().empty())
    {
        const auto& snaps = parameter->getSnapValues();
        const int count = (int) snaps.size();
        int i = parameter->getNearestSnapIndex ((float) current);
        // The index is clamped only for this lookup; p is the nearest snap's normalised position.
        const double p = (double) parameter->valueToNormalised (snaps[(size_t) juce::jlimit (0, count - 1, i)]);

        int d = dir;
        if (inverted && stepMode)
            d = -d;
        if (wheel.isReversed)
            d = -d;

        // Past the nearest snap only when already on it or beyond it in the wheel's direction;
        // otherwise the nearest snap is the target. With the nearest snap at 0.5 and the value at
        // 0.3, up returns 0.5 and down steps to the snap before it.
        if (d > 0 && current >= p)
            ++i;
        else if (d < 0 && current <= p)
            --i;

        // Stepping off either end holds at the first or last snap. A smooth wheel, with d at 0,
        // lands on the nearest snap.
        i = juce::jlimit (0, count - 1, i);
        return (double) parameter->valueToNormalised (snaps[(size_t) i]);
    }

    const double q = getInterval();
    double delta = 0.0;
    // With wheelStep 0.05, a notch of 50/256 moves 0.05 and a smooth delta of 0.1 moves about
    // 0.026.
    if (q == 0.0)
    {
        // One notch of a notched wheel moves exactly one wheel step; smooth wheels move in
        // proportion to their amount.
        delta = (double) (wheel.deltaY / wheelNotch) * wheelStep;
        // Shift divides the move by ten unless Ctrl is also held.
        if (e.mods.isShiftDown() && ! ctrl)
            delta *= 0.1;
    }
    else
    {
        // On a stepped grid a notch moves exactly one interval of any size, and a smooth wheel
        // does not move it at all.
        delta = wheel.isSmooth ? 0.0 : dir * q;
    }

    if (inverted && stepMode)
        delta = -delta;
    if (wheel.isReversed)
        delta = -delta;
    return current + delta;
}

void BetterSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A disabled slider takes no wheel, and none of JUCE's press handling runs: in absolute drag
    // modes it would first move the thumb to the mouse, and Alt would reset to the default.
    if (! isEnabled() || wheel.deltaY == 0.0f)
        return;

    const double target = juce::jlimit (getMinimum(), getMaximum(), wheelTarget (e, wheel));

    // One wheel event is one gesture: drag start, the value, drag end.
    const juce::Slider::ScopedDragNotification gesture (*this);
    // Sent synchronously inside the gesture, so listeners see start, value and end in that order
    // within this call.
    setValueSnapped (target, juce::sendNotificationSync);
}

void BetterSlider::paintOverChildren (juce::Graphics& g)
{
    // paint is empty, so the slider's look is drawn only here, over its children, including the
    // text box.
    juce::Slider::paint (g);
}

void BetterSlider::resized()
{
    juce::Slider::resized();
}

double BetterSlider::getValueFromText (const juce::String& text)
{
    float position = 0.0f;
    if (parameter != nullptr && parameter->textWithUnitToNormalised (text, position))
        return (double) position;
    return getValue();
}

juce::String BetterSlider::getTextFromValue (double value)
{
    if (parameter != nullptr)
        return parameter->normalisedToTextWithUnit ((float) value);
    // Without a parameter the value shows with two decimals: 0.25 reads "0.25".
    return juce::String (value, 2);
}

//==============================================================================================
// Knobs

RotaryVUSlider2::RotaryVUSlider2()
{
    setBufferedToImage (false);
}

void RotaryVUSlider2::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    g.setOpacity (1.0f);
}

void RotaryVUSlider2::resized()
{
    juce::Slider::resized();
    // Repaints after each relayout so the knob is redrawn at its new size.
    repaint();
}

void applyKnobColours (juce::Slider& knob, juce::Colour accent)
{
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffffffff));
    // The outline takes the accent at alpha 0xbf, 191 of 255, and the value's text box gets a
    // fully transparent background.
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, accent.withAlpha ((juce::uint8) 0xbf));
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
}

//==============================================================================================
// PresetComboBox

PresetComboBox::PresetComboBox() : juce::ComboBox (juce::String())
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
}

PresetComboBox::~PresetComboBox() = default;

juce::PopupMenu PresetComboBox::buildPresetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // Ids 1 to 9 reach handleMenuResult as they are, though the shown order puts 8 and 9 before 5
    // to 7. Without user slots only item 1 appears, enabled by canResetPreset.
    menu.addItem (1, "Reset to Original State", canResetPreset);
    if (hasUserSlots)
    {
        menu.addSeparator();
        menu.addItem (2, "Save As New Global User Preset...", true);
        menu.addItem (3, "Overwrite/Rename Selected User Preset...", true);
        menu.addItem (4, "Delete Selected User Preset", canDeleteUserPreset);
        menu.addSeparator();
        menu.addItem (8, "Save As Default State", true);
        menu.addItem (9, "Revert Default State To Factory Setting", canRevertDefaultPreset);
        menu.addSeparator();
        menu.addItem (5, "Copy State (Ctrl+C)", true);
        menu.addItem (6, "Paste State (Ctrl+V)", true);
        menu.addItem (7, "Share State...", true);
    }
    return menu;
}

void PresetComboBox::mouseDown (const juce::MouseEvent& e)
{
    // The combo box's own press handling runs for every button before the right-click check.
    juce::ComboBox::mouseDown (e);

    if (! isEnabled() || ! e.mods.isRightButtonDown())
        return;

    auto* editor = getParentComponent();
    if (dynamic_cast<MenuResultReceiver*> (editor) == nullptr)
        return;

    // The callback holds the editor weakly: a menu that ends after the editor closed is dropped.
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                     juce::ModalCallbackFunction::forComponent (
                                         +[] (int result, juce::Component* source)
                                         {
                                             // source is the editor given below; the unary plus
                                             // makes the lambda the function pointer forComponent
                                             // needs.
                                             if (auto* receiver = dynamic_cast<MenuResultReceiver*> (source))
                                                 receiver->handleMenuResult (result, source);
                                         },
                                         editor));
}

void PresetComboBox::setScale (float newScale)
{
    // An equal scale returns early; a new one relays the box out and passes the scale to the menu
    // look-and-feel.
    if (newScale == scale)
        return;
    scale = newScale;
    juce::ComboBox::resized();
    lookAndFeel.scale = newScale;
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    // Keeps the menu look-and-feel at the box's current scale after every layout.
    lookAndFeel.scale = scale;
}

//==============================================================================================
// BetterTextEditor

BetterTextEditor::BetterTextEditor (const juce::String& name) : juce::TextEditor (name, 0)
{
    setRepaintsOnMouseActivity (false);
}

void BetterTextEditor::focusGained (FocusChangeType cause)
{
    // Focus gain goes through JUCE's focus-loss path, so its gain behaviour does not run.
    juce::TextEditor::focusLost (cause);
}

void BetterTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}

//==============================================================================================
// MouseToggleButton

namespace
{
// A computer mouse seen from above, in a 60 x 100 box: the body's outline, the split between the
// two buttons and the wheel, as one filled shape.
juce::Path makeMouseIcon()
{
    juce::Path outline;
    outline.addRoundedRectangle (4.0f, 4.0f, 52.0f, 92.0f, 26.0f);
    outline.startNewSubPath (4.0f, 40.0f);
    outline.lineTo (56.0f, 40.0f);
    outline.startNewSubPath (30.0f, 4.0f);
    outline.lineTo (30.0f, 40.0f);

    juce::Path icon;
    // The outline is stroked 5 units wide with rounded joints and ends into one fill shape, and
    // the wheel is added to it as a solid.
    juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (icon, outline);
    icon.addRoundedRectangle (26.0f, 14.0f, 8.0f, 16.0f, 4.0f);
    return icon;
}
} // namespace

MouseToggleButton::MouseToggleButton() : juce::ToggleButton (juce::String()), mouseIcon (makeMouseIcon())
{
    setRepaintsOnMouseActivity (true);
}

void MouseToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth();
    const int h = getHeight();

    // Font size is a quarter of the height in whole pixels, so a 30-pixel button gets 7.
    g.setFont (EmbeddedFontSet::getInstance()->getRegularFont ((float) (h / 4)));

    const bool on = getToggleState();
    const juce::String left = on ? "Continuous" : "Stepped";
    const juce::String right = on ? "Stepped" : "Continuous";
    const int leftEnd = (int) (0.3 * w);
    const int rightStart = (int) (0.7 * w);

    const auto drawLabels = [&] (int baseline)
    {
        g.drawSingleLineText (left, leftEnd, baseline, juce::Justification::right);
        g.drawSingleLineText (right, rightStart, baseline, juce::Justification::left);
    };
    g.setColour (juce::Colour (0xffffffff));
    // White one pixel above, then black on the baseline at a third of the height; for height 30
    // the baselines are 9 and 10.
    drawLabels (h / 3 - 1);
    g.setColour (juce::Colour (0xff000000));
    drawLabels (h / 3);

    // Nothing more is drawn when the clip is empty or the icon has no shape.
    if (g.getClipBounds().isEmpty() || mouseIcon.isEmpty())
        return;

    // The icon box spans 20 % to 80 % of the width and the full height, and scaling keeps the
    // icon's proportions, centred.
    const juce::Rectangle<float> area ((float) (int) (0.2 * w), 0.0f, (float) (int) (0.6 * w), (float) h);
    g.setColour (juce::Colour (0xff202020));
    g.fillPath (mouseIcon, mouseIcon.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

//==============================================================================================
// MenuMarker

void MenuMarker::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0084f2));
    g.fillEllipse (area);
    g.setColour (juce::Colour (0xffffffff));
    // The glyph takes the component's height as its size and the whole bounds as its area.
    drawIconGlyph (g, 0xF12A, (float) getHeight(), area);
}

//==============================================================================================

SliderFieldDoubleClickReset::SliderFieldDoubleClickReset (juce::Slider& s) : slider (s)
{
    // Listens to the slider and its nested children, so the text box's field events arrive here
    // too.
    slider.addMouseListener (this, true);
}

SliderFieldDoubleClickReset::~SliderFieldDoubleClickReset()
{
    slider.removeMouseListener (this);
}

void SliderFieldDoubleClickReset::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double-clicks on the slider and on its closed text box reach JUCE's slider by themselves.
    if (dynamic_cast<juce::TextEditor*> (e.eventComponent) == nullptr || ! slider.isEnabled()
        || ! slider.isDoubleClickReturnEnabled())
        return;

    // The field is the component whose event this is: close it once its event is over.
    juce::Component::SafePointer<juce::Slider> target (&slider);
    // Deferred to the message loop, so the field closes after its own double-click handling has
    // finished.
    juce::MessageManager::callAsync ([target]
    {
        // The SafePointer is null if the slider was deleted before the call runs.
        if (target == nullptr)
            return;
        target->hideTextBox (true);
        target->setValue (target->getDoubleClickReturnValue(), juce::sendNotificationSync);
    });
}

//==============================================================================================

void applyButtonColours (juce::TextButton& button, juce::Colour on)
{
    // 0xff80848a at 51 % of its brightness.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff414346));
    button.setColour (juce::TextButton::buttonOnColourId, on);
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    // Off text is the accent's grey at 60 % of its brightness and 90 % of its alpha; a fully
    // opaque accent gives alpha 230 after rounding.
    const auto grey = on.withSaturation (0.0f).withMultipliedBrightness (0.6f);
    const int alpha = juce::jmin (255, juce::roundToInt (grey.getAlpha() * 0.9));
    button.setColour (juce::TextButton::textColourOffId, grey.withAlpha ((juce::uint8) alpha));
}
