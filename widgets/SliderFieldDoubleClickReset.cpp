#include "widgets/SliderFieldDoubleClickReset.h"

SliderFieldDoubleClickReset::SliderFieldDoubleClickReset (juce::Slider& s, juce::ModifierKeys modifiers)
    : slider (s), resetModifiers (modifiers)
{
    slider.addMouseListener (this, true);
}

SliderFieldDoubleClickReset::~SliderFieldDoubleClickReset()
{
    slider.removeMouseListener (this);
}

void SliderFieldDoubleClickReset::mouseDown (const juce::MouseEvent& e)
{
    // A press on the slider or its closed text box (not in an open field) that JUCE's slider
    // takes for a reset.
    resetByClick = dynamic_cast<juce::TextEditor*> (e.eventComponent) == nullptr && slider.isEnabled()
                   && slider.isDoubleClickReturnEnabled() && ! e.mods.isPopupMenu()
                   && e.mods.withoutMouseButtons() == resetModifiers;
}

void SliderFieldDoubleClickReset::mouseUp (const juce::MouseEvent&)
{
    if (! resetByClick)
        return;
    resetByClick = false;
    // The text box opened its field on this release, before its listeners heard of it.
    slider.hideTextBox (true);
}

void SliderFieldDoubleClickReset::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double-clicks on the slider and on its closed text box reach JUCE's slider by themselves.
    if (dynamic_cast<juce::TextEditor*> (e.eventComponent) == nullptr || ! slider.isEnabled()
        || ! slider.isDoubleClickReturnEnabled())
        return;

    // The field is the component whose event this is: close it once its event is over.
    juce::Component::SafePointer<juce::Slider> target (&slider);
    juce::MessageManager::callAsync ([target]
    {
        if (target == nullptr)
            return;
        target->hideTextBox (true);
        target->setValue (target->getDoubleClickReturnValue(), juce::sendNotificationSync);
    });
}
