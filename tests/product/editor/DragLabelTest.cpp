/*
 * Checks that dragging a band label moves two parameters at once, frequency by the horizontal
 * distance and gain by the vertical. Mouse events are built by hand and passed straight to the
 * label's handlers, so no display is needed. An editor subclass counts context menus instead of
 * opening them, which lets the tests tell a drag from a menu click. The fixture opens that editor
 * with known sensitivities and mid-range values, and results are read back from the parameters.
 */
#include "ProductEditorFixture.h"

#include "framework/widgets/WidgetEvents.h"

namespace kestrune::test
{
namespace
{
/** The product editor, counting the context menus it would open. */
class MenuCountingEditor : public KestruneTemplateAudioProcessorEditor
{
public:
    using KestruneTemplateAudioProcessorEditor::KestruneTemplateAudioProcessorEditor;
    void showContextMenu (const juce::MouseEvent&, juce::PopupMenu&) override { ++contextMenus; }
    int contextMenus = 0;
};

class DragLabelTest : public ProductEditorTest
{
protected:
    // Must run before a test reads the parameters. A sensitivity of 550 means that 55 px change a
    // value by 0.1, starting from 0.5 on both axes.
    MenuCountingEditor& open()
    {
        auto& p = makeProcessor();
        editor = std::make_unique<MenuCountingEditor> (p);
        auto& e = static_cast<MenuCountingEditor&> (*editor);
        e.midFreqKnob.setMouseDragSensitivity (550);
        e.midGainKnob.setMouseDragSensitivity (550);
        setNormalised (4, 0.5f);
        setNormalised (3, 0.5f);
        return e;
    }

    /** Press, drags to each offset from the press, release; all with mods. */
    void drag (DragLabel& label, juce::ModifierKeys mods, std::initializer_list<juce::Point<float>> offsets)
    {
        const juce::Point<float> down (10.0f, 10.0f);
        label.mouseDown (makeMouseEvent (label, down, mods, down));
        for (auto offset : offsets)
            label.mouseDrag (makeMouseEvent (label, down + offset, mods, down, true));
        // The release happens at the last offset, so the list must hold at least one.
        label.mouseUp (makeMouseEvent (label, down + *std::prev (offsets.end()), mods, down, true));
    }

    float frequency() const { return param (4).getNormalised(); }
    float gain() const { return param (3).getNormalised(); }
};
} // namespace

// The result is the start plus offset over sensitivity, held within 0 to 1: 0.5 and 55 px of 550
// give 0.6. A sensitivity of 0 leaves the start value as it is.
TEST (DragLabelValues, AMoveOfOneSensitivityLengthCoversTheRangeAndIsClamped)
{
    struct Case
    {
        float start;
        int offset, sensitivity;
        float expected;
    };
    for (const auto& c : { Case{ 0.5f, 55, 550, 0.6f }, Case{ 0.5f, -110, 550, 0.3f }, Case{ 0.5f, 550, 550, 1.0f },
                           Case{ 0.5f, 2000, 550, 1.0f }, Case{ 0.2f, -2000, 550, 0.0f }, Case{ 0.0f, 150, 150, 1.0f },
                           Case{ 0.4f, 10, 0, 0.4f } })
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.offset) + "/" + juce::String (c.sensitivity));
        EXPECT_NEAR (DragLabel::draggedValue (c.start, c.offset, c.sensitivity), c.expected, 1e-6f);
    }
}

TEST_F (DragLabelTest, RightAndDownMoveFrequencyUpAndGainDown)
{
    auto& e = open();
    ASSERT_NEAR (frequency(), 0.5f, 1e-6f);

    // Offsets count from the press, so the first drag leaves no trace in the result. Adding both
    // up would move the frequency by 75 px to about 0.636 instead of 0.6. Downwards is positive y,
    // so 110 px lower the gain by 0.2.
    drag (e.midBandLabel, leftButton, { { 20.0f, 40.0f }, { 55.0f, 110.0f } });
    EXPECT_NEAR (frequency(), 0.6f, 1e-5f);
    EXPECT_NEAR (gain(), 0.3f, 1e-5f);
    EXPECT_EQ (e.contextMenus, 0);
}

