#include "framework/widgets/ComboSlider.h"

#include "WidgetEvents.h"
#include "support/MessagePump.h"
#include "support/PaintBench.h"

#include <gtest/gtest.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** A combo slider with three items, the second selected. */
class ComboSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        combo.addItem ("Linear", 10);
        combo.addItem ("Silky", 20);
        combo.addItem ("Mellow", 30);
        combo.setSelectedId (20, juce::dontSendNotification);
        combo.setBounds (0, 0, 120, 24);
    }

    // Some tests end with the list open, so it is closed here while the combo still exists.
    void TearDown() override { combo.hidePopup(); }

    void press (juce::ModifierKeys mods = leftButton) { combo.mouseDown (at (pressPoint.y, mods)); }
    void dragTo (float y) { combo.mouseDrag (at (y, leftButton, true)); }
    void release (float y) { combo.mouseUp (at (y, noMods)); }

    // Each event carries pressPoint as the place where the button went down and keeps its x, so
    // only the vertical distance varies between events.
    juce::MouseEvent at (float y, juce::ModifierKeys mods, bool dragged = false)
    {
        return makeMouseEvent (combo, { pressPoint.x, y }, mods, pressPoint, dragged);
    }

    // The last argument names the component the event came from: child when forwarded, otherwise
    // the combo itself. The child is never added to the combo, so only its being a different
    // component matters here.
    void wheel (float dy, bool smooth = false, bool forwarded = true)
    {
        combo.mouseWheelMove (makeMouseEvent (combo, pressPoint, noMods, pressPoint, false,
                                              forwarded ? static_cast<juce::Component*> (&child) : &combo),
                              makeWheel (dy, smooth));
    }

    juce::Point<float> pressPoint{ 60, 12 };
    ComboSlider combo;
    juce::Component child;
};
} // namespace

TEST_F (ComboSliderTest, PressAndReleaseOpensTheListOnRelease)
{
    press();
    EXPECT_FALSE (combo.isPopupActive()) << "a press alone opens nothing";
    release (pressPoint.y);
    EXPECT_TRUE (combo.isPopupActive());
    EXPECT_TRUE (combo.menuJustOpened);
    EXPECT_EQ (combo.getSelectedId(), 20);
}

TEST_F (ComboSliderTest, DragStepsEveryFiftyOnePixels)
{
    struct Case
    {
        std::vector<float> drags;
        int expectedId;
        bool listOpens;
        const char* why;
    };

    // A step moves the reference to the drag position. In the fourth case the first drag steps at
    // 63, so 113 is just 50 px further and does nothing; in the fifth, 114 is far enough but no
    // item follows 30.
    const Case cases[] = {
        { { 12 + 50 }, 20, true, "50 px down: nothing" },
        { { 12 + 51 }, 30, false, "51 px down: the next item, list closed" },
        { { 12 - 51 }, 10, false, "51 px up: the previous item" },
        { { 12 + 51, 12 + 101 }, 30, false, "second step needs 51 px from the first" },
        { { 12 + 51, 12 + 102 }, 30, false, "at the end: stays" },
        { { 12 - 51, 12 - 102, 12 - 153 }, 10, false, "at the start: stays" },
    };

    for (const auto& c : cases)
    {
        // The cases share one combo, so selection and list are put back before each press.
        combo.setSelectedId (20, juce::dontSendNotification);
        combo.hidePopup();
        press();

        for (auto y : c.drags)
            dragTo (y);

        release (c.drags.back());
        EXPECT_EQ (combo.getSelectedId(), c.expectedId) << c.why;
        EXPECT_EQ (combo.isPopupActive(), c.listOpens) << c.why;
    }
}

TEST_F (ComboSliderTest, ListenersLearnOfADragStepAfterTheEvent)
{
    struct Counter : juce::ComboBox::Listener
    {
        int calls = 0;
        void comboBoxChanged (juce::ComboBox*) override { ++calls; }
    } counter;

    combo.addListener (&counter);
    press();
    dragTo (12 + 51);
    // The selection change is reported through the message queue, so nothing has arrived until
    // messages are pumped below.
    EXPECT_EQ (counter.calls, 0);
    release (12 + 51);
    EXPECT_TRUE (pumpMessagesUntil ([&counter] { return counter.calls > 0; }));
    EXPECT_EQ (counter.calls, 1);
    combo.removeListener (&counter);
}

