#pragma once

#include "framework/overlays/WindowOverlay.h"

namespace kestrune
{
/**
    Asks whether the default preset goes back to its factory setting. "Yes, Delete" (reverting
    removes the stored default) sends "revertDefaultPresetOverlay_revert", then the change
    message. Message thread only.
*/
class RevertDefaultPresetOverlay : public WindowOverlay
{
public:
    explicit RevertDefaultPresetOverlay (const juce::String& title);
    ~RevertDefaultPresetOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** As WindowOverlay's, then the size for the new scale: int(360.5 x s) by int(140.5 x s). */
    void setScale (float newScale) override;

    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    static const char* const message;

private:
    juce::TextButton yesButton;
    juce::TextButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RevertDefaultPresetOverlay)
};
} // namespace kestrune
