#include "widgets/SliderFieldDoubleClickReset.h"

SliderFieldDoubleClickReset::SliderFieldDoubleClickReset (juce::Slider& s) : slider (s)
{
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
    juce::MessageManager::callAsync ([target]
    {
        if (target == nullptr)
            return;
        target->hideTextBox (true);
        target->setValue (target->getDoubleClickReturnValue(), juce::sendNotificationSync);
    });
}
