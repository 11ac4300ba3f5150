#include "BareVst3Host.h"
#include "BareVst3Changes.h"
#include "support/StandardErrorCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrune
{
using namespace kestrune::test;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
/** The reported and measured latency in quality Full at 48 kHz. */
constexpr int latencyAt48k = 183;
constexpr int impulseAt = 1000;
constexpr int signalLength = 8192;

/** The bundle in a bare host of ours, under a private HOME; any JUCE assertion the plug-in
    prints fails the test. */
class BareVst3HostTest : public TempHomeTest
{
protected:
    void TearDown() override
    {
        plugins.clear();
        host.reset();
        const auto printed = standardError->stop();
        EXPECT_FALSE (printed.contains ("JUCE Assertion failure")) << printed;
    }

    BareVst3Host::Plugin& make()
    {
        plugins.push_back (host->make());
        return *plugins.back();
    }

    /** Sets the plug-in up as a host does before playback: stereo buses on, the set-up, active
        and processing. */
    static void prepare (BareVst3Host::Plugin& plugin, int32 sampleSize, int32 maximum)
    {
        ASSERT_NE (plugin.processor, nullptr);
        plugin.component->activateBus (kAudio, kInput, 0, true);
        plugin.component->activateBus (kAudio, kOutput, 0, true);
        ProcessSetup setup{ kRealtime, sampleSize, maximum, 48000.0 };
        ASSERT_EQ (plugin.processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (plugin.component->setActive (true), kResultOk);
        plugin.processor->setProcessing (true);
    }

    /** An impulse in both channels at impulseAt over quiet noise; the left output, in host
        blocks of the given length. */
    template <typename Sample>
    static std::vector<Sample> run (BareVst3Host::Plugin& plugin, int32 block)
    {
        juce::Random random (7);
        std::vector<std::vector<Sample>> in (2, std::vector<Sample> (signalLength)), out = in;

        for (auto& channel : in)
            for (auto& x : channel)
                x = (Sample) (0.01 * (random.nextDouble() - 0.5));

        in[0][impulseAt] = in[1][impulseAt] = 1;
        ProcessContext context{};
        context.sampleRate = 48000.0;

        for (int32 start = 0; start < signalLength; start += block)
        {
            StereoBuses<Sample> buses (in[0].data() + start, in[1].data() + start, out[0].data() + start,
                                       out[1].data() + start, std::min (block, signalLength - start));
            buses.data.processContext = &context;
            context.projectTimeSamples = start;
            EXPECT_EQ (plugin.processor->process (buses.data), kResultOk);
        }

        return out[0];
    }

    /** The text the controller gives a host for the value. */
    static juce::String textOf (IEditController& controller, ParamID id, ParamValue value)
    {
        String128 text{};
        EXPECT_EQ (controller.getParamStringByValue (id, value, text), kResultOk);
        return juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    /** The controller's parameter of that title ("Program": JUCE's program parameter). */
    static ParameterInfo parameterTitled (IEditController& controller, const juce::String& title)
    {
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            ParameterInfo info{};

            if (controller.getParameterInfo (i, info) == kResultOk &&
                juce::String (juce::CharPointer_UTF16 (
                    reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))) == title)
                return info;
        }

        ADD_FAILURE() << "no parameter titled " << title;
        return {};
    }

    /** The value of parameter id that the plug-in's processor holds, as its state carries it to
        another instance. */
    ParamValue processorValue (BareVst3Host::Plugin& plugin, ParamID id)
    {
        Steinberg::MemoryStream stream;
        EXPECT_EQ (plugin.component->getState (&stream), kResultOk);
        auto& restored = make();
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        EXPECT_EQ (restored.component->setState (&stream), kResultOk);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        restored.controller->setComponentState (&stream); // JUCE answers kNotImplemented, having read it
        return restored.controller->getParamNormalized (id);
    }

    std::optional<StandardErrorCapture> standardError{ std::in_place };
    std::unique_ptr<BareVst3Host> host = std::make_unique<BareVst3Host> (juce::File (KESTRUNE_VST3_BUNDLE));
    std::vector<std::unique_ptr<BareVst3Host::Plugin>> plugins;
};

/** Waits for done on the clock, at most ten seconds (a safety net: the plug-in answers on its
    own thread within milliseconds); whether it came. */
template <typename Done>
bool waitFor (Done&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    return done();
}

/**
    A host as Ardour 7.3 is to the plug-in: it keeps its own value of every parameter, sends
    its writes with its next block (and to the controller when asked to), and when the plug-in
    asks it to read the values again (kParamValuesChanged) it does so there and then, on the
    thread that asks, under the lock it processes under, and hands every value that differs
    from its own back to the processor with its next block.
*/
class HandingBackHost final : public BareVst3Handler::ValuesReader
{
public:
    HandingBackHost (BareVst3Host::Plugin& p, bool rolling) : plugin (p), playing (rolling)
    {
        for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
        {
            ParameterInfo info{};

            if (plugin.controller->getParameterInfo (i, info) == kResultOk)
                values[info.id] = plugin.controller->getParamNormalized (info.id);
        }

        plugin.handler.setValuesReader (this);
    }

    ~HandingBackHost() override { plugin.handler.setValuesReader (nullptr); }

    /** Chooses a program through the program parameter, as Ardour's preset menu does. */
    void chooseProgram (const ParameterInfo& program, int32 index)
    {
        const std::lock_guard<std::recursive_mutex> lock (hostLock);
        const auto value = (ParamValue) index / program.stepCount;
        values[program.id] = value;
        int32 at = 0;
        next.addParameterData (program.id, at)->addPoint (0, value, at);
        const BareVst3Handler::Calling calling;
        plugin.controller->setParamNormalized (program.id, value);
    }

    void write (ParamID id, ParamValue value, bool toTheController)
    {
        const std::lock_guard<std::recursive_mutex> lock (hostLock);
        values[id] = value;
        int32 at = 0;
        next.addParameterData (id, at)->addPoint (0, value, at);

        if (toTheController)
        {
            const BareVst3Handler::Calling calling;
            plugin.controller->setParamNormalized (id, value);
        }
    }

    void block()
    {
        const std::lock_guard<std::recursive_mutex> lock (hostLock);
        std::vector<float> silence (512 * 4);
        StereoBuses<float> buses (silence.data(), silence.data() + 512, silence.data() + 1024, silence.data() + 1536,
                                  512);
        ProcessContext context{};
        context.sampleRate = 48000.0;
        context.state = playing ? ProcessContext::kPlaying : 0;
        buses.data.processContext = &context;
        buses.data.inputParameterChanges = &next;
        const BareVst3Handler::Calling calling;
        EXPECT_EQ (plugin.processor->process (buses.data), kResultOk);
        next.queues.clear();
    }

    ParamValue valueOf (ParamID id)
    {
        const std::lock_guard<std::recursive_mutex> lock (hostLock);
        return values[id];
    }

    void readValuesAgain() override
    {
        const std::lock_guard<std::recursive_mutex> lock (hostLock);

        for (auto& [id, held] : values)
        {
            const auto read = plugin.controller->getParamNormalized (id);

            if (read != held)
            {
                held = read;
                int32 at = 0;
                next.addParameterData (id, at)->addPoint (0, read, at);
            }
        }
    }

private:
    BareVst3Host::Plugin& plugin;
    const bool playing;
    // Recursive: a plug-in that asks from inside chooseProgram asks on the host's own thread.
    std::recursive_mutex hostLock;
    std::map<ParamID, ParamValue> values;
    HostChanges next;
};

int indexOfLargest (const std::vector<float>& x)
{
    return (int) (std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) -
                  x.begin());
}
} // namespace

