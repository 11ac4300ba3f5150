/*
 * Checks the overwrite dialog's layout at three scales, then its wording and what its owner hears
 * from each button. Both tests work on the component directly, without opening a window here.
 */
#include "framework/overlays/OverwriteDefaultPresetOverlay.h"
#include "DialogTestSupport.h"

namespace kestrune
{
using namespace kestrune::test;

TEST (OverwriteDefaultPresetOverlayTest, GeometryAtEachScale)
{
    // One dialog goes through all the scales, so each setScale must replace the previous scale
    // rather than multiply it.
    OverwriteDefaultPresetOverlay dialog ("OVERWRITE DEFAULT PRESET");
    const struct
    {
        float scale;
        // Expected bounds are literals because plain rounding does not give them all: at 1.25 the
        // width 412.5 becomes 413, but the cancel button's x of 142.5 becomes 142.
        juce::Rectangle<int> size, confirm, cancel;
    } cases[] = {
        { 1.0f, { 330, 140 }, { 196, 102, 120, 26 }, { 114, 102, 80, 26 } },
        { 1.25f, { 413, 175 }, { 245, 128, 150, 33 }, { 142, 128, 100, 33 } },
        { 1.5f, { 495, 210 }, { 294, 152, 180, 39 }, { 171, 152, 120, 39 } },
    };

    for (const auto& c : cases)
    {
        dialog.setScale (c.scale);
        // The scale is printed on failure to show which row broke.
        EXPECT_EQ (dialog.getLocalBounds(), c.size) << c.scale;
        EXPECT_EQ (dialog.getConfirmButton().getBounds(), c.confirm) << c.scale;
        EXPECT_EQ (dialog.getCancelButton().getBounds(), c.cancel) << c.scale;
    }
}

TEST (OverwriteDefaultPresetOverlayTest, AnswersOnlyOnConfirm)
{
    OverwriteDefaultPresetOverlay dialog ("OVERWRITE DEFAULT PRESET");
    EXPECT_EQ (dialog.getTitle(), "OVERWRITE DEFAULT PRESET");
    EXPECT_EQ (dialog.getConfirmButton().getButtonText(), "Yes, overwrite");
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");
    EXPECT_STREQ (OverwriteDefaultPresetOverlay::message,
                  "You are about to overwrite the default preset. Are you sure?\n"
                  "(the default preset can be reset to factory any time).");

    {
        AnsweredDialog answers (dialog);
        click (dialog.getCancelButton());
        EXPECT_EQ (answers.heard(), closedOnly());
    }
    {
        // A new listener scope, so the earlier cancel is not counted here.
        AnsweredDialog answers (dialog);
        click (dialog.getConfirmButton());
        EXPECT_EQ (answers.heard(), answeredWith ("overwriteDefaultPresetOverlay_overwrite"));
    }
}
} // namespace kestrune
