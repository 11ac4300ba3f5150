// The trim button's hover swap with the real mouse pointer, moved on the virtual display.

#include "ScriptedProductEditor.h"

#include "support/DisplayTest.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace kestrune::test
{
class TrimHoverDisplayTest : public ScriptedEditorTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display: tools/with-virtual-display.sh ctest -L display";

        ScriptedEditorTest::SetUp();
        // On screen, as a host shows it: the trim button counts as showing only there.
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return editor->isShowing(); }));
        // Past the curtain, with a peak to trim.
        processor->script (DataItem::outputPeakItem, 0.5);
        frames (4);
    }

    void moveMouseTo (juce::Point<int> p)
    {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (p));
        ASSERT_EQ (editor->getMouseXYRelative(), p);
    }

    /** The overload LED's hover area lies 3 pixels right of the LED. */
    juce::Point<int> onLed() const { return editor->overloadLed.getBounds().translated (3, 0).getCentre(); }
    juce::Point<int> elsewhere() const { return { 5, editor->getHeight() - 5 }; }

    bool trimShown() const
    {
        return editor->trimButton.getParentComponent() == editor.get() &&
               editor->outGainSlider.getParentComponent() == nullptr;
    }

    bool sliderShown() const
    {
        return editor->outGainSlider.getParentComponent() == editor.get() &&
               editor->trimButton.getParentComponent() == nullptr;
    }

    /** Frames with the mouse where it is; true when the trim button shows after the last. */
    std::vector<bool> framesShowingTrim (int count)
    {
        std::vector<bool> shown;

        for (int i = 0; i < count; ++i)
        {
            frames (1);
            shown.push_back (trimShown());
        }

        return shown;
    }
};

TEST_F (TrimHoverDisplayTest, TheTrimButtonShowsInTheFourthFrameOnTheLedAndStaysWhileTheMouseMovesToIt)
{
    moveMouseTo (elsewhere());
    frames (1);
    ASSERT_TRUE (sliderShown());

    moveMouseTo (onLed());
    EXPECT_EQ (framesShowingTrim (5), (std::vector<bool>{ false, false, false, true, true }));
    EXPECT_EQ (editor->trimButton.getButtonText(), "+6.0 dB");

    // From the LED onto the button and across the gap between them: it stays.
    moveMouseTo (editor->trimButton.getBounds().getCentre());
    EXPECT_EQ (framesShowingTrim (2), (std::vector<bool>{ true, true }));

    moveMouseTo (elsewhere());
    frames (1);
    EXPECT_TRUE (sliderShown());
    EXPECT_EQ (editor->trimCountdown, 3);
}

TEST_F (TrimHoverDisplayTest, NeverWithTheBypassOnInHelpModeOrDuringAKnobDrag)
{
    moveMouseTo (onLed());

    setFromEditor (ParamIndex::bypass, 1.0);
    EXPECT_EQ (framesShowingTrim (8), std::vector<bool> (8, false));
    setFromEditor (ParamIndex::bypass, 0.0);

    editor->sliderDragActive = true;
    EXPECT_EQ (framesShowingTrim (8), std::vector<bool> (8, false));
    editor->sliderDragActive = false;

    editor->setHelpMode (true);
    EXPECT_EQ (framesShowingTrim (8), std::vector<bool> (8, false));
    editor->setHelpMode (false);

    EXPECT_EQ (framesShowingTrim (4), (std::vector<bool>{ false, false, false, true }));
}

TEST_F (TrimHoverDisplayTest, ATrimClickPutsTheSliderBackUntilTheMouseHasLeft)
{
    moveMouseTo (onLed());
    frames (4);
    ASSERT_TRUE (trimShown());

    click (editor->trimButton);
    EXPECT_TRUE (sliderShown());
    EXPECT_EQ (framesShowingTrim (8), std::vector<bool> (8, false));

    moveMouseTo (elsewhere());
    frames (1);
    moveMouseTo (onLed());
    EXPECT_EQ (framesShowingTrim (4), (std::vector<bool>{ false, false, false, true }));
}
} // namespace kestrune::test
