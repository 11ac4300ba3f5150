#pragma once

#include "framework/overlays/AddUserPresetOverlay.h"

namespace kestrune
{
/**
    Overwrites or renames the active user preset. Opens with the active preset's name in the
    field (as stored, not filtered) and the button enabled for it. The rule also accepts the
    active preset's own name, exactly as it is, but neither another preset's name nor a change
    of letter case alone. Sends "overwriteUserPresetOverlay_add". Message thread only.
*/
class OverwriteUserPresetOverlay : public AddUserPresetOverlay
{
public:
    OverwriteUserPresetOverlay (const juce::String& title, ParamStateController& controller);
    ~OverwriteUserPresetOverlay() override;

    void paint (juce::Graphics&) override;

    /** The name of the preset that was active when the dialog opened. */
    const juce::String& getOpenedPresetName() const noexcept { return openedPresetName; }

protected:
    bool acceptsName (const juce::String& trimmedName) const override;

private:
    juce::String openedPresetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverwriteUserPresetOverlay)
};
} // namespace kestrune
