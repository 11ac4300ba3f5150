#pragma once

namespace kestrune
{
/** The Standalone ends on SIGTERM, SIGHUP and SIGINT (a session log-out, `kill`, Ctrl+C in its
    terminal) as on its close button: the signal only wakes the message thread, which asks the
    application to quit, and JUCE's Standalone saves the plug-in's state before it quits (JUCE's
    own SIGINT handler quits without saving; ours replaces it). Installed once per process; in
    a plug-in (no JUCE application) it does nothing. Message thread only. */
void installStandaloneQuitSignals();
} // namespace kestrune
