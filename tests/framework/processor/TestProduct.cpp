/*
 * Supplies the processor the tests run in place of a real product: a fixed set of parameters, a
 * generated factory bank and hooks that record what the base hands them. Construction goes through
 * makeTestProductManager, whose result is given to the base class; after that, changes arrive in
 * parameterChanged and audio in processBlockDouble, which calls back into the base's housekeeping
 * as it goes. The free functions prepare and processFloat play the host's part, and prepare
 * belongs before the first block.
 */
#include "TestProduct.h"

#include "framework/params/BooleanParameter.h"
#include "framework/params/DecibelParameter.h"
#include "framework/params/DiscreteParameter.h"
#include "framework/params/FrequencyParameter.h"

namespace kestrune::test
{
namespace
{
// Used both for the manager's slot count and for the number of presets written by factoryDocument,
// so the two stay equal.
constexpr int factorySlots = 20;
constexpr int userSlots = 10;

// An index without a case of its own becomes a band gain. firstBand is 9 and the count 24, so 9
// gives "band1GainParam" and 23 gives "band15GainParam".
std::unique_ptr<Parameter> makeParameter (int index)
{
    using namespace ParameterFlag;

    switch (index)
    {
        case inputGain:
            return std::make_unique<DecibelParameter> ("inputGainParam", "Input", "dB", 1, "", -24.0, 24.0, 0.0,
                                                       resetGroup);
        case lowFreq:
            return std::make_unique<FrequencyParameter> ("lowFreqParam", "LOW Freq", "", refreshOnRateChange, 20.0,
                                                         1000.0, 100.0);
        case highFreq:
            return std::make_unique<FrequencyParameter> ("highFreqParam", "HIGH Freq", "", refreshOnRateChange, 1000.0,
                                                         20000.0, 8000.0);
        case flavour:
            return std::make_unique<DiscreteParameter> ("flavourParam", "Flavour", "", 0, 4, 0,
                                                        "Linear|Silky|Mellow|Deep|Funky", 0);
        case quality:
            return std::make_unique<DiscreteParameter> ("qualityParam", "Quality", "", 0, 2, 0, "Full|Eco|Live",
                                                        keepOnPresetChange);
        case monitor:
            return std::make_unique<BooleanParameter> ("monitorParam", "Monitor", "", "Off|On", 0.0, notUndoable);
        case bypass:
            return std::make_unique<BooleanParameter> ("bypassParam", "Bypass", "", "Off|On", 0.0,
                                                       priority | hostBypass | notUndoable | notInPresetXml);
        case outputTrim:
            return std::make_unique<DecibelParameter> ("outputTrimParam", "Trim", "dB", 1, "", -12.0, 12.0, 0.0,
                                                       priority);
        case width:
            return std::make_unique<Parameter> ("widthParam", "Width", "%", 0, "", 0.0, 200.0, 100.0,
                                                inverted | notAutomatable);
        default:
        {
            const juce::String band (index - firstBand + 1);
            return std::make_unique<DecibelParameter> ("band" + band + "GainParam", "Band " + band, "dB", 1, "", -18.0,
                                                       18.0, 0.0, 0);
        }
    }
}

/** The shipped form of a factory document: no "_No_", values on a "Kestrune" child. */
std::unique_ptr<juce::XmlElement> factoryDocument()
{
    auto root = std::make_unique<juce::XmlElement> ("presets");

    for (int k = 0; k < factorySlots; ++k)
    {
        auto* preset = root->createNewChildElement ("preset");
        preset->setAttribute ("_Name_", k == 0 ? juce::String ("Default") : "Factory " + juce::String (k));
        // One decimal is enough for half dB steps: preset 3 carries "1.5" and preset 19 "9.5". The
        // values differ from preset to preset and stay within the parameter's range, so the input
        // gain tells which preset was loaded.
        preset->createNewChildElement ("Kestrune")->setAttribute ("inputGainParam", juce::String (k / 2.0, 1));
    }

    return root;
}
} // namespace

std::unique_ptr<ParamManager> makeTestProductManager()
{
    auto m = std::make_unique<ParamManager> (numTestProductParameters, factorySlots, userSlots);

    for (int i = 0; i < numTestProductParameters; ++i)
        m->setParameter (i, makeParameter (i));

    m->registerProperty ("CUSTOM_MODEL_American_EXPRESSION", "");

    // Comes after the parameters are set, since the presets hold values for them. The document
    // lives only until the end of this statement, so nothing may keep a pointer into it.
    m->buildSlots (factoryDocument().get());
    return m;
}

KestruneAudioProcessor::BusesProperties TestProduct::stereoBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo())
        .withOutput ("Output", juce::AudioChannelSet::stereo());
}

TestProduct::TestProduct() : TestProduct (stereoBuses()) {}

// The base is constructed first. Until it is done, the members of TestProduct do not exist and its
// overrides are not reached by virtual calls.
TestProduct::TestProduct (const BusesProperties& layouts, const std::vector<int>& hostOrder, const char* version)
    : KestruneAudioProcessor (makeTestProductManager(), layouts, hostOrder, { testProductName, version })
{
}

void TestProduct::parameterChanged (int index)
{
    ++changeCount;

    if (recordChanges)
        changes.push_back (index);

    // Reads the value the manager holds now, so after several changes to one parameter this is the
    // latest. index has to be below the parameter count, which is the size of applied.
    applied[(size_t) index] = stateController.getManager().getParameter (index).getValue();

    // Runs last, so the callback finds the count, the list and the applied value already up to
    // date.
    if (onChange)
        onChange (index);
}

void TestProduct::processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed)
{
    // Copied before the gain is applied, so tests see the input as it came.
    lastInput.makeCopyOf (buffer);
    lastBypassed = bypassed;
    ++blocks;

    // Works in steps so that housekeeping gets its turn within a block. With a step of s samples,
    // a block of 2s + 1 runs as s, s and 1; an empty block runs no step at all.
    for (int start = 0; start < buffer.getNumSamples(); start += samplesPerPendingChange)
    {
        const int n = juce::jmin (samplesPerPendingChange, buffer.getNumSamples() - start);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGain (c, start, n, outputFactor);

        // Told the length of this step only, so the lengths add up to that of the block.
        processBlockHousekeeping (n);
    }
}

juce::var TestProduct::getDataValue (int index)
{
    evaluationThread = juce::Thread::getCurrentThreadId();

    switch (index)
    {
        case 0:
            // Counting up makes each evaluation return a new value: 1, then 2, and so on.
            return ++evaluations;
        case 1:
            return blocks;
        default:
            return {};
    }
}

void TestProduct::setControlValue (int index, const juce::var& value)
{
    if (index == 0)
        lastControl = value;
}

void prepare (KestruneAudioProcessor& p, double sampleRate, int blockSize)
{
    // Has to come first, so that getSampleRate and getBlockSize already give the new values inside
    // prepareToPlay.
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

void processFloat (KestruneAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedLock cl (p.getCallbackLock());
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

void ProcessorTest::markAllPending (KestruneAudioProcessor& p)
{
    for (int i = 0; i < p.stateController.getManager().getCount(); ++i)
        parameterOf (p, i).setDirty (ChangeBit::changedForProcessing);
}

// Counts marked parameters, not changes: one that changed several times adds 1.
int ProcessorTest::pendingCount (KestruneAudioProcessor& p)
{
    int n = 0;

    for (int i = 0; i < p.stateController.getManager().getCount(); ++i)
        n += parameterOf (p, i).isDirty (ChangeBit::changedForProcessing) ? 1 : 0;

    return n;
}
} // namespace kestrune::test
