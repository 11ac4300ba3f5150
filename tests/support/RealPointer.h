#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace kestrune::test
{
/** The real pointer of the X display, moved and clicked by xdotool (XTest), so the X server
    delivers the events as it would for a user: presses, focus changes and crossings included.
    Display tests only; the arguments go as a list, never through a shell. Returns whether
    xdotool ran and succeeded. Pump messages afterwards: the events arrive asynchronously. */
inline bool runXdotool (const juce::StringArray& arguments)
{
    juce::StringArray command{ "xdotool" };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (!process.start (command, 0))
        return false;

    process.waitForProcessToFinish (10000);
    return process.getExitCode() == 0;
}

inline bool moveRealPointerTo (juce::Point<int> screen)
{
    return runXdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) });
}

inline bool clickRealPointerAt (juce::Point<int> screen)
{
    return moveRealPointerTo (screen) && runXdotool ({ "click", "1" });
}
} // namespace kestrune::test
