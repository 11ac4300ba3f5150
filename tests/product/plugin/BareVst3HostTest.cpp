#include "BareVst3Host.h"
#include "support/StandardErrorCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>
#include <limits>
#include <optional>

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

    std::optional<StandardErrorCapture> standardError{ std::in_place };
    std::unique_ptr<BareVst3Host> host = std::make_unique<BareVst3Host> (juce::File (KESTRUNE_VST3_BUNDLE));
    std::vector<std::unique_ptr<BareVst3Host::Plugin>> plugins;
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

TEST_F (BareVst3HostTest, TheTextOfAValueThatIsNotANumberIsTheTextOfTheValueInUse)
{
    auto& plugin = make();
    ASSERT_NE (plugin.controller, nullptr);
    auto& controller = *plugin.controller;

    auto textOf = [&controller] (ParamID id, ParamValue value)
    {
        String128 text{};
        EXPECT_EQ (controller.getParamStringByValue (id, value, text), kResultOk);
        return juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    };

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
        const auto inUse = textOf (info.id, controller.getParamNormalized (info.id));
        controller.setParamNormalized (info.id, std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ (textOf (info.id, controller.getParamNormalized (info.id)), inUse) << name;
        EXPECT_EQ (textOf (info.id, std::numeric_limits<double>::quiet_NaN()), inUse) << name;
        ++checked;
    }

    EXPECT_EQ (checked, 21);
}
} // namespace kestrune
