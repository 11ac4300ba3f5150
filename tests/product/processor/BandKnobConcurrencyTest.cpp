// Band knobs on the product processor while its audio thread switches band models: here so that
// the AddressSanitizer stage (this binary) and the ThreadSanitizer stage (the suite's name) both
// run it.

#include "../../framework/widgets/WidgetEvents.h"
#include "ProductProcessorFixture.h"
#include "framework/widgets/BetterSlider.h"
#include "support/TestThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
// A sanitizer slows every event several times over: fewer of them keep the run to a few seconds.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int rangeSwapEvents = 3000;
#else
constexpr int rangeSwapEvents = 10000;
#endif

/** Switches the EQ model between its first and last choices ("American", "Soviet") on a thread
    of its own, one block per switch, as host automation of the model reaches the audio thread;
    stops when it goes. */
class ModelSwitches
{
public:
    explicit ModelSwitches (KestruneTemplateAudioProcessor& p)
    {
        threads.start (
            [this, &p]
            {
                juce::AudioBuffer<float> buffer (2, 16);
                juce::MidiBuffer midi;
                auto* model = p.getHostParameter (ParamIndex::eqModel);

                for (int i = 0; !done.load(); ++i)
                {
                    model->setValue (i % 2 == 0 ? 0.0f : 1.0f);
                    buffer.clear();
                    const juce::ScopedLock cl (p.getCallbackLock());
                    p.processBlock (buffer, midi);
                }
            });
    }

    ~ModelSwitches()
    {
        done = true;
        threads.joinOrAbort (std::chrono::seconds (120));
    }

private:
    std::atomic<bool> done{ false };
    TestThreads threads;
};

class BandKnobConcurrencyTest : public ProductProcessorTest
{
protected:
    static void attach (BetterSlider& knob, Parameter& parameter, int index)
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setBounds (0, 0, 60, 60);
        knob.attachParameter (&parameter, index);
    }

    /** Event i of a mixed series: a wheel notch, a drag and an arrow key, in and out of step
        mode, with and without Ctrl. */
    static void sendEvents (BetterSlider& knob, int i)
    {
        const juce::Point<float> centre{ 30.0f, 30.0f };
        knob.setStepMode (i % 4 < 2);
        const auto mods = i % 2 == 0 ? noMods : ctrlKey;

        knob.mouseWheelMove (makeMouseEvent (knob, centre, mods, centre), makeWheel (i % 3 == 0 ? -1.0f : 1.0f));

        const auto buttons = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        knob.mouseDown (makeMouseEvent (knob, centre, buttons, centre));
        knob.mouseDrag (makeMouseEvent (knob, centre.translated (0.0f, (float) (i % 7 - 3)), buttons, centre, true));
        knob.mouseUp (makeMouseEvent (knob, centre, mods, centre));

        knob.keyPressed (juce::KeyPress (i % 3 == 0 ? juce::KeyPress::downKey : juce::KeyPress::upKey));
    }

    static ::testing::AssertionResult finiteWithin (const char* what, double x, double lo, double hi)
    {
        if (std::isfinite (x) && x >= lo && x <= hi)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << what << " " << x << " is not within " << lo << ".." << hi;
    }
};
} // namespace

// "American" carries a snap map of its own; the built-in list of every other model is the one
// stored in the shared settings, a range with its ends swapped, which reads as no entry at all.
// Wheel notches, snapping drags and arrow keys must cope with either list, and with the list
// changing under them.
TEST_F (BandKnobConcurrencyTest, WheelDragAndArrowKeysSurviveModelSwitchesOnTheAudioThread)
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
    attach (knob, gain, ParamIndex::lowBandGain);
    const ModelSwitches switches (*p);

    for (int i = 0; i < 20000; ++i)
    {
        sendEvents (knob, i);
        ASSERT_GE (knob.getValue(), knob.getMinimum());
        ASSERT_LE (knob.getValue(), knob.getMaximum());
    }
}

