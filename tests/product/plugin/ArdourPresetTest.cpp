#include "BareVst3Host.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** A step of the script that has not returned within this is taken as hung: a safety net far
    beyond the second or so each takes, not a measurement. */
constexpr auto stepLimit = std::chrono::seconds (60);
constexpr auto wholeLimit = std::chrono::seconds (240);

/** The product's parameters in a state: their ids and the texts of their values. */
using StateValues = std::map<juce::String, juce::String>;

/** The values of a state chunk (JUCE's binary XML form, wherever it sits in data). */
StateValues valuesOfChunk (const juce::MemoryBlock& data)
{
    constexpr juce::uint32 magic = 0x21324356;
    const auto* bytes = static_cast<const char*> (data.getData());

    for (size_t at = 0; at + 8 <= data.getSize(); ++at)
    {
        if (juce::ByteOrder::littleEndianInt (bytes + at) != magic)
            continue;

        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);
        const auto text = juce::String::fromUTF8 (bytes + at + 8, (int) juce::jmin (length, data.getSize() - at - 8));
        StateValues values;

        if (const auto root = juce::parseXML (text))
            for (int i = 0; i < root->getNumAttributes(); ++i)
                if (root->getAttributeName (i).endsWith ("Param"))
                    values[root->getAttributeName (i)] = root->getAttributeValue (i);

        return values;
    }

    return {};
}

/** The values of a user preset Ardour stored: a .vstpreset holds the chunk as it is, an LV2
    preset the chunk in JUCE's base64 form under the plug-in's state key. */
StateValues valuesOfStoredPreset (const juce::File& file)
{
    juce::MemoryBlock data;

    if (!file.loadFileAsData (data))
        return {};

    if (file.hasFileExtension (".vstpreset"))
        return valuesOfChunk (data);

    const auto text = data.toString();
    const auto key = text.indexOf ("StateString>");
    const auto open = text.indexOfChar (key, '"');
    const auto close = text.indexOfChar (open + 1, '"');
    juce::MemoryBlock chunk;

    if (key < 0 || open < 0 || close < 0 || !chunk.fromBase64Encoding (text.substring (open + 1, close)))
        return {};

    return valuesOfChunk (chunk);
}

juce::String toString (const Steinberg::Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

/** What the VST3 plug-in holds after a factory preset, as a bare host of ours sees it: the
    controller's values by parameter title, and the state's values by id. */
struct Expected
{
    std::map<juce::String, double> controls;
    StateValues state;
};

Expected expectedAfter (BareVst3Host& host, const juce::String& preset)
{
    Expected expected;
    auto plugin = host.make();
    auto& controller = *plugin->controller;
    Steinberg::Vst::ParameterInfo program{};
    std::map<juce::String, Steinberg::Vst::ParamID> ids;

    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info{};
        controller.getParameterInfo (i, info);

        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
            program = info;
        else
            ids[toString (info.title)] = info.id;
    }

    for (int index = 0; index <= program.stepCount; ++index)
        if (plugin->programName (index) == preset)
            controller.setParamNormalized (program.id, (double) index / program.stepCount);

    for (const auto& [title, id] : ids)
        expected.controls[title] = controller.getParamNormalized (id);

    Steinberg::MemoryStream stream;
    plugin->component->getState (&stream);
    expected.state = valuesOfChunk (juce::MemoryBlock (stream.getData(), (size_t) stream.getSize()));
    return expected;
}

/** Ardour 7.3 headless, running the script: its lines as they come, each step bounded. */
class ArdourRun
{
public:
    ArdourRun (const juce::File& work) : results (work.getChildFile ("results.txt"))
    {
        setenv ("BRELLIX_RESULTS", results.getFullPathName().toRawUTF8(), 1);
        setenv ("BRELLIX_SESSION", work.getChildFile ("session").getFullPathName().toRawUTF8(), 1);
        started = process.start (juce::StringArray{ KESTRUNE_ARDOUR_LUA, KESTRUNE_ARDOUR_PRESETS_LUA });
        EXPECT_TRUE (started) << KESTRUNE_ARDOUR_LUA;

        // Ardour says a lot; kept for a failure's message, read as it comes so it never waits.
        if (started)
            reader = std::thread ([this] { readOutput(); });
    }

    ~ArdourRun()
    {
        // Taken the verdict first: Ardour's own teardown can hang. No process is left behind.
        process.kill();

        if (reader.joinable())
            reader.join();

        process.waitForProcessToFinish (10000);
    }

