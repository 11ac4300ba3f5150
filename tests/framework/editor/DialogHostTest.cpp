/*
 * Drives a DialogHost against a bare component instead of a full editor and checks the curtain,
 * the info banner and the dialog overlay it manages. Each test calls the host directly, then reads
 * back bounds, child counts and pointers from the owner. Answers from a banner or an overlay
 * travel as action messages to the log, while the request to close one arrives through
 * changeListenerCallback, so the two paths are checked apart.
 */
#include "EditorTestSupport.h"

#include "framework/editor/DialogHost.h"
#include "framework/overlays/CannotCreatePresetOverlay.h"

namespace kestrune::test
{
namespace
{
class AnswerLog : public juce::ActionListener
{
public:
    void actionListenerCallback (const juce::String& message) override { answers.add (message); }
    juce::StringArray answers;
};

/** A dialog host on a plain component the size of an editor. */
class DialogHostTest : public TempHomeTest
{
protected:
    DialogHostTest() { owner.setSize (400, 328); }

    juce::Component owner;
    AnswerLog log;
    // Declared last because it refers to the owner and the log: members are destroyed in reverse
    // order, so the host goes first.
    DialogHost host{ owner, log };
};
} // namespace

TEST_F (DialogHostTest, TheCurtainIsHalfGoneAtTheThirdFrameAndGoneAtTheFourth)
{
    host.addCurtain();
    host.layOut (400, 328, 28);
    EXPECT_EQ (host.curtain.getBounds(), owner.getLocalBounds());
    EXPECT_TRUE (host.curtain.isAlwaysOnTop());

    for (int frame = 1; frame <= 4; ++frame)
    {
        host.frameCurtain (frame);
        EXPECT_EQ (host.curtain.getParentComponent() != nullptr, frame < 4) << frame;
        // JUCE keeps a component's alpha in eight bits, so one half reads back as 128/255, about
        // 0.502. Removal at frame 4 leaves that value as it was.
        EXPECT_FLOAT_EQ (host.curtain.getAlpha(), frame < 3 ? 1.0f : 128.0f / 255.0f) << frame;
    }
}

TEST_F (DialogHostTest, ABannerAndADialogCloseOnlyThemselvesAndAnswerTheEditor)
{
    CannotCreatePresetOverlay overlay ("ALL USER PRESET SLOTS IN USE");
    host.holdOverlayWithoutWindow (overlay, 1.25f);
    EXPECT_EQ (host.getDialogOverlay(), &overlay);

    host.showInfoBanner (juce::Colours::red, "first", {}, 0, false, 1.25f, 35);
    host.showInfoBanner (juce::Colours::red, "second", "bannerAction", 0, true, 1.25f, 35);
    auto* banner = host.getInfoBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getText(), "second");
    EXPECT_EQ (banner->getBounds(), juce::Rectangle<int> (0, 0, 400, 35));
    EXPECT_TRUE (host.isBannerRemovedOnPrepare());
    // One child, not two: the second banner took the first one's place, and the overlay is held
    // without being added to the owner.
    EXPECT_EQ (owner.getNumChildComponents(), 1);

    banner->sendActionMessage (banner->getAction());
    overlay.sendActionMessage ("overlayAction");
    // Action messages are delivered later through the message queue, so the log stays empty until
    // the loop is pumped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.answers.size() == 2; }));
    EXPECT_EQ (log.answers, juce::StringArray ({ "bannerAction", "overlayAction" }));

    host.changeListenerCallback (banner);
    EXPECT_EQ (host.getInfoBanner(), nullptr);
    EXPECT_EQ (owner.getNumChildComponents(), 0);
    EXPECT_EQ (host.getDialogOverlay(), &overlay);

    host.changeListenerCallback (&overlay);
    EXPECT_EQ (host.getDialogOverlay(), nullptr);
}
TEST_F (DialogHostTest, ABannerTooLongForTheToolbarGrowsBelowItAndFollowsTheScale)
{
    const auto text = juce::String::repeatedString ("A notice longer than one line. ", 6);
    owner.setSize (715, 251);
    host.showInfoBanner (juce::Colours::orange, text, {}, 0, false, 1.0f, 28);
    auto* banner = host.getInfoBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_GT (banner->getHeight(), 28);
    EXPECT_EQ (banner->getHeight(), banner->getHeightFor (715, 28));

    // As the editor rescales: its new size laid out first, then the new scale.
    owner.setSize (1073, 377);
    // These are the sizes of before times 1.5, rounded up: 715 gives 1072.5, so 1073, and the
    // toolbar's 28 gives 42.
    host.layOut (1073, 377, 42);
    host.setScale (1.5f);
    EXPECT_EQ (banner->getBounds(), juce::Rectangle<int> (0, 0, 1073, banner->getHeightFor (1073, 42)));
    EXPECT_GT (banner->getHeight(), 42);

    // The banner is fetched anew below, since showing another one replaces the one the earlier
    // pointer refers to.
    host.showInfoBanner (juce::Colours::orange, "short", {}, 0, false, 1.5f, 42);
    EXPECT_EQ (host.getInfoBanner()->getBounds(), juce::Rectangle<int> (0, 0, 1073, 42));
}
} // namespace kestrune::test
