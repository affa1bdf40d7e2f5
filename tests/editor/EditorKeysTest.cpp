/*
 * Checks that editorkeys::commandFor maps a key press plus the full-screen flag to a command: Ctrl
 * with C copies and Ctrl with V pastes (also with Shift, and C with Alt), anything without Ctrl or
 * another letter gives none, and Escape exits only in full screen.
 */
#include <gtest/gtest.h>

#include "editor/EditorKeys.h"

namespace
{
using editorkeys::Command;
using juce::KeyPress;
using juce::ModifierKeys;

TEST (EditorKeys, CopyPasteAndEscape)
{
    const auto ctrl = ModifierKeys::ctrlModifier, shift = ModifierKeys::shiftModifier, alt = ModifierKeys::altModifier;
    // Upper and lower case codes are both covered, so the mapping must not depend on letter case.
    struct Case { int code; int mods; bool fullScreen; Command expected; } cases[] = {
        { 'c', ctrl, false, Command::copyState },
        { 'C', ctrl, false, Command::copyState },
        { 'C', ctrl | shift, false, Command::copyState },
        { 'c', ctrl | alt, true, Command::copyState },
        { 'v', ctrl, false, Command::pasteState },
        { 'V', ctrl | shift, false, Command::pasteState },
        { 'c', 0, false, Command::none },
        { 'C', shift, false, Command::none },
        { 'v', alt, false, Command::none },
        { 'x', ctrl, false, Command::none },
        { KeyPress::escapeKey, 0, true, Command::exitFullScreen },
        { KeyPress::escapeKey, 0, false, Command::none },
        { KeyPress::returnKey, 0, true, Command::none },
    };
    // The text character is 0, so only the key code and modifiers decide the command.
    for (const auto& c : cases)
        EXPECT_EQ (editorkeys::commandFor (KeyPress (c.code, ModifierKeys (c.mods), 0), c.fullScreen), c.expected)
            << c.code << " mods " << c.mods << " full screen " << c.fullScreen;
}
} // namespace
