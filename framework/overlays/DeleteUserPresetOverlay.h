#pragma once

#include "framework/overlays/WindowOverlay.h"

namespace kestrune
{
/**
    Asks whether to delete the user preset named in its question (the one active when it
    opened). "Yes, Delete" sends "deleteUserPresetOverlay_delete", then the change message;
    the editor deletes the active preset when the action arrives, and only while it is still the
    one named. Message thread only.
*/
class DeleteUserPresetOverlay : public WindowOverlay
{
public:
    DeleteUserPresetOverlay (const juce::String& title, const juce::String& activePresetName);
    ~DeleteUserPresetOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** As WindowOverlay's, then the size for the new scale: int(320.5 x s) by int(110.5 x s). */
    void setScale (float newScale) override;

    const juce::String& getPresetName() const noexcept { return presetName; }
    /** "You are about to delete "NAME", are you sure?" */
    juce::String getMessage() const;

    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::String presetName;
    juce::TextButton yesButton;
    juce::TextButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteUserPresetOverlay)
};
} // namespace kestrune