TEST_F (BareVst3HostTest, ABlockLongerThanTheMaximumSetUpSoundsAsInBlocksOfThatMaximum)
{
    // Each against the same audio in blocks of 512 after a set-up for 512.
    const struct
    {
        int32 sampleSize, setUpFor, thenWhileActive, hostBlock;
    } cases[] = {
        { kSample32, 512, 0, 4096 },
        { kSample32, 512, 0, 1024 },
        { kSample64, 512, 0, 8192 },
        { kSample32, 512, 64, 512 },
    };

    auto leftOutput = [] (BareVst3Host::Plugin& plugin, int32 sampleSize, int32 block)
    {
        if (sampleSize == kSample32)
            return run<float> (plugin, block);

        const auto wide = run<double> (plugin, block);
        return std::vector<float> (wide.begin(), wide.end());
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleSize == kSample32 ? "float" : "double") + ", set up for " +
                      juce::String (c.setUpFor) + ", then " + juce::String (c.thenWhileActive) + ", blocks of " +
                      juce::String (c.hostBlock));
        auto& reference = make();
        prepare (reference, c.sampleSize, 512);
        const auto expected = leftOutput (reference, c.sampleSize, 512);
        ASSERT_EQ (indexOfLargest (expected), impulseAt + latencyAt48k);

        auto& plugin = make();
        prepare (plugin, c.sampleSize, c.setUpFor);

        if (c.thenWhileActive > 0)
        {
            ProcessSetup setup{ kRealtime, c.sampleSize, c.thenWhileActive, 48000.0 };
            ASSERT_EQ (plugin.processor->setupProcessing (setup), kResultOk);
        }

        const auto output = leftOutput (plugin, c.sampleSize, c.hostBlock);
        EXPECT_EQ (plugin.processor->getLatencySamples(), (uint32) latencyAt48k);
        EXPECT_EQ (indexOfLargest (output), impulseAt + latencyAt48k);

        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (output[i], expected[i]) << i;
    }
}

