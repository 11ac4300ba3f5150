#pragma once

namespace kestrune
{
/** JUCE's Standalone window (its title bar, the "Options" button, the muted-input notice) and
    its Audio/MIDI settings window take JUCE's own LookAndFeel_V4. The product's editor makes its
    overlay look the process default, for its own alert windows; JUCE's windows would take it too,
    and it does not fit them (the title under the "Options" button, labels in black frames). The
    editor inside keeps its own look: it sets it on itself.

    The main window is styled once it is complete, a settings window when it takes the keyboard
    focus (JUCE makes it modal and gives it the focus as it opens). Installed once per process; in
    a plug-in (no JUCE application) it does nothing. Message thread only. */
void installStandaloneWindowLook();
} // namespace kestrune
