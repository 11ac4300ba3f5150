// A second process for the local data tests: imports a package as another instance of the
// product would, and prints what the user would be told.
//
//   local_data_import_probe APPDATA PACKAGE
//       one import per line read on standard input, one line of output each
//   local_data_import_probe --small-disk KIB APPDATA PACKAGE
//       one import, with APPDATA on a file system of KIB KiB of its own (a tmpfs in a mount
//       namespace of the probe's own: needs root), holding a maker folder; exit status 77 when
//       no such file system can be made
//   local_data_import_probe --export APPDATA TARGET
//   local_data_import_probe --delete APPDATA
//       one export or deletion, as whichever user runs the probe
//   local_data_import_probe --small-disk-export KIB APPDATA FOLDER
//       FOLDER on a file system of KIB KiB of its own, holding "backup.zip" ("an older package"),
//       and one export to it; then the content of "backup.zip" and the names in FOLDER
//   local_data_import_probe --export-changing APPDATA TARGET
//       one export, with a file in the maker folder ("presets/changing") whose bytes are not
//       what its size says, as a file written while it is read (a file of /proc bound there)
//   local_data_import_probe --mounted inside|whole APPDATA
//       a tmpfs mounted inside the maker folder at "mounted", and the folder "APPDATA/outside"
//       bound at "bound" (inside), or a tmpfs on the maker folder itself (whole), each holding
//       "kept"; one deletion, then "kept" and "gone" for each of them
//   local_data_import_probe --clean-up-mounted APPDATA PACKAGE
//       in a mount namespace of the probe's own, "APPDATA/outside-left" bound inside a scratch
//       folder an earlier import left ("Kestrune.import-left00/bound", beside a link to it), and
//       "APPDATA/outside-failed" bound inside the import's own scratch folder when its swap fails;
//       one import, then "kept" or "gone" for the file in each outside folder
//   local_data_import_probe --start
//       reads "global.conf" in the user's maker folder as a starting product does, and prints
//       it (or "-" when there is none)
//   local_data_import_probe --import-killed-at N one-step|two-renames APPDATA PACKAGE
//       one import of PACKAGE (by one exchange of the folders, or by two renames), killed at its
//       N-th call that changes the disk (KillAtCall; 0: at none); when it lives, the calls made
//       ("<call> <path>", one a line), then "notices\t<the banner's notices, "|" between>"
//   local_data_import_probe --recovery-killed-at-each-call APPDATA
//       from what APPDATA holds, what a start runs first (the lock taken, and so the recovery),
//       run through: "notices\t<the banner's notices, "|" between>" and "through\t<what APPDATA
//       then holds>"; then from the same APPDATA again, killed at its first call that changes
//       the disk and run again whole: "notices\t…" (of the run after it) and "after\t<call
//       number> <call>\t<what APPDATA then holds>"; and so on for each of its calls
//
// Output line: the result's number, the previous data's folder (or "-"), the message's title
// and its text (line ends as "|"), separated by tabs.

#include "framework/files/LocalDataLock.h"
#include "framework/files/LocalDataRecovery.h"
#include "framework/files/SettingsXml.h"
#include "framework/files/UnreadableSettings.h"
#include "framework/overlays/LocalDataManager.h"
#include "support/KillAtCall.h"
#include "support/SmallDisk.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void printLine (int result, const juce::String& previous, const kestrune::LocalDataStore::Message& message)
{
    std::cout << result << '\t' << previous << '\t' << message.title << '\t' << message.text.replace ("\n", "|")
              << std::endl;
}

void importOnce (const kestrune::LocalDataManager& manager, const juce::File& package)
{
    const auto report = manager.runImport (package);
    printLine ((int) report.result,
               report.previousData == juce::File() ? juce::String ("-") : report.previousData.getFullPathName(),
               manager.describe (report));
}

void deleteOnce (const kestrune::LocalDataManager& manager)
{
    const auto report = manager.runDeletion();
    printLine (report.complete() ? 0 : 1, "-", manager.describe (report));
}

