#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrune
{
/**
    A line in the Standalone window's title bar, beside its "Options" button, saying what became
    of the audio device (it does not answer, it stopped) and how to open it again; also printed
    on standard error, for a user who started it from a terminal. Message thread.
*/
class StandaloneDeviceNotice final : public juce::Component, private juce::ComponentListener
{
public:
    explicit StandaloneDeviceNotice (juce::DocumentWindow& window);
    ~StandaloneDeviceNotice() override;

    /** Shows `text` (and prints it once), or hides the line for an empty one. */
    void say (const juce::String& text);

    juce::String getText() const { return text; }

    void paint (juce::Graphics& g) override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void place();

    juce::DocumentWindow& window;
    juce::String text;
};
} // namespace kestrune
