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
//   preset_file_probe in-place FILE
//       another program writing FILE in place as fast as it can (open with O_TRUNC, the document in
//       two writes, close), a counter one above the larger of the one it read there and its own
//       last; between two writes, "pause" on standard input has it print "paused COUNTER" (its
//       last whole write) and wait for "go"; the end of its input ends it
//   preset_file_probe write FILE
//       reads FILE and writes a document in its place, holding the lock on the maker's data, and
//       prints what the user is told (for a user who may not write there)
//
// One line per operation: the operation, its name or key, "ok" or "failed", the slot or value,
// and what the user is told, separated by tabs. save also prints the active slot before and after
// and whether the settings file changed.

#include "TestPresetStore.h"

#include "framework/files/DataFolder.h"
#include "framework/files/LocalDataLock.h"
#include "framework/files/SettingsXml.h"
#include "framework/params/GlobalParamList.h"
#include "support/SmallDisk.h"

#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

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

/** The counter in a whole counter document, or -1. */
long counterIn (const char* path)
{
    char text[512];
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
        return -1;

    const auto got = ::read (fd, text, sizeof (text) - 1);
    ::close (fd);

    if (got <= 0)
        return -1;

    text[got] = 0;
    const char* at = std::strstr (text, "<counter n=\"");
    return at != nullptr && std::strstr (text, "</Kestrune>") != nullptr ? std::atol (at + 12) : -1;
}

/** Standard input's lines, read straight from its descriptor: a stream's buffer would hide a
    waiting line from poll. */
struct InputLines
{
    std::string pending;

    /** The next line; with wait false, none unless one is there. "end" once the input ends. */
    std::optional<std::string> next (bool wait)
    {
        for (;;)
        {
            if (const auto end = pending.find ('\n'); end != std::string::npos)
            {
                auto line = pending.substr (0, end);
                pending.erase (0, end + 1);
                return line;
            }

            pollfd in{ STDIN_FILENO, POLLIN, 0 };

            if (!wait && ::poll (&in, 1, 0) <= 0)
                return std::nullopt;

            char buffer[256];
            const auto got = ::read (STDIN_FILENO, buffer, sizeof (buffer));

            if (got <= 0)
                return std::string ("end");

            pending.append (buffer, (size_t) got);
        }
    }
};

int writeInPlace (const std::string& path)
{
    long last = 0;
    InputLines input;

    for (;;)
    {
        if (const auto line = input.next (false))
        {
            if (*line != "pause")
                return 0;

            std::cout << "paused\t" << last << std::endl;

            if (input.next (true) != "go")
                return 0;
        }

        const long next = std::max (counterIn (path.c_str()), last) + 1;
        const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kestrune>\r\n  <counter n=\"" +
                                 std::to_string (next) + "\"/>\r\n";
        const std::string tail = "  <writer name=\"another program\"/>\r\n</Kestrune>\r\n";
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (fd < 0)
            continue;

        // Two writes: a reader may find it halfway.
        const bool whole = ::write (fd, head.data(), head.size()) == (ssize_t) head.size() &&
                           ::write (fd, tail.data(), tail.size()) == (ssize_t) tail.size();
        ::close (fd);

        if (whole)
            last = next;
    }
}

int writeOnce (const juce::File& file)
{
    std::optional<LocalDataLock> lock;
    auto problem = SettingsXml::lockAndMakeDataFolder (lock);

    if (problem == SettingsXml::WriteProblem::none)
    {
        const auto read = SettingsXml::readFile (file);
        juce::XmlElement root ("Kestrune");
        root.createNewChildElement ("sliderMode")->addTextElement ("velocity");
        problem = SettingsXml::write (root, file, &read);
    }

    std::cout << SettingsXml::describe (problem, file) << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    if (args.size() == 3 && args[0] == "work")
        return work (juce::String (args[1]), std::stoi (args[2]));

    if (args.size() == 2 && args[0] == "in-place")
        return writeInPlace (args[1]);

    if (args.size() == 2 && args[0] == "write")
        return writeOnce (juce::File (juce::String::fromUTF8 (args[1].c_str())));

    if (args.size() == 2 && args[0] == "save")
        return saveOnce (juce::String::fromUTF8 (args[1].c_str()), false);

    if (args.size() == 4 && args[0] == "--small-disk" && args[2] == "save")
    {
        if (!mountSmallDisk (DataFolder::applicationData(), args[1]))
            return 77;

        return saveOnce (juce::String::fromUTF8 (args[3].c_str()), true);
    }

    std::cerr
        << "usage: preset_file_probe work TAG ROUNDS | [--small-disk KIB] save NAME | in-place FILE | write FILE\n";
    return 2;
}
