/*
 * Feeds made-up mouse and wheel events to a knob and checks the value it lands on and the drag
 * events its listener receives. The knob works in positions from 0 to 1 while its parameter works
 * in its own units, so on the 0 to 10 range used here the value 2.5 is position 0.25. Most cases
 * put the knob at a position silently, clear the log and then send one event, so what is logged
 * belongs to that event alone. Step mode, Ctrl and the right button decide whether a movement
 * follows the parameter's snap list or runs continuously.
 */
#include "framework/widgets/BetterSlider.h"

#include "WidgetEvents.h"
#include "framework/params/BooleanParameter.h"
#include "framework/params/DiscreteParameter.h"
#include "framework/params/Parameter.h"

#include "support/PaintBench.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** Logs what the editor would see of a knob: drag start, values, drag end. */
struct GestureLog : juce::Slider::Listener
{
    juce::StringArray events;

    void sliderDragStarted (juce::Slider*) override { events.add ("start"); }
    // Four fixed decimals make the entries comparable as text, for example "value 0.5000".
    void sliderValueChanged (juce::Slider* s) override { events.add ("value " + juce::String (s->getValue(), 4)); }
    void sliderDragEnded (juce::Slider*) override { events.add ("end"); }
};

/** A knob on a 0..10 parameter whose snap list holds 2.5, 5 and 7.5 (positions 0.25, 0.5, 0.75;
    the parameter adds its ends 0 and 10). */
class BetterSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gain.parseSnapList ("2.5,5,7.5");
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setBounds (0, 0, 60, 60);
        knob.attachParameter (&gain, 3);
        // Added last, so that binding the parameter leaves nothing in the log.
        knob.addListener (&log);
    }

    void setValue (double v)
    {
        // Moves the knob without telling listeners, then empties the log, so a test can count the
        // events of the next gesture from zero.
        knob.setValue (v, juce::dontSendNotification);
        log.events.clear();
    }

    void wheel (float dy, juce::ModifierKeys mods = noMods, bool smooth = false, bool reversed = false, float dx = 0.0f)
    {
        // The current position and the press position are the same point, so the event carries no
        // drag distance.
        knob.mouseWheelMove (makeMouseEvent (knob, { 30, 30 }, mods, { 30, 30 }), makeWheel (dy, smooth, reversed, dx));
    }

    // Declared before the knob and so destroyed after it, which keeps the knob's pointer to its
    // parameter valid for the knob's whole life.
    Parameter gain{ "gain", "Gain", "", 2, "", 0.0, 10.0, 5.0, ParameterFlag::noRounding };
    BetterSlider knob{ "knob" };
    GestureLog log;
};

/** Binds knob to p in step mode at position from, then turns the wheel one notch up. */
void notchUpInStepMode (BetterSlider& knob, Parameter& p, double from)
{
    knob.attachParameter (&p, 0);
    knob.setStepMode (true);
    knob.setValue (from, juce::dontSendNotification);

    const auto centre = juce::Point<float> (10, 10);
    knob.mouseWheelMove (makeMouseEvent (knob, centre, noMods, centre), makeWheel (1.0f));
}
} // namespace

TEST_F (BetterSliderTest, AttachTakesRangeValueDefaultAndIndex)
{
    EXPECT_EQ (knob.parameterIndex, 3);
    EXPECT_EQ (knob.parameter, &gain);
    EXPECT_DOUBLE_EQ (knob.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 1.0);
    // An interval of 0 means continuous to a JUCE slider. Parameters with steps get a real
    // interval, as the next attach test shows.
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), 0.5);
    EXPECT_FLOAT_EQ ((float) knob.wheelStep, gain.getStepInterval (true));
    EXPECT_TRUE (knob.isTextBoxEditable());
}

