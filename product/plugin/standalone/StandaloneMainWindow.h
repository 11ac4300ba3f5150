#pragma once

#include "product/plugin/standalone/StandaloneDeferredAudioStart.h"

#include "product/plugin/standalone/StandaloneWindowPlace.h"

namespace kestrune
{
/**
    JUCE's Standalone window, with its "Options" menu offering JUCE's own items. The windows an
    item opens (the Audio/MIDI settings, the choosers that save and load a state) take the
    Standalone's readable look before they are first drawn (installStandaloneWindowLook). Its
    place in the settings is where the X server last showed it (StandaloneWindowPlace). The
    Standalone application only.
*/
class StandaloneMainWindow final : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;
    ~StandaloneMainWindow() override;

    /** Writes the window's place into the settings (where the X server last showed it). */
    void storePlace();

    /** Ends every modal window of the process at once (the Audio/MIDI settings, JUCE's
        choosers, message boxes and menus), their callbacks told 0 and those JUCE owns deleted, as
        JUCE's quit request does before it quits: the settings window uses the plug-in holder's
        device manager, which goes with this window. */
    static void closeModalWindows();

private:
    void buttonClicked (juce::Button*) override;
    void closeButtonPressed() override;
    void resized() override;

    StandaloneWindowPlace place{ *this };
};
} // namespace kestrune
