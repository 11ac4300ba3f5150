#pragma once

#include "framework/overlays/WindowOverlay.h"

namespace kestrune
{
/**
    Asks whether the current state becomes the default preset. "Yes, overwrite" sends
    "overwriteDefaultPresetOverlay_overwrite", then the change message. Message thread only.
*/
class OverwriteDefaultPresetOverlay : public WindowOverlay, public juce::ChangeListener
{
public:
    explicit OverwriteDefaultPresetOverlay (const juce::String& title);
    ~OverwriteDefaultPresetOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** As WindowOverlay's, then the size for the new scale: int(330.5 x s) by int(140.5 x s). */
    void setScale (float newScale) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    juce::TextButton& getConfirmButton() noexcept { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** Two lines joined by a line feed. */
    static const char* const message;

private:
    juce::TextButton confirmButton;
    juce::TextButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverwriteDefaultPresetOverlay)
};
} // namespace kestrune
