// Two processes (two hosts, a host and the Standalone) change the shared settings files at the
// same time: whatever one reports done is in the file, and nothing else changed.

#include "TestPresetStore.h"

#include "framework/files/DataFolder.h"
#include "framework/files/SettingsXml.h"
#include "framework/params/GlobalParamList.h"
#include "support/ProbeProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/stat.h>

namespace kestrune
{
namespace
{
using namespace kestrune::test;

juce::StringArray presetProbe (std::initializer_list<juce::String> arguments)
{
    juce::StringArray argv;
    argv.add (KESTRUNE_PRESET_FILE_PROBE);
    argv.addArray (arguments.begin(), arguments.end());
    return argv;
}

/** One operation a probe reported. */
struct Operation
{
    explicit Operation (const juce::String& line) : fields (juce::StringArray::fromTokens (line, "\t", {})) {}

    juce::String op() const { return fields[0]; }
    juce::String name() const { return fields[1]; }
    bool ok() const { return fields[2] == "ok"; }
    juce::String value() const { return fields[3]; }
    juce::String text() const { return fields[4]; }

    juce::StringArray fields;
};

std::vector<Operation> readOperations (ProbeProcess& p)
{
    std::vector<Operation> operations;

    for (auto line = p.readLine(); line.isNotEmpty(); line = p.readLine())
        operations.emplace_back (line);

    return operations;
}

/** The stored user presets: name to slot number, deleted ones left out. */
std::map<juce::String, int> storedPresetSlots()
{
    std::map<juce::String, int> presets;
    const auto root = SettingsXml::read (testSettingsFile());

    if (root != nullptr)
        if (const auto* section = SettingsXml::findChild (*root, "presets"))
            for (const auto* e : section->getChildIterator())
                if (e->getIntAttribute ("_No_") >= 1000 && e->getIntAttribute ("_Deleted_") == 0)
                    presets[e->getStringAttribute ("_Name_")] = e->getIntAttribute ("_No_");

    return presets;
}
} // namespace

class SharedPresetFileProcessTest : public TempHomeTest
{
};

TEST_F (SharedPresetFileProcessTest, WhatEitherProcessReportsDoneIsInTheFilesAndNothingElse)
{
    constexpr int rounds = 20, perProcess = 5;

    for (int round = 0; round < rounds; ++round)
    {
        ScopedTempHome home;
        ProbeProcess first (presetProbe ({ "work", "A", juce::String (perProcess) }));
        ProbeProcess second (presetProbe ({ "work", "B", juce::String (perProcess) }));
        ASSERT_TRUE (first.started && second.started);
        first.send ("go");
        second.send ("go");

        std::map<juce::String, int> expectedPresets;
        std::map<juce::String, juce::String> expectedSettings, expectedPreferences;

        for (auto* p : { &first, &second })
        {
            for (const auto& o : readOperations (*p))
            {
                if (!o.ok())
                {
                    // A refusal says why, and is not counted as done.
                    EXPECT_TRUE (o.text().isNotEmpty() || o.op() != "save") << o.fields.joinIntoString (" ");
                    continue;
                }

                if (o.op() == "save")
                    expectedPresets[o.name()] = o.value().getIntValue() - testFactoryCount + 1000;
                else if (o.op() == "delete")
                    expectedPresets.erase (o.name());
                else if (o.op() == "setting")
                    expectedSettings[o.name()] = o.value();
                else if (o.op() == "preference")
                    expectedPreferences[o.name()] = o.value();
            }

            EXPECT_EQ (p->finish(), 0);
        }

        EXPECT_EQ (storedPresetSlots(), expectedPresets) << "round " << round;

        for (const auto& [key, value] : expectedSettings)
        {
            const auto root = SettingsXml::read (testSettingsFile());
            ASSERT_NE (root, nullptr);
            const auto* section = SettingsXml::findChild (*root, "probe");
            ASSERT_NE (section, nullptr);
            EXPECT_EQ (section->getStringAttribute (key), value) << "round " << round;
        }

        const auto global = SettingsXml::read (DataFolder::makerFolder().getChildFile (DataFolder::globalSettingsName));
        ASSERT_NE (global, nullptr);

        for (const auto& [id, value] : expectedPreferences)
        {
            const auto* element = SettingsXml::findChild (*global, id);
            ASSERT_NE (element, nullptr) << id;
            EXPECT_EQ (element->getAllSubText(), value == "1" ? "yes" : "no") << id << ", round " << round;
        }
    }
}

TEST_F (SharedPresetFileProcessTest, AFailedSaveSaysWhyAndChangesNothing)
{
    const juce::File setpriv ("/usr/bin/setpriv");

    if (::geteuid() != 0 || !setpriv.existsAsFile())
        GTEST_SKIP() << "needs root, and setpriv to save as another user";

    // A folder the user may not write: everything belongs to root, the probe runs as "nobody".
    writeTestSettingsFile ("<Kestrune><presets><preset _No_=\"1000\" _Name_=\"Kept\"/></presets></Kestrune>");
    for (auto folder = testSettingsFile().getParentDirectory(); folder != tempHome.home().getParentDirectory();
         folder = folder.getParentDirectory())
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (testSettingsFile().getFullPathName().toRawUTF8(), 0644), 0);

