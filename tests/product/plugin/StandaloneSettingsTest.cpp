#include "StandaloneProcess.h"
#include "product/plugin/standalone/StandaloneSettingsCheck.h"
#include "product/plugin/standalone/StandaloneSettingsFile.h"
#include "support/TempHome.h"
#include "support/UnreadableSettingsFiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every fsync and rename of this process while a test records them, in order: whether a write
// syncs its data before its rename and the folder after shows nowhere else.
std::atomic<bool> recordingFileCalls{ false };
std::mutex fileCallsLock;
std::vector<std::string> fileCalls;

std::string pathOfDescriptor (int fd)
{
    char path[4096] = {};
    const auto length = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, sizeof (path) - 1);
    return length > 0 ? std::string (path, (size_t) length) : std::string();
}

void recordFileCall (const std::string& call)
{
    if (recordingFileCalls)
    {
        const std::lock_guard<std::mutex> lock (fileCallsLock);
        fileCalls.push_back (call);
    }
}
} // namespace

extern "C" int fsync (int fd)
{
    static const auto next = reinterpret_cast<int (*) (int)> (::dlsym (RTLD_NEXT, "fsync"));
    recordFileCall ("fsync " + pathOfDescriptor (fd));
    return next (fd);
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    static const auto next = reinterpret_cast<int (*) (const char*, const char*)> (::dlsym (RTLD_NEXT, "rename"));
    recordFileCall (std::string ("rename ") + from + " " + to);
    return next (from, to);
}

// A rename that never replaces, or one that swaps the two names: recorded as a rename.
extern "C" int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    static const auto next =
        reinterpret_cast<int (*) (int, const char*, int, const char*, unsigned int)> (::dlsym (RTLD_NEXT, "renameat2"));
    recordFileCall (std::string ("rename ") + from + " " + to);
    return next (fromFolder, from, toFolder, to, flags);
}

namespace kestrune
{
namespace test
{
/** The case's name in test listings. */
void PrintTo (const UnreadableSettingsCase& c, std::ostream* out)
{
    *out << c.name;
}
} // namespace test

namespace
{
using test::UnreadableSettingsCase;
using test::unreadableSettingsCases;

/** The settings file table, as deep with JUCE's own root, a pipe in the file's place, and a
    document JUCE reads nothing from (and would overwrite). */
std::vector<UnreadableSettingsCase> standaloneSettingsCases()
{
    auto cases = unreadableSettingsCases();
    // JUCE reads no deeper than the root's tag unless it is its own.
    cases.push_back ({ "50,000 deep, JUCE's root", [] (const juce::File& f)
                       {
                           auto text = juce::String (test::nestedSettingsText (50000))
                                           .replace ("<Kestrune>", "<PROPERTIES><VALUE name=\"audioSetup\">")
                                           .replace ("</Kestrune>", "</VALUE></PROPERTIES>");
                           test::writeBytes (f, text.toStdString());
                       } });
    cases.push_back (
        { "a pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } });
    cases.push_back (
        { "another document", [] (const juce::File& f) { test::writeBytes (f, test::nestedSettingsText (3)); } });
    return cases;
}

bool isPipe (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

/** What is at file, for a comparison after a move (a pipe's contents cannot be read). */
juce::String contentsAt (const juce::File& file)
{
    return isPipe (file) ? juce::String ("pipe") : test::contentsAt (file);
}

/** The names and sizes of what lies in folder, links not followed. */
juce::StringArray entriesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        names.add (entry.getFile().getRelativePathFrom (folder) + " " + juce::String (entry.getFileSize()));
    names.sort (false);
    return names;
}

/** The options JUCE's Standalone gives its settings file, for writing one as it does. */
juce::PropertiesFile::Options standaloneOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KSN PLX Brellix";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options;
}

/** Values as the Standalone stores them, and values that need escaping. */
void setStandaloneValues (juce::PropertySet& settings)
{
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Q &amp; A\"/>");
    settings.setValue ("filterState", "1234.VMjLgfB.....+....9Aq+Jf+Kf");
    settings.setValue ("windowX", -25);
    settings.setValue ("text \"with\" <marks> & 'quotes'", juce::String::fromUTF8 ("line 1\r\nline 2\t\xc3\xa9"));
}

class StandaloneSettingsCheckTest : public test::TempHomeTest
{
protected:
    void SetUp() override { test::takeSettingsNotices(); }
    void TearDown() override { test::takeSettingsNotices(); }