TEST_F (BetterSliderTest, BoundAgainTheKnobIsPaintedAgainOnlyWhenItsValueOrRangeMoved)
{
    // JUCE asks a component's cached image to invalidate itself whenever the component is
    // repainted, so counting those calls counts repaints without a window. Returning true lets the
    // repaint carry on as usual.
    struct Counter final : juce::CachedComponentImage
    {
        int repaints = 0;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++repaints, true; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++repaints, true; }
        void releaseResources() override {}
    };

    // JUCE skips the repaint of an invisible component, and the counter would then stay at 0
    // whatever happened.
    knob.setVisible (true);
    auto* counter = new Counter();
    // The knob takes ownership of the counter and deletes it, so the raw pointer may be used only
    // while the knob keeps this image.
    knob.setCachedComponentImage (counter);
    // Installing the image triggers a repaint of its own, which must not be counted.
    counter->repaints = 0;

    // A new default alone (a model with another one): nothing the knob draws moved.
    gain.setDefault (2.0);
    knob.reattachParameter();
    EXPECT_EQ (counter->repaints, 0);

    // A sub-range: the same value sits elsewhere on the knob.
    gain.setSubRange (2, 2.5, 10.0, 5.0);
    knob.reattachParameter();
    EXPECT_GT (counter->repaints, 0);
    EXPECT_EQ (knob.getMinimum(), gain.valueToNormalised (2.5));
}

TEST (BetterSliderAttachTest, StepIntervalIsOneOverStepsLessOne)
{
    // Values 0 to 4 are five choices, so the interval is 1 / (5 - 1) = 0.25 and the current value
    // 1 sits at 0.25. The toggle has two choices, which gives 1 / (2 - 1) = 1.
    DiscreteParameter choice ("mode", "Mode", "", 0, 4, 1, "A|B|C|D|E", 0);
    BooleanParameter toggle ("on", "On", "", "Off|On", 0.0, 0);

    BetterSlider five ("five"), two ("two");
    five.attachParameter (&choice, 0);
    two.attachParameter (&toggle, 1);

    EXPECT_DOUBLE_EQ (five.getInterval(), 0.25);
    EXPECT_DOUBLE_EQ (five.getValue(), 0.25);
    EXPECT_DOUBLE_EQ (two.getInterval(), 1.0);
}

TEST_F (BetterSliderTest, NearestSnapPositionTiesAndSinglePrecision)
{
    struct Case
    {
        double v;
        double expected;
        const char* why;
    };

    // The candidates are 0, 0.25, 0.5, 0.75 and 1. For 0.375 both neighbours are 0.125 away and
    // the earlier one wins. Adding 1e-9 changes nothing, because floats near 0.375 lie about 3e-8
    // apart and the sum rounds back to 0.375.
    const Case cases[] = {
        { 0.125, 0.0, "halfway between 0 and the first entry: 0" },
        { 0.375, 0.25, "halfway between two entries: the earlier one" },
        { 0.875, 0.75, "halfway between the last entry and the end: the entry" },
        { 0.3, 0.25, "nearest" },
        { 0.9, 1.0, "the end when strictly nearer" },
        { 0.375 + 1e-9, 0.25, "compared in single precision: still a tie" },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (knob.getNearestSnapPosition (c.v), c.expected) << c.why;

    // List order decides a tie, not the position: 5 is listed before 2.5 here.
    gain.parseSnapList ("5,2.5");
    EXPECT_DOUBLE_EQ (knob.getNearestSnapPosition (0.375), 0.5);
}

TEST_F (BetterSliderTest, WheelStepsOnAContinuousParameter)
{
    const auto step = knob.wheelStep;

    struct Case
    {
        float dy;
        juce::ModifierKeys mods;
        bool smooth, reversed;
        double expected;
        const char* why;
    };

    // A notched wheel counts only the direction of dy, so -0.3 still moves a whole step. A smooth
    // one scales with it: 0.1 x 25.6 is 2.56 steps. Shift divides the step by ten, and a reversed
    // wheel turns the sign.
    const Case cases[] = {
        { 1.0f, noMods, false, false, 0.5 + step, "a notch up: one step" },
        { -0.3f, noMods, false, false, 0.5 - step, "a notch down: one step whatever its size" },
        { 1.0f, shiftKey, false, false, 0.5 + step * 0.1, "Shift: a tenth" },
        { 0.1f, noMods, true, false, 0.5 + 0.1f * 25.6 * step, "smooth: dy x 25.6 x step" },
        { 1.0f, noMods, false, true, 0.5 - step, "reversed wheel" },
    };

    for (const auto& c : cases)
    {
        // Starts every case from the middle, so that no result depends on the case before it.
        setValue (0.5);
        wheel (c.dy, c.mods, c.smooth, c.reversed);
        EXPECT_NEAR (knob.getValue(), c.expected, 1e-9) << c.why;
        // Even a single notch has to arrive as a complete gesture, with its start and end around
        // the value.
        ASSERT_EQ (log.events.size(), 3) << c.why;
        EXPECT_EQ (log.events[0], "start") << c.why;
        EXPECT_TRUE (log.events[1].startsWith ("value")) << c.why;
        EXPECT_EQ (log.events[2], "end") << c.why;
    }
}

TEST (BetterSliderWheelTest, ShiftWithCmdGivesTheFullStepWithoutASnapList)
{
    // On Linux Cmd is Ctrl, which with a snap list would step along the list instead.
    Parameter level ("level", "Level", "", 2, "", 0.0, 10.0, 5.0, ParameterFlag::noRounding);
    BetterSlider knob ("knob");
    knob.attachParameter (&level, 0);
    const auto centre = juce::Point<float> (10, 10);
    // Shift alone would give a tenth of a step. With the command modifier added, the notch is a
    // full step again.
    const auto shiftCmd = shiftKey.withFlags (juce::ModifierKeys::commandModifier);

    knob.mouseWheelMove (makeMouseEvent (knob, centre, shiftCmd, centre), makeWheel (1.0f));
    EXPECT_NEAR (knob.getValue(), 0.5 + knob.wheelStep, 1e-9);
}

TEST_F (BetterSliderTest, HorizontalOnlyWheelDoesNothing)
{
    setValue (0.5);
    // Only dx is set here. With dy at 0 there must be neither a new value nor an empty start and
    // end pair in the log.
    wheel (0.0f, noMods, false, false, 1.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_TRUE (log.events.isEmpty());
}

TEST_F (BetterSliderTest, WheelClampsToTheRange)
{
    setValue (0.99);
    wheel (1.0f);
    // The result has to be exactly the end of the range, not a position past it.
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);
}

TEST (BetterSliderWheelTest, SteppedParameterMovesOneStepPerNotchAndIgnoresSmoothScrolls)
{
    // The value 2 of 0 to 4 is position 0.5, and one step is 0.25. So a notch of 0.2 goes to 0.75,
    // the smooth scroll of -2 is dropped in spite of its size, and the notch of -0.2 goes back to
    // 0.5.
    DiscreteParameter choice ("mode", "Mode", "", 0, 4, 2, "", 0);
    BetterSlider knob ("knob");
    knob.attachParameter (&choice, 0);
    const auto centre = juce::Point<float> (10, 10);

    knob.mouseWheelMove (makeMouseEvent (knob, centre, noMods, centre), makeWheel (0.2f));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.75);

    knob.mouseWheelMove (makeMouseEvent (knob, centre, noMods, centre), makeWheel (-2.0f, true));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.75);

    knob.mouseWheelMove (makeMouseEvent (knob, centre, noMods, centre), makeWheel (-0.2f));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
}

