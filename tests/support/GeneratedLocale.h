#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>

namespace kestrune::test
{
/**
    A glibc locale that the machine may not have generated, made for the test with localedef
    into a folder of its own (LOCPATH, no root needed) and set for one category of the C library
    for a scope; "C" and the environment as they were afterwards. found is false where it could
    not be made or set.
*/
class ScopedGeneratedLocale
{
public:
    ScopedGeneratedLocale (int localeCategory, const char* source) : category (localeCategory)
    {
        const juce::String name = juce::String (source) + ".UTF-8";
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("locales", "");

        if (!folder.createDirectory())
            return;

        juce::ChildProcess localedef;
        const juce::StringArray command{ "localedef", "-i",    source,
                                         "-f",        "UTF-8", folder.getChildFile (name).getFullPathName() };

        if (!localedef.start (command, 0) || !localedef.waitForProcessToFinish (120000) ||
            !folder.getChildFile (name).isDirectory())
            return;

        if (const char* before = std::getenv ("LOCPATH"))
            previousPath = before;

        ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        found = std::setlocale (category, name.toRawUTF8()) != nullptr;
    }

    ~ScopedGeneratedLocale()
    {
        std::setlocale (category, "C");

        if (previousPath.isNotEmpty())
            ::setenv ("LOCPATH", previousPath.toRawUTF8(), 1);
        else
            ::unsetenv ("LOCPATH");

        folder.deleteRecursively();
    }

    bool found = false;

private:
    int category;
    juce::File folder;
    juce::String previousPath;

    JUCE_DECLARE_NON_COPYABLE (ScopedGeneratedLocale)
};
} // namespace kestrune::test
