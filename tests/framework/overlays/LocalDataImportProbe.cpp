// A second process for the local data tests: imports a package as another instance of the
// product would, and prints what the user would be told.
//
//   local_data_import_probe APPDATA PACKAGE
//       one import per line read on standard input, one line of output each
//   local_data_import_probe --small-disk KIB APPDATA PACKAGE
//       one import, with APPDATA on a file system of KIB KiB of its own (a tmpfs in a mount
//       namespace of the probe's own: needs root), holding a maker folder; exit status 77 when
//       no such file system can be made
//
// Output line: the result's number, the previous data's folder (or "-"), the message's title
// and its text, separated by tabs.

#include "framework/overlays/LocalDataManager.h"
#include "support/SmallDisk.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace
{
void importOnce (const kestrune::LocalDataManager& manager, const juce::File& package)
{
    const auto report = manager.runImport (package);
    const auto message = manager.describe (report);
    const auto previous =
        report.previousData == juce::File() ? juce::String ("-") : report.previousData.getFullPathName();
    std::cout << (int) report.result << '\t' << previous << '\t' << message.title << '\t' << message.text << std::endl;
}
} // namespace

int main (int argc, char** argv)
{
    const bool smallDisk = argc == 5 && std::string (argv[1]) == "--small-disk";

    if (argc != 3 && !smallDisk)
    {
        std::cerr << "usage: local_data_import_probe [--small-disk KIB] APPDATA PACKAGE\n";
        return 2;
    }

    const juce::File appData (juce::String::fromUTF8 (argv[argc - 2]));
    const juce::File package (juce::String::fromUTF8 (argv[argc - 1]));
    const kestrune::LocalDataManager manager (appData);

    if (smallDisk)
    {
        if (!kestrune::test::mountSmallDisk (appData, argv[2]))
            return 77;

        const auto globalConf = manager.getMakerFolder().getChildFile ("global.conf");

        if (!manager.getMakerFolder().createDirectory() || !globalConf.replaceWithText ("<Kestrune/>"))
            return 1;

        importOnce (manager, package);
        // What the maker folder holds afterwards, on the probe's own file system.
        std::cout << globalConf.loadFileAsString() << std::endl;
        return 0;
    }

    for (std::string line; std::getline (std::cin, line);)
        importOnce (manager, package);

    return 0;
}