TEST_F (BetterSliderTest, WheelFollowsTheSnapListInStepModeOrWithCtrl)
{
    struct Case
    {
        bool stepMode;
        juce::ModifierKeys mods;
        double from;
        float dy;
        // Positions are never negative, which leaves -1 free as a marker.
        double expected; // -1: continuous, one wheel step
        const char* why;
    };

    // The nearest entry alone does not settle the target. From 0.3 the nearest is 0.25, which lies
    // below, so a notch up goes on to 0.5. From 0.45 the nearest is 0.5, already above, so the
    // notch stops there and does not skip to 0.75. Ctrl swaps the two behaviours, whichever mode
    // is on.
    const Case cases[] = {
        { true, noMods, 0.25, 1.0f, 0.5, "on an entry: the next entry" },
        { true, noMods, 0.3, 1.0f, 0.5, "between entries, nearer the lower: the entry above" },
        { true, noMods, 0.45, 1.0f, 0.5, "between entries, nearer the upper: the entry above" },
        { true, noMods, 1.0, 1.0f, 1.0, "at the last entry: stays" },
        { true, noMods, 0.3, -1.0f, 0.25, "down from between: the entry below" },
        { true, noMods, 0.5, -1.0f, 0.25, "down from an entry: the previous entry" },
        { true, ctrlKey, 0.3, 1.0f, -1, "Ctrl in step mode: continuous" },
        { false, ctrlKey, 0.3, 1.0f, 0.5, "Ctrl outside step mode: along the list" },
        { false, noMods, 0.3, 1.0f, -1, "no Ctrl outside step mode: continuous" },
    };

    for (const auto& c : cases)
    {
        knob.setStepMode (c.stepMode);
        setValue (c.from);
        wheel (c.dy, c.mods);

        EXPECT_NEAR (knob.getValue(), c.expected < 0 ? c.from + knob.wheelStep : c.expected, 1e-7) << c.why;
    }
}

