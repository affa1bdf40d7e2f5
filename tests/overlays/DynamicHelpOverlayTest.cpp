#include <gtest/gtest.h>

#include "overlays/DynamicHelpOverlay.h"
#include "support/ScreenGrab.h"
#include "tests/overlays/OverlayTestSupport.h"

using testsupport::pixelAt;

namespace
{
// What the overlay reads on each tick, set by the test.
struct FakeInputs
{
    bool active = true;
    juce::Point<int> mouse;
    bool buttonDown = false;
    int clicks = 0, wheels = 0;
    bool translucent = true; // a compositing manager runs
    juce::StringArray errors;

    DynamicHelpOverlay::Environment environment()
    {
        DynamicHelpOverlay::Environment e;
        e.windowIsActive = [this] (DynamicHelpOverlay&) { return active; };
        e.mouseScreenPosition = [this] { return mouse; };
        e.mouseButtonDown = [this] { return buttonDown; };
        e.clickCounter = [this] { return clicks; };
        e.wheelCounter = [this] { return wheels; };
        e.showUserFileError = [this] (const juce::String& reason) { errors.add (reason); };
        e.semiTransparentWindows = [this] { return translucent; };
        return e;
    }
};

// An editor-sized window with the help layer over it.
class HelpFixture : public ::testing::Test
{
protected:
    void open (float s = 1.0f, const juce::File& userFile = {}, int width = 734)
    {
        window.setOpaque (true);
        window.setBounds (200, 200, width, 400);
        window.addToDesktop (0);
        window.setVisible (true);

        overlay = std::make_unique<DynamicHelpOverlay> (inputs.environment(), userFile);
        overlay->setBounds (window.getLocalBounds());
        overlay->setScale (s);
        window.addAndMakeVisible (*overlay);
        overlay->addHelpArea ({ 100, 250, 60, 60 }, "frequency", 2);
        overlay->addHelpArea ({ 170, 250, 60, 60 }, "slope", 2);
        overlay->addHelpArea ({ 300, 250, 60, 60 }, "blind", 2);
        testsupport::pumpMessages (50);
    }

    void TearDown() override
    {
        overlay.reset();
        window.removeFromDesktop();
    }

    // Puts the mouse at a point of the overlay.
    void moveTo (juce::Point<int> p) { inputs.mouse = overlay->localPointToGlobal (p); }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            overlay->tick();
    }

    // Rests outside every area, then on "frequency" for seven ticks.
    void restOnFrequency()
    {
        moveTo ({ 10, 10 });
        ticks (4);
        moveTo ({ 120, 270 });
        ticks (7);
    }

    bool tipShown() const { return overlay->tip.isVisible(); }

    FakeInputs inputs;
    juce::Component window;
    std::unique_ptr<DynamicHelpOverlay> overlay;
};
} // namespace

TEST_F (HelpFixture, TipAppearsOnTheSeventhTickAndMovesAtOnce)
{
    open();
    moveTo ({ 10, 10 });
    ticks (4); // resting outside every area
    EXPECT_FALSE (tipShown());

    moveTo ({ 120, 270 });
    ticks (6);
    EXPECT_FALSE (tipShown());
    ticks (1);
    ASSERT_TRUE (tipShown());
    EXPECT_EQ (overlay->tip.title, "Frequency");
    EXPECT_EQ (overlay->tip.descriptionEditor.getText(),
               "Controls the highpass filter cutoff frequency, specified as the point at which the filter reaches "
               "-3.0dB of attenuation.");

    // Above the knob (side 2), centred on it as far as the editor's left edge lets it: the
    // pointer, moved by the shift, still points at the knob's centre.
    const auto tipBounds = overlay->getLocalArea (nullptr, overlay->tip.getScreenBounds());
    const auto margin = 14;
    EXPECT_EQ (tipBounds.getBottom() - margin, 250 - 14 + 1);
    EXPECT_EQ (tipBounds.getX(), 0);
    EXPECT_NEAR (tipBounds.getX() + tipBounds.getWidth() / 2 - overlay->tip.shift.x, 130, 1);

    moveTo ({ 190, 270 });
    ticks (1);
    EXPECT_TRUE (tipShown());
    EXPECT_EQ (overlay->tip.title, "Slope") << "a neighbour's tip replaces it at once";

    // Leaving every area hides it; coming back soon shows it without the delay.
    moveTo ({ 10, 10 });
    ticks (1);
    EXPECT_FALSE (tipShown());
    moveTo ({ 120, 270 });
    ticks (1);
    EXPECT_TRUE (tipShown());
}

