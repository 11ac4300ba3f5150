#include "support/DisplayTest.h"
#include "support/JuceAssertionGuard.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace kestrune
{
namespace
{
/** One JUCE GUI initialisation per test process: processors, message manager, timers and
    editors all need it, and JUCE cannot be initialised twice. */
class JuceGuiEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace
} // namespace kestrune

int main (int argc, char** argv)
{
    // Headless means headless: never JUCE's fallback to a server on ":0".
    if (!kestrune::test::hasDisplay())
        setenv ("DISPLAY", kestrune::test::noDisplayName, 1);
    else
        kestrune::test::reportXErrorsAsTestFailures();

    ::testing::InitGoogleTest (&argc, argv);

    kestrune::test::AssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    ::testing::AddGlobalTestEnvironment (new kestrune::JuceGuiEnvironment());

    const int result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
