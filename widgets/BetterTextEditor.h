#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text editor whose focus gain behaves like a focus loss: the text is never selected on entry.
class BetterTextEditor : public juce::TextEditor
{
public:
    explicit BetterTextEditor (const juce::String& name = {});
    ~BetterTextEditor() override = default;

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
};
