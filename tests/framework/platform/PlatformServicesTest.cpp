/*
 * Exercises the platform services: which addresses may be launched, how a scoped replacement swaps
 * single services, how programs are started, and whom files belong to. The process tests start
 * real programs and learn what arrived from traces left in a temporary home, either a file that
 * appears or a FIFO that is read. Arguments full of shell syntax make a shell in between show up
 * as stray files.
 */
#include "framework/platform/PlatformServices.h"
#include "support/FakePlatform.h"
#include "support/StandInXdgOpen.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace kestrune
{
using namespace kestrune;

TEST (LaunchableAddress, AcceptsOnlyMailAndSecureWebAddresses)
{
    const struct
    {
        const char* address;
        bool accepted;
    } cases[] = {
        { "https://example.com/product", true },
        { "HTTPS://example.com", true },
        { "mailto:?subject=A%20B&body=x", true },
        { "http://example.com", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https:", false },
        { "mailto:", false },
        { "", false },
        { "https://example.com/\nsecond line", false },
        { "/usr/bin/xterm", false },
    };
    // The scheme is matched whatever its case, needs something after it, and does not save an
    // address with a line break: "https:" and the two-line address are both refused.
    for (const auto& c : cases)
        EXPECT_EQ (isLaunchableAddress (c.address), c.accepted) << c.address;
}

TEST (ScopedPlatformServices, ReplacesOnlyWhatItIsGivenAndRestoresOnExit)
{
    auto* realLauncher = platform().launcher;
    auto* realClipboard = platform().clipboard;
    {
        test::InMemoryClipboard clipboard;
        PlatformServices services;
        services.clipboard = &clipboard;
        // Declared after the clipboard it points to, so it is destroyed first and the real
        // clipboard is back before the fake one goes. The launcher left unset in services stays
        // the real one.
        ScopedPlatformServices scoped (services);
        EXPECT_EQ (platform().clipboard, &clipboard);
        EXPECT_EQ (platform().launcher, realLauncher);
    }
    EXPECT_EQ (platform().clipboard, realClipboard);
}

class DetachedProcess : public ::testing::Test
{
protected:
    kestrune::test::ScopedTempHome home;

    static bool waitForFile (const juce::File& file)
    {
        // The child runs on its own; its file is the handshake. It starts when the machine lets
        // it: 30 s is a safety net only.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (!file.existsAsFile() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return file.existsAsFile();
    }
};

TEST_F (DetachedProcess, ShellCharactersReachTheProgramAsOneArgument)
{
    const auto folder = home.home().getChildFile ("launch");
    ASSERT_TRUE (folder.createDirectory());
    // touch creates exactly one file named by its argument; a shell would run the commands.
    const juce::String name = "a\"b'c$(touch injected1)`touch injected2`;touch injected3";
    ASSERT_TRUE (startDetachedProcess ({ "touch", folder.getChildFile (name).getFullPathName() }));
    ASSERT_TRUE (waitForFile (folder.getChildFile (name)));
    // Injected commands would create their files in the working directory, not in this folder, so
    // both places are looked at. The count here shows that the name was not split.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("injected1").exists());
}

TEST_F (DetachedProcess, AMissingProgramIsReportedNotRetriedThroughAShell)
{
    // The failed start has to come back as false; a shell would itself start and hide the failure
    // until later.
    EXPECT_FALSE (startDetachedProcess ({ "kestrune-no-such-program-here" }));
    EXPECT_FALSE (startDetachedProcess ({}));
}

TEST_F (DetachedProcess, TheLauncherHandsXdgOpenTheAddressAsItsOnlyArgument)
{
    // A stand-in xdg-open first on PATH reports its arguments through a FIFO: reading it waits
    // for the program itself, no clock involved.
    const auto report = home.home().getChildFile ("report");
    ASSERT_EQ (mkfifo (report.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::String address =
        "https://example.invalid/?q=a\"b'c$(touch injected1)`touch injected2`;touch injected3 &x";
    bool launched = false;
    {
        const test::ScopedStandInXdgOpen xdgOpen (home.home(),
                                                  "printf '%s\\n' \"$#\" \"$1\" > '" + report.getFullPathName() + "'");
        ASSERT_TRUE (xdgOpen.written);
        launched = platform().launcher->launch (address, {});
    }
    ASSERT_TRUE (launched);

    // Opening blocks until the program opens its end for writing, hence the check above that the
    // launch succeeded. Reading then goes on until the program closes it.
    std::ifstream in (report.getFullPathName().toStdString());
    ASSERT_TRUE (in.is_open());
    const std::string heard ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // printf repeats its format for each argument, giving the argument count and then the first
    // argument, a line apiece. A split address would raise the count above 1.
    EXPECT_EQ (heard, ("1\n" + address + "\n").toStdString());
    for (const char* injected : { "injected1", "injected2", "injected3" })
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (injected).exists()) << injected;

    // Refused addresses never start it: nothing would open the FIFO's other end.
    EXPECT_FALSE (platform().launcher->launch ("file:///etc/passwd", {}));
}

TEST (PosixFileOwners, NamesTheProcessUserAndTheOwnerOfItsOwnFolder)
{
    auto& owners = *platform().fileOwners;
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_FALSE (owners.currentUser().isEmpty());
    // Holds as long as the user running the tests also owns the test program.
    EXPECT_EQ (owners.ownerOf (juce::File::getSpecialLocation (juce::File::currentExecutableFile)),
               owners.currentUser());
    EXPECT_EQ (owners.ownerOf (temp.getChildFile ("kestrune-missing-file")), "");
    EXPECT_FALSE (owners.canWriteTo (temp.getChildFile ("kestrune-missing-folder")));
}
} // namespace kestrune
