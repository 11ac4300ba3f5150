/*
 * Runs host blocks through a Vst3BlockSplitter and compares what arrives on both sides: a
 * recording processor notes each call it gets, and the host's buffers, queues and event list show
 * what came back. Where the audio is traced, the test gives the processor the host's channel
 * starts before the block is processed. Offsets count from the piece's start on the processor's
 * side and from the block's start on the host's. Further tests take blocks that pass whole, blocks
 * that cannot be cut, and a maximum that changes while the processor is set up.
 */
#include "product/plugin/vst3/Vst3BlockSplitter.h"
#include "BareVst3Changes.h"
#include "BareVst3Host.h"
#include "support/AudioThreadWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// An event list over a vector. Its 64 places are reserved at construction so that the processor's
// addEvent inside the allocation watch stays within room already made.
struct HostEvents final : StackVst3Object<IEventList>
{
    HostEvents() { events.reserve (64); }

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;

        e = events[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    static Event at (int32 offset)
    {
        Event e{};
        e.sampleOffset = offset;
        return e;
    }

    std::vector<Event> events;
};

/** What the processor saw of one call. */
struct Call
{
    // Room for one call's records. A copied Call need not keep its spare room, so the list holds
    // default-made ones that are written in place.
    Call()
    {
        inputAt.reserve (4);
        outputAt.reserve (4);
        points.reserve (16);
        events.reserve (16);
    }

    int32 numSamples = 0, numInputs = 0, numOutputs = 0;
    /** Where each channel's samples began, in samples from the host's buffers' starts. */
    std::vector<std::ptrdiff_t> inputAt, outputAt;
    std::vector<std::tuple<ParamID, int32, ParamValue>> points;
    std::vector<int32> events;
    std::optional<ProcessContext> context;
    // Kept for its address alone, to tell the host's own ProcessData from one made for a piece; it
    // is not followed after the call.
    const ProcessData* data = nullptr;
};

/** A processor that records every call (in room made before the test watches, so recording
    allocates nothing) and plays what JUCE's wrapper does: out = 2 x in, and a change and an
    event told to the host at each piece's first sample. */
class RecordingProcessor final : public StackVst3Object<IAudioProcessor>
{
public:
    tresult PLUGIN_API setBusArrangements (SpeakerArrangement*, int32, SpeakerArrangement*, int32) override
    {
        return kResultOk;
    }
    tresult PLUGIN_API getBusArrangement (BusDirection, int32, SpeakerArrangement&) override { return kResultOk; }
    tresult PLUGIN_API canProcessSampleSize (int32) override { return kResultOk; }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setProcessing (TBool) override { return kResultOk; }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API setupProcessing (ProcessSetup& setup) override
    {
        // Asked from inside the splitter's own set-up, this shows which maximum holds before the
        // splitter knows whether the processor accepts the new one.
        if (splitter != nullptr)
            maximumDuringSetUp = splitter->getMaximum();

        // A refused set-up leaves the sample size as it was, so later calls are still read in the
        // format last accepted.
        if (setUpResult == kResultOk)
            wide = setup.symbolicSampleSize == kSample64;

        return setUpResult;
    }