TEST_F (HelpFixture, ClickHidesUntilThePointerMovesOn)
{
    open();
    restOnFrequency();
    ASSERT_TRUE (tipShown());

    ++inputs.clicks;
    ticks (1);
    EXPECT_FALSE (tipShown());
    moveTo ({ 121, 271 });
    ticks (20);
    EXPECT_FALSE (tipShown()) << "still the same area";

    moveTo ({ 190, 270 });
    ticks (7);
    EXPECT_TRUE (tipShown());

    // A pressed button while moving onto an area shows nothing.
    moveTo ({ 10, 10 });
    ticks (4);
    inputs.buttonDown = true;
    moveTo ({ 120, 270 });
    ticks (10);
    EXPECT_FALSE (tipShown());
}

TEST_F (HelpFixture, InactiveWindowHidesTheTip)
{
    open();
    restOnFrequency();
    ASSERT_TRUE (tipShown());
    inputs.active = false;
    ticks (1);
    EXPECT_FALSE (tipShown());
}

// The system's own check counts the window as active while the pointer is over it, so a tip
// appears in an embedded editor that never got the keyboard focus.
TEST_F (HelpFixture, WindowCountsAsActiveUnderThePointer)
{
    open();
    const auto isActive = DynamicHelpOverlay::systemEnvironment().windowIsActive;
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (
        overlay->localPointToGlobal (juce::Point<int> (120, 270)).toFloat());
    testsupport::pumpMessages (50);
    EXPECT_TRUE (isActive (*overlay));
}

TEST_F (HelpFixture, UserFileOverridesAndBlindTips)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("help-override.json");
    file.replaceWithText (R"({ "help": { "frequency": { "title": "Cut-off" }, "blind": { "title": "*BLIND*", "description": "" } } })");
    open (1.0f, file);
    EXPECT_TRUE (inputs.errors.isEmpty());

    restOnFrequency();
    EXPECT_EQ (overlay->tip.title, "Cut-off");
    EXPECT_EQ (overlay->tip.descriptionEditor.getText(), "Error: description");

    moveTo ({ 320, 270 });
    ticks (1);
    EXPECT_TRUE (tipShown());
    EXPECT_EQ (overlay->shownArea, 2);
    EXPECT_EQ (overlay->tip.getAlpha(), 0.0f) << "a blind tip counts as shown but cannot be seen";
    file.deleteFile();
}

TEST_F (HelpFixture, RefusedUserFileShowsTheBoxAndHelpStillWorks)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("help-deep.json");
    file.replaceWithText (juce::String::repeatedString ("[", 200000));
    open (1.0f, file);
    ASSERT_EQ (inputs.errors.size(), 1);
    EXPECT_TRUE (inputs.errors[0].contains ("deeper"));

    restOnFrequency();
    EXPECT_EQ (overlay->tip.title, "Frequency");
    file.deleteFile();
}

TEST_F (HelpFixture, MaximumTipWidth)
{
    open (1.0f, {}, 734);
    EXPECT_EQ (overlay->tip.maxWidth, 305);
    overlay->setSize (900, 400);
    EXPECT_EQ (overlay->tip.maxWidth, 360);
}

