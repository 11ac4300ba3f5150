/*
 * Checks the product's processor from the outside: what a host reads from its parameters,
 * programs, buses and plugin ids, and how its editor, level read-outs and refresh thread behave.
 * Each test builds its own processors through the fixture, and settings that construction has to
 * pick up are written before that. Tests that need audio set parameters, prepare, run a signal and
 * then read the data items or the output peak, in that order. Where the public interface cannot
 * reach a state, EqProbe reads or writes the DSP chain directly. The last tests count threads by
 * name to show that none outlives its processor.
 */
#include "ProductProcessorFixture.h"
#include "support/EqProbe.h"
#include "support/Latch.h"

#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class KestruneTemplateAudioProcessorTest : public ProductProcessorTest
{
protected:
    /** Items 3 and 4 while an output stage and the EQ saturation work on a signal. */
    static void expectStageLevelsShowActivity (Processor& p)
    {
        for (const int item : { DataItem::outputStageLevelItem, DataItem::eqSatLevelItem })
        {
            const double level = dataItem (p, item);
            EXPECT_GT (level, 0.0) << item;
            // The bound is inclusive because levels above full scale are reported as exactly 1.0.
            EXPECT_LE (level, 1.0) << item;
        }
    }
};

/** What a host reads from one adaptor. */
struct HostRow
{
    const char* id;
    const char* name;
    const char* label;
    int steps; // 0: continuous
    const char* textAtMin;
    const char* textAtMax;
    const char* defaultText;
};

// The table as the host sees it, defaults after the "Default" preset.
const HostRow hostTable[] = {
    { "lowBandGainParam", "LOW Gain", "dB", 0, "-18.0", "18.0", "0.0" },
    { "lowBandFreqParam", "LOW Freq", "Hz", 0, "30", "1000", "85" },
    { "lowBandShapeParam", "LOW Shape", "", 2, "Shelf", "Bell", "Shelf" },
    { "midBandGainParam", "MID Gain", "dB", 0, "-18.0", "18.0", "0.0" },
    { "midBandFreqParam", "MID Freq", "Hz", 0, "100", "10000", "2500" },
    { "highBandGainParam", "HIGH Gain", "dB", 0, "-18.0", "18.0", "0.0" },
    { "highBandFreqParam", "HIGH Freq", "Hz", 0, "500", "40000", "10000" },
    { "highBandShapeParam", "HIGH Shape", "", 2, "Shelf", "Bell", "Shelf" },
    { "eqModelParam", "EQ Model", "", 4, "American", "Soviet", "American" },
    { "eqSatParam", "EQ Sat", "", 2, "Off", "On", "Off" },
    { "hpFreqParam", "HP Freq", "Hz", 0, "Off", "350", "Off" },
    { "outSatModelParam", "OUT Stage", "", 5, "Linear", "Funky", "Linear" },
    { "outSatDriveParam", "OUT Drive", "dB", 0, "0.0", "18.0", "6.0" },
    { "outGainParam", "OUT Gain", "dB", 0, "-18.0", "18.0", "0.0" },
    { "bypassParam", "Bypass", "", 2, "Off", "On", "Off" },
    { "modeParam", "Mode", "", 6, "Mono", "Right", "Stereo" },
    { "lowBandBypassParam", "LOW Bypass", "", 2, "Off", "On", "Off" },
    { "midBandBypassParam", "MID Bypass", "", 2, "Off", "On", "Off" },
    { "highBandBypassParam", "HIGH Bypass", "", 2, "Off", "On", "Off" },
    { "autoGainParam", "Auto Gain", "", 2, "Off", "On", "On" },
    { "qualityParam", "Quality", "", 3, "Full", "Live", "Full" },
};
} // namespace

