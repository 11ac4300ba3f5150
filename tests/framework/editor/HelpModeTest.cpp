/*
 * Takes help mode through one cycle on a plain component: switching it on covers the owner and
 * silences tooltips, and a change message from the overlay undoes both. A counter in the
 * registration callback shows which frames register the regions.
 */
#include "EditorTestSupport.h"

#include "framework/editor/HelpMode.h"

namespace kestrune::test
{
namespace
{
class IgnoredAnswers : public juce::ActionListener
{
public:
    void actionListenerCallback (const juce::String&) override {}
};

/** Help mode on a plain component the size of an editor. */
class HelpModeTest : public TempHomeTest
{
protected:
    HelpModeTest() { owner.setSize (400, 328); }

    juce::Component owner;
    juce::TooltipWindow tooltips{ nullptr, 700 };
    IgnoredAnswers answers;
    int registrations = 0;
    // Declared last, since it is built from references to the members above and must be destroyed
    // before them.
    HelpMode help{ owner, tooltips, answers, [this] (DynamicHelpOverlay*) { ++registrations; } };
};
} // namespace

TEST_F (HelpModeTest, OnLaysTheOverlayOverTheOwnerUntilItAsksToClose)
{
    help.setHelpMode (true, 1.5f, {});
    ASSERT_TRUE (help.isOn());
    EXPECT_EQ (help.helpOverlay->getParentComponent(), &owner);
    EXPECT_EQ (help.helpOverlay->getBounds(), owner.getLocalBounds());
    EXPECT_EQ (help.helpOverlay->getScale(), 1.5f);
    EXPECT_FALSE (tooltips.isEnabled());
    EXPECT_EQ (registrations, 1);

    // Every frame registers the regions again while help mode is on.
    help.frameUpdate();
    EXPECT_EQ (registrations, 2);

    // JUCE delivers change messages asynchronously, so help mode ends only while messages are
    // pumped.
    help.helpOverlay->sendChangeMessage();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !help.isOn(); }));
    EXPECT_EQ (owner.getNumChildComponents(), 0);
    EXPECT_TRUE (tooltips.isEnabled());

    help.frameUpdate();
    EXPECT_EQ (registrations, 2);
}
} // namespace kestrune::test
