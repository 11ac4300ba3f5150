#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** What stands at a path itself, a link not followed: the local data's folders and packages
    are checked for links rather than through them. */
namespace kestrune::localdata
{
inline bool pathExists (const juce::File& file)
{
    struct stat info
    {
    };
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

inline bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

inline bool isFolder (const juce::File& file)
{
    struct stat info
    {
    };
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}
} // namespace kestrune::localdata