TEST (BetterSliderWheelTest, InvertedParameterReversesSnapSteppingInStepMode)
{
    Parameter drive ("drive", "Drive", "", 2, "", 0.0, 10.0, 5.0, ParameterFlag::inverted | ParameterFlag::noRounding);
    drive.parseSnapList ("2.5,5,7.5"); // positions 1, 0.75, 0.5, 0.25, 0 in list order
    BetterSlider knob ("knob");
    // Position 0.5 is the value 5. The entry before it in the list is 2.5, which the inversion
    // puts at 1 - 0.25 = 0.75.
    notchUpInStepMode (knob, drive, 0.5);

    // A notch up steps back along the list: the next smaller value, higher on the inverted knob.
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.75);
}

TEST_F (BetterSliderTest, PressSnapsInStepModeAndModifierDragsSnapOutsideIt)
{
    // Step mode: a plain press lands on the nearest snap position before any movement.
    knob.setStepMode (true);
    setValue (0.3);
    knob.mouseDown (makeMouseEvent (knob, { 30, 30 }, leftButton, { 30, 30 }));
    // From 0.3 the entry 0.25 is 0.05 away and 0.5 is 0.2 away, so the press alone moves the knob
    // to 0.25.
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);
    knob.mouseUp (makeMouseEvent (knob, { 30, 30 }, noMods, { 30, 30 }));
    EXPECT_FALSE (knob.mouseIsDown);

    // Step mode with Ctrl held: continuous.
    setValue (0.3);
    const auto ctrlLeft = leftButton.withFlags (juce::ModifierKeys::ctrlModifier);
    knob.mouseDown (makeMouseEvent (knob, { 30, 30 }, ctrlLeft, { 30, 30 }));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
    knob.mouseUp (makeMouseEvent (knob, { 30, 30 }, noMods, { 30, 30 }));

    // Outside step mode a right-button drag snaps while a plain drag moves continuously.
    knob.setStepMode (false);
    // A drag over 100 pixels now covers the whole range, so each pixel is worth 0.01. The 4 pixels
    // up from 30 to 26 turn 0.3 into 0.34.
    knob.setMouseDragSensitivity (100);
    setValue (0.3);
    knob.mouseDown (makeMouseEvent (knob, { 30, 30 }, leftButton, { 30, 30 }));
    knob.mouseDrag (makeMouseEvent (knob, { 30, 26 }, leftButton, { 30, 30 }, true));
    EXPECT_NEAR (knob.getValue(), 0.34, 1e-9);
    knob.mouseUp (makeMouseEvent (knob, { 30, 26 }, noMods, { 30, 30 }));

    setValue (0.3);
    knob.mouseDown (makeMouseEvent (knob, { 30, 30 }, rightButton, { 30, 30 }));
    knob.mouseDrag (makeMouseEvent (knob, { 30, 10 }, rightButton, { 30, 30 }, true));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    knob.mouseUp (makeMouseEvent (knob, { 30, 10 }, noMods, { 30, 30 }));
}

TEST_F (BetterSliderTest, AltClickReturnsToTheRangeDefaultAsOneGesture)
{
    // Starts away from the default of 0.5, so that the click has a change to report.
    setValue (0.9);
    knob.mouseDown (
        makeMouseEvent (knob, { 30, 30 }, leftButton.withFlags (juce::ModifierKeys::altModifier), { 30, 30 }));
    knob.mouseUp (makeMouseEvent (knob, { 30, 30 }, noMods, { 30, 30 }));

    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_EQ (log.events.joinIntoString (","), "start,value 0.5000,end");
}

TEST_F (BetterSliderTest, TypedTextGoesThroughTheParameter)
{
    setValue (0.3);
    // The text is read in the parameter's units and comes back as a position, so 7.5 on the 0 to
    // 10 range gives 0.75.
    EXPECT_DOUBLE_EQ (knob.getValueFromText ("7.5"), 0.75);
    EXPECT_DOUBLE_EQ (knob.getValueFromText ("loud"), 0.3) << "an unreadable text leaves the value";
    EXPECT_EQ (knob.getTextFromValue (0.75), gain.getTextWithUnitForNormalised (0.75f));
}

