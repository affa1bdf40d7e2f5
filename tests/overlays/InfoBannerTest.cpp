/*
 * Tests InfoBanner: the fill colour it derives from its base colour, the layout of its close
 * button at each scale, the timeout that ends it with one change message, and clicks on its text.
 * Recorder listens to a banner and returns what it broadcast once settle has waited. A click on
 * the text sends an action message with the banner's action key, or a change message when that key
 * is empty.
 */
#include <gtest/gtest.h>

#include "overlays/InfoBanner.h"
#include "tests/overlays/OverlayTestSupport.h"

using overlaytest::Recorder;
using testsupport::pixelAt;

namespace
{
// Builds a single click at x, with y fixed at 5, with the component as both target and originator,
// so mouseUp can be called directly.
juce::MouseEvent clickAt (juce::Component& c, float x)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> p (x, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}
} // namespace

TEST (InfoBanner, FillColourAndLayoutAtEachScale)
{
    // The banner lies over a toolbar strip of a real window.
    juce::Component window;
    window.setOpaque (true);
    window.setSize (600, 60);
    window.addToDesktop (0);
    window.setVisible (true);

    // A base colour and the fill the banner must derive and paint over it; black, for example,
    // must become 0xffaaaaaa.
    struct Row { juce::uint32 base, fill; };
    for (const auto& row : { Row { 0xff9acd32u, 0xffddeebau }, Row { 0xff000000u, 0xffaaaaaau } })
    {
        EXPECT_EQ (InfoBanner::fillColourFor (juce::Colour (row.base)).getARGB(), row.fill);

        for (const auto s : overlaytest::scales)
        {
            InfoBanner banner (juce::Colour (row.base), "A new version is available", "updateNotificationBanner_download", 0, 0);
            // The height is truncated: at 1.5, 28 * 1.5 gives 42.
            const auto toolbarHeight = (int) (28.0f * s);
            banner.setBounds (0, 0, window.getWidth(), toolbarHeight);
            banner.setScale (s);
            banner.resized();
            window.addAndMakeVisible (banner);
            testsupport::pumpMessages (30);

            const auto tag = overlaytest::scaleName (s);
            const auto image = overlaytest::snapshotOf (banner);
            // Samples the top centre and near the bottom right, left of the close button, so the
            // whole strip must be filled.
            EXPECT_EQ (pixelAt (image, banner.getWidth() / 2, 1), row.fill) << tag;
            EXPECT_EQ (pixelAt (image, banner.getWidth() - 60, toolbarHeight - 2), row.fill) << tag;

            // Truncated like the height: at 1.5 the inset is 5, the size 30 and the height 42 - 9
            // = 33, so x is 600 - 5 - 30 = 565, as the fixed check below expects.
            const auto inset = (int) (3.5f * s), size = (int) (20.5f * s);
            EXPECT_EQ (banner.closeButton.getBounds(),
                       juce::Rectangle<int> (banner.getWidth() - inset - size, inset, size, toolbarHeight - (int) (6.5f * s)))
                << tag;
            EXPECT_FLOAT_EQ (banner.closeLookAndFeel.scale, s);
            if (row.base == 0xff9acd32u)
                testsupport::writeSnapshot (image, "banner-update-" + tag);
            // The banner is destroyed at the end of each pass, so the window must drop it first.
            window.removeChildComponent (&banner);
        }
    }

    // At 1.5 the close button is 30 wide, 5 from the top and the right.
    InfoBanner banner (juce::Colours::black, "x", {}, 0, 0);
    banner.setBounds (0, 0, 600, 42);
    banner.setScale (1.5f);
    banner.resized();
    EXPECT_EQ (banner.closeButton.getBounds(), juce::Rectangle<int> (565, 5, 30, 33));
}

// A timeout of 1000 sends one change once it has passed, and waiting longer adds no second one;
// with a timeout of 0 only the close button sends it.
TEST (InfoBanner, TimeOutSendsExactlyOneChange)
{
    Recorder recorder;
    InfoBanner banner (juce::Colours::yellow, "Latency changed", {}, 0, 1000);
    recorder.listenTo (banner);
    EXPECT_TRUE (recorder.settle (700).isEmpty());
    EXPECT_EQ (recorder.settle (900), juce::StringArray ({ "change" }));
    EXPECT_EQ (recorder.settle (1200), juce::StringArray ({ "change" }));

    Recorder stays;
    InfoBanner noTimeout (juce::Colours::yellow, "Stays", {}, 0, 0);
    stays.listenTo (noTimeout);
    EXPECT_TRUE (stays.settle (300).isEmpty());
    noTimeout.closeButton.triggerClick();
    EXPECT_EQ (stays.settle(), juce::StringArray ({ "change" }));
}

TEST (InfoBanner, ClicksOnTheText)
{
    Recorder recorder;
    InfoBanner update (juce::Colour (0xff9acd32u), "Update", "updateNotificationBanner_download", 0, 0);
    update.setBounds (0, 0, 400, 28);
    recorder.listenTo (update);
    // A click on the text of a banner with an action key sends "action:" followed by that key.
    update.mouseUp (clickAt (update, 100.0f));
    update.mouseUp (clickAt (update, 390.0f)); // over the close glyph's strip: nothing
    EXPECT_EQ (recorder.settle(), juce::StringArray ({ "action:updateNotificationBanner_download" }));

    Recorder closing;
    InfoBanner plain (juce::Colours::yellow, "Notice", {}, 0, 0);
    plain.setBounds (0, 0, 400, 28);
    closing.listenTo (plain);
    // With no action key, a click on the text sends the same change message as closing.
    plain.mouseUp (clickAt (plain, 100.0f));
    EXPECT_EQ (closing.settle(), juce::StringArray ({ "change" }));
}