    /** Waits until the script says "verdicts"; a step that does not end within the limit, or
        Ardour ending first, is a failure naming it. The lines, in order. */
    juce::StringArray run()
    {
        const auto start = std::chrono::steady_clock::now();
        auto stepStart = start;
        juce::String openStep;
        juce::StringArray lines;

        while (started)
        {
            lines = juce::StringArray::fromLines (results.loadFileAsString().trimEnd());
            lines.removeEmptyStrings();
            const auto last = lines.isEmpty() ? juce::String() : lines[lines.size() - 1];

            if (last == "verdicts")
                return lines;

            if (last.startsWith ("begin ") && last.fromFirstOccurrenceOf (" ", false, false) != openStep)
            {
                openStep = last.fromFirstOccurrenceOf (" ", false, false);
                stepStart = std::chrono::steady_clock::now();
            }
            else if (!last.startsWith ("begin "))
            {
                openStep.clear();
            }

            const auto now = std::chrono::steady_clock::now();

            if (openStep.isNotEmpty() && now - stepStart > stepLimit)
            {
                ADD_FAILURE() << "\"" << openStep << "\" did not return in Ardour within " << stepLimit.count()
                              << " s:\n"
                              << outputTail();
                return {};
            }

            if (!process.isRunning() || now - start > wholeLimit)
            {
                ADD_FAILURE() << "Ardour ended (or ran over " << wholeLimit.count() << " s) after \"" << last
                              << "\", exit code " << (int) process.getExitCode() << ":\n"
                              << outputTail();
                return {};
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return {};
    }

private:
    void readOutput()
    {
        char buffer[4096];

        for (;;)
        {
            const auto got = process.readProcessOutput (buffer, (int) sizeof (buffer));

            if (got <= 0)
                return;

            const std::lock_guard<std::mutex> lock (outputLock);
            output += juce::String::fromUTF8 (buffer, got);
            output = output.getLastCharacters (20000);
        }
    }

    juce::String outputTail()
    {
        const std::lock_guard<std::mutex> lock (outputLock);
        return output.getLastCharacters (4000);
    }

    const juce::File results;
    juce::ChildProcess process;
    bool started = false;
    std::thread reader;
    std::mutex outputLock;
    juce::String output;
};

/** The lines of the script's results that begin with what, split into words. */
std::vector<juce::StringArray> linesOf (const juce::StringArray& lines, const juce::String& what)
{
    std::vector<juce::StringArray> found;

    for (const auto& line : lines)
        if (line.startsWith (what + " "))
            found.push_back (juce::StringArray::fromTokens (line, " ", ""));

    return found;
}
} // namespace

TEST (ArdourPresetTest, FactoryPresetsLoadInArdourAndItsControlsShowThemWhileLanesPlayAcross)
{
    // Ardour 7.3 loads a VST3 preset holding a lock of its own and takes the same lock when the
    // plug-in asks it to restart: a call back from inside froze it for good. Here its own preset
    // loading (what its preset menu does), with the transport stopped and rolling, must return;
    // then its controls show the preset's values (VST3; its headless LV2 property controls hold
    // only what the host wrote), the plug-in holds them (its state, as Ardour stores it), and
    // automation lanes playing across a preset (Play, Touch) keep their values, with nothing
    // written back into any lane (Write too), in both formats. No control that Ardour hides
    // from its lanes takes an automation mode.
    ScopedTempHome home;
    const auto work = home.home().getChildFile ("ardour");
    ASSERT_TRUE (work.createDirectory());

    // The bundles where Ardour looks for them, as links: Ardour takes a VST3 scan cache entry
    // as stale unless it is newer than the module, and stamps it in whole seconds.
    for (const auto& [bundle, folder] : { std::pair{ juce::File (KESTRUNE_VST3_BUNDLE), ".vst3" },
                                          std::pair{ juce::File (KESTRUNE_LV2_BUNDLE), ".lv2" } })
    {
        const auto installDir = home.home().getChildFile (folder);
        ASSERT_TRUE (installDir.createDirectory());
        ASSERT_TRUE (bundle.createSymbolicLink (installDir.getChildFile (bundle.getFileName()), false));
    }

    // Ardour lists its dummy backend only when told to.
    const auto config = home.configFolder().getChildFile ("ardour7/config");
    ASSERT_TRUE (config.getParentDirectory().createDirectory());
    ASSERT_TRUE (config.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour><Config>"
                                         "<Option name=\"hide-dummy-backend\" value=\"0\"/></Config></Ardour>\n"));

