/*
 * Tests the dialog that asks for a new preset's name, from typing to the answer its owner hears.
 * The name field filters and cuts what is entered, the result is judged against factory and user
 * presets, and that judgement governs both the Create button and the Return key. An accepted name
 * is trimmed and stored, then announced by the add action and the closing message. Cancel sends
 * the closing message alone.
 */
#include "framework/overlays/AddUserPresetOverlay.h"
#include "DialogTestSupport.h"
#include "framework/params/TestPresetStore.h"

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// Member order matters: the dialog is built on the controller and the answer log on the dialog,
// and they are destroyed in reverse. SetUp() runs after all three exist, so "Warm Bus" is saved
// when the dialog is already built, and the dialog must still refuse that name.
class AddUserPresetOverlayTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        const int slot = controller->getManager().findFreeUserPresetSlot (controller->getPresetFileName());
        // Stops before saving if no usable slot was found, since a negative slot must not reach
        // saveUserPreset().
        ASSERT_GE (slot, 0);
        ASSERT_TRUE (controller->saveUserPreset (slot, "Warm Bus"));
    }

    std::unique_ptr<ParamStateController> controller = makeTestController();
    AddUserPresetOverlay dialog{ "CREATE USER PRESET", *controller };
    AnsweredDialog answers{ dialog };
};
} // namespace

TEST_F (AddUserPresetOverlayTest, OpensEmptyWithCreateDisabled)
{
    EXPECT_EQ (dialog.getTitle(), "CREATE USER PRESET");
    EXPECT_EQ (dialog.getNameEditor().getName(), "presetNameEditor");
    EXPECT_EQ (dialog.getNameEditor().getText(), "");
    EXPECT_EQ (dialog.getCreateButton().getButtonText(), "Create preset");
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");
    EXPECT_FALSE (dialog.getCreateButton().isEnabled());
    EXPECT_EQ (dialog.getActionPrefix(), "addUserPresetOverlay_");
}

TEST_F (AddUserPresetOverlayTest, GeometryAtEachScale)
{
    expectNameDialogLayout (dialog, dialog.getNameEditor(), dialog.getCreateButton(), dialog.getCancelButton());
    for (float scale : uiScales)
    {
        dialog.setScale (scale);
        // The field's font has to follow the scale along with its box: 14 at scale 1 becomes 21 at
        // 1.5.
        EXPECT_FLOAT_EQ (dialog.getNameEditor().getFont().getHeight(), 14.0f * scale);
    }
}

TEST_F (AddUserPresetOverlayTest, CreateFollowsTheNameRule)
{
    const struct
    {
        const char* typed;
        bool enabled;
    } cases[] = {
        { "   ", false },       // blank
        { "Fresh", true },      // new
        { "  Fresh  ", true },  // new once trimmed
        { "default", false },   // a factory preset in another case
        { "FACTORY 3", false }, // another factory preset
        { "warm bus", false },  // a user preset in another case
        { "Warm Bus 2", true }, // new, though it starts like one
    };

    // One dialog goes through all cases in turn, so the button must switch both ways as the text
    // changes and not just start out right.
    for (const auto& c : cases)
    {
        retype (dialog.getNameEditor(), c.typed);
        EXPECT_EQ (dialog.getCreateButton().isEnabled(), c.enabled) << "'" << c.typed << "'";
        EXPECT_EQ (dialog.isNameAccepted(), c.enabled) << "'" << c.typed << "'";
    }
}

TEST_F (AddUserPresetOverlayTest, FieldTakesOnlyTheAllowedCharactersUpToThirtyTwo)
{
    // The nine marks between the letters are dropped one by one and the ten letters stay; a
    // forbidden character does not make the field refuse the rest.
    typeInto (dialog.getNameEditor(), "a\"b<c>d&e'f/g\\h;i=j");
    EXPECT_EQ (dialog.getNameEditor().getText(), "abcdefghij");

    retype (dialog.getNameEditor(), "Aa0 ()-+,");
    EXPECT_EQ (dialog.getNameEditor().getText(), "Aa0 ()-+,");

    retype (dialog.getNameEditor(), juce::String::repeatedString ("x", 40));
    EXPECT_EQ (dialog.getNameEditor().getText(), juce::String::repeatedString ("x", 32));
}

TEST_F (AddUserPresetOverlayTest, CreateAnswersWithTheTrimmedNameThenCloses)
{
    typeInto (dialog.getNameEditor(), "  Fresh Air  ");
    click (dialog.getCreateButton());

    EXPECT_EQ (answers.heard(), answeredWith ("addUserPresetOverlay_add"));
    EXPECT_EQ (dialog.getPresetName(), "Fresh Air");
}

TEST_F (AddUserPresetOverlayTest, ReturnCommitsOnlyANameTheRuleAccepts)
{
    for (const char* rejected : { "", "   ", "WARM BUS", "Default" })
    {
        retype (dialog.getNameEditor(), rejected);
        pressReturn (dialog.getNameEditor());
        EXPECT_TRUE (answers.heard().empty()) << "'" << rejected << "'";
        // The stored name stays empty until a commit succeeds, so a rejected attempt leaves
        // nothing behind for the owner to read.
        EXPECT_EQ (dialog.getPresetName(), "");
    }

    retype (dialog.getNameEditor(), " Night Drive ");
    pressReturn (dialog.getNameEditor());
    EXPECT_EQ (answers.heard(), answeredWith ("addUserPresetOverlay_add"));
    EXPECT_EQ (dialog.getPresetName(), "Night Drive");
}

TEST_F (AddUserPresetOverlayTest, DisabledCreateAndCancelSendNoAnswer)
{
    // Matches the saved "Warm Bus" except for case, so Create is disabled and the click has to go
    // unheard.
    typeInto (dialog.getNameEditor(), "warm BUS");
    click (dialog.getCreateButton());
    EXPECT_TRUE (answers.heard().empty());

    click (dialog.getCancelButton());
    EXPECT_EQ (answers.heard(), closedOnly());
    EXPECT_EQ (dialog.getPresetName(), "");
}

TEST_F (AddUserPresetOverlayTest, ANameFromOutsideIsFilteredCutAndJudged)
{
    // Filtering comes before cutting. In the second case the slash goes first, then x and 31 of
    // the 40 letters fill the 32 places; cutting first would leave 31. In the first case both
    // spaces around the dropped ampersand remain.
    const struct
    {
        juce::String given, shown;
        bool enabled;
    } cases[] = {
        { "My \"Best\" <Mix> & more", "My Best Mix  more", true },
        { "x/" + juce::String::repeatedString ("abcdefghij", 4), "xabcdefghijabcdefghijabcdefghija", true },
        { "Warm Bus", "Warm Bus", false },
        { "default\n", "default", false },
        { "\"<>&'", "", false },
    };

    for (const auto& c : cases)
    {
        dialog.setNameFromOutside (c.given);
        EXPECT_EQ (dialog.getNameEditor().getText(), c.shown) << c.given;
        EXPECT_LE (dialog.getNameEditor().getText().length(), 32);
        EXPECT_EQ (dialog.getCreateButton().isEnabled(), c.enabled) << c.given;

        // Return is tried on refused names alone, because an accepted one would send an answer and
        // spoil the empty log that later cases expect.
        if (!c.enabled)
        {
            pressReturn (dialog.getNameEditor());
            EXPECT_TRUE (answers.heard().empty()) << c.given;
        }
    }
}
} // namespace kestrune
