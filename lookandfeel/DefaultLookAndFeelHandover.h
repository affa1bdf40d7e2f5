#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands the process-wide default look-and-feel between open editors (message thread only).
//
// Every editor makes its overlay look the process default (dialog title bars, alert windows, and
// text whose font names no typeface). JUCE keeps only a weak reference to the default, so when
// the editor that provides it closes, JUCE would fall back to its stock look while other editors
// are still open. The editor base therefore reports its life here:
//
//     // constructor, once the look-and-feel members exist:
//     DefaultLookAndFeelHandover::editorOpened (this, overlayLookAndFeel);
//     // destructor, before the look-and-feel members are destroyed:
//     DefaultLookAndFeelHandover::editorClosing (this);
//
// editorOpened makes the given look the default (the newest editor provides it). editorClosing
// forgets the editor; when its look is the current default, the default passes to the most
// recently opened editor still open, or back to JUCE's own when none is left. JUCE then tells
// every desktop window that its look changed. Typefaces already resolved through the old default
// are dropped from JUCE's cache, so plain text picks up the new default's typeface.
class DefaultLookAndFeelHandover
{
public:
    // `owner` identifies the editor (any stable address); `lookAndFeel` must live until
    // editorClosing (owner) has returned. Opening an owner again moves it to the newest place.
    static void editorOpened (const void* owner, juce::LookAndFeel& lookAndFeel);

    // Unknown owners are ignored.
    static void editorClosing (const void* owner);

    // How many editors are registered.
    static int getNumOpenEditors();

    DefaultLookAndFeelHandover() = delete;
};
