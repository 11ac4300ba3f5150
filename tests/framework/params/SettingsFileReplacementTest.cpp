/*
 * Exercises the replacement of a settings file while another program writes into it, while copies
 * kept aside pile up, while permissions stand in the way and while a restore pauses halfway. Most
 * tests put bytes at the path, let changeAndWrite read, change and write them, then look through
 * the file and the places beside it for bytes that must have survived. The method, step hook and
 * sync function are set by static calls and outlast a test, so TearDown puts them back. Notices
 * are a shared queue too, so they are taken before a text is compared and again afterwards.
 */
#include "TestPresetStore.h"

#include "framework/files/DataFolder.h"
#include "framework/files/FileReplacement.h"
#include "framework/files/FileSync.h"
#include "framework/files/SettingsXml.h"
#include "framework/files/UnreadableSettings.h"
#include "framework/params/SharedSettings.h"
#include "support/ProbeProcess.h"
#include "support/TempHome.h"
#include "support/UnreadableSettingsFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
using FileReplacement::Method;
using SettingsXml::WriteProblem;

const Method allMethods[] = { Method::exchange, Method::link, Method::rename };

// Whatever is neither exchange nor link reads as "two renames", so a method added to the enum
// needs a branch of its own here.
const char* nameOf (Method method)
{
    return method == Method::exchange ? "exchange" : method == Method::link ? "hard link" : "two renames";
}

/** The file, every aside name beside it and the hold name: where whatever stood in the file's
    place may lie. */
std::vector<juce::File> fileAndCopies (const juce::File& file)
{
    // Callers rely on this order: index 0 is the file, index 1 the hold name, and the aside names
    // follow from index 2. The retired files come last because their number varies.
    std::vector<juce::File> places{ file, UnreadableSettings::holdName (file) };

    // The first aside name carries no number: 1 gives "global.conf.unreadable", 2 gives
    // "global.conf.unreadable-2".
    for (int number = 1; number <= UnreadableSettings::maxAsideNames; ++number)
        places.push_back (file.getSiblingFile (file.getFileName() + ".unreadable" +
                                               (number > 1 ? "-" + juce::String (number) : juce::String())));

    // What the last replacement left to remove at the next: a late write into it shows there.
    for (const auto& retired : UnreadableSettings::findRetired (file))
        places.push_back (retired.file);

    return places;
}

int countExisting (const std::vector<juce::File>& files)
{
    int n = 0;

    for (const auto& f : files)
        n += f.exists() ? 1 : 0;

    return n;
}

/** The counter of a whole counter document at file, or -1. */
long counterAt (const juce::File& file)
{
    // A missing or half-written file has no root and ends as -1. That is below every counter the
    // tests write, so a caller taking the maximum over many places can pass over it without a
    // check.
    const auto root = SettingsXml::parseOnce (file);
    const auto* counter = root != nullptr ? SettingsXml::findChild (*root, "counter") : nullptr;
    return counter != nullptr ? counter->getStringAttribute ("n").getLargeIntValue() : -1;
}

/** Hidden files beside file but the one the last replacement left to remove at the next. */
int temporariesBeside (const juce::File& file)
{
    // For global.conf the pattern is ".global.conf.*". Folders are counted as well as files, and
    // the subtraction holds only as long as the retired files carry names of this pattern.
    return file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories,
                                                            "." + file.getFileName() + ".*") -
           (int) UnreadableSettings::findRetired (file).size();
}

// Used only in a failure message. It lists files alone, so a hidden folder that temporariesBeside
// counts would not be named here.
juce::String hiddenNames (const juce::File& file)
{
    juce::StringArray names;

    for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*"))
        names.add (f.getFileName());

    return names.joinIntoString (" ");
}

/** Writes bytes into the file itself, as a program that saves in place does: the same inode. */
void writeIntoPlace (const juce::File& file, const std::string& bytes)
{
    // O_TRUNC empties the inode that is there instead of putting a new one in its place, so a
    // descriptor already open on it, or a second name for it, shows the new bytes. If nothing
    // stands at the path, O_CREAT makes a new file.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed ASSERT returns from this helper only. The test that called it runs on with the
    // failure recorded, so later expectations may fail as a consequence.
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::write (fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
    ::close (fd);
}

// The same n gives the same bytes, which lets tests compare a whole file with a fresh call instead
// of parsing it.
std::string counterDocument (long n)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n  <counter n=\"" + std::to_string (n) +
           "\"/>\r\n</Kestrune>\r\n";
}

