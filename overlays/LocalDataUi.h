#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// What the local data manager asks of the user: file choosers, confirmations, message boxes,
// the file browser and the user's name. JUCE's real dialogs in the plug-in; tests answer them.
// Every answer arrives asynchronously (or at once) through the callback; a callback may arrive
// after the manager is gone, and the manager makes sure that it then does nothing.
class LocalDataUi
{
public:
    virtual ~LocalDataUi() = default;

    // chosen receives the file, or a default juce::File when the user cancelled.
    virtual void chooseFile (bool forSaving, const juce::String& title,
                             std::function<void (const juce::File&)> chosen) = 0;

    // Two-button question; answered (true) for the first button.
    virtual void askOkCancel (const juce::String& title, const juce::String& text,
                              const juce::String& okText, const juce::String& cancelText,
                              std::function<void (bool)> answered) = 0;

    // One-button notice. attached: tied to the settings window rather than free-standing.
    virtual void showMessage (const juce::String& title, const juce::String& text,
                              const juce::String& buttonText, bool attached) = 0;

    virtual void openFolder (const juce::File& folder) = 0;
    virtual juce::String getUserName() = 0;
};

// The dialogs of the plug-in: async choosers and alert windows (modal loops are off).
class JuceLocalDataUi : public LocalDataUi
{
public:
    explicit JuceLocalDataUi (juce::Component* owner);
    ~JuceLocalDataUi() override;

    void chooseFile (bool forSaving, const juce::String& title,
                     std::function<void (const juce::File&)> chosen) override;
    void askOkCancel (const juce::String& title, const juce::String& text,
                      const juce::String& okText, const juce::String& cancelText,
                      std::function<void (bool)> answered) override;
    void showMessage (const juce::String& title, const juce::String& text,
                      const juce::String& buttonText, bool attached) override;
    void openFolder (const juce::File& folder) override;
    juce::String getUserName() override;

private:
    juce::Component::SafePointer<juce::Component> owner;
    std::unique_ptr<juce::FileChooser> chooser;
};