    juce::File settingsFile() const { return StandaloneSettingsCheck::settingsFile ("KSN PLX Brellix"); }
};

TEST_F (StandaloneSettingsCheckTest, TheFileIsWhereJucesStandaloneKeepsItsSettings)
{
    EXPECT_EQ (settingsFile(), tempHome.configFolder().getChildFile ("KSN PLX Brellix.settings"));
    EXPECT_EQ (settingsFile(), standaloneOptions().getDefaultFile());
}

TEST_F (StandaloneSettingsCheckTest, WhatJucesReaderCannotTakeIsLeftByTheStartAndKeptAsideByTheFirstWrite)
{
    for (const auto& c : standaloneSettingsCases())
    {
        SCOPED_TRACE (c.name);
        tempHome.configFolder().deleteRecursively();
        ASSERT_TRUE (tempHome.configFolder().createDirectory());
        c.write (settingsFile());
        const auto before = contentsAt (settingsFile());
        const auto aside = settingsFile().getSiblingFile ("KSN PLX Brellix.settings.unreadable");

        // Perhaps another program's write, paused: the start neither reads nor moves it.
        const auto found = StandaloneSettingsCheck::check (settingsFile());
        EXPECT_EQ (found.document, nullptr);
        EXPECT_TRUE (found.left.exists);
        EXPECT_EQ (contentsAt (settingsFile()), before);
        EXPECT_FALSE (aside.exists() || isPipe (aside));
        auto notices = test::takeSettingsNotices();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].movedTo, juce::File());

        // The first write keeps it aside whole, and says so.
        StandaloneSettingsFile ours ("KSN PLX Brellix", found.document.get(), found.left);
        setStandaloneValues (ours);
        EXPECT_TRUE (ours.write());
        EXPECT_EQ (contentsAt (aside), before);
        const auto written = SettingsXml::parseFile (settingsFile());
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (written->getTagName(), "PROPERTIES");

        notices = test::takeSettingsNotices();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].file, settingsFile());
        EXPECT_EQ (notices[0].movedTo, aside);
    }
}

/** The case of the table named `name`; null when there is none. */
const UnreadableSettingsCase* standaloneSettingsCase (const char* name)
{
    static const auto cases = standaloneSettingsCases();
    const auto found =
        std::find_if (cases.begin(), cases.end(), [name] (const auto& c) { return std::string_view (c.name) == name; });
    return found != cases.end() ? &*found : nullptr;
}

