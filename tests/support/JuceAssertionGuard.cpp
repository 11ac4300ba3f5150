/*
 * Counts each logged JUCE assertion in one process-wide total and fails the running test unless an
 * expecting scope is alive; other log text goes to stderr.
 */
#include "support/JuceAssertionGuard.h"

#include <atomic>
#include <gtest/gtest.h>

namespace kestrune::test
{
namespace
{
std::atomic<int> expectingAssertions{ 0 };
std::atomic<int> assertionCount{ 0 };
} // namespace

void AssertionLogger::logMessage (const juce::String& message)
{
    if (!message.startsWith ("JUCE Assertion failure"))
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        return;
    }

    assertionCount.fetch_add (1);

    if (expectingAssertions.load() == 0)
        ADD_FAILURE() << message;
}

// The total is never reset, so count() subtracts this start: 3 here and 5 later gives 2.
ExpectJuceAssertions::ExpectJuceAssertions() : countAtStart (assertionCount.load())
{
    expectingAssertions.fetch_add (1);
}

ExpectJuceAssertions::~ExpectJuceAssertions()
{
    expectingAssertions.fetch_sub (1);
}

int ExpectJuceAssertions::count() const
{
    return assertionCount.load() - countAtStart;
}
} // namespace kestrune::test
