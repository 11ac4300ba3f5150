/*
 * Tests the dialog that confirms deleting a preset: its layout at three scales, the preset name
 * quoted in its question, and its answers. Yes sends the delete action and then closes, while
 * Cancel just closes.
 */
#include "framework/overlays/DeleteUserPresetOverlay.h"
#include "DialogTestSupport.h"

namespace kestrune
{
using namespace kestrune::test;

TEST (DeleteUserPresetOverlayTest, GeometryAtEachScale)
{
    DeleteUserPresetOverlay dialog ("DELETE USER PRESET", "Warm Bus");
    // Scaled values do not all round alike: Cancel's x of 119 gives 148.75 at 1.25 and is expected
    // as 148, while the height 26 gives 32.5 and is expected as 33.
    const struct
    {
        float scale;
        juce::Rectangle<int> size, yes, cancel;
    } cases[] = {
        { 1.0f, { 320, 110 }, { 201, 73, 110, 26 }, { 119, 73, 80, 26 } },
        { 1.25f, { 400, 138 }, { 251, 91, 138, 33 }, { 148, 91, 100, 33 } },
        { 1.5f, { 480, 165 }, { 301, 109, 165, 39 }, { 178, 109, 120, 39 } },
    };

    for (const auto& c : cases)
    {
        dialog.setScale (c.scale);
        EXPECT_EQ (dialog.getLocalBounds(), c.size) << c.scale;
        EXPECT_EQ (dialog.getYesButton().getBounds(), c.yes) << c.scale;
        EXPECT_EQ (dialog.getCancelButton().getBounds(), c.cancel) << c.scale;
    }
}

TEST (DeleteUserPresetOverlayTest, NamesThePresetAndAnswersOnlyOnYes)
{
    DeleteUserPresetOverlay dialog ("DELETE USER PRESET", "Warm Bus");
    EXPECT_EQ (dialog.getTitle(), "DELETE USER PRESET");
    EXPECT_EQ (dialog.getPresetName(), "Warm Bus");
    EXPECT_EQ (dialog.getMessage(), "You are about to delete \"Warm Bus\", are you sure?");
    EXPECT_EQ (dialog.getYesButton().getButtonText(), "Yes, Delete");
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");

    {
        // Each click gets a log of its own, so the close message from Cancel is not counted with
        // the answer to Yes.
        AnsweredDialog answers (dialog);
        click (dialog.getCancelButton());
        EXPECT_EQ (answers.heard(), closedOnly());
    }
    {
        AnsweredDialog answers (dialog);
        click (dialog.getYesButton());
        EXPECT_EQ (answers.heard(), answeredWith ("deleteUserPresetOverlay_delete"));
    }
}
} // namespace kestrune
