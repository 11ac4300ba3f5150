/*
 * Drives a rename dialog through its text editor and buttons and compares what follows with one
 * ordered log. The fixture's fake list of live names and its listening owner both write into that
 * log, so a test sees whether the rename came before the answer, not just that both happened. The
 * dialog's action and change messages arrive through the message queue, so the log is read through
 * heard(), which delivers them first.
 */
#include "framework/overlays/EditInstanceNameOverlay.h"
#include "DialogTestSupport.h"

#include <memory>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** The live instances' names; this instance is the first. Logs renames into a shared log. */
struct FakeInstances final : EditInstanceNameOverlay::InstanceNames
{
    FakeInstances (juce::StringArray liveNames, std::shared_ptr<std::vector<std::string>> eventLog)
        : names (std::move (liveNames)), log (std::move (eventLog))
    {
    }

    juce::String getInstanceName() const override { return names[0]; }
    // StringArray::contains is case-sensitive by default, and index 0 is this instance's own name,
    // so the unchanged name counts as in use too.
    bool isInstanceNameInUse (const juce::String& name) const override { return names.contains (name); }
    void setInstanceName (const juce::String& name, bool makeUnique) override
    {
        // Anything posted before the rename (an early answer) is logged before it.
        deliverPendingMessages();
        // The suffix appears only when makeUnique is true, so an expected entry without it also
        // checks that the dialog passed false.
        log->push_back ("rename '" + name.toStdString() + "'" + (makeUnique ? " unique" : ""));
        names.set (0, name);
    }

    juce::StringArray names;
    std::shared_ptr<std::vector<std::string>> log;
};

class EditInstanceNameOverlayTest : public ::testing::Test
{
protected:
    // Declared before the dialog because the dialog's initializer hands this pointer to the fake,
    // and members are initialized in declaration order.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    EditInstanceNameOverlay dialog{ "RENAME INSTANCE",
                                    std::make_unique<FakeInstances> (juce::StringArray{ "Vocal Bus", "Drums" }, log) };

    /** Renames and answers, in the order they happened. */
    std::vector<std::string> heard()
    {
        deliverPendingMessages();
        return *log;
    }

    void SetUp() override
    {
        dialog.addActionListener (&owner);
        dialog.addChangeListener (&owner);
        owner.onAction = [this] (const juce::String& a) { log->push_back ("action " + a.toStdString()); };
        owner.onChange = [this] { log->push_back ("change"); };
    }

    void TearDown() override
    {
        dialog.removeActionListener (&owner);
        dialog.removeChangeListener (&owner);
    }

    OwnerLog owner;
};
} // namespace

TEST_F (EditInstanceNameOverlayTest, OpensWithTheCurrentNameAndRenameDisabled)
{
    EXPECT_EQ (dialog.getTitle(), "RENAME INSTANCE");
    EXPECT_EQ (dialog.getNameEditor().getText(), "Vocal Bus");
    EXPECT_EQ (dialog.getRenameButton().getButtonText(), "Rename Instance");
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");
    EXPECT_FALSE (dialog.getRenameButton().isEnabled());
}

TEST_F (EditInstanceNameOverlayTest, TypingAtOnceReplacesTheOldName)
{
    // Rescaling first checks that a change of scale does not cost the replacement: typing that
    // merely inserted would leave the old name beside the "X".
    dialog.setScale (1.5f);

    typeOnOpening (dialog.getNameEditor(), "X");
    EXPECT_EQ (dialog.getNameEditor().getText(), "X");
    EXPECT_TRUE (dialog.getRenameButton().isEnabled());
}

TEST_F (EditInstanceNameOverlayTest, GeometryAtEachScale)
{
    expectNameDialogLayout (dialog, dialog.getNameEditor(), dialog.getRenameButton(), dialog.getCancelButton());
    for (float scale : uiScales)
    {
        dialog.setScale (scale);
        EXPECT_FLOAT_EQ (dialog.getNameEditor().getFont().getHeight(), 14.0f * scale);
    }
}

TEST_F (EditInstanceNameOverlayTest, RenameIsEnabledOnlyForANameNoInstanceHas)
{
    const struct
    {
        const char* typed;
        bool enabled;
    } cases[] = {
        { "Vocal Bus", false }, // its own
        { "Drums", false },     // another live instance's
        { "drums", true },      // names compare exactly
        { "Vocal Bus 2", true }, { "   ", false },
    };

    for (const auto& c : cases)
    {
        // The same dialog takes each text in turn, so the button has to change to enabled at
        // "drums" and back to disabled at the blanks.
        retype (dialog.getNameEditor(), c.typed);
        EXPECT_EQ (dialog.getRenameButton().isEnabled(), c.enabled) << "'" << c.typed << "'";
    }
}

TEST_F (EditInstanceNameOverlayTest, RenamesWithTheTrimmedNameBeforeAnswering)
{
    retype (dialog.getNameEditor(), "  Lead Vox ");
    click (dialog.getRenameButton());

    EXPECT_EQ (heard(),
               (std::vector<std::string>{ "rename 'Lead Vox'", "action editInstanceNamerOverlay_rename", "change" }));
}

TEST_F (EditInstanceNameOverlayTest, ReturnRenamesOnlyToANameTheRuleAccepts)
{
    for (const char* rejected : { "Drums", "Vocal Bus", "  " })
    {
        retype (dialog.getNameEditor(), rejected);
        pressReturn (dialog.getNameEditor());
        // The log is not cleared between attempts, so the accepted name below can be compared with
        // the whole log only because the rejected ones left nothing in it.
        EXPECT_TRUE (heard().empty()) << "'" << rejected << "'";
    }

    retype (dialog.getNameEditor(), "Lead Vox");
    pressReturn (dialog.getNameEditor());
    EXPECT_EQ (heard(),
               (std::vector<std::string>{ "rename 'Lead Vox'", "action editInstanceNamerOverlay_rename", "change" }));
}

TEST_F (EditInstanceNameOverlayTest, CancelOnlyCloses)
{
    retype (dialog.getNameEditor(), "Lead Vox");
    click (dialog.getCancelButton());
    // The log holds renames as well as answers, so a cancel that still renamed would add an entry
    // here.
    EXPECT_EQ (heard(), closedOnly());
}
} // namespace kestrune