/** A change of ours as the settings writers make it: read, change, write over what was read. */
WriteProblem changeAndWrite (const juce::File& file, int round)
{
    const auto read = SettingsXml::readFile (file);
    // With nothing read, the change starts from an empty root. Otherwise the tree is moved out of
    // read, so read.root must not be looked at after this line, though read itself is still handed
    // to the write.
    auto root = read.root != nullptr ? std::move (*read.root) : juce::XmlElement ("Kestrune");

    // Removing the earlier element keeps a single "mine" holding the latest round. Without this,
    // 300 rounds would leave up to 300 of them in the file.
    if (auto* mine = SettingsXml::findChild (root, "mine"))
        root.removeChildElement (mine, true);

    root.createNewChildElement ("mine")->setAttribute ("n", round);
    // Passing what was read ties the write to it: if the file was changed since and now reads, the
    // answer is busy and the other program's bytes stay in place.
    return SettingsXml::write (root, file, &read);
}
} // namespace

class SettingsFileReplacementTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without its data folder.
        ASSERT_EQ (SettingsXml::createDataFolder(), WriteProblem::none);
        takeSettingsNotices();
    }

    // Runs even when an ASSERT left the test body early. That matters for the step hook and the
    // sync function, which may hold references to locals of the test that set them.
    void TearDown() override
    {
        FileReplacement::setFirstMethodForTests (Method::exchange);
        FileReplacement::setStepHookForTests ({});
        FileSync::setSyncFunctionForTests ({});
        takeSettingsNotices();
    }

    const juce::File file{ SettingsXml::getDataFilePath ("global.conf") };
};

// A second process rewrites the file in place while 300 replacements are made with each method, so
// the two meet at moments nobody chose. After each replacement the writer is paused and asked for
// its last counter, which must be the highest one found anywhere. Comparing the maximum presumes
// that the writer's counter only grows.
TEST_F (SettingsFileReplacementTest, AnotherProgramWritingInPlaceKeepsItsLastWholeWriteThroughHundredsOfOurs)
{
    // Syncs cost time and prove nothing here.
    FileSync::setSyncFunctionForTests ([] (int, const juce::String&) { return 0; });

    for (const auto method : allMethods)
    {
        SCOPED_TRACE (nameOf (method));
        FileReplacement::setFirstMethodForTests (method);
        // Clearing the folder keeps the copies one method left aside from filling the names for
        // the next.
        file.getParentDirectory().deleteRecursively();
        ASSERT_EQ (SettingsXml::createDataFolder(), WriteProblem::none);
        writeIntoPlace (file, counterDocument (0));

        ProbeProcess writer ({ KESTRUNE_PRESET_FILE_PROBE, "in-place", file.getFullPathName() });
        ASSERT_TRUE (writer.started);
        int written = 0, refused = 0;

        for (int round = 0; round < 300; ++round)
        {
            const auto problem = changeAndWrite (file, round);
            // Busy and tooManyCopies are ordinary outcomes of this race: the other program changed
            // the file after it was read, or it did not read and no aside name was free. Both
            // count as refused. Any other problem ends the test.
            ASSERT_TRUE (problem == WriteProblem::none || problem == WriteProblem::busy ||
                         problem == WriteProblem::tooManyCopies)
                << SettingsXml::describe (problem, file);
            (problem == WriteProblem::none ? written : refused)++;

            // Between two of its writes: its last whole one is in the file or beside it.
            writer.send ("pause");
            // The answer is "paused", a tab and the counter. Indexing a StringArray past its end
            // gives an empty string, so a writer that died fails the next assertion instead of
            // reading out of bounds.
            const auto paused = juce::StringArray::fromTokens (writer.readLine(), "\t", {});
            ASSERT_EQ (paused[0], "paused");
            const long last = paused[1].getLargeIntValue();
            long found = -1;

            for (const auto& place : fileAndCopies (file))
                found = std::max (found, counterAt (place));

            // Equality catches both directions: a lower value means the last whole write was lost,
            // a higher one that the writer did not stand still while the places were read.
            ASSERT_EQ (found, last) << "round " << round;
            writer.send ("go");
        }

        EXPECT_EQ (writer.finish(), 0);
        // Only with every aside name taken does something stay under the hold name.
        const auto places = fileAndCopies (file);
        // The range skips the file and the hold name at indexes 0 and 1 and ends before the
        // retired files, so it covers exactly the aside names.
        const bool full = std::all_of (places.begin() + 2, places.begin() + 2 + UnreadableSettings::maxAsideNames,
                                       [] (const juce::File& f) { return f.exists(); });
        // The hold name matches the pattern of the temporaries. With every aside name taken, one
        // file may therefore remain, and it is expected exactly when the hold name exists;
        // otherwise the count must be 0.
        EXPECT_EQ (temporariesBeside (file), full ? (int) places[1].exists() : 0)
            << "no temporary left: " << hiddenNames (file).toStdString();
        // The one subtracted is the file itself. Whatever lies under the hold name or is retired
        // is counted among the copies.
        std::cout << "[          ] " << nameOf (method) << ": " << written << " written, " << refused << " refused, "
                  << countExisting (fileAndCopies (file)) - 1 << " copies kept aside" << std::endl;
        takeSettingsNotices();
    }
}