    tresult PLUGIN_API process (ProcessData& data) override
    {
        // Each call takes the next of 16 records, and at() throws past the last. Setting count
        // back to 0 reuses a record without clearing its lists, so a test that does so must not
        // compare them.
        auto& call = calls.at ((size_t) count++);
        call.data = &data;
        call.numSamples = data.numSamples;
        call.numInputs = data.numInputs;
        call.numOutputs = data.numOutputs;

        if (wide)
            playAudio<Sample64> (data, call);
        else
            playAudio<Sample32> (data, call);

        for (int32 q = 0; data.inputParameterChanges != nullptr && q < data.inputParameterChanges->getParameterCount();
             ++q)
        {
            auto* queue = data.inputParameterChanges->getParameterData (q);

            for (int32 p = 0; p < queue->getPointCount(); ++p)
            {
                int32 offset = 0;
                ParamValue value = 0.0;
                queue->getPoint (p, offset, value);
                call.points.emplace_back (queue->getParameterId(), offset, value);
            }
        }

        for (int32 e = 0; data.inputEvents != nullptr && e < data.inputEvents->getEventCount(); ++e)
        {
            Event event{};
            data.inputEvents->getEvent (e, event);
            call.events.push_back (event.sampleOffset);
        }

        if (data.outputParameterChanges != nullptr)
        {
            int32 index = 0, point = 0;
            // count has already been raised, so the first, second and third piece tell the values
            // 1, 2 and 3, which keeps them apart at the host's end.
            data.outputParameterChanges->addParameterData (9, index)->addPoint (0, (ParamValue) count, point);
        }

        if (data.outputEvents != nullptr)
        {
            auto event = HostEvents::at (0);
            data.outputEvents->addEvent (event);
        }

        if (data.processContext != nullptr)
            call.context = *data.processContext;

        return kResultOk;
    }

    std::vector<Call> calls = std::vector<Call> (16);
    int count = 0;
    /** The host's first samples of each channel. */
    std::vector<const void*> hostInput, hostOutput;
    // Set by the test that watches the maximum during set-up. Elsewhere it is null, and
    // maximumDuringSetUp keeps its -1.
    const Vst3BlockSplitter* splitter = nullptr;
    int32 maximumDuringSetUp = -1;
    tresult setUpResult = kResultOk;

private:
    // The two pointers share a union in the VST 3 struct, so Sample must match the sample size
    // last accepted.
    template <typename Sample>
    static Sample** channelsOf (AudioBusBuffers& bus)
    {
        if constexpr (std::is_same_v<Sample, Sample32>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    }

    template <typename Sample>
    void playAudio (ProcessData& data, Call& call)
    {
        // The distance from the host's first sample, 512 for the second piece of a block cut at
        // 512. It has a meaning only while p points into that same host buffer.
        auto at = [] (const Sample* p, const void* host) { return p - static_cast<const Sample*> (host); };

        for (int32 c = 0; data.inputs != nullptr && c < data.inputs[0].numChannels; ++c)
            call.inputAt.push_back (at (channelsOf<Sample> (data.inputs[0])[c], hostInput.at ((size_t) c)));

        for (int32 c = 0; data.outputs != nullptr && c < data.outputs[0].numChannels; ++c)
        {
            auto* out = channelsOf<Sample> (data.outputs[0])[c];
            call.outputAt.push_back (at (out, hostOutput.at ((size_t) c)));

            // Reads the input channel of the same number, so a piece with samples needs at least
            // as many inputs as outputs.
            for (int32 i = 0; i < data.numSamples; ++i)
                out[i] = 2 * channelsOf<Sample> (data.inputs[0])[c][i];
        }
    }

    bool wide = false;
};

/** A host's stereo samples: a ramp in, 7 out. */
template <typename Sample>
struct HostSamples
{
    // Channel 1 starts at 100000, so a swapped channel or a wrong start shows in the values; for
    // 1300 samples the largest, 101299, and its double are exact in a float. The 7 in the output
    // is odd and so never twice a whole number: a sample left unwritten cannot pass.
    explicit HostSamples (int32 n)
        : in (2, std::vector<Sample> ((size_t) n)), out (2, std::vector<Sample> ((size_t) n, 7))
    {
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < (size_t) n; ++i)
                in[c][i] = (Sample) (c * 100000 + i);
    }