// "American" and "Soviet" give the low band ranges that meet, each with a snap list of its own
// over the whole range: a knob that read a range while the audio thread replaced it, a minimum
// of one with the maximum of the other, would divide by zero or place its snap positions outside
// 0..1. The knobs act as the editor drives them: their changes go to the processor, and a range
// change binds them anew.
TEST_F (BandKnobConcurrencyTest, KnobsStayFiniteAndInRangeWhileTheAudioThreadSwapsCustomRanges)
{
    const auto p = make();
    prepare (*p, 44100.0, 64);

    struct Band
    {
        const char* key;
        int index;
        double ends[3];
    };
    const Band bands[] = { { "FREQ", ParamIndex::lowBandFreq, { 100.0, 1000.0, 10000.0 } },
                           { "GAIN", ParamIndex::lowBandGain, { -12.0, 0.0, 12.0 } } };

    juce::XmlElement state ("state");
    state.setAttribute ("eqModelParam", "American");

    for (const auto& band : bands)
    {
        for (const int m : { 0, 1 })
        {
            const auto key = juce::String ("CUSTOM_MODEL_") + (m == 0 ? "American" : "Soviet") + "_LOW_" + band.key;
            const auto min = juce::String (band.ends[m]), max = juce::String (band.ends[m + 1]);
            state.setAttribute (key + "_MIN", min);
            state.setAttribute (key + "_MAX", max);
            state.setAttribute (key + "_SNAPMAP", ":" + min + ":" + max + ":50S");
        }
    }

    p->stateController.loadStateFromXml (state, false);
    p->applyPendingChangesIfFree();
    ASSERT_DOUBLE_EQ (param (*p, ParamIndex::lowBandFreq).getMax(), 1000.0);
    ASSERT_GT (param (*p, ParamIndex::lowBandGain).getSnapList()->size(), 40u);

    BetterSlider knobs[] = { BetterSlider ("freq"), BetterSlider ("gain") };

    for (int k = 0; k < 2; ++k)
    {
        auto& knob = knobs[k];
        attach (knob, param (*p, bands[k].index), bands[k].index);
        knob.onValueChange = [&p, &knob] { p->setParameterFromEditor (knob.parameterIndex, (float) knob.getValue()); };
    }

    const ModelSwitches switches (*p);

    for (int i = 0; i < rangeSwapEvents; ++i)
    {
        for (int k = 0; k < 2; ++k)
        {
            auto& knob = knobs[k];
            auto& parameter = *knob.parameter;
            const auto lowest = bands[k].ends[0], highest = bands[k].ends[2];

            if (parameter.clearDirty (ChangeBit::rangeChanged))
                knob.attachParameter (&parameter, knob.parameterIndex);

            sendEvents (knob, i);

            ASSERT_TRUE (finiteWithin ("minimum", knob.getMinimum(), 0.0, 1.0)) << knob.getName() << ", event " << i;
            ASSERT_TRUE (finiteWithin ("maximum", knob.getMaximum(), 0.0, 1.0)) << knob.getName() << ", event " << i;
            ASSERT_TRUE (finiteWithin ("value", knob.getValue(), knob.getMinimum(), knob.getMaximum()))
                << knob.getName() << ", event " << i;

            for (const double x : { 0.0, 0.3, 0.5, 0.7, 1.0 })
                ASSERT_TRUE (finiteWithin ("snap position", knob.getNearestSnapPosition (x), 0.0, 1.0))
                    << knob.getName() << " near " << x << ", event " << i;

            ASSERT_TRUE (finiteWithin ("position", parameter.getNormalised(), 0.0, 1.0))
                << knob.getName() << ", event " << i;
            ASSERT_TRUE (finiteWithin ("parameter value", parameter.getValue(), lowest, highest))
                << knob.getName() << ", event " << i;
        }
    }
}
} // namespace kestrune