// The deterministic counterpart of the race above: the step hook writes into the file at one
// chosen step of the replacement. Three methods, two starting contents and steps 0 to 3 make 24
// runs, each in a fresh folder.
TEST_F (SettingsFileReplacementTest, AWriteInPlaceAtEachStepOfAReplacementIsKept)
{
    // The declaration takes 38 characters and its line break 2, so 40 characters stop just before
    // the root element and nothing in them parses.
    const auto half = counterDocument (1).substr (0, 40);
    const auto theirs = counterDocument (77);

    for (const auto method : allMethods)
        for (const bool readable : { true, false })
            for (int at = 0; at <= 3; ++at)
            {
                SCOPED_TRACE (juce::String (nameOf (method)) + (readable ? ", a whole file" : ", half a file") +
                              ", written into at step " + juce::String (at));
                FileReplacement::setFirstMethodForTests (method);
                file.getParentDirectory().deleteRecursively();
                ASSERT_EQ (SettingsXml::createDataFolder(), WriteProblem::none);
                writeIntoPlace (file, readable ? counterDocument (1) : half);
                // The hook runs inside changeAndWrite, in this thread of control, and holds the
                // loop variables by reference. It is cleared right after the write so that no
                // later replacement calls it.
                FileReplacement::setStepHookForTests (
                    [&] (int step)
                    {
                        if (step == at)
                            writeIntoPlace (file, theirs);
                    });

                const auto problem = changeAndWrite (file, 5);
                FileReplacement::setStepHookForTests ({});
                EXPECT_TRUE (problem == WriteProblem::none || problem == WriteProblem::busy)
                    << SettingsXml::describe (problem, file);

                // Their write is in place or kept whole beside it; so is what stood there first.
                int theirsFound = 0, halfFound = 0;

                for (const auto& place : fileAndCopies (file))
                {
                    // Both sums run over all places, so they show a duplicate as well as a loss:
                    // their document must turn up exactly once.
                    theirsFound += counterAt (place) == 77 ? 1 : 0;
                    halfFound += place.existsAsFile() && place.loadFileAsString().toStdString() == half ? 1 : 0;
                }

                // Half a file is kept whole unless their write went into it, before ours was in place.
                const bool intoWhatStood = at == 0 || (at == 1 && method != Method::rename);
                EXPECT_EQ (theirsFound, 1);
                // At step 1 with link, the half file still stands at the path, so the truncating
                // write overwrites it and 0 copies are expected. At step 1 with two renames it has
                // already been moved away, the hook creates a new file, and the half must be found
                // once.
                EXPECT_EQ (halfFound, readable || intoWhatStood ? 0 : 1) << "what did not read is kept aside whole";

                // Written into before ours was in place: the change was refused, and their write
                // is in place.
                const auto root = SettingsXml::parseOnce (file);
                ASSERT_NE (root, nullptr);

                // For steps 2 and 3 either outcome is accepted, and only the checks above on what
                // survived apply.
                if (at < 2)
                {
                    EXPECT_EQ (problem, WriteProblem::busy);
                    EXPECT_EQ (counterAt (file), 77);
                }
                EXPECT_EQ (temporariesBeside (file), 0) << "no temporary and no hold left";
                takeSettingsNotices();
            }
}

