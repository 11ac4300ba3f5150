/*
 * Swaps HOME for a new temporary folder and puts it back on destruction; the environment belongs
 * to the whole process, so overlapping lifetimes must nest.
 */
#include "support/TempHome.h"

#include <cstdlib>

namespace kestrune::test
{
ScopedTempHome::ScopedTempHome()
{
    folder = juce::File::createTempFile ("home");
    folder.createDirectory();

    // Copied before setenv, which may invalidate getenv's pointer. hadHome tells an unset HOME
    // from an empty one.
    if (const char* home = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = home;
    }

    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
}

ScopedTempHome::~ScopedTempHome()
{
    if (hadHome)
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");

    folder.deleteRecursively();
}
} // namespace kestrune::test