TEST_F (StandaloneSettingsCheckTest, WhatCanBeNeitherReadNorKeptAsideStaysWithANoticeThatSaysSo)
{
    // Read by the product's reader, and by the check of the root JUCE reads.
    for (const char* name : { "50,000 deep, JUCE's root", "another document" })
    {
        SCOPED_TRACE (name);
        tempHome.configFolder().deleteRecursively();
        ASSERT_TRUE (tempHome.configFolder().createDirectory());
        const auto* written = standaloneSettingsCase (name);
        ASSERT_NE (written, nullptr);
        written->write (settingsFile());
        const auto before = contentsAt (settingsFile());

        // Every name it could be moved to is taken.
        ASSERT_TRUE (settingsFile().getSiblingFile ("KSN PLX Brellix.settings.unreadable").replaceWithText ("taken"));
        for (int n = 2; n <= 100; ++n)
            ASSERT_TRUE (settingsFile()
                             .getSiblingFile ("KSN PLX Brellix.settings.unreadable-" + juce::String (n))
                             .replaceWithText ("taken"));

        const auto found = StandaloneSettingsCheck::check (settingsFile());
        EXPECT_EQ (found.document, nullptr);
        EXPECT_EQ (contentsAt (settingsFile()), before);

        // The copies beside it are told once a process, at the first read.
        const juce::String copies =
            "100 copies of \"KSN PLX Brellix.settings\" that did not read are kept aside in \"" +
            tempHome.configFolder().getFullPathName() + "\".\n";
        EXPECT_EQ (test::takeSettingsNoticeTexts(),
                   (std::string_view (name) == "50,000 deep, JUCE's root" ? copies : juce::String()) +
                       "Could not read \"KSN PLX Brellix.settings\"; it was left as it is.");

        // Nor does a write replace it.
        StandaloneSettingsFile ours ("KSN PLX Brellix", nullptr, found.left);
        setStandaloneValues (ours);
        EXPECT_FALSE (ours.write());
        EXPECT_EQ (contentsAt (settingsFile()), before);
        EXPECT_EQ (test::takeSettingsNoticeTexts(), "Could not read \"KSN PLX Brellix.settings\", and 100 copies of it "
                                                    "fill \"" +
                                                        tempHome.configFolder().getFullPathName() +
                                                        "\": please remove those you do not need.");
        EXPECT_EQ (tempHome.configFolder().getNumberOfChildFiles (juce::File::findFiles, ".KSN*"), 0)
            << "no temporary left";
    }
}

TEST_F (StandaloneSettingsCheckTest, EveryFileJucesStandaloneWritesStaysAsItIs)
{
    // Values as the Standalone stores them (an audio set-up as XML, the plug-in's state in JUCE's
    // base 64, the window's place) and values that need escaping.
    const juce::StringPairArray values = []
    {
        juce::StringPairArray v;
        v.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Q &amp; A &lt;1&gt;\" "
                             "audioInputDeviceName=\"\" audioDeviceRate=\"48000.0\" audioDeviceBufSize=\"512\"/>");
        v.set ("filterState", "1234.VMjLgfB.....+....9Aq+Jf+Kf");
        v.set ("windowX", "-25");
        v.set ("shouldMuteInput", "1");
        v.set ("text \"with\" <marks> & 'quotes'", juce::String::fromUTF8 ("line 1\r\nline 2\t\xc3\xa9\xe2\x82\xac"));
        return v;
    }();

    {
        juce::PropertiesFile file (standaloneOptions());
        for (const auto& key : values.getAllKeys())
            file.setValue (key, values[key]);
        ASSERT_TRUE (file.save());
    }

    juce::MemoryBlock before;
    ASSERT_TRUE (settingsFile().loadFileAsData (before));

    const auto found = StandaloneSettingsCheck::check (settingsFile());
    ASSERT_NE (found.document, nullptr);
    EXPECT_FALSE (found.left.exists);

    juce::MemoryBlock after;
    ASSERT_TRUE (settingsFile().loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_TRUE (test::takeSettingsNotices().empty());

    // What the check read is what JUCE's reader reads.
    juce::PropertiesFile reread (standaloneOptions());
    EXPECT_TRUE (reread.isValidFile());
    StandaloneSettingsFile ours ("KSN PLX Brellix", found.document.get());
    EXPECT_EQ (ours.getAllProperties().getAllKeys(), reread.getAllProperties().getAllKeys());
    EXPECT_EQ (ours.getAllProperties().getAllValues(), reread.getAllProperties().getAllValues());
    EXPECT_EQ (ours.getValue ("filterState"), values["filterState"]);
    EXPECT_EQ (ours.getValue ("text \"with\" <marks> & 'quotes'"), values["text \"with\" <marks> & 'quotes'"]);
    EXPECT_NE (ours.getXmlValue ("audioSetup"), nullptr);
    EXPECT_FALSE (ours.needsToBeSaved());
}

std::string listed (const std::vector<std::string>& calls)
{
    std::string text;
    for (const auto& call : calls)
        text += call + "\n";
    return text;
}