// Fills chosen aside names beforehand, then lets a write meet a file that may or may not read. It
// checks which name the file is moved to, what the user is told when none is free, and that no
// earlier copy is overwritten.
TEST_F (SettingsFileReplacementTest, CopiesKeptAsideTakeTheLowestFreeNameAndNeverLockTheUserOut)
{
    const auto aside = [this] (int number)
    { return file.getSiblingFile ("global.conf.unreadable" + (number > 1 ? "-" + juce::String (number) : "")); };

    // The name is the lowest gap, not one past the highest. With only 100 taken the file goes to
    // 1, and with all but 50 taken it goes to 50. A file that reads needs no aside name, so even
    // 100 copies do not stop that write.
    const struct
    {
        const char* what;
        std::function<bool (int)> taken; // the aside names taken before the write
        bool readable;
        WriteProblem problem;
        int keptAs; // the number the file is kept aside under; 0: none
    } cases[] = {
        { "100 copies", [] (int) { return true; }, false, WriteProblem::tooManyCopies, 0 },
        { "100 copies, the file reads", [] (int) { return true; }, true, WriteProblem::none, 0 },
        { "the oldest removed", [] (int n) { return n > 1; }, false, WriteProblem::none, 1 },
        { "one in the middle removed", [] (int n) { return n != 50; }, false, WriteProblem::none, 50 },
        { "one stray last name", [] (int n) { return n == 100; }, false, WriteProblem::none, 1 },
    };

    for (const auto method : { Method::exchange, Method::link })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + nameOf (method));
            FileReplacement::setFirstMethodForTests (method);
            file.getParentDirectory().deleteRecursively();
            ASSERT_EQ (SettingsXml::createDataFolder(), WriteProblem::none);

            for (int n = 1; n <= UnreadableSettings::maxAsideNames; ++n)
                if (c.taken (n))
                    writeBytes (aside (n), "copy " + std::to_string (n));

            const std::string before = c.readable ? counterDocument (3) : "damaged";
            writeBytes (file, before);

            // What a start says of the copies, once a process, is not this test's.
            SettingsXml::readFile (file, SettingsXml::Unreadable::left);
            takeSettingsNotices();

            EXPECT_EQ (changeAndWrite (file, 1), c.problem);

            if (c.problem == WriteProblem::tooManyCopies)
            {
                EXPECT_EQ (file.loadFileAsString().toStdString(), before) << "left as it is";
                EXPECT_EQ (SettingsXml::describe (c.problem, file),
                           "The settings file \"" + file.getFullPathName() +
                               "\" cannot be read, and 100 copies of it "
                               "are already kept aside in the folder \"" +
                               file.getParentDirectory().getFullPathName() +
                               "\" (\"global.conf.unreadable\" to \"global.conf.unreadable-100\"), so it was left "
                               "as it is and not written. Please remove the copies you do not need.");
                // The notices were emptied just before changeAndWrite, so this text comes from
                // that call alone.
                EXPECT_EQ (takeSettingsNoticeTexts(), "Could not read \"global.conf\", and 100 copies of it fill \"" +
                                                          file.getParentDirectory().getFullPathName() +
                                                          "\": please remove those you do not need.");
            }
            else
            {
                ASSERT_NE (SettingsXml::parseOnce (file), nullptr);

                if (c.keptAs > 0)
                {
                    EXPECT_EQ (aside (c.keptAs).loadFileAsString().toStdString(), before);
                }
            }

            // Every copy that was there is still there, as it was.
            for (int n = 1; n <= UnreadableSettings::maxAsideNames; ++n)
                if (c.taken (n))
                {
                    // Each copy was written with its own number, so a copy that was overwritten or
                    // swapped with another shows up as well as a missing one.
                    EXPECT_EQ (aside (n).loadFileAsString(), "copy " + juce::String (n));
                }

            EXPECT_EQ (temporariesBeside (file), 0);
        }
}

