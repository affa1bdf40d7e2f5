/*
 * Text editor that does not repaint on mouse activity and runs JUCE's focus-loss handling both
 * when it gains and when it loses focus.
 */
#include "widgets/BetterTextEditor.h"

BetterTextEditor::BetterTextEditor (const juce::String& name) : juce::TextEditor (name, 0)
{
    setRepaintsOnMouseActivity (false);
}

void BetterTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}

void BetterTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
}
