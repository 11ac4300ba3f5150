/*
 * Tests the notice shown when no preset slot is free: its layout at three scales, its fixed texts,
 * and its single button, which closes the dialog without sending an answer.
 */
#include "framework/overlays/CannotCreatePresetOverlay.h"
#include "DialogTestSupport.h"

namespace kestrune
{
using namespace kestrune::test;

TEST (CannotCreatePresetOverlayTest, GeometryAtEachScale)
{
    CannotCreatePresetOverlay dialog ("ALL USER PRESET SLOTS IN USE");
    // Half pixels fall both ways at 1.25: the height 110 gives 137.5 and is expected as 138, while
    // the button's x of 226 gives 282.5 and is expected as 282.
    const struct
    {
        float scale;
        juce::Rectangle<int> size, ok;
    } cases[] = {
        { 1.0f, { 320, 110 }, { 226, 74, 80, 22 } },
        { 1.25f, { 400, 138 }, { 282, 92, 100, 28 } },
        { 1.5f, { 480, 165 }, { 339, 111, 120, 33 } },
    };

    for (const auto& c : cases)
    {
        dialog.setScale (c.scale);
        EXPECT_EQ (dialog.getLocalBounds(), c.size) << c.scale;
        EXPECT_EQ (dialog.getOkButton().getBounds(), c.ok) << c.scale;
    }
}

TEST (CannotCreatePresetOverlayTest, OkClosesWithoutAnswer)
{
    CannotCreatePresetOverlay dialog ("ALL USER PRESET SLOTS IN USE");
    AnsweredDialog answers (dialog);

    EXPECT_EQ (dialog.getTitle(), "ALL USER PRESET SLOTS IN USE");
    EXPECT_EQ (dialog.getOkButton().getButtonText(), "Ok");
    EXPECT_STREQ (CannotCreatePresetOverlay::message,
                  "All available preset slots are already in use. You'll have to delete at least one preset "
                  "before creating a new one.");

    click (dialog.getOkButton());
    EXPECT_EQ (answers.heard(), closedOnly());
}
} // namespace kestrune