    ProbeProcess nobody (juce::StringArray{ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534",
                                            "--clear-groups", KESTRUNE_PRESET_FILE_PROBE, "save", "MyPreset" });
    ASSERT_TRUE (nobody.started);
    const Operation denied (nobody.readLine());
    const auto active = juce::StringArray::fromTokens (nobody.readLine(), "\t", {});
    const auto file = nobody.readLine();
    EXPECT_EQ (nobody.finish(), 0);
    EXPECT_FALSE (denied.ok());
    EXPECT_TRUE (denied.text().contains ("\"MyPreset\" was not saved. You may not write to the folder"))
        << denied.text();
    ASSERT_EQ (active.size(), 3);
    EXPECT_EQ (active[1], active[2]) << "the selection stays where it was";
    EXPECT_EQ (file, "file\tunchanged");

    // Folders the user may write, and a lock file of root's that it may not open: said as such.
    const auto lock = DataFolder::lockFile();
    for (const auto& f : { lock.getParentDirectory(), testSettingsFile().getParentDirectory(), testSettingsFile() })
        ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_TRUE (lock.replaceWithText (""));
    ASSERT_EQ (::chmod (lock.getFullPathName().toRawUTF8(), 0600), 0);

    ProbeProcess lockedOut (juce::StringArray{ setpriv.getFullPathName(), "--reuid=65534", "--regid=65534",
                                               "--clear-groups", KESTRUNE_PRESET_FILE_PROBE, "save", "MyPreset" });
    ASSERT_TRUE (lockedOut.started);
    const Operation notOpened (lockedOut.readLine());
    lockedOut.readLine();
    EXPECT_EQ (lockedOut.readLine(), "file\tunchanged");
    EXPECT_EQ (lockedOut.finish(), 0);
    EXPECT_FALSE (notOpened.ok());
    EXPECT_EQ (notOpened.text(), "The preset \"MyPreset\" was not saved. The lock file \"" + lock.getFullPathName() +
                                     "\" belongs to another user, and you may not open it: please remove it.");

    // A full disk: a file system of 64 KiB in the probe's own mount namespace, filled up.
    ProbeProcess full (presetProbe ({ "--small-disk", "64", "save", "MyPreset" }));
    ASSERT_TRUE (full.started);
    const Operation before (full.readLine());
    const Operation noSpace (full.readLine());
    const auto fullActive = juce::StringArray::fromTokens (full.readLine(), "\t", {});
    const auto fullFile = full.readLine();
    const int status = full.finish();

    if (status == 77)
        GTEST_SKIP() << "no file system can be mounted here: the full disk is not tried";

    EXPECT_EQ (status, 0);
    EXPECT_TRUE (before.ok());
    EXPECT_FALSE (noSpace.ok());
    EXPECT_TRUE (noSpace.text().contains ("There is not enough space on the disk")) << noSpace.text();
    ASSERT_EQ (fullActive.size(), 3);
    EXPECT_EQ (fullActive[1], fullActive[2]);
    EXPECT_EQ (fullFile, "file\tunchanged");
}
} // namespace kestrune
