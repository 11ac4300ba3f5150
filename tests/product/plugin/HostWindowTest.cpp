// The host's window follows the plug-in's editor when the user picks another UI scale from the
// editor's context menu, in the host of ours on the virtual display the bundle stage runs under.
// The real pointer and keys: its tests run one at a time.

#include "BundleHost.h"
#include "support/RealPointer.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Registered before the test main's JUCE environment: set up before it, torn down after it.
[[maybe_unused]] testing::Environment* const toleratePluginThreadRestarts =
    testing::AddGlobalTestEnvironment (new ToleratePluginThreadRestarts());

using HostWindowTest = BundleEditorTest;

/** What an X tool prints, "" when it failed. */
juce::String toolOutput (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start (command))
        return {};

    const auto output = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? output.trim() : juce::String();
}

/** The plug-in's context menu: a window of this process that JUCE names "menu". */
juce::String findMenuWindow()
{
    return toolOutput (
               { "xdotool", "search", "--all", "--onlyvisible", "--pid", juce::String (getpid()), "--name", "^menu$" })
        .upToFirstOccurrenceOf ("\n", false, false);
}

/** Runs the host's message loop until done() holds, or gives up after seconds (done() may ask X
    tools, which take their time). */
template <typename Done>
bool loopUntil (Done&& done, int seconds = 10)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;

    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

/** The innermost window in the host's window of peer (the plug-in's own), as the X server has
    it: its id and size ("715x223"). */
struct PluginWindow
{
    juce::String id, size;
};

PluginWindow innermostWindow (juce::ComponentPeer& peer)
{
    const auto tree = juce::StringArray::fromLines (
        toolOutput ({ "xwininfo", "-tree", "-id", juce::String ((juce::pointer_sized_int) peer.getNativeHandle()) }));
    int depth = 0;
    PluginWindow found;

    for (const auto& line : tree)
    {
        // "     0x1a00004 (has no name): ()  715x223+0+0  +52+52"
        const int indent = line.indexOfAnyOf ("0123456789");
        if (line.trimStart().startsWith ("0x") && indent > depth)
        {
            depth = indent;
            found = { line.trimStart().upToFirstOccurrenceOf (" ", false, false),
                      line.fromLastOccurrenceOf ("()", false, false).trim().upToFirstOccurrenceOf ("+", false, false) };
        }
    }

    return found;
}

/** Presses the right button on the background of the plug-in's window (left of the controls at
    any scale), picks the scale item downs rows down in its menu with the arrow keys while the
    button is held (a release soon after the press can close the menu again), releases it, and
    waits for the plug-in's window to take size. As a user would, it tries again when no menu
    came (the editor's first frames keep clicks off), the menu closed before its keys arrived, or
    the size did not come. */
::testing::AssertionResult chooseScaleFromMenu (juce::ComponentPeer& host, int downs, const juce::String& size)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto window = innermostWindow (host);
        const float scale = (float) window.size.getIntValue() / 715.0f;
        runXdotool ({ "mousemove", "--sync", "0", "0" });
        if (!runXdotool ({ "mousemove", "--sync", "--window", window.id, juce::String (juce::roundToInt (40 * scale)),
                           juce::String (juce::roundToInt (70 * scale)), "mousedown", "3" }))
            return ::testing::AssertionFailure() << "xdotool could not press on the plug-in's window";

        juce::String menu;
        bool keysArrived = loopUntil ([&] { return (menu = findMenuWindow()).isNotEmpty(); }, 3);
        for (int i = 0; keysArrived && i < downs; ++i)
            keysArrived = runXdotool ({ "key", "--window", menu, "Down" });
        // The menu closes on it, sometimes before xdotool is done with it: the size tells.
        if (keysArrived)
            runXdotool ({ "key", "--window", menu, "Return" });
        runXdotool ({ "mouseup", "3" });

        if (keysArrived && loopUntil ([&] { return innermostWindow (host).size == size; }))
            return ::testing::AssertionSuccess();
    }

    return ::testing::AssertionFailure() << "the plug-in's window is " << innermostWindow (host).size
                                         << " after five tries";
}
} // namespace

TEST_P (HostWindowTest, TheHostsWindowFollowsTheEditorThroughEveryScale)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (loopUntil ([&] { return innermostWindow (*peer).size == "715x223"; }));

    struct Step
    {
        const char* scale;
        int downs;
        const char* size;
    };

    for (const auto& step :
         { Step{ "150%", 3, "1073x335" }, Step{ "100%", 1, "715x223" }, Step{ "125%", 2, "894x279" } })
    {
        SCOPED_TRACE (step.scale);
        // The plug-in's window, the host's component and the host's window, all at the editor's
        // size.
        ASSERT_TRUE (chooseScaleFromMenu (*peer, step.downs, step.size));
        const auto size = [&] { return juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()); };
        EXPECT_TRUE (loopUntil ([&] { return size() == step.size; })) << size();
        EXPECT_EQ (peer->getBounds().getWidth(), editor->getWidth());
        EXPECT_EQ (peer->getBounds().getHeight(), editor->getHeight());
    }

    closeEditor (*instance, editor);
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostWindowTest, testing::Values (Format::vst3, Format::lv2), formatName);
} // namespace kestrune
