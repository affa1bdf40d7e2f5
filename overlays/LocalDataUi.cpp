/*
 * Implements the manager's questions to the user with JUCE's asynchronous file chooser and alert
 * windows, tied to an owner component that is held through a safe pointer. Each method hands its
 * callback to the dialog and returns at once, and the answer arrives later.
 */
#include "overlays/LocalDataUi.h"

JuceLocalDataUi::JuceLocalDataUi (juce::Component* ownerComponent) : owner (ownerComponent) {}

JuceLocalDataUi::~JuceLocalDataUi() = default;

void JuceLocalDataUi::chooseFile (bool forSaving, const juce::String& title,
                                  std::function<void (const juce::File&)> chosen)
{
    // Assigning a new chooser destroys any previous one that is still open, together with its
    // callback, so only the latest request can answer. Choosers start on the desktop and list only
    // zip files.
    chooser = std::make_unique<juce::FileChooser> (
        title, juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.zip");

    const auto flags = forSaving ? (juce::FileBrowserComponent::saveMode
                                    | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting)
                                 : (juce::FileBrowserComponent::openMode
                                    | juce::FileBrowserComponent::canSelectFiles);

    // The chooser belongs to this object: once we are gone, so is the chooser and its callback.
    chooser->launchAsync (flags, [chosen = std::move (chosen)] (const juce::FileChooser& fc)
                          { chosen (fc.getResult()); });
}

void JuceLocalDataUi::askOkCancel (const juce::String& title, const juce::String& text,
                                   const juce::String& okText, const juce::String& cancelText,
                                   std::function<void (bool)> answered)
{
    // If the owner component has been deleted, the safe pointer yields null and the box appears
    // unattached. Any result other than 1, including a dismissed window, counts as a refusal.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (title)
                                      .withMessage (text)
                                      .withButton (okText)
                                      .withButton (cancelText)
                                      .withAssociatedComponent (owner.getComponent()),
                                  [answered = std::move (answered)] (int result)
                                  { answered (result == 1); });
}

void JuceLocalDataUi::showMessage (const juce::String& title, const juce::String& text,
                                   const juce::String& buttonText, bool attached)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::NoIcon)
                       .withTitle (title)
                       .withMessage (text)
                       .withAssociatedComponent (attached ? owner.getComponent() : nullptr);
    // Without a button text the box still gets a translated OK button, so it can always be
    // dismissed.
    if (buttonText.isNotEmpty())
        options = options.withButton (buttonText);
    else
        options = options.withButton (TRANS ("OK"));

    // There is no callback, so the message is only shown and its dismissal is not reported.
    juce::AlertWindow::showAsync (options, nullptr);
}

void JuceLocalDataUi::openFolder (const juce::File& folder)
{
    folder.startAsProcess();
}

juce::String JuceLocalDataUi::getUserName()
{
    return juce::SystemStats::getLogonName();
}