TEST (BetterSliderNonFiniteTest, APositionThatIsNoNumberNeverBecomesTheKnobsValue)
{
    // Places 5 nowhere, as a mapping that read the ends of two ranges at once did.
    struct Unplaceable : Parameter
    {
        using Parameter::Parameter;
        float valueToNormalised (double v) const override
        {
            // Only the value 5 loses its position. The other entries go through the base class, so
            // the list keeps good neighbours on both sides of the gap.
            return v == 5.0 ? std::nanf ("") : Parameter::valueToNormalised (v);
        }
    };

    Unplaceable gain ("gain", "Gain", "", 2, "", 0.0, 10.0, 2.5, ParameterFlag::noRounding);
    gain.parseSnapList ("2.5,5,7.5"); // positions 0, 0.25, none, 0.75, 1
    BetterSlider knob ("knob");
    // The start at 0.25 is the entry 2.5, so one notch up aims straight at the entry without a
    // position.
    notchUpInStepMode (knob, gain, 0.25);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25) << "a notch towards the unplaceable entry keeps the value";

    EXPECT_DOUBLE_EQ (knob.getValueFromText ("5"), 0.25) << "so does a typed value that has no position";
}

TEST (BetterSliderUnboundTest, NoParameterMeansNoSnapTwoDecimalsAndKeptValue)
{
    BetterSlider knob ("free");
    knob.setRange (0.0, 1.0);
    knob.setValue (0.3);
    // Step mode is on to show that it has no effect while there is no parameter to supply a snap
    // list.
    knob.setStepMode (true);

    EXPECT_EQ (knob.getTextFromValue (0.3), "0.30");
    // Typed text needs a parameter to be read, so the answer is the current 0.3 and not 0.7.
    EXPECT_DOUBLE_EQ (knob.getValueFromText ("0.7"), 0.3);
    EXPECT_DOUBLE_EQ (knob.snapValue (0.33, juce::Slider::notDragging), 0.33);

    const auto centre = juce::Point<float> (10, 10);
    knob.mouseWheelMove (makeMouseEvent (knob, centre, noMods, centre), makeWheel (1.0f));
    // One notch adds 0.05 to 0.3 on this unbound knob.
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.35);
}

TEST_F (BetterSliderTest, RulerCoversTheKnobAboveItsTextBox)
{
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 16);
    knob.setBounds (0, 0, 70, 90);
    // The text box takes 16 of the 90 pixels at the bottom, which leaves 74 for the ruler. Without
    // a text box, as below, the ruler fills the whole knob.
    EXPECT_EQ (knob.ruler.getBounds(), juce::Rectangle<int> (0, 0, 70, 74));

    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setBounds (0, 0, 60, 60);
    EXPECT_EQ (knob.ruler.getBounds(), juce::Rectangle<int> (0, 0, 60, 60));
}

TEST_F (BetterSliderTest, Snapshots)
{
    juce::LookAndFeel_V4 lookAndFeel;
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // JUCE measures rotary angles clockwise from the top, so 228 to 492 degrees is a sweep of 264
    // degrees, 132 to each side of twelve o'clock. Adding 360 keeps the end angle larger than the
    // start.
    knob.setRotaryParameters (juce::degreesToRadians (360.0f - 132.0f), juce::degreesToRadians (360.0f + 132.0f), true);
    knob.ruler.tickIntervals = 36;
    knob.ruler.markValue = 0.5f;
    knob.addAndMakeVisible (knob.ruler);
    knob.setValue (0.7, juce::dontSendNotification);

    for (auto scale : { 1.0f, 1.25f, 1.5f })
    {
        knob.scale = scale;
        knob.ruler.scale = scale;
        // Rounds to the nearest whole pixel, giving 64, 80 and 96 for the three scales.
        const auto size = (int) std::floor (64.0f * scale + 0.5f);
        knob.setBounds (0, 0, size, size);
        const auto image = PaintBench::snapshot (knob);
        // Asserts only that something was drawn. The saved image is not compared with anything
        // here.
        EXPECT_GT (PaintBench::countPaintedPixels (image, image.getBounds()), 0);
        PaintBench::saveSnapshot (image, "widgets", "knob", scale);
    }

    // The look-and-feel is local to this test while the knob belongs to the fixture and lives
    // longer, so it has to be detached before it goes out of scope.
    knob.setLookAndFeel (nullptr);
}
} // namespace kestrune
