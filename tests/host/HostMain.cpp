#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>

#include "support/TempHome.h"
#include "support/XErrorRecorder.h"

// The test host's JUCE connection, told from the plug-in's (see XErrorRecorder.h).
const _XDisplay* testHostJuceDisplay();

int main (int argc, char** argv)
{
    testsupport::TempHome home;
    // The plug-ins built with tests pass the X errors they keep from a host's handler on to it, so
    // that the recorder below judges each one; the test of that guard itself unsets it.
    ::setenv ("MURKHOLLOW_XERRORS_TO_HANDLER", "1", 1);
    testsupport::xerrors::install();
    ::testing::InitGoogleTest (&argc, argv);
    testsupport::xerrors::listen();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        testsupport::xerrors::setHostJuceDisplay (testHostJuceDisplay());
        result = RUN_ALL_TESTS();
    }
    testsupport::xerrors::setHostJuceDisplay (nullptr);
    // Errors after the last test ended: plug-ins unloaded late, JUCE's connections closed.
    const auto late = testsupport::xerrors::report (testsupport::xerrors::takeErrors(), "after the last test");
    if (! late.empty())
    {
        std::printf ("%s\n", late.c_str());
        result = 1;
    }
    return result;
}
