#include <gtest/gtest.h>

#include <clocale>
#include <juce_events/juce_events.h>

#include "support/GuiTest.h"
#include "support/TempHome.h"

int main (int argc, char** argv)
{
    // Before JUCE or any test reads a path: every test process gets its own empty HOME.
    testsupport::TempHome home;

    // A decimal comma locale catches number formatting that depends on the C locale.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        std::setlocale (LC_ALL, "C.UTF-8");

    testsupport::installXErrorHandler();

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