TEST_F (StandaloneSettingsCheckTest, ItsOwnWriteHasJucesFormatSyncedBeforeItsRenameAndTheFolderAfter)
{
    {
        juce::PropertiesFile jucesOwn (standaloneOptions());
        setStandaloneValues (jucesOwn);
        ASSERT_TRUE (jucesOwn.save());
    }
    juce::MemoryBlock jucesBytes;
    ASSERT_TRUE (settingsFile().loadFileAsData (jucesBytes));
    ASSERT_TRUE (settingsFile().deleteFile());

    {
        StandaloneSettingsFile ours ("KSN PLX Brellix");
        setStandaloneValues (ours);
        fileCalls.clear();
        recordingFileCalls = true;
        EXPECT_TRUE (ours.write());
        recordingFileCalls = false;
        EXPECT_FALSE (ours.needsToBeSaved());
    }

    juce::MemoryBlock ourBytes;
    ASSERT_TRUE (settingsFile().loadFileAsData (ourBytes));
    EXPECT_EQ (ourBytes, jucesBytes);

    // Each step in order: the new bytes synced, renamed over the file, the folder synced.
    const auto calls = fileCalls;
    const auto renamed =
        std::find_if (calls.begin(), calls.end(), [] (const auto& c) { return c.rfind ("rename ", 0) == 0; });
    ASSERT_NE (renamed, calls.end()) << listed (calls);
    const auto renamedTo = " " + settingsFile().getFullPathName().toStdString();
    ASSERT_TRUE (juce::String (*renamed).endsWith (renamedTo)) << *renamed;
    const auto temporary = renamed->substr (7, renamed->size() - 7 - renamedTo.size());
    EXPECT_NE (std::find (calls.begin(), renamed, "fsync " + temporary), renamed) << listed (calls);
    EXPECT_NE (std::find (renamed, calls.end(), "fsync " + tempHome.configFolder().getFullPathName().toStdString()),
               calls.end())
        << listed (calls);
}

TEST_F (StandaloneSettingsCheckTest, TheStartRemovesWhatAWriteKilledAtItsRenameLeftAndNothingElse)
{
    const auto config = tempHome.configFolder();
    ASSERT_TRUE (config.createDirectory());
    const auto outside = tempHome.home().getChildFile ("outside");
    test::writeBytes (outside, "the user's");

    // Names merely like ours, and ours that are no regular file.
    for (const char* name :
         { ".KSN PLX Brellix.settings.0123456789abcdef0.part", "KSN PLX Brellix.settings.0123456789abcdef.part",
           ".other.settings.0123456789abcdef.part", ".KSN PLX Brellix.settings.0123456789abcdeg.part" })
        test::writeBytes (config.getChildFile (name), "not ours");
    const auto link = config.getChildFile (".KSN PLX Brellix.settings.fedcba9876543210.part");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    ASSERT_TRUE (config.getChildFile (".KSN PLX Brellix.settings.00112233445566aa.part").createDirectory());
    const auto others = entriesIn (config);

    // What a kill at the rename leaves: the whole new file under the name our writer gives it.
    const auto leftover = config.getChildFile (".KSN PLX Brellix.settings.0123456789abcdef.part");
    test::writeBytes (leftover, std::string (5000, 'x'));

    {
        StandaloneSettingsFile ours ("KSN PLX Brellix");
        EXPECT_FALSE (leftover.existsAsFile());
        auto after = entriesIn (config);
        after.removeString ("Kestrune.lock 0");
        EXPECT_EQ (after.joinIntoString ("\n"), others.joinIntoString ("\n"));
    }

    EXPECT_EQ (outside.loadFileAsString(), "the user's");
    EXPECT_TRUE (link.isSymbolicLink());
}

TEST_F (StandaloneSettingsCheckTest, NoFileIsLeftAlone)
{
    const auto found = StandaloneSettingsCheck::check (settingsFile());
    EXPECT_EQ (found.document, nullptr);
    EXPECT_FALSE (found.left.exists);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_TRUE (test::takeSettingsNotices().empty());
}

