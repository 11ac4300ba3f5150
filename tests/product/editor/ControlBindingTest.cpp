/*
 * Checks the two directions of a control binding: show puts a parameter's value into a control,
 * and editedValue works out what a control would send back. The fixture ties a slider, a selector
 * and a button to one counting listener, so a show that notifies anyone is caught. Bindings are
 * made on the spot for each kind, and the same button serves several kinds in turn.
 */
#include "product/editor/ControlBinding.h"

#include "framework/params/BooleanParameter.h"
#include "framework/params/DiscreteParameter.h"

#include <gtest/gtest.h>

namespace kestrune
{
namespace
{
using Kind = ControlBinding::Kind;

/** Counts every notice a control could send back to its parameter. */
struct NoticeCount : juce::Slider::Listener, juce::ComboBox::Listener, juce::Button::Listener
{
    int notices = 0;

    void sliderValueChanged (juce::Slider*) override { ++notices; }
    void comboBoxChanged (juce::ComboBox*) override { ++notices; }
    void buttonClicked (juce::Button*) override { ++notices; }
    void buttonStateChanged (juce::Button*) override { ++notices; }
};

// The choice parameter is declared before the knob that receives its address, so it is destroyed
// after it.
class ControlBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        knob.attachParameter (&choice, 4);
        // Item IDs are the value plus one, because a ComboBox uses ID 0 for no selection. Value 3
        // is therefore item 4.
        for (int v = 0; v <= 4; ++v)
            selector.addItem (choice.valueToText (v), v + 1);

        knob.addListener (&count);
        selector.addListener (&count);
        button.addListener (&count);
    }

    DiscreteParameter choice{ "mode", "Mode", "", 0, 4, 1, "A|B|C|D|E", 0 };
    BooleanParameter on{ "on", "On", "", "Off|On", 0.0, 0 };
    BetterSlider knob{ "knob" };
    juce::ComboBox selector;
    juce::ToggleButton button;
    NoticeCount count;
};
} // namespace

TEST_F (ControlBindingTest, ShowingAValueSetsTheControlAndNotifiesNobody)
{
    choice.setNormalised (true, 0, choice.valueToNormalised (3.0));
    on.setNormalised (true, 0, 1.0f);

    ControlBinding (knob, Kind::knob, 4).show (choice);
    ControlBinding (selector, Kind::choice, 4).show (choice);
    EXPECT_DOUBLE_EQ (knob.getValue(), choice.getNormalised());
    EXPECT_EQ (selector.getSelectedId(), 4);

    ControlBinding (button, Kind::toggle, 1).show (on);
    EXPECT_TRUE (button.getToggleState());
    // The button is on from the line above, so the inverse kind has to switch it off visibly.
    ControlBinding (button, Kind::inverseToggle, 1).show (on);
    EXPECT_FALSE (button.getToggleState());

    // Kinds that show nothing leave the control alone.
    ControlBinding (button, Kind::flipParameter, 1).show (on);
    // The parameter is still on and the button off, so a kind that did show the value would turn
    // the button on.
    ControlBinding (button, Kind::stepNext, 1).show (on);
    EXPECT_FALSE (button.getToggleState());

    EXPECT_EQ (count.notices, 0);
}

TEST_F (ControlBindingTest, AnEditSendsWhatTheControlShows)
{
    // The button and parameter states differ in the flip cases, which shows where the value comes
    // from: flipParameter negates the parameter and ignores the button, while the toggles read the
    // button alone.
    struct Case
    {
        Kind kind;
        bool buttonOn, parameterOn;
        std::optional<float> sent;
    };

    for (const auto& c :
         { Case{ Kind::toggle, true, false, 1.0f }, Case{ Kind::toggle, false, true, 0.0f },
           Case{ Kind::inverseToggle, true, true, 0.0f }, Case{ Kind::inverseToggle, false, false, 1.0f },
           Case{ Kind::flipParameter, false, true, 0.0f }, Case{ Kind::flipParameter, true, false, 1.0f },
           Case{ Kind::stepNext, true, true, std::nullopt }, Case{ Kind::none, true, true, std::nullopt } })
    {
        SCOPED_TRACE ((int) c.kind);
        button.setToggleState (c.buttonOn, juce::dontSendNotification);
        on.setNormalised (true, 0, c.parameterOn ? 1.0f : 0.0f);
        EXPECT_EQ (ControlBinding (button, c.kind, 1).editedValue (on), c.sent);
    }

    // A selector sends its item's value; nothing while it selects nothing. Knobs send through
    // the slider callbacks.
    const ControlBinding selectorBinding (selector, Kind::choice, 4);
    EXPECT_EQ (selectorBinding.editedValue (choice), std::nullopt);
    selector.setSelectedId (3, juce::dontSendNotification);
    // Item ID 3 stands for value 2, and what is sent is that value normalised.
    EXPECT_EQ (selectorBinding.editedValue (choice), choice.valueToNormalised (2.0));
    EXPECT_EQ (ControlBinding (knob, Kind::knob, 4).editedValue (choice), std::nullopt);
}
} // namespace kestrune
