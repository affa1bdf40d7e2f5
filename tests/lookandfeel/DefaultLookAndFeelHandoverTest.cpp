#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "lookandfeel/DefaultLookAndFeelHandover.h"
#include "lookandfeel/EmbeddedFontSet.h"
#include "support/GuiTest.h"

namespace
{
// A look whose plain-text typeface tells which editor it belongs to.
struct MarkedLook : juce::LookAndFeel_V4
{
    explicit MarkedLook (juce::Typeface::Ptr f) : face (std::move (f)) {}
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override { return face; }
    juce::Typeface::Ptr face;
};

struct Window : juce::Component
{
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};

juce::String plainTextStyle()
{
    // A font that names no typeface resolves through the default look.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain).getTypefacePtr()->getStyle();
}
} // namespace

// Three editors opened in turn, closed in each of the six orders: after every close the default is
// the newest editor still open, and JUCE's own once all have gone; plain text and desktop windows
// follow each change.
TEST (DefaultLookAndFeelHandover, ThreeOwnersClosedInEveryOrder)
{
    auto* fonts = EmbeddedFontSet::getInstance();
    const std::array<juce::String, 3> styles { "Regular", "Semibold", "Bold" };

    Window window;
    window.setBounds (0, 0, 50, 50);
    window.addToDesktop (0);

    std::array<int, 3> order { 0, 1, 2 };
    do
    {
        MarkedLook looks[3] = { MarkedLook (fonts->getRegularTypeface()), MarkedLook (fonts->getSemiBoldTypeface()),
                                MarkedLook (fonts->getBoldTypeface()) };
        int owners[3] {};

        for (int i = 0; i < 3; ++i)
        {
            DefaultLookAndFeelHandover::editorOpened (&owners[i], looks[i]);
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &looks[i]);
        }
        EXPECT_EQ (DefaultLookAndFeelHandover::getNumOpenEditors(), 3);
        EXPECT_EQ (plainTextStyle(), "Bold");

        bool open[3] = { true, true, true };
        for (int closing : order)
        {
            const int changesBefore = window.changes;
            DefaultLookAndFeelHandover::editorClosing (&owners[closing]);
            open[closing] = false;

            int newest = -1;
            for (int i = 0; i < 3; ++i)
                if (open[i])
                    newest = i;

            auto& now = juce::LookAndFeel::getDefaultLookAndFeel();
            if (newest >= 0)
            {
                EXPECT_EQ (&now, &looks[newest]) << "closed " << closing;
                EXPECT_EQ (plainTextStyle(), styles[(size_t) newest]) << "closed " << closing;
            }
            else
            {
                EXPECT_TRUE (std::none_of (std::begin (looks), std::end (looks), [&now] (auto& l) { return &l == &now; }));
            }

            // Only a change of the default notifies the windows.
            const bool defaultChanged = closing > newest;
            EXPECT_EQ (window.changes > changesBefore, defaultChanged) << "closed " << closing;
        }
        EXPECT_EQ (DefaultLookAndFeelHandover::getNumOpenEditors(), 0);
    } while (std::next_permutation (order.begin(), order.end()));

    window.removeFromDesktop();
}

TEST (DefaultLookAndFeelHandover, UnknownOwnersAndForeignDefaultsAreLeftAlone)
{
    juce::LookAndFeel_V4 ours, foreign;
    int owner = 0, stranger = 0;

    DefaultLookAndFeelHandover::editorOpened (&owner, ours);
    DefaultLookAndFeelHandover::editorClosing (&stranger);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &ours);

    // Someone else made their look the default meanwhile: closing ours keeps theirs.
    juce::LookAndFeel::setDefaultLookAndFeel (&foreign);
    DefaultLookAndFeelHandover::editorClosing (&owner);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &foreign);
    EXPECT_EQ (DefaultLookAndFeelHandover::getNumOpenEditors(), 0);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