TEST_F (StandaloneSettingsCheckTest, ARestorePausedAtTheStartIsLeftToItAndKeptWholeByTheFirstWrite)
{
    // Another program restores the settings file in place and pauses halfway, for as long as it
    // likes; the Standalone starts in the pause. Either the restore goes on before the first
    // write, or after it.
    for (const bool finishedBeforeTheWrite : { false, true })
    {
        SCOPED_TRACE (finishedBeforeTheWrite ? "finished before the first write" : "finished after it");
        tempHome.configFolder().deleteRecursively();
        ASSERT_TRUE (tempHome.configFolder().createDirectory());

        juce::String restored;
        {
            juce::PropertiesFile theirs (standaloneOptions());
            theirs.setValue ("filterState", "restored");
            theirs.setValue ("windowX", 123);
            ASSERT_TRUE (theirs.save());
            restored = settingsFile().loadFileAsString();
        }

        const auto whole = restored.toStdString();
        const auto half = whole.substr (0, whole.size() / 2);
        const int fd = ::open (settingsFile().getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, half.data(), half.size()), (ssize_t) half.size());

        const auto found = StandaloneSettingsCheck::check (settingsFile());
        EXPECT_EQ (found.document, nullptr) << "nothing taken from half a file";
        EXPECT_EQ (settingsFile().loadFileAsString(), juce::String (half)) << "nor anything moved";
        StandaloneSettingsFile ours ("KSN PLX Brellix", found.document.get(), found.left);
        ours.setValue ("filterState", "ours");

        const auto rest = whole.substr (half.size());

        const auto writeTheRest = [&] { return ::write (fd, rest.data(), rest.size()) == (ssize_t) rest.size(); };

        if (finishedBeforeTheWrite)
        {
            EXPECT_TRUE (writeTheRest());
        }

        EXPECT_TRUE (ours.write());

        if (!finishedBeforeTheWrite)
        {
            EXPECT_TRUE (writeTheRest());
        }

        ::close (fd);

        const auto aside = settingsFile().getSiblingFile ("KSN PLX Brellix.settings.unreadable");
        EXPECT_EQ (aside.loadFileAsString(), restored) << "the restore, whole";
        juce::PropertiesFile written (standaloneOptions());
        EXPECT_EQ (written.getValue ("filterState"), "ours");
        test::takeSettingsNotices();

        // Once kept aside, the next write replaces the Standalone's own file.
        ours.setValue ("filterState", "ours again");
        EXPECT_TRUE (ours.write());
        EXPECT_EQ (aside.loadFileAsString(), restored);
        EXPECT_FALSE (settingsFile().getSiblingFile ("KSN PLX Brellix.settings.unreadable-2").exists());
        EXPECT_TRUE (test::takeSettingsNotices().empty());
    }
}

//==============================================================================
/** The real Standalone started over each damaged settings file. */
class StandaloneStartTest : public test::StandaloneHomeTest
{
protected:
    juce::File settingsFile() const { return tempHome.configFolder().getChildFile ("KSN PLX Brellix.settings"); }

    /** Starts it, waits for its window and ends it as a log-out does: true when all went well. */
    ::testing::AssertionResult startAndQuit (const juce::String& run)
    {
        test::StandaloneProcess app (tempHome.home().getChildFile ("output-" + run));

        if (!app.started())
            return ::testing::AssertionFailure() << "not started";

        const auto window = app.awaitWindow (x.display);

        if (window == 0)
            return ::testing::AssertionFailure() << run << ": no window; " << app.howItEnded() << "\n" << app.printed();

        // What the user sees (the editor's banner naming a file moved aside), for a reader.
        const auto picture = app.settledPixels (x.display, window);
        if (picture.isValid())
            test::saveStandaloneSnapshot (picture, "start-" + run);

        app.quit();

        if (app.howItEnded() != "exit 0")
            return ::testing::AssertionFailure() << run << ": " << app.howItEnded() << "\n" << app.printed();

        if (app.printed().containsIgnoreCase ("assert"))
            return ::testing::AssertionFailure() << run << ": a JUCE assertion\n" << app.printed();

        return ::testing::AssertionSuccess();
    }
};

