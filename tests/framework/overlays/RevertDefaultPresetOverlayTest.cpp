/*
 * Checks the confirmation dialog for reverting the default preset: its layout at three scales, its
 * texts, and that Yes sends the revert action while Cancel merely closes.
 */
#include "framework/overlays/RevertDefaultPresetOverlay.h"
#include "DialogTestSupport.h"

namespace kestrune
{
using namespace kestrune::test;

TEST (RevertDefaultPresetOverlayTest, GeometryAtEachScale)
{
    RevertDefaultPresetOverlay dialog ("REVERT DEFAULT PRESET");
    const struct
    {
        float scale;
        juce::Rectangle<int> size, yes, cancel;
    } cases[] = {
        { 1.0f, { 360, 140 }, { 241, 103, 110, 26 }, { 159, 103, 80, 26 } },
        { 1.25f, { 450, 175 }, { 301, 128, 138, 33 }, { 198, 128, 100, 33 } },
        { 1.5f, { 540, 210 }, { 361, 154, 165, 39 }, { 238, 154, 120, 39 } },
    };

    for (const auto& c : cases)
    {
        // One dialog is rescaled in place, so later cases also show that nothing is left over from
        // the scale before. Expected positions drop their fraction while sizes round up: at 1.25
        // the Yes button's y is 103 × 1.25 = 128.75, taken as 128, and its height 26 × 1.25 =
        // 32.5, taken as 33.
        dialog.setScale (c.scale);
        EXPECT_EQ (dialog.getLocalBounds(), c.size) << c.scale;
        EXPECT_EQ (dialog.getYesButton().getBounds(), c.yes) << c.scale;
        EXPECT_EQ (dialog.getCancelButton().getBounds(), c.cancel) << c.scale;
    }
}

TEST (RevertDefaultPresetOverlayTest, AnswersOnlyOnYes)
{
    RevertDefaultPresetOverlay dialog ("REVERT DEFAULT PRESET");
    EXPECT_EQ (dialog.getTitle(), "REVERT DEFAULT PRESET");
    EXPECT_EQ (dialog.getYesButton().getButtonText(), "Yes, Delete");
    EXPECT_STREQ (RevertDefaultPresetOverlay::message,
                  "You are about to revert your default preset back to the factory setting, are you sure?");

    {
        AnsweredDialog answers (dialog);
        click (dialog.getCancelButton());
        EXPECT_EQ (answers.heard(), closedOnly());
    }
    {
        AnsweredDialog answers (dialog);
        click (dialog.getYesButton());
        EXPECT_EQ (answers.heard(), answeredWith ("revertDefaultPresetOverlay_revert"));
    }
}
} // namespace kestrune