TEST_F (HelpFixture, FindAreaEdgesAndClearing)
{
    open();
    EXPECT_EQ (overlay->findAreaAt ({ 100, 250 }), 0);
    EXPECT_EQ (overlay->findAreaAt ({ 160, 270 }), -1) << "right edge exclusive";
    EXPECT_EQ (overlay->findAreaAt ({ 170, 250 }), 1);
    overlay->clearHelpAreas();
    EXPECT_EQ (overlay->areas.size(), 0);
    EXPECT_EQ (overlay->findAreaAt ({ 120, 270 }), -1);
}

TEST_F (HelpFixture, TipDrawnAtEachScale)
{
    for (const auto s : overlaytest::scales)
    {
        open (s);
        restOnFrequency();
        ASSERT_TRUE (tipShown());
        testsupport::pumpMessages (30);

        auto& tip = overlay->tip;
        const auto image = overlaytest::snapshotOf (tip);
        testsupport::writeSnapshot (image, "help-tip-frequency-" + overlaytest::scaleName (s));
        EXPECT_EQ (pixelAt (image, 16, tip.getHeight() / 2), 0xffffffffu) << "bubble body";
        // The pointer under the bubble points down at the knob.
        EXPECT_NE (pixelAt (image, tip.getWidth() / 2 - tip.shift.x, tip.getHeight() - 8) >> 24, 0u) << "pointer";
        EXPECT_EQ (pixelAt (image, 2, 2) >> 24, 0u) << "transparent corner";
        TearDown();
    }
}

// Without a compositing manager (Xvfb has none) the see-through margins and corners of the bubble
// window would show as a black frame over the editor: there the tip is an opaque box of the
// bubble's own size, and the screen shows it white with a grey frame.
TEST_F (HelpFixture, OpaqueBoxWhereWindowsCannotBeSeeThrough)
{
    for (const auto s : overlaytest::scales)
    {
        inputs.translucent = false;
        open (s);
        restOnFrequency();
        ASSERT_TRUE (tipShown());
        auto& tip = overlay->tip;
        EXPECT_TRUE (tip.isOpaque());
        EXPECT_EQ (tip.getWindowMargin(), 0);

        // Above the knob, the gap between them left free.
        const auto tipBounds = overlay->getLocalArea (nullptr, tip.getScreenBounds());
        EXPECT_EQ (tipBounds.getBottom(), 250 - juce::roundToInt (14.0f * s) + 1);
        EXPECT_EQ (tipBounds.getX(), 0) << "centred on the knob as far as the editor's edge lets it";

        // What the screen shows: the box's frame in its corners, white inside, the title in black.
        const auto onScreen = tip.getScreenBounds();
        juce::Image shot;
        const auto painted = [&]
        {
            shot = testsupport::grabScreen (onScreen);
            return shot.isValid() && pixelAt (shot, shot.getWidth() / 2, 3 + juce::roundToInt (s)) == 0xffffffffu;
        };
        ASSERT_TRUE (testsupport::pumpUntil (painted, 30000));
        testsupport::writeSnapshot (testsupport::grabScreen (onScreen.expanded (30)), "help-tip-opaque-on-screen-" + overlaytest::scaleName (s));
        for (const auto corner : { juce::Point<int> (0, 0), { shot.getWidth() - 1, 0 }, { 0, shot.getHeight() - 1 },
                                   { shot.getWidth() - 1, shot.getHeight() - 1 } })
            EXPECT_EQ (pixelAt (shot, corner.x, corner.y), 0xff8a8c8fu) << corner.toString();
        const int inside = juce::jmax (1, juce::roundToInt (s)) + 1;
        EXPECT_EQ (pixelAt (shot, inside, inside), 0xffffffffu);
        EXPECT_EQ (pixelAt (shot, shot.getWidth() - 1 - inside, shot.getHeight() - 1 - inside), 0xffffffffu);
        int dark = 0;
        for (int x = 0; x < shot.getWidth(); ++x)
            for (int y = 0; y < juce::roundToInt (30.0f * s); ++y)
                dark += juce::Colour (pixelAt (shot, x, y)).getBrightness() < 0.3f ? 1 : 0;
        EXPECT_GT (dark, 20) << "the title";
        TearDown();
    }
}