void exportOnce (const kestrune::LocalDataManager& manager, const juce::File& target)
{
    const auto report = manager.runExport (target);
    printLine ((int) report.result, "-", manager.describe (report));
}

/** The deletion with file systems mounted where it would reach them. */
int deleteMounted (const kestrune::LocalDataManager& manager, const juce::File& appData, bool whole)
{
    const auto maker = manager.getMakerFolder();
    const juce::File places[] = { whole ? maker : maker.getChildFile ("mounted"), maker.getChildFile ("bound") };

    if (!kestrune::test::mountSmallDisk (places[0], "64"))
        return 77;

    if (!whole)
    {
        const auto outside = appData.getChildFile ("outside");
        if (!outside.createDirectory() || !places[1].createDirectory() ||
            ::mount (outside.getFullPathName().toRawUTF8(), places[1].getFullPathName().toRawUTF8(), nullptr, MS_BIND,
                     nullptr) != 0)
            return 77;
    }

    for (const auto& place : places)
        if ((!whole || place == places[0]) && !place.getChildFile ("kept").replaceWithText ("kept"))
            return 1;

    maker.getChildFile ("global.conf").replaceWithText ("<Kestrune/>");
    deleteOnce (manager);

    for (const auto& place : places)
        if (!whole || place == places[0])
            std::cout << (place.getChildFile ("kept").existsAsFile() ? "kept" : "gone") << std::endl;

    return 0;
}

/** An import whose clean-ups meet folders of other file systems where the scratch folders held theirs. */
int cleanUpMounted (kestrune::LocalDataManager& manager, const juce::File& appData, const juce::File& package)
{
    const auto bind = [] (const juce::File& from, const juce::File& to)
    {
        return ::mount (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8(), nullptr, MS_BIND,
                        nullptr) == 0;
    };
    const auto left = appData.getChildFile ("outside-left"), failed = appData.getChildFile ("outside-failed");
    const auto stale = appData.getChildFile ("Kestrune.import-left00");

    if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !stale.getChildFile ("bound").createDirectory() || !kestrune::LocalDataRecovery::claimOf (stale).create() ||
        !left.getChildFile ("kept").create() || !failed.getChildFile ("kept").create() ||
        !bind (left, stale.getChildFile ("bound")) || !left.createSymbolicLink (stale.getChildFile ("linked"), true))
        return 77;

    // The swap fails once the package has unpacked, with another file system in it by then.
    manager.refuseRename = [&] (const juce::File& from, const juce::File&)
    {
        const auto presets = from.getChildFile ("presets");
        return presets.isDirectory() && bind (failed, presets);
    };
    importOnce (manager, package);

    for (const auto& folder : { left, failed })
        std::cout << (folder.getChildFile ("kept").existsAsFile() ? "kept" : "gone") << std::endl;

    return 0;
}

/** One export, with a file whose size says 0 and whose reads give bytes. */
int exportChanging (const kestrune::LocalDataManager& manager, const juce::File& target)
{
    const auto changing = manager.getMakerFolder().getChildFile ("presets/changing");

    if (!changing.create() || ::unshare (CLONE_NEWNS) != 0 ||
        ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount ("/proc/self/status", changing.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) != 0)
        return 77;

    exportOnce (manager, target);
    return 0;
}

/** The banner's notices waiting, "|" between. */
juce::String takeNotices()
{
    juce::StringArray texts;
    kestrune::UnreadableSettings::Notice notice;

    while (kestrune::UnreadableSettings::takeNotice (notice))
        texts.add (kestrune::UnreadableSettings::noticeText (notice));

    return texts.joinIntoString ("|");
}

/** Everything under folder, the lock file left out: each name with what it is (a folder, where a
    link leads, or a file's bytes), in the order of the names. */
