#pragma once

#include <juce_core/juce_core.h>

namespace kestrune::test
{
/** Turns every JUCE assertion logged during a test into a test failure.

    jassert is compiled in (JUCE_LOG_ASSERTIONS) and reports through juce::Logger;
    this logger is installed once per test process by the test main.
*/
class AssertionLogger final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override;
};

/** While alive, JUCE assertions are counted instead of failing the test.
    For tests that deliberately feed JUCE something it asserts on. */
class ExpectJuceAssertions
{
public:
    ExpectJuceAssertions();
    ~ExpectJuceAssertions();

    int count() const;

private:
    int countAtStart;
};
} // namespace kestrune::test