// One press spans all three drags, so a value that was cut off at an end must not become the new
// starting point.
TEST_F (DragLabelTest, ADragBeyondTheRangeStopsAtItsEndsAndResumesWhereThePointerIs)
{
    auto& e = open();
    const juce::Point<float> down (10.0f, 10.0f);
    auto& label = e.midBandLabel;
    label.mouseDown (makeMouseEvent (label, down, leftButton, down));

    label.mouseDrag (makeMouseEvent (label, down + juce::Point<float> (1000.0f, -1000.0f), leftButton, down, true));
    EXPECT_EQ (frequency(), 1.0f);
    EXPECT_EQ (gain(), 1.0f);

    label.mouseDrag (makeMouseEvent (label, down + juce::Point<float> (-2000.0f, 2000.0f), leftButton, down, true));
    EXPECT_EQ (frequency(), 0.0f);
    EXPECT_EQ (gain(), 0.0f);

    // Back inside the span: the value follows the pointer again, from the press values.
    label.mouseDrag (makeMouseEvent (label, down + juce::Point<float> (-55.0f, 55.0f), leftButton, down, true));
    // Both values come from 0.5 less 0.1, although the previous drag had left them at 0.
    EXPECT_NEAR (frequency(), 0.4f, 1e-5f);
    EXPECT_NEAR (gain(), 0.4f, 1e-5f);
    label.mouseUp (makeMouseEvent (label, down, leftButton, down, true));
}

// The whole gesture of press, drag and release must ask for the menu exactly once.
TEST_F (DragLabelTest, TheRightButtonOpensTheContextMenuAndChangesNothing)
{
    auto& e = open();
    drag (e.midBandLabel, rightButton, { { 55.0f, 110.0f } });
    EXPECT_EQ (e.contextMenus, 1);
    EXPECT_NEAR (frequency(), 0.5f, 1e-6f);
    EXPECT_NEAR (gain(), 0.5f, 1e-6f);
}

// JUCE counts Ctrl with the left button as a popup gesture on macOS, so this fixes that the label
// still treats it as a drag.
TEST_F (DragLabelTest, CtrlWithTheLeftButtonStillDrags)
{
    auto& e = open();
    drag (e.midBandLabel, leftButton.withFlags (juce::ModifierKeys::ctrlModifier), { { 55.0f, 110.0f } });
    EXPECT_EQ (e.contextMenus, 0);
    EXPECT_NEAR (frequency(), 0.6f, 1e-5f);
    EXPECT_NEAR (gain(), 0.3f, 1e-5f);
}

TEST_F (DragLabelTest, EachBandLabelMovesItsOwnBand)
{
    auto& e = open();
    struct Case
    {
        DragLabel* label;
        const char* text;
        int frequencyIndex, gainIndex;
    };
    // The pairs are parameter indices, and a mix-up would make one band's label move another band.
    for (const auto& c : { Case{ &e.lowBandLabel, "LOW", 1, 0 }, Case{ &e.midBandLabel, "MID", 4, 3 },
                           Case{ &e.highBandLabel, "HIGH", 6, 5 } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.label->getText(), c.text);
        EXPECT_EQ (c.label->frequencyIndex, c.frequencyIndex);
        EXPECT_EQ (c.label->gainIndex, c.gainIndex);
        // Compares addresses, because the label must use the editor's own instance and not merely
        // the same kind of look.
        EXPECT_EQ (&c.label->getLookAndFeel(), &e.nakedButtonLookAndFeel);
        // Both flags start out opposite to the expected result, so the call has to write them.
        bool self = false, children = true;
        c.label->getInterceptsMouseClicks (self, children);
        EXPECT_TRUE (self);
        EXPECT_FALSE (children);
    }
}
} // namespace kestrune::test
