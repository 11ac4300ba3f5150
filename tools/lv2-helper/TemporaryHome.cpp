// Linked into JUCE's LV2 build helper (cmake/KestruneLv2Helper.cmake): the plug-in it loads
// keeps its settings under $HOME/.config, and a build must leave the builder's home alone.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace kestrune
{
namespace
{
/** Set up before the helper's main runs and removed after everything the plug-in left at
    exit: the plug-in library is loaded later, so its static objects go first. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        std::error_code error;
        auto pattern = (std::filesystem::temp_directory_path (error) / "kestrune-lv2-helper-XXXXXX").string();

        if (error || mkdtemp (pattern.data()) == nullptr || setenv ("HOME", pattern.c_str(), 1) != 0)
        {
            std::fprintf (stderr, "juce_lv2_helper: cannot make a temporary HOME in %s\n", pattern.c_str());
            std::exit (1);
        }

        folder = pattern;
    }

    ~TemporaryHome()
    {
        std::error_code error;
        std::filesystem::remove_all (folder, error);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    std::filesystem::path folder;
};

const TemporaryHome temporaryHome;
} // namespace
} // namespace kestrune
