#pragma once

#include "product/plugin/StandaloneDeferredAudioStart.h"

namespace kestrune
{
/**
    JUCE's Standalone window, with its "Options" menu offering JUCE's own items. The windows an
    item opens (the Audio/MIDI settings, the choosers that save and load a state) take the
    Standalone's readable look before they are first drawn (installStandaloneWindowLook). The
    Standalone application only.
*/
class StandaloneMainWindow final : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

private:
    void buttonClicked (juce::Button*) override;
    void resized() override;
};
} // namespace kestrune