    // Headless Ardour reads VST3 plug-ins from its scan cache alone, which its scanner writes.
    {
        juce::ChildProcess scanner;
        ASSERT_TRUE (
            scanner.start (juce::StringArray{ "/usr/bin/env", "LD_LIBRARY_PATH=/usr/lib/ardour7",
                                              "/usr/lib/ardour7/ardour-vst3-scanner", "-q", "-f",
                                              home.home()
                                                  .getChildFile (".vst3")
                                                  .getChildFile (juce::File (KESTRUNE_VST3_BUNDLE).getFileName())
                                                  .getFullPathName() },
                           0));
        ASSERT_TRUE (scanner.waitForProcessToFinish (120000));
        ASSERT_EQ (scanner.getExitCode(), 0u);
    }

    std::map<juce::String, Expected> expected;
    {
        BareVst3Host bare (juce::File (KESTRUNE_VST3_BUNDLE));

        for (const auto* preset : { "E Channel", "N 1081" })
            expected[preset] = expectedAfter (bare, preset);
    }

    ASSERT_EQ (expected["E Channel"].controls.size(), 21u);
    ASSERT_EQ (expected["E Channel"].state.size(), 21u);

    juce::StringArray lines;
    {
        ArdourRun ardour (work);
        lines = ardour.run();
    }

    ASSERT_FALSE (lines.isEmpty());

    // Every step returned and did what it was asked.
    for (const auto& words : linesOf (lines, "end"))
        EXPECT_EQ (words[words.size() - 1], "true") << words.joinIntoString (" ");

    for (const auto& words : linesOf (lines, "rolling"))
        EXPECT_EQ (words[2], "true") << words.joinIntoString (" ");

    // Lanes at 9 dB (0.75) in Play and Touch stand over the preset's 0 dB; the one in Write (OUT
    // Drive, which the preset moves from 6 to 18 dB) is not played, so the preset's value stands
    // there.
    auto lanes = expected["E Channel"];
    lanes.controls["LOW Gain"] = lanes.controls["MID Gain"] = 0.75;
    lanes.state["lowBandGainParam"] = lanes.state["midBandGainParam"] = "9.0";

    const std::pair<const char*, const Expected*> steps[] = {
        { "VST3-stopped", &expected["E Channel"] },
        { "VST3-rolling", &expected["N 1081"] },
        { "LV2-stopped", &expected["E Channel"] },
        { "LV2-rolling", &expected["N 1081"] },
        { "VST3-lanes", &lanes },
        { "LV2-lanes", &lanes },
    };

    for (const auto& [where, after] : steps)
    {
        SCOPED_TRACE (where);

        if (juce::String (where).startsWith ("VST3"))
        {
            std::map<juce::String, double> shown;

            for (const auto& words : linesOf (lines, "value"))
                if (words[1] == where)
                    shown[words.joinIntoString (" ", 3)] = words[2].getDoubleValue();

            ASSERT_EQ (shown.size(), after->controls.size()) << "Ardour's controls of the plug-in's parameters";

            for (const auto& [title, value] : after->controls)
                EXPECT_NEAR (shown[title], value, 1.0e-4) << "Ardour's control " << title;
        }

        const auto stored = juce::String (where).startsWith ("LV2")
                                ? home.home().getChildFile (".lv2/KSN_PLX_Brellix_brellix-" + juce::String (where) +
                                                            ".lv2/brellix-" + where + ".ttl")
                                : home.home().getChildFile (".vst3/presets/Kestrune/KSN PLX Brellix/brellix-" +
                                                            juce::String (where) + ".vstpreset");
        EXPECT_EQ (valuesOfStoredPreset (stored), after->state) << "the plug-in's state, " << stored.getFullPathName();
    }

    // Nothing written back into the lanes: each still holds its two points at 0.75.
    for (const auto* format : { "VST3", "LV2" })
    {
        for (const auto* mode : { "Play", "Touch", "Write" })
        {
            SCOPED_TRACE (juce::String (format) + ", " + mode);
            int points = 0;

            for (const auto& words : linesOf (lines, "lane"))
            {
                if (words[1] == format && words[2] == mode)
                {
                    ++points;
                    EXPECT_EQ (words[3], "0.750000") << words.joinIntoString (" ");
                }
            }

            EXPECT_EQ (points, 2);
        }
    }

    for (const auto& words : linesOf (lines, "lane-control"))
        EXPECT_EQ (words[2], "true") << words.joinIntoString (" ");

    // A control Ardour hides from its lanes never takes automation: its editor aborts opening a
    // session that holds some. The LV2's freeWheeling and enabled ports are such controls.
    const auto hidden = linesOf (lines, "hidden-lane");
    EXPECT_TRUE (std::any_of (hidden.begin(), hidden.end(), [] (const auto& words) { return words[1] == "LV2"; }));

    for (const auto& words : hidden)
        EXPECT_EQ (words[3], "Off") << words.joinIntoString (" ");
}
} // namespace kestrune
