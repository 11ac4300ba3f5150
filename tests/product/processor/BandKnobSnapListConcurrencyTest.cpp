// Band knobs on the product processor while its audio thread switches band models: here so that
// the AddressSanitizer stage (this binary) and the ThreadSanitizer stage (the suite's name) both
// run it.

#include "../../framework/widgets/WidgetEvents.h"
#include "ProductProcessorFixture.h"
#include "framework/widgets/BetterSlider.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class BandKnobSnapListConcurrencyTest : public ProductProcessorTest
{
};
} // namespace

// "American" carries a snap map of its own; the built-in list of every other model is the one
// stored in the shared settings, a range with its ends swapped, which reads as no entry at all.
// Wheel notches, snapping drags and arrow keys must cope with either list, and with the list
// changing under them.
TEST_F (BandKnobSnapListConcurrencyTest, WheelDragAndArrowKeysSurviveModelSwitchesOnTheAudioThread)
{
    writeProductSettings ("<Kestrune><snap lowBandGainParam=\":18:-18\"/></Kestrune>");
    const auto p = make();
    prepare (*p, 44100.0, 64);

    juce::XmlElement state ("state");
    state.setAttribute ("eqModelParam", "American");
    state.setAttribute ("CUSTOM_MODEL_American_LOW_GAIN_SNAPMAP", "-12,-6,0,6,12");
    p->stateController.loadStateFromXml (state, false);
    p->applyPendingChangesIfFree();

    auto& gain = param (*p, ParamIndex::lowBandGain);
    ASSERT_FALSE (gain.getSnapList()->empty());
    set (*p, ParamIndex::eqModel, 2);
    ASSERT_TRUE (gain.getSnapList()->empty());

    BetterSlider knob ("knob");
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setBounds (0, 0, 60, 60);
    knob.attachParameter (&gain, ParamIndex::lowBandGain);

    std::atomic<bool> done{ false };
    TestThreads threads;
    threads.start (
        [&]
        {
            // As host automation of the model reaches the audio thread: one block per switch.
            juce::AudioBuffer<float> buffer (2, 16);
            juce::MidiBuffer midi;
            auto* model = p->getHostParameter (ParamIndex::eqModel);

            for (int i = 0; !done.load(); ++i)
            {
                model->setValue (i % 2 == 0 ? 0.0f : 1.0f);
                buffer.clear();
                const juce::ScopedLock cl (p->getCallbackLock());
                p->processBlock (buffer, midi);
            }
        });

    const juce::Point<float> centre{ 30.0f, 30.0f };

    for (int i = 0; i < 20000; ++i)
    {
        knob.setStepMode (i % 4 < 2);
        const auto mods = i % 2 == 0 ? noMods : ctrlKey;

        knob.mouseWheelMove (makeMouseEvent (knob, centre, mods, centre), makeWheel (i % 3 == 0 ? -1.0f : 1.0f));

        const auto buttons = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        knob.mouseDown (makeMouseEvent (knob, centre, buttons, centre));
        knob.mouseDrag (makeMouseEvent (knob, centre.translated (0.0f, (float) (i % 7 - 3)), buttons, centre, true));
        knob.mouseUp (makeMouseEvent (knob, centre, mods, centre));

        knob.keyPressed (juce::KeyPress (i % 3 == 0 ? juce::KeyPress::downKey : juce::KeyPress::upKey));
        ASSERT_GE (knob.getValue(), knob.getMinimum());
        ASSERT_LE (knob.getValue(), knob.getMaximum());
    }

    done = true;
    threads.joinOrAbort (std::chrono::seconds (120));
}
} // namespace kestrune
