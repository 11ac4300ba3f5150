#pragma once

namespace kestrune
{
/** The Standalone ends on SIGTERM, SIGHUP and SIGINT (a session log-out, `kill`, Ctrl+C in its
    terminal) as on its close button: the signal only wakes the message thread, which asks the
    application to quit, and JUCE's Standalone saves the plug-in's state before it quits (JUCE's
    own SIGINT handler quits without saving; ours replaces it). Installed once per process; in
    a plug-in (no JUCE application) it does nothing. Message thread only. */
void installStandaloneQuitSignals();

/** How long a quit may take, from its start, before the process ends there (exit status 0):
    longer than the quit's own bounded steps (the device's close, a few seconds), short enough
    for a session's log-out. */
constexpr int quitBoundSeconds = 6;

/** Starts the quit's bound (SIGTERM, SIGHUP and SIGINT start it themselves, before the message
    thread hears of them). Any thread; again is harmless. */
void boundStandaloneQuit();
} // namespace kestrune
