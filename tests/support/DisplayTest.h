#pragma once

#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string_view>

namespace kestrune::test
{
/** The display name the GUI test main gives a process started without DISPLAY: JUCE falls
    back to ":0" when DISPLAY is unset, so a headless test would connect to (and could hang
    on) whatever X server runs there. Nothing listens on this one, so XOpenDisplay fails at once. */
inline constexpr const char* noDisplayName = ":32767";

/** True when an X display is there for real windows. */
inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && std::string_view (display) != noDisplayName;
}

/** Gives a desktop window of ours the keyboard focus, as a user's click into it does, and waits
    until it has it. A request made before the window manager has mapped the window is dropped,
    so it is made again until it holds. Open a popup menu only from a focused window: JUCE's menus
    close themselves at their first tick while no window of the process has the focus, often
    before a test under load has seen them. A window that wants the keyboard focus (a dialog or
    document window) must also hold JUCE's: JUCE takes it when it handles the focus event, but
    only if the X server still gives the window the focus then, and a window manager passing the
    focus around in between left a window focused by the server and by nobody in JUCE, never
    active (seen under load). Message thread. */
inline bool focusWindow (juce::Component& window)
{
    return pumpMessagesUntil (
        [&window]
        {
            auto* peer = window.getPeer();
            if (peer == nullptr)
                return false;
            const auto focused = [&]
            { return peer->isFocused() && (!window.getWantsKeyboardFocus() || window.hasKeyboardFocus (true)); };
            if (!focused())
                window.toFront (true);
            return focused();
        });
}

/** Fixture for tests that need real windows: desktop windows, dialog windows, popup menus
    shown for real, hover tips, the system clipboard. Their test binary carries the ctest label
    "display" (kestrune_add_test ... LABELS display) and the test command runs it under
    tools/with-virtual-display.sh; without a display the tests skip themselves, so a plain
    ctest runs anywhere. Run the message loop with pumpMessagesUntil (support/MessagePump.h). */
class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh ctest -L display";
    }
};
} // namespace kestrune::test
