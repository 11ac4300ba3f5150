/*
 * Overrides one environment variable for a scope, then restores its earlier value or unsets it.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>

namespace kestrune::test
{
/** Sets an environment variable for the object's lifetime. */
class ScopedVariable
{
public:
    ScopedVariable (const char* nameToSet, const juce::String& value) : name (nameToSet)
    {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const auto* before = std::getenv (name))
            previous = juce::String (before);
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    // Not copied: the caller's string must outlive this object, as a literal does.
    const char* name;
    // No value means the variable was unset, unlike one set to "".
    std::optional<juce::String> previous;
};
} // namespace kestrune::test