TEST_F (KestruneTemplateAudioProcessorTest, TheHostSeesTheTwentyOneParametersInTableOrder)
{
    const auto p = make();
    const auto& params = p->getParameters();
    // Asserted rather than expected, because the loop below indexes the parameter list and the
    // table up to 20.
    ASSERT_EQ (params.size(), 21);

    for (int i = 0; i < 21; ++i)
    {
        const auto& row = hostTable[i];
        SCOPED_TRACE (row.id);
        auto* adaptor = p->hostParameters[(size_t) i];
        // The host's list and hostParameters must hold the same objects in the same order, so an
        // index means the same parameter on both sides. Reordering them would move a host's
        // automation to other parameters.
        ASSERT_EQ (params[i], adaptor);
        EXPECT_EQ (adaptor->getParameterIndex(), i);
        EXPECT_EQ (adaptor->getFrameworkIndex(), i);
        EXPECT_EQ (param (*p, i).getId(), row.id);
        EXPECT_EQ (p->findParameterIndex (row.id), i);
        EXPECT_EQ (adaptor->getName (100), row.name);
        EXPECT_EQ (adaptor->getLabel(), row.label);
        EXPECT_EQ (adaptor->isDiscrete(), row.steps != 0);
        // Two steps mean a boolean even when the texts are not Off and On, as with Shelf and Bell.
        // EQ Model, with 4 steps, is discrete but not boolean.
        EXPECT_EQ (adaptor->isBoolean(), row.steps == 2);
        // A continuous parameter has 0 in the table but reports JUCE's default step count to the
        // host.
        EXPECT_EQ (adaptor->getNumSteps(),
                   row.steps != 0 ? row.steps : juce::AudioProcessor::getDefaultNumParameterSteps());
        // The host side works with normalised values, so 0 and 1 stand for the ends of the range
        // whatever the unit: for LOW Freq they read 30 and 1000.
        EXPECT_EQ (adaptor->getText (0.0f, 100), row.textAtMin);
        EXPECT_EQ (adaptor->getText (1.0f, 100), row.textAtMax);
        EXPECT_EQ (adaptor->getText (adaptor->getDefaultValue(), 100), row.defaultText);
        EXPECT_EQ (adaptor->getCurrentValueAsText(), row.defaultText) << "defaults after construction";
        // Text must also convert back, including words at the end of a numeric range: "Off" for HP
        // Freq gives 0.
        EXPECT_FLOAT_EQ (adaptor->getValueForText (row.textAtMax), 1.0f);
        EXPECT_FLOAT_EQ (adaptor->getValueForText (row.textAtMin), 0.0f);
        EXPECT_EQ (adaptor->isMetaParameter(), i == ParamIndex::eqModel);
        EXPECT_TRUE (adaptor->isAutomatable());
    }

    EXPECT_EQ (p->findParameterIndex ("noSuchParam"), -1);
    EXPECT_EQ (p->getBypassParameter(), p->hostParameters[ParamIndex::bypass]);
    EXPECT_EQ (p->hostParameters[ParamIndex::mode]->getAllValueStrings(),
               juce::StringArray ({ "Mono", "Stereo", "Sum", "Diff", "Left", "Right" }));
    EXPECT_EQ (p->hostParameters[ParamIndex::eqModel]->getAllValueStrings(),
               juce::StringArray ({ "American", "British", "German", "Soviet" }));
    // The middle of the normalised range is the geometric mean: sqrt (100 * 10000) = 1000. A
    // linear mapping would give 5050 here.
    EXPECT_EQ (p->hostParameters[ParamIndex::midBandFreq]->getText (0.5f, 100), "1000");
}

TEST_F (KestruneTemplateAudioProcessorTest, ConstructionGivesTheProductItsNameProgramsAndSnapLists)
{
    const auto p = make();
    EXPECT_EQ (p->getName(), "KSN PLX Brellix");
    EXPECT_EQ (p->getVersionString(), JucePlugin_VersionString); // the wrappers' version
    // Program 0 is the default, 1 to 19 are named presets and 20 to 29 are the ten user slots,
    // which makes 30.
    EXPECT_EQ (p->getNumPrograms(), 30);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Default");
    EXPECT_EQ (p->getProgramName (1), "E Channel");
    EXPECT_EQ (p->getProgramName (19), "LF Tilt");
    EXPECT_EQ (p->getProgramName (20), "USER001");
    EXPECT_EQ (p->getProgramName (29), "USER010");

    EXPECT_EQ (*param (*p, ParamIndex::lowBandFreq).getSnapList(),
               (Parameter::SnapList{ 30, 40, 60, 85, 120, 175, 250, 350, 500, 700, 1000 }));
    EXPECT_EQ (*param (*p, ParamIndex::hpFreq).getSnapList(),
               (Parameter::SnapList{ 10, 15, 20, 30, 40, 60, 85, 120, 170, 250, 350 }));
    EXPECT_EQ (param (*p, ParamIndex::midBandGain).getSnapList()->size(), 19u);
    EXPECT_FALSE (p->prepared);
    EXPECT_TRUE (p->hasEditor());
}