class StandaloneStartOverTest : public StandaloneStartTest, public ::testing::WithParamInterface<UnreadableSettingsCase>
{
};

TEST_P (StandaloneStartOverTest, StartsBesideTheFileItCannotReadAndItsWriteKeepsThatAside)
{
    GetParam().write (settingsFile());
    const auto before = contentsAt (settingsFile());

    ASSERT_TRUE (
        startAndQuit (juce::String (GetParam().name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789")));

    EXPECT_EQ (contentsAt (settingsFile().getSiblingFile ("KSN PLX Brellix.settings.unreadable")), before);
    const auto written = SettingsXml::parseFile (settingsFile());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "PROPERTIES");
}

INSTANTIATE_TEST_SUITE_P (SettingsFiles, StandaloneStartOverTest, ::testing::ValuesIn (standaloneSettingsCases()),
                          [] (const auto& info)
                          {
                              auto name = juce::String (info.param.name)
                                              .retainCharacters (
                                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
                              return name.toStdString();
                          });

/** What a settings file of JUCE's Standalone holds, but the window's place: the window manager
    moves a window by its frame's title as it maps it again, and JUCE stores where it ended up. */
juce::String heldBesidesTheWindowsPlace (const juce::File& file)
{
    auto root = SettingsXml::parseFile (file);

    if (root == nullptr)
        return "unreadable";

    for (auto* value = root->getFirstChildElement(); value != nullptr;)
    {
        auto* next = value->getNextElement();
        if (value->getStringAttribute ("name").startsWith ("window"))
            root->removeChildElement (value, true);
        value = next;
    }

    return root->toString();
}

/** How many pixels of the picture have the colour of the banner for a settings file that could not be read. */
int bannerPixels (const juce::Image& picture)
{
    // Orange, lightened a third of the way to white as the banner draws it.
    const juce::uint32 banner = 0xffe1aa;
    int count = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            count += (picture.getPixelAt (x, y).getARGB() & 0xffffff) == banner ? 1 : 0;
    return count;
}

TEST_F (StandaloneStartTest, AFileTheUserCanNeitherReadNorMoveIsLeftAsItIsAndTold)
{
    const juce::File setpriv ("/usr/bin/setpriv");

    if (::geteuid() != 0 || !setpriv.existsAsFile())
        GTEST_SKIP() << "needs root, and setpriv to start the Standalone as another user";

    // The user may read the folder but not write it, so nothing there can be moved aside; the
    // product's own folder in it is the user's.
    const auto* deep = standaloneSettingsCase ("50,000 deep, JUCE's root");
    ASSERT_NE (deep, nullptr);
    deep->write (settingsFile());
    const auto before = contentsAt (settingsFile());
    const auto productFolder = tempHome.configFolder().getChildFile ("Kestrune");
    ASSERT_TRUE (productFolder.createDirectory());
    for (const auto& folder : { tempHome.home(), tempHome.configFolder() })
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::chown (productFolder.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    test::StandaloneProcess app (tempHome.home().getChildFile ("output-nobody"),
                                 { setpriv.getFullPathName(), "--reuid=65534", "--regid=65534", "--clear-groups" });
    ASSERT_TRUE (app.started());
    const auto window = app.awaitWindow (x.display);
    ASSERT_NE (window, 0u) << app.howItEnded() << "\n" << app.printed();

    // The editor's banner tells of the file (its words: the check's test above).
    auto picture =
        app.settledPixels (x.display, window, [] (const juce::Image& image) { return bannerPixels (image) > 1000; });
    EXPECT_TRUE (picture.isValid()) << "no banner; " << app.howItEnded() << "\n" << app.printed();
    if (!picture.isValid())
        picture = app.settledPixels (x.display, window);
    if (picture.isValid())
        test::saveStandaloneSnapshot (picture, "start-kept-unreadable");

    app.quit();
    EXPECT_EQ (app.howItEnded(), "exit 0") << app.printed();
    EXPECT_FALSE (app.printed().containsIgnoreCase ("assert")) << app.printed();
    EXPECT_EQ (contentsAt (settingsFile()), before);
    EXPECT_FALSE (settingsFile().getSiblingFile ("KSN PLX Brellix.settings.unreadable").exists());
}

TEST_F (StandaloneStartTest, ItsOwnSettingsFileSurvivesARestart)
{
    ASSERT_TRUE (startAndQuit ("first"));
    const auto first = heldBesidesTheWindowsPlace (settingsFile());
    EXPECT_TRUE (first.contains ("filterState")) << first;

    ASSERT_TRUE (startAndQuit ("second"));
    EXPECT_EQ (heldBesidesTheWindowsPlace (settingsFile()), first);
    EXPECT_FALSE (settingsFile().getSiblingFile ("KSN PLX Brellix.settings.unreadable").exists());
}
} // namespace
} // namespace kestrune

namespace kestrune
{
namespace
{
/** Sets or unsets DISPLAY for what this process starts, while it lives. */
class ScopedDisplayVariable
{
public:
    explicit ScopedDisplayVariable (const char* value)
    {
        if (const char* previous = std::getenv ("DISPLAY"))
            saved = previous;
        if (value != nullptr)
            ::setenv ("DISPLAY", value, 1);
        else
            ::unsetenv ("DISPLAY");
    }

    ~ScopedDisplayVariable()
    {
        if (saved.has_value())
            ::setenv ("DISPLAY", saved->c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    }

private:
    std::optional<std::string> saved;
};

struct NoDisplayCase
{
    const char* name;
    const char* display; // null: unset
    const char* said;    // in its message
};

class StandaloneNoDisplayTest : public test::TempHomeTest, public ::testing::WithParamInterface<NoDisplayCase>
{
};

TEST_P (StandaloneNoDisplayTest, SaysWhichDisplayItHasNotAndEndsWithStatus1TouchingNothing)
{
    ASSERT_TRUE (test::standaloneApp().existsAsFile());

    if (GetParam().display != nullptr && *GetParam().display != 0)
        if (auto* open = XOpenDisplay (GetParam().display))
        {
            XCloseDisplay (open);
            GTEST_SKIP() << "an X server answers at " << GetParam().display;
        }

    // A settings file the start's check would move aside, were it reached.
    const auto config = tempHome.configFolder();
    ASSERT_TRUE (config.createDirectory());
    test::writeBytes (config.getChildFile ("KSN PLX Brellix.settings"), "<PROPERTIES><VALUE name=\"au");
    const auto before = entriesIn (tempHome.home());

    std::optional<test::StandaloneProcess> app;
    {
        const ScopedDisplayVariable display (GetParam().display);
        app.emplace (tempHome.home().getChildFile ("output"));
    }
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (app->awaitEnd (std::chrono::seconds (30))) << "still running after 30 s";

    // Before: SIGSEGV in JUCE's window constructor.
    EXPECT_EQ (app->howItEnded(), "exit 1") << app->printed();
    EXPECT_TRUE (app->printed().contains (GetParam().said)) << app->printed();
    EXPECT_FALSE (app->printed().containsIgnoreCase ("assert")) << app->printed();
    auto after = entriesIn (tempHome.home());
    after.removeString ("output " + juce::String (tempHome.home().getChildFile ("output").getSize()));
    EXPECT_EQ (after.joinIntoString ("\n"), before.joinIntoString ("\n")) << "nothing but its output is new";
}

INSTANTIATE_TEST_SUITE_P (Displays, StandaloneNoDisplayTest,
                          ::testing::Values (NoDisplayCase{ "NobodyThere", test::noDisplayName,
                                                            "could not open the X display \":32767\"" },
                                             // Not JUCE's fallback to ":0.0", another session's screen.
                                             NoDisplayCase{ "Unset", nullptr, "DISPLAY is not set" },
                                             NoDisplayCase{ "Empty", "", "DISPLAY is not set" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace kestrune
