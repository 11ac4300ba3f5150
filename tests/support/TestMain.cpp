/*
 * Runs the GoogleTest suite with an assertion logger installed as JUCE's current logger.
 */
#include "support/JuceAssertionGuard.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    kestrune::test::AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const int result = RUN_ALL_TESTS();

    // JUCE keeps only a pointer to the local logger, so it is cleared before the logger is
    // destroyed.
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
