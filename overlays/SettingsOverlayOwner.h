#pragma once

// What the settings window reads from the editor that opened it: the editor's update-available
// flag, which the window's update marker and status follow. The editor implements it; the window
// knows nothing else of the editor.
class SettingsOverlayOwner
{
public:
    virtual ~SettingsOverlayOwner() = default;

    // Compares the stored version with the running one and sets the flag.
    virtual void refreshUpdateAvailable() = 0;
    virtual bool isUpdateAvailable() const = 0;
};