TEST_F (KestruneTemplateAudioProcessorTest, ASnapListStoredInTheSharedSettingsReplacesTheBuiltInOne)
{
    // Written before make(), as the snap lists are already expected to be in place once
    // construction returns. The entry "1k" has to parse as 1000.
    writeProductSettings ("<Kestrune><snap lowBandFreqParam=\"30,100,1k\"/></Kestrune>");
    const auto p = make();
    EXPECT_EQ (*param (*p, ParamIndex::lowBandFreq).getSnapList(), (Parameter::SnapList{ 30, 100, 1000 }));
    // A parameter that the settings do not mention keeps its own list, here with 11 entries.
    EXPECT_EQ (param (*p, ParamIndex::midBandFreq).getSnapList()->size(), 11u);
}

TEST_F (KestruneTemplateAudioProcessorTest, AStartParsesEachSettingsFileOnce)
{
    // The stored preset numbered 1000 is expected at program 20, the first user slot, where its
    // name replaces USER001.
    writeProductSettings ("<Kestrune><presets><preset _No_=\"1000\" _Name_=\"Mine\" lowBandGainParam=\"3\"/>"
                          "</presets></Kestrune>");
    const auto startWithAnEditor = [] (int instances)
    {
        // All instances stay alive together, so the count below covers processors that exist at
        // the same time. The editor is declared later and is therefore destroyed before them.
        std::vector<std::unique_ptr<Processor>> processors;

        for (int i = 0; i < instances; ++i)
            processors.push_back (make());

        std::unique_ptr<juce::AudioProcessorEditor> editor (processors.front()->createEditorIfNeeded());
        processors.front()->editorBeingDeleted (editor.get());
        // Asks the last instance, which with two instances is not the one that opened the editor:
        // it must know the stored preset even though the file is parsed just once.
        EXPECT_EQ (processors.back()->getProgramName (20), "Mine");
    };

    // The first start writes what a start looks for and does not find; the next writes nothing.
    startWithAnEditor (1);
    std::map<juce::String, int> parses;
    // The watch holds a reference to the local map, so it has to be removed before the test ends;
    // a later parse would otherwise write to a destroyed object.
    SettingsXml::setParseWatchForTests ([&] (const juce::File& f) { ++parses[f.getFileName()]; });
    startWithAnEditor (2);
    SettingsXml::setParseWatchForTests ({});

    EXPECT_EQ (parses[juce::String (Processor::productName) + ".conf"], 1);
    EXPECT_EQ (parses["global.conf"], 1);
    // Looking up a missing name in the map above would add it with a count of 0 and fail there;
    // the size shows that no third file was parsed.
    EXPECT_EQ (parses.size(), 2u);
}

TEST_F (KestruneTemplateAudioProcessorTest, SelectingAPresetKeepsTheQuality)
{
    const auto p = make();
    // The value is the plain one, not the normalised one: 1 is Eco in the order Full, Eco, Live,
    // whereas a normalised 1.0 would be Live.
    setFromHost (*p, ParamIndex::quality, 1.0);
    ASSERT_EQ (param (*p, ParamIndex::quality).getValueText(), "Eco");

    p->setCurrentProgram (4); // "W295B +3dB High"
    EXPECT_EQ (p->getCurrentProgram(), 4);
    EXPECT_EQ (param (*p, ParamIndex::quality).getValueText(), "Eco");
    // Shows that the preset was really loaded; otherwise an unchanged quality would mean nothing.
    EXPECT_EQ (param (*p, ParamIndex::lowBandGain).getValue(), 3.0);
    EXPECT_EQ (p->dsp.getQualityMode(), QualityMode::eco);

    // Stepping to the next preset goes through the state controller instead of setCurrentProgram,
    // and must leave the quality alone too.
    p->stateController.selectNextPreset();
    EXPECT_EQ (param (*p, ParamIndex::quality).getValueText(), "Eco");
}