// A replacement puts a new inode at the path, so the ACL, the extended attributes and the mode
// have to be carried over to it. The second half of the loop checks that a read-only file is
// refused and left untouched.
TEST_F (SettingsFileReplacementTest, AWriteKeepsTheFilesAclAttributesAndModeAndLeavesAReadOnlyFile)
{
    // An ACL as setfacl writes it: user::rw-, user:4343:rw-, group::r--, mask::rw-, other::---.
    struct Entry
    {
        // Two 16-bit fields and one 32-bit field make 8 bytes. With the 4 bytes of the version and
        // five entries, the attribute is 4 + 5 * 8 = 44 bytes long.
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2;
    const Entry entries[] = { { 0x01, 6, 0xffffffff },
                              { 0x02, 6, 4343 },
                              { 0x04, 4, 0xffffffff },
                              { 0x10, 6, 0xffffffff },
                              { 0x20, 0, 0xffffffff } };
    std::string acl (reinterpret_cast<const char*> (&version), 4);

    for (const auto& e : entries)
    {
        acl.append (reinterpret_cast<const char*> (&e.tag), 2);
        acl.append (reinterpret_cast<const char*> (&e.perm), 2);
        acl.append (reinterpret_cast<const char*> (&e.id), 4);
    }

    const auto attribute = [this] (const char* name)
    {
        char value[256];
        // A missing attribute and one longer than the 256-byte buffer both make the call fail and
        // read as "none". The 44 bytes of the ACL fit.
        const auto size = ::getxattr (file.getFullPathName().toRawUTF8(), name, value, sizeof (value));
        return size < 0 ? std::string ("none") : std::string (value, (size_t) size);
    };
    const auto modeOf = [this]
    {
        struct stat info;
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    };

    for (const auto method : { Method::exchange, Method::link })
    {
        SCOPED_TRACE (nameOf (method));
        FileReplacement::setFirstMethodForTests (method);
        writeBytes (file, counterDocument (1));
        // getFullPathName returns a reference to the string the File holds, so this pointer stays
        // valid for the whole loop body, across the replacements.
        const auto path = file.getFullPathName().toRawUTF8();
        ASSERT_EQ (::chmod (path, 0640), 0);

        // Where the file system refuses either attribute, only the ACL part is passed over. The
        // read-only part below still runs.
        if (::setxattr (path, "user.kestrune", "kept", 4, 0) != 0 ||
            ::setxattr (path, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        {
            std::cout << "[  SKIPPED ] the temporary folder's file system takes no ACL or extended attribute: "
                      << std::strerror (errno) << std::endl;
        }
        else
        {
            const auto mode = modeOf();
            // Mode 0640 became 0660: once an ACL has a mask, the group bits of the mode show the
            // mask, here 6, while the group's own entry stays at 4. Copying the mode without the
            // ACL would therefore give the group write access.
            EXPECT_EQ (mode, 0660) << "the group bits show the mask";
            ASSERT_EQ (changeAndWrite (file, 1), WriteProblem::none);
            EXPECT_NE (SettingsXml::findChild (*SettingsXml::parseOnce (file), "mine"), nullptr) << "written";
            EXPECT_EQ (attribute ("system.posix_acl_access"), acl) << "the named user keeps access, the group no more";
            EXPECT_EQ (attribute ("user.kestrune"), "kept");
            EXPECT_EQ (modeOf(), mode);
        }

        // Read-only: never replaced, and said.
        writeBytes (file, counterDocument (2));
        // A rename needs rights to the folder, not to the file, so mode 0444 alone would not stop
        // a replacement. The refusal has to come from a check of the file's mode.
        ASSERT_EQ (::chmod (path, 0444), 0);
        EXPECT_EQ (changeAndWrite (file, 2), WriteProblem::readOnly);
        EXPECT_EQ (SettingsXml::describe (WriteProblem::readOnly, file),
                   "The settings file \"" + file.getFullPathName() +
                       "\" is read-only, so it was not written. Make it writable to save changes to it.");
        EXPECT_EQ (file.loadFileAsString().toStdString(), counterDocument (2));
        EXPECT_EQ (modeOf(), 0444);
        EXPECT_EQ (temporariesBeside (file), 0);
        ::chmod (path, 0644);
        // Deleting the file makes the next method start with a new inode that carries no ACL or
        // attribute from this round.
        file.deleteFile();
    }
}

// Root passes the permission checks this test is about, so the write is made by a probe process
// running as user 65534. Root only arranges owners and modes, one obstacle at a time, and compares
// the sentence the probe prints.
TEST_F (SettingsFileReplacementTest, EveryRefusalNamesTheFileOrFolderThatRefused)
{
    const juce::File setpriv ("/usr/bin/setpriv");

    if (::geteuid() != 0 || !setpriv.existsAsFile())
        GTEST_SKIP() << "needs root, and setpriv to write as another user";

    const uid_t nobody = 65534;
    const auto own = [] (const juce::File& f, int mode, uid_t user)
    {
        ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), user, user), 0) << f.getFullPathName();
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
    };
    const auto home = tempHome.home();
    const auto config = tempHome.configFolder();
    const auto maker = file.getParentDirectory();
    const auto asNobody = [&]
    {
        // Clearing the supplementary groups matters: with root's groups kept, the probe could gain
        // access through a group.
        ProbeProcess probe ({ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534", "--clear-groups",
                              KESTRUNE_PRESET_FILE_PROBE, "write", file.getFullPathName() });
        EXPECT_TRUE (probe.started);
        const auto line = probe.readLine();
        EXPECT_EQ (probe.finish(), 0);
        return line;
    };

    // All three folders on the way to the settings file belong to the probe's user, so each
    // refusal below comes from the one folder that is changed for it.
    own (home, 0755, nobody);
    own (config, 0755, nobody);
    own (maker, 0755, nobody);

    // The settings file a link to root's file, writable by all, in a folder of root's of that mode.
    const auto linkToRootsFileIn = [&] (const char* name, int mode)
    {
        const auto folder = home.getChildFile (name);
        EXPECT_TRUE (folder.createDirectory());
        writeBytes (folder.getChildFile ("global.conf"), counterDocument (1));
        // Mode 0666 lets anyone write to the file itself, which leaves the folder's mode as the
        // only reason to refuse.
        own (folder.getChildFile ("global.conf"), 0666, 0);
        own (folder, mode, 0);
        EXPECT_TRUE (folder.getChildFile ("global.conf").createSymbolicLink (file, true));
        return folder;
    };

    // A link into a folder the user may not write.
    const auto locked = linkToRootsFileIn ("locked", 0755);
    // The sentence must name the folder and file the link leads to, not the link, since that is
    // where the user has to change something.
    EXPECT_EQ (asNobody(), "You may not write to the folder \"" + locked.getFullPathName() + "\", so \"" +
                               locked.getChildFile ("global.conf").getFullPathName() + "\" cannot be written.");

    // A link to another user's file in a sticky folder.
    const auto shared = linkToRootsFileIn ("shared", 01777);
    // Mode 01777 lets anyone create files in the folder, so a temporary could be made there. The
    // sticky bit then keeps other users from replacing root's file, and the checks below make sure
    // that neither a change nor a temporary remains.
    EXPECT_EQ (asNobody(), "\"" + shared.getChildFile ("global.conf").getFullPathName() +
                               "\" belongs to another user, and the folder \"" + shared.getFullPathName() +
                               "\" lets only a file's owner replace it, so it was not written.");
    EXPECT_EQ (shared.getChildFile ("global.conf").loadFileAsString().toStdString(), counterDocument (1));
    EXPECT_EQ (temporariesBeside (shared.getChildFile ("global.conf")), 0);

    // The folder of the lock file read-only: the lock cannot be made there.
    file.deleteFile();
    // An existing lock file could still be opened in a read-only folder. It is removed so that the
    // probe has to create it.
    DataFolder::lockFile().deleteFile();
    own (config, 0555, nobody);
    EXPECT_EQ (asNobody(), "You may not write to the folder \"" + config.getFullPathName() + "\", so the lock file \"" +
                               DataFolder::lockFile().getFileName() +
                               "\" that guards the settings cannot be made there.");
    own (config, 0755, nobody);
}

