#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace kestrune
{
namespace
{
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}
} // namespace

using ArtDeterminismTest = kestrune::test::TempHomeTest;

// The build's art and a second run of the generator must be the same bytes: nothing in the
// drawing may depend on the time, the run or the order of threads.
TEST_F (ArtDeterminismTest, ASecondRunWritesTheSameBytes)
{
    const juce::File built (KESTRUNE_ART_IMAGE_DIR);
    const auto again = tempHome.home().getChildFile ("art");
    const auto sources = tempHome.home().getChildFile ("sources");

    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray{ KESTRUNE_ARTGEN, again.getFullPathName(),
                                                     sources.getFullPathName(), KESTRUNE_ARTGEN_FONT }));
    const auto output = generator.readAllProcessOutput();
    // The exit code is known only once the process has ended, not when its output does.
    ASSERT_TRUE (generator.waitForProcessToFinish (120000));
    ASSERT_EQ (generator.getExitCode(), 0u) << output;

    // 264 buttons, 12 backgrounds, 3 LED strips, 3 fields, 2 knob images, the glow, 2 shapes. The
    // build's folder may also hold files an older generator wrote; only this run's are compared.
    const auto newFiles = filesIn (again);
    ASSERT_EQ (newFiles.size(), 287);

    for (const auto& file : newFiles)
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (built.getChildFile (file.getFileName()).loadFileAsData (a)) << file.getFileName();
        ASSERT_TRUE (file.loadFileAsData (b));
        EXPECT_TRUE (a == b) << file.getFileName();
    }

    // The embedded sources are written from the same bytes.
    EXPECT_TRUE (sources.getChildFile ("KestruneArt.h").existsAsFile());
    EXPECT_EQ (sources.findChildFiles (juce::File::findFiles, false, "KestruneArt*.cpp").size(), 4);
}

TEST_F (ArtDeterminismTest, AMissingTypefaceFailsWithAMessage)
{
    juce::ChildProcess generator;
    const auto missing = tempHome.home().getChildFile ("missing.ttf");
    ASSERT_TRUE (generator.start (
        juce::StringArray{ KESTRUNE_ARTGEN, tempHome.home().getChildFile ("a").getFullPathName(),
                           tempHome.home().getChildFile ("b").getFullPathName(), missing.getFullPathName() }));
    const auto output = generator.readAllProcessOutput();
    // The exit code is known only once the process has ended, not when its output does.
    ASSERT_TRUE (generator.waitForProcessToFinish (120000));
    EXPECT_EQ (generator.getExitCode(), 1u);
    EXPECT_TRUE (output.contains ("cannot load the typeface")) << output;
    EXPECT_FALSE (tempHome.home().getChildFile ("b").exists());
}
} // namespace kestrune