TEST_F (KestruneTemplateAudioProcessorTest, OnlyMonoToMonoAndStereoToStereoAreSupported)
{
    const auto p = make();
    using Set = juce::AudioChannelSet;

    const struct
    {
        Set in, out;
        bool supported;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // A layout without any bus must be refused as well, so the check cannot assume that a main bus
    // exists.
    EXPECT_FALSE (p->checkBusesLayoutSupported ({}));
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
}

TEST_F (KestruneTemplateAudioProcessorTest, LegacyPluginIdsFollowTheMainBusConfiguration)
{
    const auto p = make();
    using Set = juce::AudioChannelSet;
    // The two bases differ by the last argument, which in JUCE asks for the AudioSuite id. The
    // channel layout then shifts the base: stereo to stereo adds 0, mono to mono adds 1 and mono
    // to stereo subtracts 1. Hosts find a plugin in saved sessions by such ids, so they have to
    // stay fixed.
    constexpr juce::int32 jcaa = 0x6A636161, jyaa = 0x6A796161;

    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::stereo(), Set::stereo(), false), jcaa);
    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::mono(), Set::mono(), false), jcaa + 1);
    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::mono(), Set::mono(), true), jyaa + 1);
    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::stereo(), Set::stereo(), true), jyaa);
    EXPECT_EQ (p->getAAXPluginIDForMainBusConfig (Set::mono(), Set::stereo(), false), jcaa - 1);
}

TEST_F (KestruneTemplateAudioProcessorTest, TheEditorIsTheProductEditorOnTheBase)
{
    const auto p = make();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    auto* ours = dynamic_cast<KestruneTemplateAudioProcessorEditor*> (editor.get());
    // Asserted because the frame count is read through this pointer below.
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (p->getActiveEditor(), editor.get());
    // Its constructor ran the first frame.
    EXPECT_EQ (ours->getFrameCount(), 1);

    // Painting into an image exercises the editor without opening a window.
    juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black);

    // As a wrapper closes it.
    p->editorBeingDeleted (editor.get());
}

TEST_F (KestruneTemplateAudioProcessorTest, TheEditorOpensAtTheStoredScaleAndCloses50Times)
{
    struct Case
    {
        const char* scale;
        int width, height;
    };

    // The sizes are 715 x 223 times the scale, rounded to whole pixels: at 1.25 that is 893.75 x
    // 278.75, so 894 x 279, and at 1.50 it is 1072.5 x 334.5, so 1073 x 335.
    for (const auto& c : { Case{ "1.00", 715, 223 }, Case{ "1.25", 894, 279 }, Case{ "1.50", 1073, 335 } })
    {
        SCOPED_TRACE (c.scale);
        const auto p = make();
        // Stored before the first editor is created, as the size is checked right after opening.
        p->stateController.setSharedSetting ("ui_scale", "scale", c.scale);

        for (int i = 0; i < 50; ++i)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getWidth(), c.width);
            EXPECT_EQ (editor->getHeight(), c.height);
            // The processor is told first, then the unique_ptr deletes the editor at the end of
            // the turn, so the next createEditorIfNeeded has to build a new one.
            p->editorBeingDeleted (editor.get());
        }

        EXPECT_EQ (KestruneEditor::countLiveEditors(), 0);
    }
}