    std::vector<std::vector<Sample>> in, out;
};

/** A host's stereo block of n samples, float or double. */
template <typename Sample>
struct HostBlock : HostSamples<Sample>, StereoBuses<Sample>
{
    // The samples are the first base and so exist before StereoBuses takes their addresses; the
    // other order would read pointers from vectors not yet built.
    explicit HostBlock (int32 n)
        : HostSamples<Sample> (n), StereoBuses<Sample> (this->in[0].data(), this->in[1].data(), this->out[0].data(),
                                                        this->out[1].data(), n)
    {
    }
};

void setUp (Vst3BlockSplitter& splitter, RecordingProcessor& processor, int32 maximum, int32 sampleSize = kSample32)
{
    ProcessSetup setup{ kRealtime, sampleSize, maximum, 48000.0 };
    ASSERT_EQ (splitter.setupProcessing (processor, setup), kResultOk);
}

template <typename Sample>
void recordHostBuffers (RecordingProcessor& processor, HostBlock<Sample>& block)
{
    processor.hostInput = { block.inputs[0], block.inputs[1] };
    processor.hostOutput = { block.outputs[0], block.outputs[1] };
}
} // namespace

namespace
{
template <typename Sample>
void checkPiecesOf1300SamplesAt512 (int32 sampleSize)
{
    Vst3BlockSplitter splitter;
    RecordingProcessor processor;
    setUp (splitter, processor, 512, sampleSize);
    HostBlock<Sample> block (1300);
    recordHostBuffers (processor, block);

    ASSERT_EQ (splitter.process (processor, block.data), kResultOk);
    ASSERT_EQ (processor.count, 3);

    const int32 starts[] = { 0, 512, 1024 }, lengths[] = { 512, 512, 276 };

    for (size_t i = 0; i < 3; ++i)
    {
        const auto& call = processor.calls[i];
        EXPECT_EQ (call.numSamples, lengths[i]);
        // Both channels must begin at the piece's start in the host's own memory, which would not
        // hold for a copy of the samples.
        EXPECT_EQ (call.inputAt, (std::vector<std::ptrdiff_t> (2, starts[i])));
        EXPECT_EQ (call.outputAt, (std::vector<std::ptrdiff_t> (2, starts[i])));
    }

    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < 1300; ++i)
            ASSERT_EQ (block.out[(size_t) c][i], 2 * block.in[(size_t) c][i]) << c << ", " << i;
}
} // namespace

TEST (Vst3BlockSplitter, ALongBlockReachesTheProcessorInPiecesOfTheMostItWasSetUpFor)
{
    checkPiecesOf1300SamplesAt512<float> (kSample32);
    checkPiecesOf1300SamplesAt512<double> (kSample64);
}

