#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editors' own keys.
namespace editorkeys
{
enum class Command
{
    none,
    copyState,
    pasteState,
    exitFullScreen
};

// Ctrl+C copies and Ctrl+V pastes the state, whatever other modifiers are held (X11 reports
// Ctrl+letter as the lower-case letter, a host may report the upper case). Escape leaves full
// screen and is left to others otherwise.
Command commandFor (const juce::KeyPress& key, bool fullScreen) noexcept;
} // namespace editorkeys
