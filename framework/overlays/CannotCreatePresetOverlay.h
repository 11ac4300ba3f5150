#pragma once

#include "framework/overlays/WindowOverlay.h"

namespace kestrune
{
/** The notice that every user preset slot is taken; "Ok" closes it. Sends no action. */
class CannotCreatePresetOverlay : public WindowOverlay
{
public:
    explicit CannotCreatePresetOverlay (const juce::String& title);
    ~CannotCreatePresetOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** As WindowOverlay's, then the size for the new scale: int(320.5 x s) by int(110.5 x s). */
    void setScale (float newScale) override;

    juce::TextButton& getOkButton() noexcept { return okButton; }

    static const char* const message;

private:
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CannotCreatePresetOverlay)
};
} // namespace kestrune