//==============================================================================
TEST_F (KestruneTemplateAudioProcessorTest, DataItemsTellTheLayoutBypassPeakAndStageLevels)
{
    const auto p = make();
    set (*p, ParamIndex::outSatModel, 2.0); // Mellow
    set (*p, ParamIndex::eqSat, 1.0);
    set (*p, ParamIndex::midBandGain, 12.0); // boosting, so the EQ saturation works
    prepare (*p, 48000.0, 512);

    EXPECT_EQ (dataItem (*p, 0), juce::var (false));
    measureSine (*p, 1000.0, 0.5);
    EXPECT_EQ (dataItem (*p, 1), juce::var (false));

    const double peak = dataItem (*p, 2);
    // The 12 dB boost is a factor of about 3.98, so the EQ alone could raise 0.5 to about 1.99.
    // The bounds are wide on purpose: they check that the peak is a plausible linear value, not an
    // exact gain.
    EXPECT_GT (peak, 0.5);
    EXPECT_LT (peak, 4.0);

    expectStageLevelsShowActivity (*p);
    EXPECT_TRUE (dataItem (*p, 5).isVoid());
    EXPECT_TRUE (dataItem (*p, 6).isVoid());
    EXPECT_TRUE (dataItem (*p, -1).isVoid());

    // Control 1 is no control; control 0 clears the peak, whatever its value.
    p->setControlValue (1, 1.0);
    // Exact equality is right here, since no audio runs between the two readings.
    EXPECT_EQ ((double) dataItem (*p, 2), peak);
    p->setControlValue (0, 42);
    EXPECT_EQ ((double) dataItem (*p, 2), 0.0);

    // A level beyond full scale shows as full scale; a Linear stage and EQ saturation off show 0.
    EqProbe::outputLevelEnvelope (EqProbe::directCore (EqProbe::stereoChain (p->dsp))).y1 = S_Sample (1.3, 1.3);
    EXPECT_EQ ((double) dataItem (*p, 3), 1.0);
    // In Full quality, the default, both levels read 0 as soon as the parameters change, with no
    // block in between. In Live they wait for the audio, as the next test shows.
    set (*p, ParamIndex::outSatModel, 0.0);
    set (*p, ParamIndex::eqSat, 0.0);
    EXPECT_EQ ((double) dataItem (*p, 3), 0.0);
    EXPECT_EQ ((double) dataItem (*p, 4), 0.0);

    // The bypass parameter is not touched: item 1 turns true because of how this block is run,
    // which the last argument selects.
    run (*p, { std::vector<float> (64), std::vector<float> (64) }, 64, true);
    EXPECT_EQ (dataItem (*p, 1), juce::var (true));

    // The layout has to change before the new prepare; item 0 then reports the mono layout.
    setLayout (*p, true);
    prepare (*p, 48000.0, 512);
    EXPECT_EQ (dataItem (*p, 0), juce::var (true));
}

TEST_F (KestruneTemplateAudioProcessorTest, InLiveTheStageLevelsComeFromTheCoreThatPlays)
{
    const auto p = make();
    // Set before prepare, so that the Live engine plays from the first block and the direct core
    // stays untouched.
    set (*p, ParamIndex::quality, QualityMode::live);
    set (*p, ParamIndex::outSatModel, 2.0); // Mellow
    set (*p, ParamIndex::eqSat, 1.0);
    set (*p, ParamIndex::midBandGain, 12.0);
    prepare (*p, 48000.0, 512);
    measureSine (*p, 1000.0, 0.5);

    // The direct core never played: the levels are the Live engine's.
    const auto& chain = EqProbe::stereoChain (p->dsp);
    // These are preconditions: with both envelopes of the direct core at zero, the activity seen
    // next can only come from the Live engine.
    ASSERT_EQ (EqProbe::outputLevelEnvelope (EqProbe::directCore (chain)).y1.left(), 0.0);
    ASSERT_EQ (EqProbe::eqSatLevelEnvelope (EqProbe::directCore (chain)).y1.left(), 0.0);
    expectStageLevelsShowActivity (*p);

    // Switched off, the stages still play until the audio takes the change over.
    EqProbe::outputLevelEnvelope (EqProbe::activeCore (EqProbe::liveEngine (EqProbe::stereoChain (p->dsp)))).y1 =
        S_Sample (1.3, 1.3);
    set (*p, ParamIndex::outSatModel, 0.0);
    set (*p, ParamIndex::eqSat, 0.0);
    // Waits until the background refresh is done, so the readings that follow show that a finished
    // refresh alone does not change the levels. The stage still reads 1.3 limited to 1.0.
    waitForLiveRefresh (*p);
    EXPECT_EQ ((double) dataItem (*p, 3), 1.0);
    EXPECT_GT ((double) dataItem (*p, 4), 0.0);
    // A single block of 64 silent samples is enough for the audio side to take the new settings
    // over, and both levels then read 0.
    run (*p, { std::vector<float> (64), std::vector<float> (64) }, 64);
    EXPECT_EQ ((double) dataItem (*p, 3), 0.0);
    EXPECT_EQ ((double) dataItem (*p, 4), 0.0);
}