TEST_F (BareVst3HostTest, EveryInterfaceOfTheComponentLeadsToOneProcessor)
{
    auto& plugin = make();
    ASSERT_NE (plugin.processor, nullptr);

    // However a host reaches the processor, it is the one that cuts long blocks; JUCE's own
    // component (which answers to its class id) is not handed out.
    const TUID* interfaces[] = { &FUnknown_iid,
                                 &IPluginBase_iid,
                                 &IComponent_iid,
                                 &IAudioProcessor_iid,
                                 &IUnitInfo_iid,
                                 &IConnectionPoint_iid,
                                 &IProcessContextRequirements_iid };

    for (const auto* iid : interfaces)
    {
        auto p = askFor<FUnknown> (plugin.component.get(), *iid);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (askFor<IAudioProcessor> (p.get(), IAudioProcessor_iid).get(), plugin.processor.get());
        EXPECT_EQ (askFor<IComponent> (p.get(), IComponent_iid).get(), plugin.component.get());
    }

    EXPECT_EQ (askFor<FUnknown> (plugin.component.get(), host->getComponentClass()), nullptr);
}

TEST_F (BareVst3HostTest, EveryInterfaceOfTheControllerLeadsToOneController)
{
    auto& plugin = make();
    ASSERT_NE (plugin.controller, nullptr);

    // However a host reaches the controller, it is the one that keeps the program for a NaN;
    // JUCE's own controller (which answers to its class id) is not handed out.
    const TUID* interfaces[] = { &FUnknown_iid,         &IPluginBase_iid,
                                 &IEditController_iid,  &IEditController2_iid,
                                 &IConnectionPoint_iid, &IMidiMapping_iid,
                                 &IUnitInfo_iid,        &ChannelContext::IInfoListener_iid,
                                 &IDependent_iid };

    for (const auto* iid : interfaces)
    {
        auto p = askFor<FUnknown> (plugin.controller.get(), *iid);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (askFor<IEditController> (p.get(), IEditController_iid).get(), plugin.controller.get());
    }

    EXPECT_EQ (askFor<FUnknown> (plugin.controller.get(), host->getControllerClass()), nullptr);
}