juce::String describeTree (const juce::File& folder, const juce::File& top)
{
    juce::StringArray entries;

    for (const auto& f :
         folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto name = f.getRelativePathFrom (top);

        if (name == kestrune::DataFolder::lockFileName)
            continue;

        if (f.isSymbolicLink())
            entries.add (name + " -> " + f.getLinkedTarget().getFullPathName());
        else if (f.isDirectory())
            entries.add (name + "/ {" + describeTree (f, top) + "}");
        else
            entries.add (name + " = " + f.loadFileAsString().replace ("\n", "\\n"));
    }

    entries.sort (false);
    return entries.joinIntoString (", ");
}

/** A copy of folder at copy, links copied as links. */
bool copyTree (const juce::File& folder, const juce::File& copy)
{
    if (!copy.createDirectory())
        return false;

    for (const auto& f :
         folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto to = copy.getChildFile (f.getFileName());
        const bool copied = f.isSymbolicLink() ? juce::File (f.getLinkedTarget()).createSymbolicLink (to, false)
                            : f.isDirectory()  ? copyTree (f, to)
                                               : f.copyFileTo (to);
        if (!copied)
            return false;
    }

    return true;
}

/** Runs what a start runs first in a process of its own, killed at its killAt-th call (0: at
    none); when it lives it says its notices, and the calls it made go to calls when given.
    Whether it was killed. */
