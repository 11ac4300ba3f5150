/*
 * Tests the check that the configuration folder can be written, and the repair of its access
 * rights. A run ends by calling back with true or false, at once when the folder is writable, or
 * after the user has answered the message boxes. A fake platform records the boxes and the folders
 * revealed and can pretend that the folder belongs to someone else. The repair is tested on real
 * files in a temporary home, with their mode bits compared before and after.
 */
#include "framework/overlays/ConfigFolderCheck.h"
#include "support/FakePlatform.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
mode_t modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    // lstat reads a link itself instead of its target. The mask below drops the file type and
    // keeps the permission bits, so results compare directly with octal modes.
    lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

void setMode (const juce::File& f, mode_t mode)
{
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), mode), 0);
}

class ConfigFolderCheckTest : public kestrune::test::TempHomeTest
{
protected:
    juce::File folder = tempHome.home().getChildFile (".config/Kestrune");
    // Empty means that the callback has not run yet, which a plain bool could not tell apart from
    // a result of false.
    std::optional<bool> finished;
    std::function<void (bool)> recordFinish = [this] (bool writable) { finished = writable; };
};
} // namespace

TEST_F (ConfigFolderCheckTest, AWritableOrMissingFolderPassesSilentlyAndLeavesNoProbe)
{
    kestrune::test::FakePlatform fake;
    // Lists relative paths with file contents, hidden entries included, so a leftover probe or a
    // changed ".tmp" makes the listings differ.
    const auto listing = [this]
    {
        juce::StringArray names;
        for (const auto& f :
             folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (folder) + " " + (f.isDirectory() ? "" : f.loadFileAsString()));
        names.sort (false);
        return names;
    };

    // Round 0: the folder is missing; then another program's ".tmp", a file and a folder with
    // something in it, which the check leaves as they are.
    for (int round = 0; round < 3; ++round)
    {
        if (round == 1)
            folder.getChildFile (".tmp").replaceWithText ("left over");
        if (round == 2)
        {
            ASSERT_TRUE (folder.getChildFile (".tmp").deleteFile());
            ASSERT_TRUE (folder.getChildFile (".tmp").createDirectory());
            ASSERT_TRUE (folder.getChildFile (".tmp/inside").replaceWithText ("kept"));
        }
        const auto before = listing();
        finished.reset();
        ConfigFolderCheck::run (folder, recordFinish);
        EXPECT_EQ (finished, std::optional<bool> (true)) << round;
        // In round 0 this shows that the check created the missing folder; the listing is empty
        // both before and after.
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (listing(), before) << round;
    }
    EXPECT_TRUE (fake.messageBoxes.boxes.empty());
    EXPECT_TRUE (fake.folderReveal.folders.empty());
}

TEST_F (ConfigFolderCheckTest, RepairAddsOnlyTheOwnersWriteBitToWhatTheUserOwnsWithoutFollowingLinks)
{
    const auto sub = folder.getChildFile ("presets");
    ASSERT_TRUE (sub.createDirectory());
    const auto file = sub.getChildFile ("a.conf");
    file.replaceWithText ("a");
    const auto outside = tempHome.home().getChildFile ("outside.txt");
    outside.replaceWithText ("not ours to change");
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("link"), true));
    const auto foreign = folder.getChildFile ("foreign.conf");
    foreign.replaceWithText ("b");
    // Giving a file away needs root. For other users the file stays their own, and its mode is
    // then not checked at the end.
    const bool canGiveAway = geteuid() == 0 && ::chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534) == 0;

    // Modes are lowered once the tree is complete, because creating entries in a folder needs
    // write access to it.
    setMode (outside, 0444);
    setMode (foreign, 0444);
    setMode (file, 0440);
    setMode (sub, 0550);
    setMode (folder, 0500);

    ConfigFolderCheck::addOwnerWriteAccess (folder);

    // Only the owner's write bit, 0200, is added: 0500 becomes 0700, 0550 becomes 0750 and 0440
    // becomes 0640. The file behind the link keeps 0444.
    EXPECT_EQ (modeOf (folder), 0700u);
    EXPECT_EQ (modeOf (sub), 0750u);
    EXPECT_EQ (modeOf (file), 0640u);
    EXPECT_EQ (modeOf (outside), 0444u);
    if (canGiveAway)
    {
        EXPECT_EQ (modeOf (foreign), 0444u);
    }
}

TEST_F (ConfigFolderCheckTest, AFolderOfAnotherUserIsReportedWithTheFixAndLeftAlone)
{
    kestrune::test::FakePlatform fake;
    ASSERT_TRUE (folder.createDirectory());
    setMode (folder, 0755);
    fake.fileOwners.writable = false;
    fake.fileOwners.owner = "alice";
    fake.fileOwners.user = "bob's; $(rm -rf ~)";

    ConfigFolderCheck::run (folder, recordFinish);
    ASSERT_EQ (fake.messageBoxes.boxes.size(), 1u);
    const auto& warning = fake.messageBoxes.boxes[0];
    EXPECT_EQ (warning.title, "KSN PLX Brellix");
    EXPECT_EQ (warning.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (warning.message.startsWith ("Warning: The config directory is currently owned by 'alice'. To "
                                             "function properly, the owner should be 'bob's; $(rm -rf ~)'."));
    // In the command each quote inside the name becomes '\'' (close, escaped quote, reopen), so a
    // shell reads the whole name as one word. The sentence above it shows the name unchanged.
    EXPECT_TRUE (warning.message.endsWith ("chown 'bob'\\''s; $(rm -rf ~)' '" + folder.getFullPathName() + "'"));
    EXPECT_FALSE (finished.has_value());

    fake.messageBoxes.answer (true);
    ASSERT_EQ (fake.messageBoxes.boxes.size(), 2u);
    EXPECT_EQ (fake.messageBoxes.boxes[1].message,
               "Can't get write access to config directory: " + folder.getFullPathName() +
                   "\nPlease verify the access rights for your computer user.");
    // The folder is revealed after the second box is answered, not while it is still open, and the
    // callback waits for that answer too.
    EXPECT_TRUE (fake.folderReveal.folders.empty());

    fake.messageBoxes.answer (true);
    EXPECT_EQ (finished, std::optional<bool> (false));
    ASSERT_EQ (fake.folderReveal.folders.size(), 1u);
    EXPECT_EQ (fake.folderReveal.folders[0], folder);
    EXPECT_EQ (modeOf (folder), 0755u);
    EXPECT_FALSE (folder.getChildFile (".tmp").exists());
}

TEST_F (ConfigFolderCheckTest, AnUnwritableFolderOfOurOwnGoesStraightToTheAccessBox)
{
    kestrune::test::FakePlatform fake;
    // Only write access is denied and the fake's owner and user are left alone, so no ownership
    // warning may come before the access box.
    fake.fileOwners.writable = false;
    ConfigFolderCheck::run (folder, recordFinish);
    ASSERT_EQ (fake.messageBoxes.boxes.size(), 1u);
    EXPECT_TRUE (fake.messageBoxes.boxes[0].message.startsWith ("Can't get write access to config directory: "));
    fake.messageBoxes.answer (true);
    EXPECT_EQ (finished, std::optional<bool> (false));
}
} // namespace kestrune
