#include "EditorTestSupport.h"

#include "framework/files/DataFolder.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/SettingsXml.h"
#include "framework/params/PresetFileCache.h"
#include "support/BlockedTime.h"
#include "support/UnreadableSettingsFiles.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kestrune::test
{
namespace
{
juce::File productConf()
{
    return juce::File (SettingsXml::getDataFilePath (juce::String (testProductName) + ".conf"));
}

std::string productSettingsWith (int presets)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n  <presets>\r\n";

    for (int i = 0; i < presets; ++i)
        text += "    <preset _No_=\"" + std::to_string (1000 + i) + "\" _Name_=\"Theirs " + std::to_string (i + 1) +
                "\"/>\r\n";

    return text + "  </presets>\r\n  <ui_scale scale=\"1.25\"/>\r\n</Kestrune>\r\n";
}

void writeInPlace (const juce::File& file, const std::string& bytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd >= 0)
    {
        [[maybe_unused]] const auto written = ::write (fd, bytes.data(), bytes.size());
        ::close (fd);
    }
}

/** Another program that keeps a settings file changing and never readable, as a sync client that
    keeps losing a race or a broken script does: it rewrites the file in place, again and again,
    with a cut copy of a whole one, each time cut elsewhere. */
class UnreadableWriter
{
public:
    UnreadableWriter (const juce::File& f, std::string whole) : file (f), text (std::move (whole))
    {
        thread = std::thread (
            [this]
            {
                for (size_t round = 0; !stop.load(); ++round)
                {
                    writeInPlace (file, text.substr (0, text.size() / 3 + round % (text.size() / 2)));
                    ++rewrites;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
    }

    ~UnreadableWriter() { finish(); }

    void finish()
    {
        stop = true;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> rewrites{ 0 };

private:
    juce::File file;
    std::string text;
    std::atomic<bool> stop{ false };
    std::thread thread;
};

constexpr double turnBoundSeconds = 0.1;
} // namespace

TEST_F (EditorTest, AFileAnotherProgramKeepsUnreadableNeverHoldsTheWindow)
{
    ASSERT_TRUE (productConf().getParentDirectory().createDirectory());
    writeInPlace (productConf(), productSettingsWith (3));
    auto& p = makeProcessor();
    auto& e = openEditor();
    e.frameUpdate();
    ASSERT_TRUE (p.stateController.getManager().holdsPreset (22));

    // 30 s of frames at 25 a second, with the looks of every second (the frame's, the preset
    // file watch's, a host's program list) and an editor opened every six; the turns run back to
    // back, the other program as fast as it likes.
    UnreadableWriter writer (productConf(), productSettingsWith (3));
    int turns = 0;
    double longest = 0.0;
    const auto turn = [&] (const char* what, const std::function<void()>& work)
    {
        const auto blocked = blockedSecondsOf (work);
        longest = juce::jmax (longest, blocked);
        ++turns;
        EXPECT_LT (blocked, turnBoundSeconds) << what << ", turn " << turns;
    };

    for (int frame = 1; frame <= 30 * 25; ++frame)
    {
        if (frame % 25 == 0)
        {
            p.globalConfPollTime = juce::Time::currentTimeMillis() - 1000;
            turn ("the watch's look", [&] { PresetFileCache::look (productConf().getFullPathName()); });
            turn ("a host's program list", [&] { p.getProgramName (22); });
        }

        if (frame % 150 == 0)
            turn ("an editor opened and closed",
                  [&]
                  {
                      TestEditor second (p);
                      second.frameUpdate();
                  });

        turn ("a frame", [&] { e.frameUpdate(); });
    }

    EXPECT_GT (writer.rewrites.load(), 0);
    writer.finish();
    RecordProperty ("longestBlockedMs", juce::String (longest * 1000.0, 1).toStdString());

    // What was read last stayed in use, and the file is told once for all its versions.
    EXPECT_TRUE (p.stateController.getManager().holdsPreset (22));
    ASSERT_NE (e.getInfoBanner(), nullptr);
    EXPECT_EQ (e.getInfoBanner()->getText(), "Could not read \"KSN PLX Brellix.conf\"; it was left as it is.");
    e.getDialogHost().removeInfoBanner();
    e.frameUpdate();
    EXPECT_EQ (e.getInfoBanner(), nullptr);

    // The program's last write reads: the next look takes it.
    writeInPlace (productConf(), productSettingsWith (4));
    p.globalConfPollTime = 0;
    e.frameUpdate();
    EXPECT_TRUE (p.stateController.getManager().holdsPreset (23));
    takeSettingsNotices();
}

TEST_F (EditorTest, AChangeWaitsForAnotherProcessAtMostATurnAndSaysWhy)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    e.frameUpdate();

    // Another process holds the lock on the maker's data, for longer than any change of ours.
    std::atomic<bool> held{ false }, release{ false };
    std::thread other (
        [&]
        {
            const LocalDataLock lock (DataFolder::lockFile());
            held = lock.isHeld();

            while (!release.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

    while (!held.load())
        std::this_thread::yield();

    const struct
    {
        const char* what;
        std::function<bool()> change;
    } changes[] = {
        { "a setting",
          [&] {
              return p.stateController.setSharedSetting ("refreshRate", "fps", "50") == SettingsXml::WriteProblem::busy;
          } },
        { "a preference",
          [&]
          {
              p.globalParams.getParameter (GlobalParamList::useOpenGL).setValue (true, 1.0);
              return p.globalParams.save() == SettingsXml::WriteProblem::busy;
          } },
        { "a preset saved",
          [&]
          {
              const auto saved = p.stateController.saveUserPreset (20, "Mine");
              return !saved && saved.problem == SettingsXml::WriteProblem::busy;
          } },
        { "a frame",
          [&]
          {
              e.frameUpdate();
              return true;
          } },
    };

    for (const auto& c : changes)
    {
        bool saidBusy = false;
        EXPECT_LT (blockedSecondsOf ([&] { saidBusy = c.change(); }), turnBoundSeconds * 2) << c.what;
        EXPECT_TRUE (saidBusy) << c.what << ": not written, and said why";
    }

    release = true;
    other.join();

    // Free again: written.
    EXPECT_EQ (p.stateController.setSharedSetting ("refreshRate", "fps", "50"), SettingsXml::WriteProblem::none);
    EXPECT_EQ (sharedSetting ("refreshRate", "fps"), "50");
}
TEST_F (EditorTest, AFrameTakesPreferencesEditedUnderTheSameStamp)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    e.frameUpdate();
    const juce::File global (SettingsXml::getDataFilePath ("global.conf"));
    ASSERT_EQ (p.globalParams.getParameter (GlobalParamList::mouseSensitivity).getIntValue(), 100);

    // Another product of the maker writes "global.conf" in place within one tick of a coarse
    // clock: the same size and the same times.
    struct stat before
    {
    };
    ASSERT_EQ (::stat (global.getFullPathName().toRawUTF8(), &before), 0);
    writeInPlace (global, global.loadFileAsString().replace (">100<", ">150<").toStdString());
    const timespec times[] = { before.st_atim, before.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, global.getFullPathName().toRawUTF8(), times, 0), 0);

    p.globalConfPollTime = 0;
    e.frameUpdate();
    EXPECT_EQ (p.globalParams.getParameter (GlobalParamList::mouseSensitivity).getIntValue(), 150);
}
} // namespace kestrune::test
