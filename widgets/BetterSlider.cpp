/*
 * Binds a JUCE slider to a parameter and runs it in normalised 0..1 units, taking its step grid,
 * default, wheel step and texts from the parameter. The mouse handlers record whether a button is
 * down and which modifiers are held. snapValue reads that record to pull values to the parameter's
 * snap positions, and both JUCE's drag code and setValueSnapped pass values through it. The wheel
 * skips JUCE's own handling: wheelTarget computes the next value, and mouseWheelMove clamps it and
 * sends it inside one drag gesture.
 */
#include "widgets/BetterSlider.h"

#include <cmath>

#include "processor/Parameter.h"

BetterSlider::BetterSlider() : juce::Slider (juce::String())
{
    setOpaque (false);
    setRepaintsOnMouseActivity (false);
    setBufferedToImage (true);
}

BetterSlider::~BetterSlider() = default;

void BetterSlider::setParameter (Parameter* p, int newIndex)
{
    ParamManagerComponent::setParameter (p, newIndex);
    if (p == nullptr)
        return;

    const int n = p->getNumSteps();
    // n steps give n positions, so the interval is 1/(n-1). Five steps make 0.25, with positions
    // 0, 0.25, 0.5, 0.75 and 1. One step or none leaves the range continuous.
    const double interval = n > 1 ? 1.0 / (double) (n - 1) : 0.0;
    // The parameter's positions run 0..1 whatever its orientation.
    setRange (0.0, 1.0, interval);
    // Sent without notification, so binding does not reach listeners as a user change.
    setValueSnapped ((double) p->getNormalisedValue(), juce::dontSendNotification);
    wheelStep = (double) p->getStep();
    setDoubleClickReturnValue (true, (double) p->valueToNormalised (p->getDefaultValue()), juce::ModifierKeys::altModifier);
    // Only a parameter with no steps makes the text box editable here; other counts leave its
    // editability as it was.
    if (n == 0)
        setTextBoxIsEditable (true);
}

void BetterSlider::setValueSnapped (double value, juce::NotificationType notification)
{
    setValue (snapValue (value, notDragging), notification);
}

double BetterSlider::snapValue (double attemptedValue, DragMode)
{
    if (parameter == nullptr || parameter->getSnapValues().empty() || ! mouseIsDown)
        return attemptedValue;

    // Snapping applies when the modifier state differs from stepMode. With stepMode off, Ctrl or
    // the right button snaps; with it on, a plain drag snaps and the modifier frees it.
    const bool modifierHeld = lastMods.isCtrlDown() || lastMods.isRightButtonDown();
    if (stepMode == modifierHeld)
        return attemptedValue;
    return (double) parameter->getNearestSnapPosition ((float) attemptedValue);
}

void BetterSlider::mouseDown (const juce::MouseEvent& e)
{
    mouseIsDown = true;
    // Recorded before JUCE's press handling, which may already set a value through snapValue.
    lastMods = e.mods;
    juce::Slider::mouseDown (e);
}

void BetterSlider::mouseDrag (const juce::MouseEvent& e)
{
    mouseIsDown = true;
    // Refreshed on every drag, so pressing or releasing Ctrl mid-drag switches snapping at once.
    lastMods = e.mods;
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void BetterSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // Cleared only after JUCE's release handling, so a value set on release is still snapped.
    mouseIsDown = false;
}

double BetterSlider::wheelTarget (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) const
{
    const double current = getValue();
    const bool ctrl = e.mods.isCtrlDown();
    const bool useSnap = stepMode != ctrl;
    const int dir = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);
    const bool inverted = parameter != nullptr && (parameter->getFlags() & 0x20) != 0;

    if (useSnap && parameter != nullptr && ! parameter->getSnapValues().empty())
    {
        const auto& snaps = parameter->getSnapValues();
        const int count = (int) snaps.size();
        int i = parameter->getNearestSnapIndex ((float) current);
        const double p = (double) parameter->valueToNormalised (snaps[(size_t) juce::jlimit (0, count - 1, i)]);

        int d = dir;
        if (inverted && stepMode)
            d = -d;
        if (wheel.isReversed)
            d = -d;

        // The value steps past the nearest snap only when it already sits on it or beyond it in
        // the wheel's direction. With snaps at 0, 0.5 and 1 and the value at 0.3 nearest 0.5, up
        // gives 0.5 and down gives 0.
        if (d > 0 && current >= p)
            ++i;
        else if (d < 0 && current <= p)
            --i;

        i = juce::jlimit (0, count - 1, i);
        return (double) parameter->valueToNormalised (snaps[(size_t) i]);
    }

    const double q = getInterval();
    double delta = 0.0;
    if (q == 0.0)
    {
        // One notch of a notched wheel moves exactly one wheel step; smooth wheels move in
        // proportion to their amount.
        delta = (double) (wheel.deltaY / wheelNotch) * wheelStep;
        if (e.mods.isShiftDown() && ! ctrl)
            delta *= 0.1;
    }
    else
    {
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
    setValueSnapped (target, juce::sendNotificationSync);
}

void BetterSlider::paintOverChildren (juce::Graphics& g)
{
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
    // Text the parameter cannot parse keeps the current value.
    return getValue();
}

juce::String BetterSlider::getTextFromValue (double value)
{
    if (parameter != nullptr)
        return parameter->normalisedToTextWithUnit ((float) value);
    return juce::String (value, 2);
}
