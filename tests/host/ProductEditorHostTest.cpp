// The plug-in's editor opened, resized, made full screen and closed by a host, in both formats.
#include <gtest/gtest.h>

#include "DawSession.h"
#include "XDriver.h"

namespace
{
using testhost::AudioEngine;
using testhost::Format;
using testhost::countViewableWindows;
using testhost::openEditor;

class ProductEditorHost : public ::testing::TestWithParam<Format>
{
};

juce::File configurationFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vesko Rilt Labs")
        .getChildFile ("ZEF Murkhollow.conf");
}

// The product configuration as a user's earlier session left it; none for an empty text.
void writeConfiguration (const juce::String& sectionsXml)
{
    const auto file = configurationFile();
    if (sectionsXml.isEmpty())
    {
        ASSERT_TRUE (! file.exists() || file.deleteFile());
        return;
    }
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeskoRiltLabs>" + sectionsXml + "</VeskoRiltLabs>\n"));
}

bool waitForSize (juce::Component& c, int w, int h)
{
    return testsupport::pumpUntil ([&] { return c.getWidth() == w && c.getHeight() == h; }, 3000);
}

TEST_P (ProductEditorHost, OpensAtTheDefaultSizeOfEachScale)
{
    struct { const char* scale; int w, h; } sizes[] = { { nullptr, 734, 539 }, { "1.25", 918, 674 }, { "1.50", 1101, 808 } };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (s.scale != nullptr ? s.scale : "none");
        writeConfiguration (s.scale != nullptr ? juce::String ("<ui_scale scale=\"") + s.scale + "\"/>" : juce::String());
        auto plugin = testhost::loadPlugin (GetParam());
        ASSERT_NE (plugin, nullptr);
        AudioEngine engine (*plugin);
        auto window = openEditor (*plugin);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (waitForSize (*window->editor, s.w, s.h))
            << window->editor->getWidth() << " x " << window->editor->getHeight();
        window.reset();
        testsupport::pumpMessages (50);
    }
}

TEST_P (ProductEditorHost, ClosedWhileFullScreen)
{
    writeConfiguration ({});
    auto plugin = testhost::loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const auto fullScreenWindows = [&] { return countViewableWindows (screen.getWidth(), screen.getHeight()); };

    {
        AudioEngine engine (*plugin);
        const int windowsBefore = countViewableWindows();
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            auto window = openEditor (*plugin);
            ASSERT_NE (window, nullptr);
            ASSERT_TRUE (waitForSize (*window->editor, 734, 539));
            EXPECT_EQ (fullScreenWindows(), 0);

            // The full-screen button sits in the toolbar strip, 25 pixels left of the help button.
            const auto editor = testhost::findWindowOfSize ((::Window) window->getPeer()->getNativeHandle(), 734, 539);
            ASSERT_NE (editor, 0u);
            // A new editor's curtain takes the clicks of its first ticks: a user would click again.
            for (int attempt = 0; attempt < 5 && fullScreenWindows() == 0; ++attempt)
            {
                testhost::sendClick (editor, { 631 + 12, 3 + 11 });
                testsupport::pumpUntil ([&] { return fullScreenWindows() == 1; }, 2000);
            }
            EXPECT_EQ (fullScreenWindows(), 1);

            const testhost::Watchdog watchdog ("closing the host window in full screen");
            window.reset();
            EXPECT_EQ (plugin->getActiveEditor(), nullptr);
            EXPECT_TRUE (testsupport::pumpUntil ([&] { return fullScreenWindows() == 0 && countViewableWindows() == windowsBefore; }, 5000))
                << fullScreenWindows() << " full-screen windows, " << countViewableWindows() << " windows, " << windowsBefore << " before";
            EXPECT_TRUE (engine.advances());
        }
    }

    // The processor goes on working after its full-screen editor was torn down.
    plugin->prepareToPlay (48000.0, 256);
    auto signal = testhost::sine<float> (2, 4096, 100.0, 48000.0);
    testhost::processInBlocks (*plugin, signal, 256);
    EXPECT_TRUE (testhost::allFinite (signal));
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, ProductEditorHost, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return juce::String (testhost::formatName (info.param)).toStdString(); });
} // namespace