TEST_F (BareVst3HostTest, WhileTheHostPlaysAValueSetOnTheControllerWaitsForTheHostsBlocks)
{
    // JUCE's component tells JUCE's controller whether the host plays, which it can only once
    // each has found the other through the connection points the host joined.
    auto& plugin = make();
    prepare (plugin, kSample32, 512);
    ASSERT_NE (plugin.controller, nullptr);
    auto& controller = *plugin.controller;
    ParameterInfo info{};
    ASSERT_EQ (controller.getParameterInfo (0, info), kResultOk);

    auto stateNow = [&plugin]
    {
        Steinberg::MemoryStream stream;
        EXPECT_EQ (plugin.component->getState (&stream), kResultOk);
        return juce::MemoryBlock (stream.getData(), (size_t) stream.getSize());
    };

    auto setOnTheController = [&controller, &info]
    {
        const auto value = controller.getParamNormalized (info.id);
        EXPECT_EQ (controller.setParamNormalized (info.id, value < 0.5 ? 0.9 : 0.1), kResultOk);
    };

    auto blockWhere = [&plugin] (uint32 transportState)
    {
        std::vector<float> silence (512 * 4);
        StereoBuses<float> buses (silence.data(), silence.data() + 512, silence.data() + 1024, silence.data() + 1536,
                                  512);
        ProcessContext context{};
        context.sampleRate = 48000.0;
        context.state = transportState;
        buses.data.processContext = &context;
        EXPECT_EQ (plugin.processor->process (buses.data), kResultOk);
    };

    blockWhere (ProcessContext::kPlaying);
    const auto playing = stateNow();
    setOnTheController();
    EXPECT_EQ (stateNow(), playing);

    blockWhere (0);
    const auto stopped = stateNow();
    setOnTheController();
    EXPECT_NE (stateNow(), stopped);
}

TEST_F (BareVst3HostTest, TheTextOfAValueThatIsNotANumberIsTheTextOfTheValueInUse)
{
    auto& plugin = make();
    ASSERT_NE (plugin.controller, nullptr);
    auto& controller = *plugin.controller;
    const auto text = [&controller] (ParamID id, ParamValue value) { return textOf (controller, id, value); };

    int checked = 0;

    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        ParameterInfo info{};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);
        const auto name = juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));

        // JUCE's own program parameter names the program for a value itself.
        if ((info.flags & ParameterInfo::kIsProgramChange) != 0)
            continue;

        // A value away from the default, then a host's NaN, which the plug-in ignores.
        controller.setParamNormalized (info.id, 0.75);
        const auto inUse = text (info.id, controller.getParamNormalized (info.id));
        controller.setParamNormalized (info.id, std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ (text (info.id, controller.getParamNormalized (info.id)), inUse) << name;
        EXPECT_EQ (text (info.id, std::numeric_limits<double>::quiet_NaN()), inUse) << name;
        ++checked;
    }

    EXPECT_EQ (checked, 21);
}

