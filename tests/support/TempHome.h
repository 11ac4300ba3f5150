#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace kestrune::test
{
/** Points HOME at a fresh empty folder for the lifetime of the object, so that
    JUCE's user application data folder ($HOME/.config) is private to one test. */
class ScopedTempHome
{
public:
    ScopedTempHome();
    ~ScopedTempHome();

    juce::File home() const { return folder; }
    juce::File configFolder() const { return folder.getChildFile (".config"); }

private:
    juce::File folder;
    juce::String previousHome;
    bool hadHome = false;
};

/** Fixture for every test that touches files. */
class TempHomeTest : public ::testing::Test
{
protected:
    ScopedTempHome tempHome;
};
} // namespace kestrune::test
