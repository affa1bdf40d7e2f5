/*
 * Checks that the test run's HOME is a temporary folder and that JUCE's application data folder
 * lies inside it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <juce_core/juce_core.h>

TEST (TestEnvironment, HomeIsATemporaryFolder)
{
    const juce::String home (std::getenv ("HOME"));
    EXPECT_TRUE (home.contains ("murkhollow-home-"));
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getFullPathName()
                     .startsWith (home));
}
