#include "framework/overlays/OverwriteUserPresetOverlay.h"

#include "framework/params/ParamStateController.h"

namespace kestrune
{
namespace
{
juce::String activePresetName (const ParamStateController& controller)
{
    const kestrune::RankedScopedLock sl (controller.getLock());
    return controller.getPresetName (controller.getActivePresetIndex());
}
} // namespace

OverwriteUserPresetOverlay::OverwriteUserPresetOverlay (const juce::String& windowTitle,
                                                        ParamStateController& stateController)
    : AddUserPresetOverlay (windowTitle, stateController)
{
    actionPrefix = "overwriteUserPresetOverlay_";
    createButton.setButtonText ("Overwrite preset");
    setBounds (getX(), getY(), (int) (baseWidth * scale), (int) (baseHeight * scale));

    // The stored name as it is: the user may keep it even where the field's rules would not
    // let it be typed.
    presetName = activePresetName (*controller);
    openedPresetName = presetName;
    presetNameEditor.setText (presetName, false);
    // Selected, as name fields open: typing replaces the old name instead of adding to it.
    presetNameEditor.selectAll();
    updateCreateButton();
}

OverwriteUserPresetOverlay::~OverwriteUserPresetOverlay() = default;

void OverwriteUserPresetOverlay::paint (juce::Graphics& g)
{
    paintNameDialog (g, "You are about to overwrite the user preset.");
}

bool OverwriteUserPresetOverlay::acceptsName (const juce::String& trimmedName) const
{
    if (trimmedName.isEmpty())
        return false;
    if (!controller->presetNameExists (trimmedName, true))
        return true;
    return trimmedName == activePresetName (*controller);
}
} // namespace kestrune