TEST (Vst3BlockSplitter, ChangesEventsAndTimeReachThePieceTheyFallInWithoutAllocating)
{
    Vst3BlockSplitter splitter;
    RecordingProcessor processor;
    setUp (splitter, processor, 512);
    HostBlock<float> block (1300);
    recordHostBuffers (processor, block);

    // Points before the block count as at its first sample, past it as at its last.
    HostChanges in, out;
    in.queues.emplace_back (1, std::vector<std::pair<int32, ParamValue>>{
                                   { -3, 0.1 }, { 0, 0.2 }, { 511, 0.3 }, { 512, 0.4 }, { 1299, 0.5 }, { 5000, 0.6 } });
    in.queues.emplace_back (2, std::vector<std::pair<int32, ParamValue>>{ { 700, 0.7 } });
    out.queues.emplace_back (9); // the queue the processor adds to: made before the watch
    HostEvents inEvents, outEvents;

    for (const int32 offset : { 10, 600, 1400 })
        inEvents.events.push_back (HostEvents::at (offset));

    // 120 beats a minute at 48 kHz: 512 samples are 0.021333 beats; the second piece crosses
    // the bar line at beat 12.
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kSystemTimeValid | ProcessContext::kContTimeValid |
                    ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid |
                    ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kClockValid;
    context.sampleRate = 48000.0;
    context.projectTimeSamples = 1000;
    context.systemTime = 5'000'000'000;
    context.continousTimeSamples = 2000;
    context.projectTimeMusic = 11.99;
    context.barPositionMusic = 8.0;
    context.tempo = 120.0;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    context.samplesToNextClock = 100;

    block.data.inputParameterChanges = &in;
    block.data.outputParameterChanges = &out;
    block.data.inputEvents = &inEvents;
    block.data.outputEvents = &outEvents;
    block.data.processContext = &context;

    long allocations = -1;
    {
        // The watch covers the process call alone, and the count is read before it ends, so the
        // test's own vectors and checks stay out of it.
        const ScopedAudioThreadWatch watch;
        ASSERT_EQ (splitter.process (processor, block.data), kResultOk);
        allocations = watch.allocations();
    }

    if (ScopedAudioThreadWatch::isAvailable())
    {
        EXPECT_EQ (allocations, 0);
    }

    ASSERT_EQ (processor.count, 3);
    using Points = std::vector<std::tuple<ParamID, int32, ParamValue>>;
    // Offsets count from the piece: 700 - 512 = 188 in the second, 1299 - 1024 = 275 in the third.
    // The point at -3 moves to 0 and the one at 5000 to 1299, so none is lost, and points that
    // meet on one sample keep their order.
    EXPECT_EQ (processor.calls[0].points, (Points{ { 1, 0, 0.1 }, { 1, 0, 0.2 }, { 1, 511, 0.3 } }));
    EXPECT_EQ (processor.calls[1].points, (Points{ { 1, 0, 0.4 }, { 2, 188, 0.7 } }));
    EXPECT_EQ (processor.calls[2].points, (Points{ { 1, 275, 0.5 }, { 1, 275, 0.6 } }));
    // Events follow the same rule: 600 - 512 = 88, and 1400 lies past the block, so it is held to
    // 1299, which is 275 in the third piece.
    EXPECT_EQ (processor.calls[0].events, std::vector<int32>{ 10 });
    EXPECT_EQ (processor.calls[1].events, std::vector<int32>{ 88 });
    EXPECT_EQ (processor.calls[2].events, std::vector<int32>{ 275 });

    // What the processor told the host at each piece's start lands there in the block.
    ASSERT_EQ (out.queues.size(), 1u);
    EXPECT_EQ (out.queues[0].points,
               (std::vector<std::pair<int32, ParamValue>>{ { 0, 1.0 }, { 512, 2.0 }, { 1024, 3.0 } }));
    ASSERT_EQ (outEvents.events.size(), 3u);
    EXPECT_EQ (outEvents.events[2].sampleOffset, 1024);

    const auto& first = *processor.calls[0].context;
    EXPECT_EQ (std::memcmp (&first, &context, sizeof (context)), 0);

    const auto& second = *processor.calls[1].context;
    EXPECT_EQ (second.projectTimeSamples, 1512);
    EXPECT_EQ (second.continousTimeSamples, 2512);
    // System time is in nanoseconds: 512 / 48000 s is 10.666667 ms.
    EXPECT_EQ (second.systemTime, 5'000'000'000 + 10'666'667);
    // At 24000 samples a beat the position is 11.99 + 0.021333 = 12.011333, past the end of the
    // four-beat bar that began at 8, so the bar position moves on to 12.
    EXPECT_DOUBLE_EQ (second.projectTimeMusic, 11.99 + 512.0 / 24000.0);
    EXPECT_DOUBLE_EQ (second.barPositionMusic, 12.0);
    // The distance to the next clock no longer counts as known in the second piece, so its flag
    // goes; the next check shows that the other flags stay as they were.
    EXPECT_EQ (second.state & ProcessContext::kClockValid, 0u);
    EXPECT_EQ (second.state | ProcessContext::kClockValid, context.state);
    EXPECT_EQ (processor.calls[2].context->projectTimeSamples, 2024);
}

TEST (Vst3BlockSplitter, ABlockWithinTheMaximumReachesTheProcessorAsTheHostGaveIt)
{
    Vst3BlockSplitter splitter;
    RecordingProcessor processor;

    for (const int32 n : { 1024, 512, 0 })
    {
        // 1024 runs on the new splitter before any set-up, 512 then equals the maximum and 0 lies
        // below it. The order matters, since one splitter is kept through the loop.
        if (n < 1024)
            setUp (splitter, processor, 512);

        // Before any set-up, JUCE's wrapper holds 1024 samples.
        HostBlock<float> block (n);
        recordHostBuffers (processor, block);
        processor.count = 0;
        ASSERT_EQ (splitter.process (processor, block.data), kResultOk);
        ASSERT_EQ (processor.count, 1) << n;
        // The same address shows that no ProcessData was built for a piece, even for a block of no
        // samples.
        EXPECT_EQ (processor.calls[0].data, &block.data) << n;
    }
}

TEST (Vst3BlockSplitter, ABlockThatCannotBeCutComesOutSilentAndItsChangesStillArrive)
{
    // No maximum to cut at, or more channels than a piece holds.
    const struct
    {
        int32 maximum, channels;
    } cases[] = { { 0, 2 }, { -5, 2 }, { 512, Vst3BlockSplitter::maxChannels + 1 } };

    for (const auto& c : cases)
    {
        Vst3BlockSplitter splitter;
        RecordingProcessor processor;
        setUp (splitter, processor, c.maximum);
        HostBlock<float> block (1300);
        // Filled with 7, so that silence at the end can only come from being written. These
        // buffers replace the block's own output in each case, because the last one needs more
        // channels than the block has.
        std::vector<std::vector<float>> extra ((size_t) c.channels, std::vector<float> (1300, 7.0f));
        std::vector<float*> channels;

        for (auto& channel : extra)
            channels.push_back (channel.data());

        block.output.numChannels = c.channels;
        block.output.channelBuffers32 = channels.data();
        HostChanges in;
        in.queues.emplace_back (1, std::vector<std::pair<int32, ParamValue>>{ { 900, 0.25 } });
        block.data.inputParameterChanges = &in;

        // The host still gets kResultOk, and the processor gets one call without samples, whose
        // point stays at 900 since no piece shifts it. hostOutput is empty here, so an output
        // channel passed on would make the recorder throw.
        ASSERT_EQ (splitter.process (processor, block.data), kResultOk);
        ASSERT_EQ (processor.count, 1);
        EXPECT_EQ (processor.calls[0].numSamples, 0);
        EXPECT_EQ (processor.calls[0].numOutputs, 0);
        EXPECT_EQ (processor.calls[0].points,
                   (std::vector<std::tuple<ParamID, int32, ParamValue>>{ { 1, 900, 0.25 } }));

        for (const auto& channel : extra)
            EXPECT_EQ (channel, std::vector<float> (1300, 0.0f)) << c.maximum << ", " << c.channels;
    }
}

TEST (Vst3BlockSplitter, WhileTheProcessorIsSetUpAgainBlocksAreCutForTheSmallerMaximum)
{
    Vst3BlockSplitter splitter;
    RecordingProcessor processor;
    processor.splitter = &splitter;

    const struct
    {
        int32 requested;
        tresult result;
        int32 during, after;
    } steps[] = {
        { 512, kResultOk, 512, 512 },   // from JUCE's 1024 down
        { 4096, kResultOk, 512, 4096 }, // up: the old buffers until the new ones stand
        { 64, kResultOk, 64, 64 },      // while active, as some hosts do
        { 2048, kResultFalse, 64, 64 }, // refused: nothing changed
        { 16, kResultFalse, 16, 64 },
    };

    for (const auto& s : steps)
    {
        // The steps share one splitter, so each starts from the maximum the one before left.
        // During set-up it is the smaller of the old and the requested: min (512, 4096) = 512, min
        // (4096, 64) = 64. Acceptance then brings in the requested one and a refusal restores the
        // old, as from 16 back to 64 in the last step.
        processor.setUpResult = s.result;
        ProcessSetup setup{ kRealtime, kSample32, s.requested, 48000.0 };
        EXPECT_EQ (splitter.setupProcessing (processor, setup), s.result);
        EXPECT_EQ (processor.maximumDuringSetUp, s.during) << s.requested;
        EXPECT_EQ (splitter.getMaximum(), s.after) << s.requested;
    }
}
} // namespace kestrune
