// The editor's Bypass button and the host's bypass are one switch, as a user of a DAW sees them
// while the session plays: the button shows the host's bypass, a click on it ends both, and
// the host follows the button both ways.

#include <gtest/gtest.h>

#include "DawSession.h"
#include "XDriver.h"

using testhost::Format;

namespace
{
class EditorBypassHostThreaded : public ::testing::TestWithParam<Format>
{
};

// The Bypass button's middle in the editor at 100 %: the display starts below the 29-pixel
// toolbar, and the button stands 90 pixels left of its right edge, 22 below the knob row's top.
const juce::Point<int> bypassButton { 734 - 90 + 35, 29 + (539 - 146) + 22 + 27 };
// A point of the button's face above and left of its label.
const juce::Point<int> bypassFace = bypassButton - juce::Point<int> (27, 21);
} // namespace

TEST_P (EditorBypassHostThreaded, TheButtonAndTheHostsBypassAreOneSwitch)
{
    juce::String error;
    auto plugin = testhost::loadPlugin (GetParam(), 48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;
    testhost::AudioEngine engine (*plugin, 48000.0, 512);
    auto* hostBypass = plugin->getBypassParameter();
    auto* shown = testhost::findParameter (*plugin, "Bypass"); // what the host reads of the plug-in
    ASSERT_NE (hostBypass, nullptr);
    ASSERT_NE (shown, nullptr);

    auto window = testhost::openEditor (*plugin);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window->editor->getWidth() == 734 && window->editor->getHeight() == 539; }, 30000));
    const auto editor = testhost::findWindowOfSize ((::Window) window->getPeer()->getNativeHandle(), 734, 539);
    ASSERT_NE (editor, 0u);

    // Where the host can be told, it shows what the plug-in says; a VST2 host keeps its own
    // switch to itself, so only the plug-in's answer counts there.
    const auto hostReads = [&] (float expected) {
        return shown->getValue() == expected && (GetParam() == Format::vst2 || hostBypass->getValue() == expected);
    };
    // A click, repeated while the editor's first ticks still take clicks away, then playing on
    // until the host has what the plug-in told it.
    const auto click = [&] (float expected) {
        for (int attempt = 0; attempt < 5 && ! hostReads (expected); ++attempt)
        {
            testhost::sendClick (editor, bypassButton);
            testsupport::pumpUntil ([&] { return hostReads (expected); }, 5000);
        }
        EXPECT_TRUE (engine.advances (8));
        testsupport::pumpMessages (50);
        return hostReads (expected);
    };

    // The host bypasses the plug-in: the button shows it, and a click on it ends both.
    hostBypass->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (engine.advances (8));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return hostReads (1.0f); }, 30000));
    // Lit, its face is blue-grey (0xff51657a at 100 %); unlit it is grey, and even the pointer's
    // hover, half-way between the two, stays below this.
    const auto buttonLit = [&] {
        const auto at = window->getScreenPosition() + bypassFace;
        const auto face = testsupport::captureScreen ({ at.x, at.y, 1, 1 }).getPixelAt (0, 0);
        return face.getBlue() > face.getRed() + 30;
    };
    EXPECT_TRUE (testsupport::pumpUntil (buttonLit, 30000)) << "the button does not show the host's bypass";
    testsupport::writeSnapshot (testhost::captureScreen (window->getScreenBounds()),
                                juce::String ("EditorBypass_hostBypassOn_") + testhost::formatName (GetParam()));
    EXPECT_TRUE (click (0.0f)) << "the button's Off left the host bypassed: " << shown->getValue() << " " << hostBypass->getValue();

    // The button on and off again, with the host's bypass off: the host follows both ways.
    EXPECT_TRUE (click (1.0f)) << "the host did not follow the button's On: " << shown->getValue() << " " << hostBypass->getValue();
    hostBypass->setValueNotifyingHost (1.0f); // the host's switch on as well: still one switch
    ASSERT_TRUE (engine.advances (8));
    EXPECT_TRUE (click (0.0f)) << "the button's Off left the host bypassed: " << shown->getValue() << " " << hostBypass->getValue();

    // The host ends it too, whichever switched it on.
    EXPECT_TRUE (click (1.0f));
    hostBypass->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (engine.advances (8));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return hostReads (0.0f); }, 30000)) << shown->getValue() << " " << hostBypass->getValue();

    window.reset();
    testsupport::pumpMessages (50);
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorBypassHostThreaded, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& testInfo) { return std::string (testhost::formatName (testInfo.param)); });
