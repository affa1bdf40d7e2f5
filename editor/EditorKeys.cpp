/*
 * Maps a key press to one of the editor commands: Ctrl with C or V, in either case, gives copy or
 * paste, Escape leaves full screen only while the editor is full screen, and every other key gives
 * none.
 */
#include "editor/EditorKeys.h"

namespace editorkeys
{
Command commandFor (const juce::KeyPress& key, bool fullScreen) noexcept
{
    if (key.getModifiers().isCtrlDown())
    {
        // Upper-casing lets both 'c' and 'C' match, so X11's lower-case report and a host's
        // upper-case report give the same command.
        const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
        if (letter == 'C')
            return Command::copyState;
        if (letter == 'V')
            return Command::pasteState;
    }

    // Outside full screen, Escape gives none and is left to others.
    if (fullScreen && key.getKeyCode() == juce::KeyPress::escapeKey)
        return Command::exitFullScreen;

    return Command::none;
}
} // namespace editorkeys