TEST_F (SettingsFileReplacementTest, AStartSaysWhereAWholeCopyKeptAsideIs)
{
    const auto other = juce::File (SettingsXml::getDataFilePath ("other.conf"));
    writeBytes (file, counterDocument (1));
    writeBytes (file.getSiblingFile ("global.conf.unreadable"), "damaged");
    writeBytes (file.getSiblingFile ("global.conf.unreadable-2"), counterDocument (2));
    writeBytes (other.getSiblingFile ("other.conf.unreadable-3"), "damaged");

    EXPECT_NE (SettingsXml::read (file), nullptr);
    EXPECT_EQ (SettingsXml::read (other), nullptr);
    // global.conf has a damaged copy and a whole one, so the notice points to the whole one and
    // counts 2. other.conf is missing itself and has a single damaged copy under number 3, so only
    // the folder is named.
    EXPECT_EQ (takeSettingsNoticeTexts(),
               "A whole copy of \"global.conf\" is kept aside at \"" +
                   file.getSiblingFile ("global.conf.unreadable-2").getFullPathName() +
                   "\" (2 copies lie beside it).\n1 copy of \"other.conf\" that did not read is kept aside in \"" +
                   file.getParentDirectory().getFullPathName() + "\".");

    // Once a process.
    EXPECT_NE (SettingsXml::read (file), nullptr);
    EXPECT_EQ (takeSettingsNoticeTexts(), "");
}
// The other program keeps its descriptor open across a preset save. The save moves the
// half-restored file aside, the rest of the restore lands in that copy, and the merge then brings
// the restored content and the new preset together in one file.
TEST_F (SettingsFileReplacementTest, AChangeMadeWhileARestorePausesGoesOntoTheRestoredFileOnceItIsWhole)
{
    std::string restored = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n  <presets>\r\n";

    // The stored numbers 1000 to 1003 are the slots 20 to 23 checked at the end.
    for (int i = 0; i < 4; ++i)
        restored += "    <preset _No_=\"" + std::to_string (1000 + i) + "\" _Name_=\"Restored " + std::to_string (i) +
                    "\" inputGain=\"1.5\"/>\r\n";

    restored += "  </presets>\r\n  <ui_scale scale=\"1.25\"/>\r\n</Kestrune>\r\n";
    const auto half = restored.size() / 2;

    for (const auto method : { Method::exchange, Method::link })
    {
        SCOPED_TRACE (nameOf (method));
        FileReplacement::setFirstMethodForTests (method);
        testSettingsFile().getParentDirectory().deleteRecursively();
        ASSERT_EQ (SettingsXml::createDataFolder(), WriteProblem::none);
        // Without this, the second method could build on the document parsed during the first one
        // instead of the half file.
        SettingsXml::forgetParsedDocuments();

        // Another program restores the file in place and pauses halfway; an instance starts
        // then, and saves a preset.
        const int fd =
            ::open (testSettingsFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, restored.data(), half), (ssize_t) half);
        auto controller = makeTestController();
        // The descriptor belongs to the inode, not to the name, so after this save it still writes
        // into the file that now lies under the aside name.
        ASSERT_TRUE (controller->saveUserPreset (25, "New"));

        // The restore goes on, into the copy kept aside, and ends.
        ASSERT_EQ (::write (fd, restored.data() + half, restored.size() - half), (ssize_t) (restored.size() - half));
        ::close (fd);
        const auto aside = testSettingsFile().getSiblingFile (testSettingsFile().getFileName() + ".unreadable");
        EXPECT_EQ (aside.loadFileAsString().toStdString(), restored) << "kept whole";

        // The watch's next tick puts the change onto it; the copy stays.
        EXPECT_TRUE (SettingsXml::isMergeDue (testSettingsFile()));
        // Called directly in place of the watch, so the test depends on no timer. The due flag
        // must be set before the merge and cleared by it.
        EXPECT_EQ (SharedSettings::mergeKeptAside (testSettingsFile()), WriteProblem::none);
        EXPECT_FALSE (SettingsXml::isMergeDue (testSettingsFile()));
        EXPECT_EQ (aside.loadFileAsString().toStdString(), restored);

        // A start sees every preset restored, the new one and the restored setting.
        controller.reset();
        const auto again = makeTestController();
        const auto& presets = again->getManager().presets;

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (presets[(size_t) (20 + i)].name, "Restored " + juce::String (i));

        EXPECT_EQ (presets[25].name, "New");
        const auto root = SettingsXml::parseOnce (testSettingsFile());
        ASSERT_NE (root, nullptr);
        ASSERT_NE (SettingsXml::findChild (*root, "ui_scale"), nullptr);
        EXPECT_EQ (SettingsXml::findChild (*root, "ui_scale")->getStringAttribute ("scale"), "1.25");
        // The shared document would otherwise be carried into the next method's round, whose
        // folder is deleted and built anew.
        SharedSettings::freeDocument();
        takeSettingsNotices();
    }
}
} // namespace kestrune
