// A second process for the shared settings file tests: an instance of the test product in a
// process of its own, under the HOME it is given, doing what a user of another host would.
//
//   preset_file_probe work TAG ROUNDS
//       once a line arrives on standard input, ROUNDS times: saves the new preset "TAG<i>", sets the setting
//       "probe"/TAG to i, sets its own preference in global.conf (TAG A: useOpenGL, else cacheAnalyzedAudioFiles) to i
//       % 2, and after every odd round deletes the preset it saved the round before
//   preset_file_probe save NAME
//       saves the new preset NAME once
//   preset_file_probe --small-disk KIB save NAME
//       the same with the application data folder on a file system of KIB KiB of its own (a tmpfs
//       in a mount namespace of the probe's own: needs root), filled up before the save; exit
//       status 77 when no such file system can be made
//
// One line per operation: the operation, its name or key, "ok" or "failed", the slot or value,
// and what the user is told, separated by tabs. save also prints the active slot before and after
// and whether the settings file changed.

#include "TestPresetStore.h"

#include "framework/files/DataFolder.h"
#include "framework/params/GlobalParamList.h"
#include "support/SmallDisk.h"

#include <iostream>
#include <string>

namespace
{
using namespace kestrune;
using namespace kestrune::test;

void report (const char* op, const juce::String& name, bool ok, const juce::String& value, const juce::String& text)
{
    std::cout << op << '\t' << name << '\t' << (ok ? "ok" : "failed") << '\t' << value << '\t' << text << std::endl;
}

ParamManager::FileResult saveNew (ParamStateController& c, const juce::String& name)
{
    const int slot = c.getManager().findFreeUserPresetSlot (testSettingsFileName);
    return c.saveUserPreset (slot >= 0 ? slot : testFactoryCount, name);
}

int slotOf (ParamStateController& c, const juce::String& name)
{
    const kestrune::RankedScopedLock sl (c.getLock());
    const auto& m = c.getManager();

    for (int i = m.factoryCount; i < m.getSlotCount(); ++i)
        if (m.presets[(size_t) i].inUse && m.presets[(size_t) i].name == name)
            return i;

    return -1;
}

int work (const juce::String& tag, int rounds)
{
    auto c = makeTestController();
    GlobalParamList prefs;
    prefs.load (prefs.getFileName());
    const int preference = tag == "A" ? GlobalParamList::useOpenGL : GlobalParamList::cacheAnalyzedAudioFiles;

    // Both probes start together: a line on standard input.
    std::string go;
    std::getline (std::cin, go);

    for (int i = 0; i < rounds; ++i)
    {
        const auto name = tag + juce::String (i);
        const auto saved = saveNew (*c, name);
        report ("save", name, saved.ok(), juce::String (saved.slot),
                saved.describe (testSettingsFileName, name, "saved"));

        const auto set = c->setSharedSetting ("probe", tag, juce::String (i));
        report ("setting", tag, set == SettingsXml::WriteProblem::none, juce::String (i), {});

        prefs.getParameter (preference).setValue (true, (double) (i % 2));
        report ("preference", prefs.getParameter (preference).getId(), prefs.save() == SettingsXml::WriteProblem::none,
                juce::String (i % 2), {});

        if (i % 2 == 1)
        {
            const auto previous = tag + juce::String (i - 1);
            c->refreshUserPresets();
            const int slot = slotOf (*c, previous);

            if (slot >= 0)
            {
                c->selectPreset (slot);
                const auto deleted = c->deleteActiveUserPreset();
                report ("delete", previous, deleted.ok(), juce::String (slot),
                        deleted.describe (testSettingsFileName, previous, "deleted"));
            }
        }
    }

    return 0;
}

int saveOnce (const juce::String& name, bool fillTheDisk)
{
    auto c = makeTestController();

    if (fillTheDisk)
    {
        const auto before = saveNew (*c, "Before");
        report ("save", "Before", before.ok(), juce::String (before.slot), {});

        // Whatever space is left goes to a file of its own.
        juce::FileOutputStream filler (DataFolder::makerFolder().getChildFile ("filler"));
        const juce::MemoryBlock block (4096, true);
        while (filler.write (block.getData(), block.getSize()) && filler.getStatus().wasOk())
            filler.flush();
    }

    const auto file = testSettingsFile();
    const auto text = file.loadFileAsString();
    const int active = c->getActivePresetIndex();
    const auto result = saveNew (*c, name);
    report ("save", name, result.ok(), juce::String (result.slot),
            result.describe (testSettingsFileName, name, "saved"));
    std::cout << "active\t" << active << '\t' << c->getActivePresetIndex() << std::endl;
    std::cout << "file\t" << (file.loadFileAsString() == text ? "unchanged" : "changed") << std::endl;
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    if (args.size() == 3 && args[0] == "work")
        return work (juce::String (args[1]), std::stoi (args[2]));

    if (args.size() == 2 && args[0] == "save")
        return saveOnce (juce::String::fromUTF8 (args[1].c_str()), false);

    if (args.size() == 4 && args[0] == "--small-disk" && args[2] == "save")
    {
        if (!mountSmallDisk (DataFolder::applicationData(), args[1]))
            return 77;

        return saveOnce (juce::String::fromUTF8 (args[3].c_str()), true);
    }

    std::cerr << "usage: preset_file_probe work TAG ROUNDS | [--small-disk KIB] save NAME\n";
    return 2;
}
