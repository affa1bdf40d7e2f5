#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/GuiTest.h"
#include "support/TempHome.h"

int main (int argc, char** argv)
{
    testsupport::TempHome home;
    testsupport::installXErrorHandler();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
