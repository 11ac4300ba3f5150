#include "framework/files/FileSync.h"
#include "framework/files/LocalDataStore.h"
#include "framework/files/SettingsXml.h"
#include "framework/files/WholeFileOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

namespace kestrune
{
namespace
{
/** One writer of a shared file: writes text over file, true when it says it did. */
struct Writer
{
    const char* name;
    std::function<bool (const juce::File&, const juce::String&)> write;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> list{
        { "SettingsXml::write",
          [] (const juce::File& file, const juce::String& text)
          {
              juce::XmlElement root ("Kestrune");
              root.setAttribute ("value", text);
              return SettingsXml::write (root, file) == SettingsXml::WriteProblem::none;
          } },
        { "WholeFileOutput",
          [] (const juce::File& file, const juce::String& text)
          {
              WholeFileOutput out (file);
              out << text;
              return out.finish() && out.commit();
          } },
    };
    return list;
}

class FileSyncTest : public ::testing::Test
{
protected:
    void TearDown() override { FileSync::setSyncFunctionForTests ({}); }

    juce::File file() const { return folder.getFile().getChildFile ("shared.conf"); }

    juce::TemporaryFile folder;
};
} // namespace

TEST_F (FileSyncTest, TheNewBytesAreSyncedBeforeTheRenameAndTheFolderAfterIt)
{
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);
        ASSERT_TRUE (file().replaceWithText ("old"));
        std::vector<juce::String> seen;

        FileSync::setSyncFunctionForTests (
            [&] (int, const juce::String& path)
            {
                // What the file holds when each sync happens tells it from the rename.
                const bool renamed = file().loadFileAsString() != "old";
                seen.push_back ((path == folder.getFile().getFullPathName() ? "folder" : "file beside") +
                                juce::String (renamed ? " after the rename" : " before the rename"));
                return 0;
            });

        EXPECT_TRUE (writer.write (file(), "new"));
        EXPECT_EQ (juce::StringArray (seen.data(), (int) seen.size()).joinIntoString (", "),
                   "file beside before the rename, folder after the rename");
        EXPECT_TRUE (file().loadFileAsString().contains ("new"));
    }
}

TEST_F (FileSyncTest, AFileThatDoesNotSyncIsAFailedWriteThatLeavesTheOldFileAndNoTemporaryOne)
{
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);
        ASSERT_TRUE (file().replaceWithText ("old"));
        FileSync::setSyncFunctionForTests ([] (int, const juce::String&) { return EIO; });

        EXPECT_FALSE (writer.write (file(), "new"));
        FileSync::setSyncFunctionForTests ({});
        EXPECT_EQ (file().loadFileAsString(), "old");
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

TEST_F (FileSyncTest, AFullDiskSeenOnlyAtTheSyncIsSaidAsSuch)
{
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_TRUE (file().replaceWithText ("old"));
    FileSync::setSyncFunctionForTests ([] (int, const juce::String&) { return ENOSPC; });
    juce::XmlElement root ("Kestrune");
    EXPECT_EQ (SettingsXml::write (root, file()), SettingsXml::WriteProblem::noSpace);
}

TEST_F (FileSyncTest, AnImportSyncsWhatItUnpacksBeforeItIsSwappedInAndTheSwapAfter)
{
    const LocalDataStore from (folder.getFile().getChildFile ("from")), to (folder.getFile().getChildFile ("to"));
    const auto package = folder.getFile().getChildFile ("data.zip");
    ASSERT_TRUE (from.getMakerFolder().getChildFile ("presets/one.txt").create());
    ASSERT_TRUE (from.getMakerFolder().getChildFile ("global.conf").replaceWithText ("<Kestrune/>"));
    ASSERT_TRUE (from.getMakerFolder().getChildFile ("presets/one.txt").replaceWithText ("one"));
    ASSERT_TRUE (to.getMakerFolder().getParentDirectory().createDirectory());
    ASSERT_EQ (from.exportPackage (package), LocalDataStore::ExportResult::exported);
    std::vector<juce::String> seen;

    FileSync::setSyncFunctionForTests (
        [&] (int, const juce::String& path)
        {
            const bool swapped = to.getMakerFolder().isDirectory();
            seen.push_back ((swapped ? "after: " : "before: ") + juce::File (path).getFileName());
            return 0;
        });

    ASSERT_EQ (to.importPackage (package), LocalDataStore::ImportResult::imported);
    const juce::StringArray syncs (seen.data(), (int) seen.size());

    for (const auto* name : { "before: global.conf", "before: one.txt", "before: presets" })
        EXPECT_TRUE (syncs.contains (name)) << name << " in " << syncs.joinIntoString (", ");

    EXPECT_EQ (syncs[syncs.size() - 1], "after: to");
    EXPECT_EQ (to.getMakerFolder().getChildFile ("presets/one.txt").loadFileAsString(), "one");
}
} // namespace kestrune