bool startKilledAt (int killAt, const juce::File& appData, std::vector<std::string>* calls)
{
    int made[2];

    if (::pipe (made) != 0)
        return false;

    std::cout << std::flush;
    const auto child = ::fork();

    if (child == 0)
    {
        ::close (made[0]);
        kestrune::test::KillAtCall::arm (killAt);
        {
            const kestrune::LocalDataLock lock (kestrune::DataFolder::lockFile (appData));
        }
        std::vector<std::string> list;
        kestrune::test::KillAtCall::disarm (&list);
        std::string text;

        for (const auto& call : list)
            text += call + "\n";

        for (size_t done = 0; done < text.size();)
        {
            const auto n = ::write (made[1], text.data() + done, text.size() - done);
            if (n <= 0)
                ::_exit (1);
            done += (size_t) n;
        }

        std::cout << "notices\t" << takeNotices() << std::endl;
        ::_exit (0);
    }

    ::close (made[1]);
    std::string text;
    char buffer[4096];

    for (ssize_t n; (n = ::read (made[0], buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (size_t) n);

    ::close (made[0]);
    int status = 0;
    const bool killed = child > 0 && ::waitpid (child, &status, 0) == child && WIFSIGNALED (status);

    if (calls != nullptr)
        for (size_t start = 0, end; (end = text.find ('\n', start)) != std::string::npos; start = end + 1)
            calls->push_back (text.substr (start, end - start));

    return killed;
}

/** The recovery killed at each of its calls in turn, from what appData holds, each followed by
    a whole run; first the run through, which lists the calls. */
int recoveryKilledAtEachCall (const juce::File& appData)
{
    const auto state = appData.getSiblingFile (appData.getFileName() + ".state");
    const auto restore = [&] { return appData.deleteRecursively() && copyTree (state, appData); };

    if (!state.deleteRecursively() || !copyTree (appData, state))
        return 1;

    std::vector<std::string> calls;
    startKilledAt (0, appData, &calls);
    std::cout << "through\t" << describeTree (appData, appData) << std::endl;

    for (size_t call = 1; call <= calls.size(); ++call)
    {
        // After a call that changed nothing the disk is as it was before it: that kill was made.
        if (call > 1 && !kestrune::test::KillAtCall::changesTheDisk (calls[call - 2]))
            continue;

        if (!restore() || !startKilledAt ((int) call, appData, nullptr))
            return 1;

        startKilledAt (0, appData, nullptr);
        std::cout << "after\t" << call << " " << calls[call - 1] << "\t" << describeTree (appData, appData)
                  << std::endl;
    }

    return state.deleteRecursively() ? 0 : 1;
}

/** An import killed at its killAt-th call that changes the disk. */
int importKilledAt (int killAt, const std::string& way, const juce::File& appData, const juce::File& package)
{
    kestrune::LocalDataManager manager (appData);
    manager.exchangeInOneStep = way != "two-renames";
    kestrune::test::KillAtCall::arm (killAt);
    manager.runImport (package);

    std::vector<std::string> calls;
    kestrune::test::KillAtCall::disarm (&calls);

    for (const auto& call : calls)
        std::cout << call << std::endl;

    std::cout << "notices\t" << takeNotices() << std::endl;
    return 0;
}

/** One export to a file on a file system of kib KiB of its own. */
int exportToSmallDisk (const kestrune::LocalDataManager& manager, const juce::File& folder, const std::string& kib)
{
    if (!kestrune::test::mountSmallDisk (folder, kib))
        return 77;

    const auto backup = folder.getChildFile ("backup.zip");

    if (!backup.replaceWithText ("an older package"))
        return 1;

    exportOnce (manager, backup);
    std::cout << backup.loadFileAsString() << std::endl;

    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    std::cout << names.joinIntoString (" ") << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool smallDisk = argc == 5 && mode == "--small-disk";

    if (argc == 3 && mode == "--delete")
    {
        deleteOnce (kestrune::LocalDataManager (juce::File (juce::String::fromUTF8 (argv[2]))));
        return 0;
    }

    if (argc == 4 && mode == "--mounted")
    {
        const juce::File appData (juce::String::fromUTF8 (argv[3]));
        return deleteMounted (kestrune::LocalDataManager (appData), appData, std::string (argv[2]) == "whole");
    }

    if (argc == 2 && mode == "--start")
    {
        const auto read = kestrune::SettingsXml::readFile (
            kestrune::DataFolder::makerFolder().getChildFile (kestrune::DataFolder::globalSettingsName));
        std::cout << (read.root != nullptr
                          ? read.root->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                          : juce::String ("-"))
                  << std::endl;
        return 0;
    }

    if (argc == 3 && mode == "--recovery-killed-at-each-call")
        return recoveryKilledAtEachCall (juce::File (juce::String::fromUTF8 (argv[2])));

    if (argc == 6 && mode == "--import-killed-at")
        return importKilledAt (std::atoi (argv[2]), argv[3], juce::File (juce::String::fromUTF8 (argv[4])),
                               juce::File (juce::String::fromUTF8 (argv[5])));

    if (argc == 4 && mode == "--clean-up-mounted")
    {
        const juce::File appData (juce::String::fromUTF8 (argv[2]));
        kestrune::LocalDataManager manager (appData);
        return cleanUpMounted (manager, appData, juce::File (juce::String::fromUTF8 (argv[3])));
    }

    if (argc == 4 && mode == "--export")
    {
        exportOnce (kestrune::LocalDataManager (juce::File (juce::String::fromUTF8 (argv[2]))),
                    juce::File (juce::String::fromUTF8 (argv[3])));
        return 0;
    }

    if (argc == 4 && mode == "--export-changing")
        return exportChanging (kestrune::LocalDataManager (juce::File (juce::String::fromUTF8 (argv[2]))),
                               juce::File (juce::String::fromUTF8 (argv[3])));

    if (argc == 5 && mode == "--small-disk-export")
        return exportToSmallDisk (kestrune::LocalDataManager (juce::File (juce::String::fromUTF8 (argv[3]))),
                                  juce::File (juce::String::fromUTF8 (argv[4])), argv[2]);

    if (argc != 3 && !smallDisk)
    {
        std::cerr << "usage: local_data_import_probe [--small-disk KIB] APPDATA PACKAGE\n"
                     "       local_data_import_probe --export APPDATA TARGET | --delete APPDATA\n"
                     "       local_data_import_probe --export-changing APPDATA TARGET\n"
                     "       local_data_import_probe --small-disk-export KIB APPDATA FOLDER\n"
                     "       local_data_import_probe --mounted inside|whole APPDATA\n"
                     "       local_data_import_probe --clean-up-mounted APPDATA PACKAGE\n"
                     "       local_data_import_probe --start\n"
                     "       local_data_import_probe --import-killed-at N one-step|two-renames APPDATA PACKAGE\n"
                     "       local_data_import_probe --recovery-killed-at-each-call APPDATA\n";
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