TEST_F (ComboSliderTest, AtTheEndTheReferenceStays)
{
    combo.setSelectedId (30, juce::dontSendNotification);
    press();
    // 60 px would be enough for a step, but 30 is the last item, so the reference must stay at 12.
    // The next drag goes to -39, exactly 51 px above 12, and steps back to 20.
    dragTo (12 + 60);
    EXPECT_EQ (combo.dragReference.y, 12);
    dragTo (12 - 51);
    EXPECT_EQ (combo.getSelectedId(), 20);
    EXPECT_EQ (combo.dragReference.y, 12 - 51);
}

TEST_F (ComboSliderTest, AltPressSelectsTheFirstItemAndItsReleaseOpensNothing)
{
    press (leftButton.withFlags (juce::ModifierKeys::altModifier));
    EXPECT_EQ (combo.getSelectedId(), 10);
    release (pressPoint.y);
    EXPECT_FALSE (combo.isPopupActive());
    // The flag must not outlast the release that ends the alt press.
    EXPECT_FALSE (combo.altClicked);
}

TEST_F (ComboSliderTest, DisabledBoxDoesNotStep)
{
    combo.setEnabled (false);
    press();
    dragTo (12 + 60);
    EXPECT_EQ (combo.getSelectedId(), 20);
    wheel (1.0f);
    EXPECT_EQ (combo.getSelectedId(), 20);
}

// Traced through: 20 goes to 10 and stays there, then three notches down give 20, 30 and 30. The
// last two events point upwards and would give 20 if they were honoured.
TEST_F (ComboSliderTest, WheelNotchUpSelectsTheItemAbove)
{
    wheel (1.0f);
    EXPECT_EQ (combo.getSelectedId(), 10);
    wheel (1.0f);
    EXPECT_EQ (combo.getSelectedId(), 10) << "at the start: stays";
    wheel (-1.0f);
    wheel (-1.0f);
    wheel (-1.0f);
    EXPECT_EQ (combo.getSelectedId(), 30) << "at the end: stays";
    wheel (1.0f, true);
    EXPECT_EQ (combo.getSelectedId(), 30) << "a trackpad scroll changes nothing";
    wheel (1.0f, false, false);
    EXPECT_EQ (combo.getSelectedId(), 30) << "only events forwarded from a child count";
}

// Id 0 is what JUCE reports when nothing is selected; with no items there is neither a next one
// for the wheel nor a first one for the alt press.
TEST (ComboSliderEmptyTest, EmptyBoxIgnoresWheelAndAltPress)
{
    ComboSlider combo;
    juce::Component child;
    const juce::Point<float> p (5, 5);
    combo.mouseWheelMove (makeMouseEvent (combo, p, noMods, p, false, &child), makeWheel (-1.0f));
    EXPECT_EQ (combo.getSelectedId(), 0);
    combo.mouseDown (makeMouseEvent (combo, p, leftButton.withFlags (juce::ModifierKeys::altModifier), p));
    EXPECT_EQ (combo.getSelectedId(), 0);
}

TEST_F (ComboSliderTest, Snapshots)
{
    juce::LookAndFeel_V4 lookAndFeel;
    combo.setLookAndFeel (&lookAndFeel);

    for (auto scale : { 1.0f, 1.25f, 1.5f })
    {
        combo.setBounds (0, 0, (int) (120 * scale), (int) (24 * scale));
        PaintBench::saveSnapshot (PaintBench::snapshot (combo), "widgets", "comboSlider", scale);
    }

    // The combo belongs to the fixture and outlives this local look and feel, so it has to let go
    // of it before the function returns.
    combo.setLookAndFeel (nullptr);
}
} // namespace kestrune