TEST_F (KestruneTemplateAudioProcessorTest, EveryChangeButBypassStartsThePeakAfresh)
{
    const auto p = make();
    prepare (*p, 48000.0, 512);
    const auto fill = [&p] { run (*p, { std::vector<float> (256, 0.5f), std::vector<float> (256, 0.5f) }, 256); };

    fill();
    // Asserted so that the bypass check below starts from a peak that is really there.
    ASSERT_GT (p->getOutputPeak(), 0.0);
    set (*p, ParamIndex::bypass, 1.0);
    EXPECT_GT (p->getOutputPeak(), 0.0);

    for (int i = 0; i < 21; ++i)
    {
        if (i == ParamIndex::bypass)
            continue;

        fill();
        const auto& current = param (*p, i);
        // Has to be a real change, so a parameter already at its maximum goes to its minimum: Auto
        // Gain is On by default and goes to Off, while Mode goes from Stereo to Right. The values
        // are not put back, so later turns run with the earlier changes still in force.
        set (*p, i, current.getValue() == current.getMax() ? current.getMin() : current.getMax());
        EXPECT_EQ (p->getOutputPeak(), 0.0) << current.getId();
    }
}

//==============================================================================
TEST_F (KestruneTemplateAudioProcessorTest, TheRefreshThreadLivesExactlyAsLongAsItsProcessor)
{
    // Counted first and compared relatively, so threads of that name that already exist do not
    // disturb the result.
    const int before = countThreadsNamedEq();
    auto p = make();

    // The thread names itself once it runs.
    EXPECT_EQ (awaitThreadsNamedEq (before + 1), before + 1);
    p.reset();
    EXPECT_EQ (awaitThreadsNamedEq (before), before);
}

TEST_F (KestruneTemplateAudioProcessorTest, DestructionRightAfterConstructionStopsTheRefreshThread)
{
    // Destroyed while its thread may not even have started: a thread that missed its stop would
    // keep the destructor waiting for good, and the watchdog turns that into a failure.
    const int before = countThreadsNamedEq();
    auto p = make();
    Latch destroyed;
    // Started before the reset, which may block this thread for good. It refers to the latch on
    // the stack, so it has to be joined before the test returns.
    std::thread watchdog ([&destroyed] { destroyed.waitOrAbort ("the processor's destruction"); });

    p.reset();
    // Reached only when the destructor has returned; this releases the watchdog before it aborts
    // the process.
    destroyed.open();
    watchdog.join();
    EXPECT_EQ (awaitThreadsNamedEq (before), before);
}

TEST_F (KestruneTemplateAudioProcessorTest, TwoHundredInstancesComeAndGoWithoutAThreadLeft)
{
    // Run under LeakSanitizer (-DKESTRUNE_SANITIZER=address) this is also the leak test.
    const int before = countThreadsNamedEq();

    for (int i = 0; i < 200; ++i)
    {
        // Destroyed at the end of each turn, so the instances follow one another instead of piling
        // up.
        auto p = make();

        // Turns 0, 50, 100 and 150 also play 512 samples in blocks of 256, so teardown is covered
        // both for processors that have played and for those never prepared.
        if (i % 50 == 0)
        {
            prepare (*p, 44100.0, 256);
            run (*p, { std::vector<float> (512, 0.1f), std::vector<float> (512, 0.1f) }, 256);
        }
    }

    EXPECT_EQ (awaitThreadsNamedEq (before), before);
}
} // namespace kestrune
