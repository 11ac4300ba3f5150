#pragma once

namespace kestrune
{
/** The Standalone ends on SIGTERM and SIGHUP (a session log-out, `kill`) as on its close
    button: the signal only wakes the message thread, which asks the application to quit, and
    JUCE's Standalone saves the plug-in's state before it quits. Installed once per process; in
    a plug-in (no JUCE application) it does nothing. Message thread only. */
void installStandaloneQuitSignals();
} // namespace kestrune
