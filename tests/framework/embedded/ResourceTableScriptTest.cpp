#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// The resource table is written by a CMake script at configuration; these run that script as
// the build does and read what it writes or says.

namespace kestrune
{
namespace
{
struct ScriptRun
{
    juce::uint32 exitCode;
    juce::String output;
};

ScriptRun runTableScript (const juce::File& table, const juce::String& names, const juce::String& symbols)
{
    juce::ChildProcess cmake;
    const juce::StringArray command{ KESTRUNE_CMAKE_COMMAND,
                                     "-DOUTPUT=" + table.getFullPathName(),
                                     "-DNAMES=" + names,
                                     "-DSYMBOLS=" + symbols,
                                     "-P",
                                     KESTRUNE_RESOURCE_TABLE_SCRIPT };

    if (!cmake.start (command))
        return { 255u, "cannot start cmake" };

    const auto output = cmake.readAllProcessOutput();

    // The exit code is known only once the process has ended, not when its output does.
    if (!cmake.waitForProcessToFinish (120000))
        return { 255u, output + " (cmake did not finish)" };

    return { cmake.getExitCode(), output };
}
} // namespace

using ResourceTableScriptTest = kestrune::test::TempHomeTest;

TEST_F (ResourceTableScriptTest, WritesOneCasePerNameKeyedByItsHash)
{
    const auto table = tempHome.home().getChildFile ("table.cpp");
    const auto run =
        runTableScript (table, juce::String (juce::CharPointer_UTF8 ("a;bell_up_100_png;zzzzzzz;\xc3\xa9")), "A;B;C;D");
    ASSERT_EQ (run.exitCode, 0u) << run.output;

    const auto text = table.loadFileAsString();
    EXPECT_TRUE (text.contains ("case 97: // a\n            size = (int) ASize;\n            return A;")) << text;
    EXPECT_TRUE (text.contains ("case 645020147: // bell_up_100_png")) << text;
    EXPECT_TRUE (text.contains ("case 215481018: // zzzzzzz")) << text;
    // UTF-8 bytes count as signed: 0xC3 is -61, 0xA9 is -87, so -61 x 31 - 87.
    EXPECT_TRUE (text.contains ("case -1978: //")) << text;
    EXPECT_TRUE (text.contains ("default:\n            size = 0;\n            return nullptr;")) << text;
}

TEST_F (ResourceTableScriptTest, TwoNamesWithTheSameHashStopTheBuild)
{
    // "Aa" and "BB" both hash to 2112.
    const auto table = tempHome.home().getChildFile ("table.cpp");
    const auto run = runTableScript (table, "help_xml;Aa;BB", "H;A;B");
    EXPECT_NE (run.exitCode, 0u);
    EXPECT_TRUE (run.output.contains ("Embedded resources Aa and BB have the same name hash 2112")) << run.output;
    EXPECT_FALSE (table.exists());
}
} // namespace kestrune
