// The X11 declarations of JUCE's window system, to raise the box's window.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "lookandfeel/FrontAlertWindow.h"

#include <climits>

namespace
{
// JUCE's alert window: the gaps beside its text (four of 10 pixels), the room of an icon, and the
// narrowest and widest (a share of the display) box.
constexpr int textGaps = 40, iconRoom = 80, narrowestBox = 350;
constexpr float widestShareOfDisplay = 0.7f;

// Lines are measured whole, the layout measures word by word: a little room for the difference.
constexpr float measuringSlack = 2.0f;

// The message as the box will show it: broken into lines that fit the box tied to associatedWith.
juce::String fitMessage (const juce::String& message, juce::MessageBoxIconType iconType, juce::Component* associatedWith)
{
    // A box has no look of its own: JUCE lays it out with the default look's font.
    const auto font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    const auto box = juce::jmax (narrowestBox, FrontAlertWindow::getMaximumWidth (associatedWith));
    const auto textWidth = box - textGaps - (iconType == juce::MessageBoxIconType::NoIcon ? 0 : iconRoom);
    return FrontAlertWindow::wrapText (message, font, (float) textWidth - measuringSlack);
}

// The longest start of word (at least one character) no wider than maxWidth, ending after its
// last '/' or '\\' when there is one.
int fittingPrefixLength (const juce::String& word, const juce::Font& font, float maxWidth)
{
    int fits = 1, tooLong = word.length();
    while (tooLong - fits > 1)
    {
        const auto middle = (fits + tooLong) / 2;
        if (font.getStringWidthFloat (word.substring (0, middle)) <= maxWidth)
            fits = middle;
        else
            tooLong = middle;
    }
    const auto separator = juce::jmax (word.substring (0, fits).lastIndexOfChar ('/'),
                                       word.substring (0, fits).lastIndexOfChar ('\\'));
    return separator > 0 ? separator + 1 : fits;
}

// One paragraph (no line breaks in it) broken greedily into lines of at most maxWidth.
juce::StringArray wrapParagraph (const juce::String& paragraph, const juce::Font& font, float maxWidth)
{
    juce::StringArray lines;
    juce::String line;
    for (auto word : juce::StringArray::fromTokens (paragraph, " ", {}))
    {
        const auto joined = line.isEmpty() ? word : line + " " + word;
        if (font.getStringWidthFloat (joined) <= maxWidth)
        {
            line = joined;
            continue;
        }
        // A word that needs lines of its own anyway starts on this one, as far as it fits.
        if (line.isNotEmpty() && font.getStringWidthFloat (word) > maxWidth)
        {
            const auto room = maxWidth - font.getStringWidthFloat (line + " ");
            const auto length = room > 0.0f ? fittingPrefixLength (word, font, room) : 0;
            if (length > 0 && font.getStringWidthFloat (word.substring (0, length)) <= room)
            {
                line += " " + word.substring (0, length);
                word = word.substring (length);
            }
        }
        if (line.isNotEmpty())
            lines.add (line);

        while (word.length() > 1 && font.getStringWidthFloat (word) > maxWidth)
        {
            const auto length = fittingPrefixLength (word, font, maxWidth);
            lines.add (word.substring (0, length));
            word = word.substring (length);
        }
        line = word;
    }
    lines.add (line);
    return lines;
}
} // namespace

FrontAlertWindow::FrontAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                                    juce::Component* associatedWith)
    : juce::AlertWindow (title, fitMessage (message, iconType, associatedWith), iconType, associatedWith),
      associated (associatedWith)
{
    // The only label so far is the one JUCE keeps for screen readers: it stays there for them,
    // without being drawn, and reads the message as it was given, without our line breaks.
    const auto accessibleText = title + ". " + message.substring (0, 2048);
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->setAlpha (0.0f);
            label->setText (accessibleText, juce::dontSendNotification);
        }
    setDescription (accessibleText);
}

juce::String FrontAlertWindow::wrapText (const juce::String& text, const juce::Font& font, float maxWidth)
{
    juce::StringArray lines;
    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        const auto width = font.getStringWidthFloat (paragraph);
        if (width <= maxWidth)
        {
            lines.add (paragraph);
            continue;
        }

        // As few lines as the widest allow, of about even length, as JUCE balances a box's lines.
        const auto fewest = wrapParagraph (paragraph, font, maxWidth);
        auto wrapped = fewest;
        for (auto w = width / (float) fewest.size(); w < maxWidth; w += 10.0f)
            if (const auto even = wrapParagraph (paragraph, font, w); even.size() <= fewest.size())
            {
                wrapped = even;
                break;
            }
        lines.addArray (wrapped);
    }
    return lines.joinIntoString ("\n");
}

int FrontAlertWindow::getMaximumWidth (juce::Component* associatedWith)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = associatedWith != nullptr ? displays.getDisplayForRect (associatedWith->getScreenBounds())
                                                    : displays.getPrimaryDisplay();
    auto widest = display != nullptr ? (int) ((float) display->userArea.getWidth() * widestShareOfDisplay) : INT_MAX;

    if (associatedWith != nullptr)
    {
        // The box takes the scale of the component it is tied to; its window may have another.
        auto* window = associatedWith->getTopLevelComponent();
        const auto boxScale = juce::Component::getApproximateScaleFactorForComponent (associatedWith);
        const auto windowScale = juce::Component::getApproximateScaleFactorForComponent (window);
        if (boxScale > 0.0f)
            widest = juce::jmin (widest, (int) ((float) window->getWidth() * windowScale / boxScale));
    }
    return widest;
}

void FrontAlertWindow::broughtToFront()
{
    juce::AlertWindow::broughtToFront();

    // JUCE restacks the blocked windows right after this call returns: raise afterwards.
    if (raisePending)
        return;
    raisePending = true;
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<FrontAlertWindow> (this)]
    {
        if (self == nullptr)
            return;
        self->raisePending = false;
        self->raiseWindow();
    });
}

void FrontAlertWindow::raiseWindow()
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = getPeer();
    if (peer == nullptr || ! isShowing())
        return;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    // On a mapped window this is a plain raise: the server does it, or a window manager is asked.
    // On JUCE's connection, after the request that made the window, and to a top-level window of
    // ours that lives as long as its peer: it cannot fail. The flush can read events waiting on the
    // socket into Xlib's queue, as any round trip there does; the open editor's tick hands those to
    // JUCE.
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    juce::X11Symbols::getInstance()->xMapRaised (display, (::Window) peer->getNativeHandle());
    juce::X11Symbols::getInstance()->xFlush (display);
#endif
}