TEST_F (BareVst3HostTest, AValueThatIsNotANumberForTheProgramParameterStandsForTheProgramInUse)
{
    auto& plugin = make();
    ASSERT_NE (plugin.controller, nullptr);
    auto& controller = *plugin.controller;
    std::optional<ParameterInfo> program;

    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        ParameterInfo info{};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);

        if ((info.flags & ParameterInfo::kIsProgramChange) != 0)
            program = info;
    }

    ASSERT_TRUE (program.has_value());
    ASSERT_GT (program->stepCount, 5);

    // A program other than the first, and its name as the program list gives it.
    constexpr int32 chosen = 5;
    const auto chosenValue = (ParamValue) chosen / program->stepCount;
    ASSERT_EQ (controller.setParamNormalized (program->id, chosenValue), kResultOk);
    auto units = askFor<IUnitInfo> (plugin.component.get(), IUnitInfo_iid);
    ASSERT_NE (units, nullptr);
    ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    String128 name{};
    ASSERT_EQ (units->getProgramName (list.id, chosen, name), kResultOk);
    const juce::String chosenName (
        juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
    ASSERT_NE (chosenName, textOf (controller, program->id, 0.0));
    ASSERT_EQ (textOf (controller, program->id, chosenValue), chosenName);

    for (const auto notANumber :
         { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (std::signbit (notANumber) ? "-NaN" : "NaN");
        EXPECT_EQ (textOf (controller, program->id, notANumber), chosenName);
        EXPECT_EQ (controller.normalizedParamToPlain (program->id, notANumber), (ParamValue) chosen);

        // Sent as the value: ignored, and what the host reads back is still the program in use.
        EXPECT_EQ (controller.setParamNormalized (program->id, notANumber), kResultOk);
        EXPECT_EQ (controller.getParamNormalized (program->id), chosenValue);
        EXPECT_EQ (textOf (controller, program->id, controller.getParamNormalized (program->id)), chosenName);
    }
}

TEST_F (BareVst3HostTest, NothingReachesTheHostFromInsideOneOfItsCalls)
{
    // A host may hold its own locks while it calls the plug-in (Ardour's preset loading does,
    // and its restartComponent waits for the same lock): whatever the plug-in has to tell comes
    // after the host's call has returned, here from the plug-in's own message thread.
    auto& plugin = make();
    ASSERT_NE (plugin.controller, nullptr);
    auto& controller = *plugin.controller;
    HandingBackHost host (plugin, false);
    {
        const BareVst3Handler::Calling calling;
        prepare (plugin, kSample32, 512);
    }

    const auto program = parameterTitled (controller, "Program");
    const auto quality = parameterTitled (controller, "Quality");
    const auto model = parameterTitled (controller, "EQ Model");
    const auto stage = parameterTitled (controller, "OUT Stage");

    // Programs 1 ("E Channel") and 2 ("N 1081"), each read by the host (from the plug-in's
    // thread, once the block after it has begun), then a state restored as hosts restore one:
    // the component's, then the controller's.
    for (const int32 index : { 1, 2 })
    {
        const auto readBefore = plugin.handler.valuesRestarts.load();
        host.chooseProgram (program, index);
        EXPECT_TRUE (waitFor (
            [&]
            {
                host.block();
                return plugin.handler.valuesRestarts.load() > readBefore;
            }));
    }

    // Whatever the host reads after the restore is program 2's.
    const auto readBeforeTheRestore = plugin.handler.valuesRestarts.load();

    {
        Steinberg::MemoryStream stream;
        const BareVst3Handler::Calling calling;
        ASSERT_EQ (plugin.component->getState (&stream), kResultOk);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        ASSERT_EQ (plugin.component->setState (&stream), kResultOk);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        controller.setComponentState (&stream); // JUCE answers kNotImplemented, having read it
    }

    // Quality Live from the host: the latency changes.
    host.write (quality.id, 1.0, true);
    host.block();

    EXPECT_TRUE (waitFor (
        [&]
        {
            host.block();
            return plugin.handler.valuesRestarts.load() > readBeforeTheRestore &&
                   (plugin.handler.restartFlags.load() & kLatencyChanged) != 0;
        }))
        << "restarts told: " << plugin.handler.restartFlags.load();

    EXPECT_EQ (plugin.handler.callsFromInside.load(), 0);
    EXPECT_EQ (textOf (controller, model.id, host.valueOf (model.id)), "German");
    EXPECT_EQ (textOf (controller, stage.id, host.valueOf (stage.id)), "Silky");
    EXPECT_EQ (textOf (controller, quality.id, host.valueOf (quality.id)), "Live");
    EXPECT_EQ (plugin.processor->getLatencySamples(), 0u);
}

TEST_F (BareVst3HostTest, AWriteRightAfterAProgramChangeLandsWithAHostThatHandsBackWhatItReads)
{
    // The host chooses "E Channel" (LOW Freq 100 Hz after 85 Hz) and writes LOW Freq: in the
    // block of the change, in the next, or after the plug-in asked it to read the values again
    // (the plug-in tells them with the block after the change, and asks once the host has
    // written nothing for a whole block). Whenever it writes, through its controller and its
    // blocks or with its blocks alone, the write stands in the host and in the processor.
    constexpr int32 eChannel = 1;
    constexpr ParamValue another = 0.3;

    auto& reference = make();
    ASSERT_NE (reference.controller, nullptr);
    const auto program = parameterTitled (*reference.controller, "Program");
    const auto lowFreq = parameterTitled (*reference.controller, "LOW Freq");
    const auto model = parameterTitled (*reference.controller, "EQ Model");
    const auto firstValue = reference.controller->getParamNormalized (lowFreq.id);
    ASSERT_EQ (reference.controller->setParamNormalized (program.id, (ParamValue) eChannel / program.stepCount),
               kResultOk);
    const auto programValue = reference.controller->getParamNormalized (lowFreq.id);
    const auto programModel = reference.controller->getParamNormalized (model.id);
    ASSERT_NE (firstValue, programValue);

    enum class When
    {
        inTheBlockOfTheChange,
        inTheNextBlock,
        afterTheAsk
    };

    for (const bool rolling : { true, false })
    {
        for (const auto when : { When::inTheBlockOfTheChange, When::inTheNextBlock, When::afterTheAsk })
        {
            for (const bool toTheController : { true, false })
            {
                for (const auto written : { firstValue, programValue, another })
                {
                    SCOPED_TRACE (juce::String (when == When::inTheBlockOfTheChange ? "in the block of the change"
                                                : when == When::inTheNextBlock      ? "in the next block"
                                                                                    : "after the ask") +
                                  (toTheController ? ", with the controller" : ", with the blocks alone") +
                                  (rolling ? ", rolling" : ", stopped") + ", value " + juce::String (written));
                    auto& plugin = make();
                    ASSERT_NE (plugin.processor, nullptr);
                    prepare (plugin, kSample32, 512);
                    {
                        HandingBackHost host (plugin, rolling);
                        host.block();

                        // The plug-in asks from its own thread, a block or two later.
                        const auto asked = plugin.handler.valuesRestarts.load();
                        const auto blocksUntilTheAsk = [&]
                        {
                            return waitFor (
                                [&]
                                {
                                    host.block();
                                    return plugin.handler.valuesRestarts.load() > asked;
                                });
                        };

                        host.chooseProgram (program, eChannel);

                        if (when == When::inTheBlockOfTheChange)
                            host.write (lowFreq.id, written, toTheController);

                        host.block();

                        if (when == When::inTheNextBlock)
                            host.write (lowFreq.id, written, toTheController);

                        ASSERT_TRUE (blocksUntilTheAsk());

                        if (when == When::afterTheAsk)
                            host.write (lowFreq.id, written, toTheController);

                        // The next blocks carry what the host hands back.
                        for (int blockIndex = 0; blockIndex < 3; ++blockIndex)
                            host.block();

                        EXPECT_EQ (host.valueOf (model.id), programModel)
                            << "the program's other values reach the host";
                        EXPECT_NEAR (host.valueOf (lowFreq.id), written, 1.0e-6) << "the host's value";
                    }

                    EXPECT_NEAR (processorValue (plugin, lowFreq.id), written, 1.0e-6) << "the processor's value";
                    plugins.erase (plugins.begin() + 1, plugins.end());
                }
            }
        }
    }
}
} // namespace kestrune
