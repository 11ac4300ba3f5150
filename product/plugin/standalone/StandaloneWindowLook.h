#pragma once

namespace kestrune
{
/** JUCE's Standalone window (its title bar, the "Options" button, the muted-input notice), its
    Audio/MIDI settings window and its choosers that save and load a state take JUCE's own
    LookAndFeel_V4 (the file-name label shown whole, as in the product's own choosers). The
    product's editor makes its overlay look the process default, for its own alert windows;
    JUCE's windows would take it too, and it does not fit them (the title under the "Options"
    button, labels in black frames, light text on light fields). The editor inside keeps its own
    look: it sets it on itself.

    The main window is styled once it is complete, another window when it takes the keyboard
    focus (JUCE makes it modal and gives it the focus as it opens) or when
    styleStandaloneWindows is called. Installed once per process; in a plug-in (no JUCE
    application) it does nothing. Message thread only. */
void installStandaloneWindowLook();

/** Styles every window of the Standalone's own that is open now, before it is first drawn when
    called as JUCE makes it. Does nothing before installStandaloneWindowLook. */
void styleStandaloneWindows();
} // namespace kestrune
