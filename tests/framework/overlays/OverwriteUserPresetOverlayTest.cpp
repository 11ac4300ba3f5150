/*
 * Exercises the dialog that overwrites the active user preset, from the state it opens in to the
 * answer it sends. The fixture saves two user presets first, so a dialog built on the controller
 * opens with the second one's name. The tests then type into the name editor and read the outcome
 * from the create button, getPresetName and the logged answers. The active name is accepted
 * unchanged, while other taken names and mere case changes are refused.
 */
#include "framework/overlays/OverwriteUserPresetOverlay.h"
#include "DialogTestSupport.h"
#include "framework/params/TestPresetStore.h"

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class OverwriteUserPresetOverlayTest : public TempHomeTest
{
protected:
    std::unique_ptr<ParamStateController> controller = makeTestController();

    /** Saves user presets "Other One" and then "Warm Bus", which stays active. */
    void SetUp() override
    {
        // The order decides which preset is active, since the last one saved stays so. The free
        // slot is looked up again on each pass because the first save has used one; a negative
        // slot ends SetUp before anything is saved to it.
        for (const char* name : { "Other One", "Warm Bus" })
        {
            const int slot = controller->getManager().findFreeUserPresetSlot (controller->getPresetFileName());
            ASSERT_GE (slot, 0);
            ASSERT_TRUE (controller->saveUserPreset (slot, name));
        }
    }
};
} // namespace

TEST_F (OverwriteUserPresetOverlayTest, OpensWithTheActiveNameAndOverwriteEnabled)
{
    OverwriteUserPresetOverlay dialog ("OVERWRITE USER PRESET", *controller);

    EXPECT_EQ (dialog.getTitle(), "OVERWRITE USER PRESET");
    EXPECT_EQ (dialog.getNameEditor().getText(), "Warm Bus");
    EXPECT_EQ (dialog.getPresetName(), "Warm Bus");
    EXPECT_EQ (dialog.getCreateButton().getButtonText(), "Overwrite preset");
    EXPECT_EQ (dialog.getActionPrefix(), "overwriteUserPresetOverlay_");
    EXPECT_TRUE (dialog.getCreateButton().isEnabled());
}

TEST_F (OverwriteUserPresetOverlayTest, TypingAtOnceReplacesTheOldName)
{
    OverwriteUserPresetOverlay dialog ("OVERWRITE USER PRESET", *controller);
    dialog.setScale (1.5f);

    typeOnOpening (dialog.getNameEditor(), "X");
    EXPECT_EQ (dialog.getNameEditor().getText(), "X");
    EXPECT_TRUE (dialog.getCreateButton().isEnabled());
}

TEST_F (OverwriteUserPresetOverlayTest, GeometryAtEachScale)
{
    OverwriteUserPresetOverlay dialog ("OVERWRITE USER PRESET", *controller);
    expectNameDialogLayout (dialog, dialog.getNameEditor(), dialog.getCreateButton(), dialog.getCancelButton());
}

TEST_F (OverwriteUserPresetOverlayTest, KeepsItsOwnNameButTakesNoOtherNorACaseChange)
{
    OverwriteUserPresetOverlay dialog ("OVERWRITE USER PRESET", *controller);
    const struct
    {
        const char* typed;
        bool enabled;
    } cases[] = {
        { "Warm Bus", true },    // its own name, exactly
        { "  Warm Bus ", true }, // the same once trimmed
        { "warm bus", false },   // only the case changed
        { "Other One", false },  // another user preset
        { "default", false },    // a factory preset
        { "Cold Bus", true },    // a new name
        { "  ", false },
    };

    // One dialog takes the cases in turn, so the button has to switch both ways: on after "  Warm
    // Bus ", off after "warm bus", on again at "Cold Bus".
    for (const auto& c : cases)
    {
        retype (dialog.getNameEditor(), c.typed);
        EXPECT_EQ (dialog.getCreateButton().isEnabled(), c.enabled) << "'" << c.typed << "'";
    }
}

TEST_F (OverwriteUserPresetOverlayTest, CommittingAnswersWithTheName)
{
    const struct
    {
        const char* typed; // nullptr: left as opened
        const char* committed;
    } cases[] = { { nullptr, "Warm Bus" }, { " Cold Bus ", "Cold Bus" } };

    for (const auto& c : cases)
    {
        // A fresh dialog per case, so the first one still shows the name it opened with and the
        // log holds a single answer.
        OverwriteUserPresetOverlay dialog ("OVERWRITE USER PRESET", *controller);
        AnsweredDialog answers (dialog);
        if (c.typed != nullptr)
            retype (dialog.getNameEditor(), c.typed);

        click (dialog.getCreateButton());
        EXPECT_EQ (answers.heard(), answeredWith ("overwriteUserPresetOverlay_add"));
        EXPECT_EQ (dialog.getPresetName(), c.committed);
    }
}

TEST_F (OverwriteUserPresetOverlayTest, ReturnOnACaseChangeDoesNothing)
{
    OverwriteUserPresetOverlay dialog ("OVERWRITE USER PRESET", *controller);
    AnsweredDialog answers (dialog);

    // The text differs from the active name in case alone, which leaves the create button
    // disabled; Return must not get past that.
    retype (dialog.getNameEditor(), "WARM BUS");
    pressReturn (dialog.getNameEditor());
    EXPECT_TRUE (answers.heard().empty());
}
} // namespace kestrune
