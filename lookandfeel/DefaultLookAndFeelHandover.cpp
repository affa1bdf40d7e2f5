#include "lookandfeel/DefaultLookAndFeelHandover.h"

#include <algorithm>
#include <vector>

namespace
{
struct OpenEditor
{
    const void* owner;
    juce::LookAndFeel* lookAndFeel;
};

// Oldest first. Touched on the message thread only.
std::vector<OpenEditor>& openEditors()
{
    static std::vector<OpenEditor> editors;
    return editors;
}

void makeDefault (juce::LookAndFeel* lookAndFeel)
{
    juce::Desktop::getInstance().setDefaultLookAndFeel (lookAndFeel);
    juce::Typeface::clearTypefaceCache();
}
} // namespace

void DefaultLookAndFeelHandover::editorOpened (const void* owner, juce::LookAndFeel& lookAndFeel)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& editors = openEditors();
    editors.erase (std::remove_if (editors.begin(), editors.end(), [owner] (const OpenEditor& e) { return e.owner == owner; }),
                   editors.end());
    editors.push_back ({ owner, &lookAndFeel });
    makeDefault (&lookAndFeel);
}

void DefaultLookAndFeelHandover::editorClosing (const void* owner)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& editors = openEditors();
    const auto it = std::find_if (editors.begin(), editors.end(), [owner] (const OpenEditor& e) { return e.owner == owner; });
    if (it == editors.end())
        return;

    auto* closing = it->lookAndFeel;
    editors.erase (it);

    // Another editor may share the closing look (it never does in the plug-in, but then the
    // default must stay). Only the look that is the default now is handed on.
    const bool stillUsed = std::any_of (editors.begin(), editors.end(), [closing] (const OpenEditor& e) { return e.lookAndFeel == closing; });
    if (stillUsed || &juce::Desktop::getInstance().getDefaultLookAndFeel() != closing)
        return;

    makeDefault (editors.empty() ? nullptr : editors.back().lookAndFeel);
}

int DefaultLookAndFeelHandover::getNumOpenEditors()
{
    return (int) openEditors().size();
}
