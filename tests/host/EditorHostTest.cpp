// The plug-in's editor as a DAW opens it: created by the host, put in a window of the host's,
// sized, closed again.

#include <gtest/gtest.h>

#include "PluginHost.h"
#include "support/GuiTest.h"

using testhost::Format;

class EditorInHost : public ::testing::TestWithParam<Format>
{
};

TEST_P (EditorInHost, OpensSizesAndCloses)
{
    juce::String error;
    auto plugin = testhost::loadPlugin (GetParam(), 44100.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        testsupport::pumpMessages (200);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        EXPECT_EQ (plugin->getActiveEditor(), editor.get());

        const auto start = juce::Time::getMillisecondCounter();
        editor.reset();
        // Nothing runs that a close waits for; a close that waited for a thread would wait until
        // the editor gave it up, after 2000 ms at the least.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        testsupport::pumpMessages (50);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorInHost, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (testhost::formatName (info.param)); });
