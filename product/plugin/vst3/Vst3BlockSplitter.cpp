/*
 * Feeds a processor a block longer than the maximum it was set up for as a run of consecutive
 * shorter pieces. A block that fits goes straight through process; a longer one goes to
 * processInPieces, or to silence when it cannot be cut. For each piece, view objects are pointed
 * at the host's buses, parameter queues and events, and translate between offsets in the piece and
 * offsets in the block. The views belong to the splitter and are reused from piece to piece, so
 * pieces run strictly one after another and a view means nothing before its show.
 */
#include "product/plugin/vst3/Vst3BlockSplitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrune
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
/** The items [first, end) of a list whose samples (sampleAt) fall in the piece, found by
    bisection: the host's order is by offset, and any other order costs no more (it finds some
    of them). */
template <typename SampleAt>
std::pair<int32, int32> itemsIn (int32 count, int32 start, int32 end, SampleAt&& sampleAt) noexcept
{
    // Finds the first index whose sample is not below the given one, or count if there is none.
    // With samples 0, 10, 64, 64, 100 and a piece covering 64 to 127, the two searches give 2 and
    // 5, so items 2, 3 and 4 belong to the piece.
    auto firstAtOrAfter = [&] (int32 sample)
    {
        int32 low = 0, high = std::max (count, 0);

        while (low < high)
        {
            const int32 middle = low + (high - low) / 2;

            if (sampleAt (middle) < sample)
                low = middle + 1;
            else
                high = middle;
        }

        return low;
    };

    // One piece's end is the next one's start, so in an ordered list each item lands in exactly
    // one piece. Even in an unordered list the second index is never below the first, so the
    // difference is usable as a count.
    return { firstAtOrAfter (start), firstAtOrAfter (end) };
}

/** The piece's view of a host's list, or null without one. */
template <typename View, typename HostList, typename Piece>
HostList* lend (View& view, HostList* host, const Piece& piece) noexcept
{
    if (host == nullptr)
        return nullptr;

    // The returned pointer is the splitter's own view, which the next piece points elsewhere; the
    // target may use it only during its process call.
    view.show (*host, piece);
    return &view;
}

/** The time info at a piece's first sample, offset samples after the block's. */
void advance (ProcessContext& context, int32 offset) noexcept
{
    // The first piece starts where the block does, so its time info stays untouched, MIDI clock
    // included.
    if (offset == 0)
        return;

    // At 48000 Hz and tempo 120, an offset of 24000 is 0.5 seconds: the system time gains
    // 500000000 ns and the musical position one quarter note. Without a sample rate only the
    // sample counters move.
    const double seconds = context.sampleRate > 0.0 ? offset / context.sampleRate : 0.0;
    const auto state = context.state;
    context.projectTimeSamples += offset;

    if ((state & ProcessContext::kSystemTimeValid) != 0)
        context.systemTime += (int64) std::llround (seconds * 1.0e9);

    if ((state & ProcessContext::kContTimeValid) != 0)
        context.continousTimeSamples += offset;

    if ((state & ProcessContext::kProjectTimeMusicValid) != 0 && (state & ProcessContext::kTempoValid) != 0)
    {
        context.projectTimeMusic += seconds * context.tempo / 60.0;

        const bool barKnown = (state & ProcessContext::kBarPositionValid) != 0 &&
                              (state & ProcessContext::kTimeSigValid) != 0 && context.timeSigNumerator > 0 &&
                              context.timeSigDenominator > 0;

        if (barKnown)
        {
            // A bar's length in quarter notes: 4 for 4/4, 3 for 6/8. In 4/4 with the bar start at
            // 8 and the position now 12.5, one whole bar has passed and the bar start moves to 12.
            const double bar = 4.0 * context.timeSigNumerator / context.timeSigDenominator;
            const double barsPassed = std::floor ((context.projectTimeMusic - context.barPositionMusic) / bar);

            if (barsPassed > 0.0)
                context.barPositionMusic += barsPassed * bar;
        }
    }

    // The host's distance to the next MIDI clock holds for its block's first sample only.
    context.state &= ~(uint32) ProcessContext::kClockValid;
}

void clearOutputs (ProcessData& data, bool doublePrecision) noexcept
{
    if (data.outputs == nullptr || data.numSamples <= 0)
        return;

    const size_t bytes = (size_t) data.numSamples * (doublePrecision ? sizeof (Sample64) : sizeof (Sample32));

    for (int32 b = 0; b < data.numOutputs; ++b)
    {
        auto& bus = data.outputs[b];

        // The 32-bit and 64-bit channel pointers share a union, so this one test covers both
        // sample sizes.
        if (bus.channelBuffers32 == nullptr)
            continue;

        for (int32 c = 0; c < bus.numChannels; ++c)
        {
            void* channel = doublePrecision ? (void*) bus.channelBuffers64[c] : (void*) bus.channelBuffers32[c];

            if (channel != nullptr)
                std::memset (channel, 0, bytes);
        }
    }
}
} // namespace

//==============================================================================
int32 Vst3BlockSplitter::Piece::sampleOf (int32 offset) const noexcept
{
    // Offsets outside the block are pulled to its edges, or their items would fall in no piece and
    // be lost: in a block of 1000 samples, 1000 becomes 999 and -5 becomes 0. The inner max keeps
    // the clamp's bounds in order for an empty block.
    return std::clamp (offset, 0, std::max (blockLength - 1, 0));
}

//==============================================================================
void Vst3BlockSplitter::QueuePiece::show (IParamValueQueue& hostQueue, const Piece& p) noexcept
{
    queue = &hostQueue;
    piece = p;
}

ParamID PLUGIN_API Vst3BlockSplitter::QueuePiece::getParameterId()
{
    return queue->getParameterId();
}

std::pair<int32, int32> Vst3BlockSplitter::QueuePiece::pointsOfPiece() const noexcept
{
    // Searched anew on each call, so points added to the host's queue in the meantime are counted.
    return itemsIn (queue->getPointCount(), piece.start, piece.start + piece.length,
                    [this] (int32 index)
                    {
                        int32 offset = 0;
                        ParamValue value = 0.0;
                        queue->getPoint (index, offset, value);
                        return piece.sampleOf (offset);
                    });
}

int32 PLUGIN_API Vst3BlockSplitter::QueuePiece::getPointCount()
{
    const auto [first, end] = pointsOfPiece();
    return end - first;
}

tresult PLUGIN_API Vst3BlockSplitter::QueuePiece::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
    const auto [first, end] = pointsOfPiece();

    if (index < 0 || index >= end - first)
        return kInvalidArgument;

    int32 offset = 0;
    const auto result = queue->getPoint (first + index, offset, value);
    // From block to piece: a point at sample 700 reads as 188 in a piece that starts at 512.
    // addPoint shifts the other way.
    sampleOffset = piece.sampleOf (offset) - piece.start;
    return result;
}

tresult PLUGIN_API Vst3BlockSplitter::QueuePiece::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
    return queue->addPoint (sampleOffset + piece.start, value, index);
}

//==============================================================================
void Vst3BlockSplitter::ChangesPiece::show (IParameterChanges& hostChanges, const Piece& p) noexcept
{
    changes = &hostChanges;
    piece = p;
    nextQueue = 0;
}

int32 PLUGIN_API Vst3BlockSplitter::ChangesPiece::getParameterCount()
{
    // This counts the queues of the whole block, so a caller can meet a queue that has no point in
    // this piece.
    return changes->getParameterCount();
}

IParamValueQueue* Vst3BlockSplitter::ChangesPiece::view (IParamValueQueue* hostQueue) noexcept
{
    if (hostQueue == nullptr)
        return nullptr;

    // The views are handed out in a ring. A returned queue stays valid only until queueViews more
    // have been requested; then the same object shows another parameter, so callers must not hold
    // more than that at once.
    auto& queue = queues[(size_t) nextQueue];
    nextQueue = (nextQueue + 1) % queueViews;
    queue.show (*hostQueue, piece);
    return &queue;
}

IParamValueQueue* PLUGIN_API Vst3BlockSplitter::ChangesPiece::getParameterData (int32 index)
{
    return view (changes->getParameterData (index));
}

IParamValueQueue* PLUGIN_API Vst3BlockSplitter::ChangesPiece::addParameterData (const ParamID& id, int32& index)
{
    return view (changes->addParameterData (id, index));
}

//==============================================================================
void Vst3BlockSplitter::EventsPiece::show (IEventList& hostEvents, const Piece& p) noexcept
{
    events = &hostEvents;
    piece = p;
}

std::pair<int32, int32> Vst3BlockSplitter::EventsPiece::eventsOfPiece() const noexcept
{
    return itemsIn (events->getEventCount(), piece.start, piece.start + piece.length,
                    [this] (int32 index)
                    {
                        Event e{};
                        events->getEvent (index, e);
                        return piece.sampleOf (e.sampleOffset);
                    });
}

int32 PLUGIN_API Vst3BlockSplitter::EventsPiece::getEventCount()
{
    const auto [first, end] = eventsOfPiece();
    return end - first;
}

tresult PLUGIN_API Vst3BlockSplitter::EventsPiece::getEvent (int32 index, Event& e)
{
    const auto [first, end] = eventsOfPiece();

    if (index < 0 || index >= end - first)
        return kInvalidArgument;

    const auto result = events->getEvent (first + index, e);
    e.sampleOffset = piece.sampleOf (e.sampleOffset) - piece.start;
    return result;
}

tresult PLUGIN_API Vst3BlockSplitter::EventsPiece::addEvent (Event& e)
{
    // Shifted in a copy, so the caller's event keeps its offset within the piece.
    Event shifted = e;
    shifted.sampleOffset += piece.start;
    return events->addEvent (shifted);
}

//==============================================================================
bool Vst3BlockSplitter::BusesPiece::fits (const AudioBusBuffers* host, int32 count) noexcept
{
    if (count < 0 || count > maxBuses)
        return false;

    if (host == nullptr)
        return true;

    int channels = 0;

    for (int32 b = 0; b < count; ++b)
    {
        // Compared with the room left rather than added first, so a huge channel count cannot
        // overflow the sum.
        if (host[b].numChannels < 0 || host[b].numChannels > maxChannels - channels)
            return false;

        channels += host[b].numChannels;
    }

    return true;
}

AudioBusBuffers* Vst3BlockSplitter::BusesPiece::show (AudioBusBuffers* host, int32 count, int32 start,
                                                      bool doublePrecision) noexcept
{
    if (host == nullptr)
        return nullptr;

    // Next free slot in the pointer array that all buses share: a stereo bus followed by a mono
    // one takes slots 0 and 1, then 2. Nothing is bounds-checked here, so fits must have accepted
    // the buses before. Only pointers are copied; the samples stay in the host's buffers. A null
    // channel stays null instead of becoming null plus start.
    size_t next = 0;

    for (int32 b = 0; b < count; ++b)
    {
        const auto& from = host[b];
        auto& to = buses[(size_t) b];
        to.numChannels = from.numChannels;
        to.silenceFlags = from.silenceFlags;

        if (from.channelBuffers32 == nullptr)
        {
            to.channelBuffers32 = nullptr;
            continue;
        }

        if (doublePrecision)
        {
            to.channelBuffers64 = doubles.data() + next;

            for (int32 c = 0; c < from.numChannels; ++c)
                doubles[next++] = from.channelBuffers64[c] != nullptr ? from.channelBuffers64[c] + start : nullptr;
        }
        else
        {
            to.channelBuffers32 = floats.data() + next;

            for (int32 c = 0; c < from.numChannels; ++c)
                floats[next++] = from.channelBuffers32[c] != nullptr ? from.channelBuffers32[c] + start : nullptr;
        }
    }

    return buses.data();
}

//==============================================================================
tresult Vst3BlockSplitter::setupProcessing (IAudioProcessor& target, ProcessSetup& setup)
{
    // While the processor's buffers change size, the smaller of the two sizes fits either.
    const auto before = maximum.load();
    const auto requested = setup.maxSamplesPerBlock;
    // Going from 512 to 1024, the limit stays 512 until the target has accepted; going from 1024
    // to 256, it drops at once. A refused setup restores the old limit and leaves the sample size
    // as it was.
    maximum.store (std::min (before, requested));

    const auto result = target.setupProcessing (setup);

    if (result == kResultOk)
        doublePrecision.store (setup.symbolicSampleSize == kSample64);

    maximum.store (result == kResultOk ? requested : before);
    return result;
}

tresult Vst3BlockSplitter::process (IAudioProcessor& target, ProcessData& data) noexcept
{
    const auto most = maximum.load();

    if (data.numSamples <= most)
        return target.process (data);

    // A limit of zero would give pieces of no length and a loop that never ends; buses beyond the
    // fixed arrays cannot be shown to the target.
    if (most <= 0 || !BusesPiece::fits (data.inputs, data.numInputs) ||
        !BusesPiece::fits (data.outputs, data.numOutputs))
        return silence (target, data);

    return processInPieces (target, data, most);
}

tresult Vst3BlockSplitter::processInPieces (IAudioProcessor& target, ProcessData& data, int32 most) noexcept
{
    const bool wide = doublePrecision.load();
    std::array<uint64, maxBuses> silentThroughout;
    // All bits set is the neutral start for the AND below: pieces reporting 0b11 and 0b01 leave
    // 0b01, so only channel 0 counts as silent.
    silentThroughout.fill (~(uint64) 0);

    for (int32 start = 0, length = 0; start < data.numSamples; start += length)
    {
        // The last piece takes the rest: 1000 samples with a limit of 512 give 512 and 488.
        length = std::min (most, data.numSamples - start);
        const Piece piece{ start, length, data.numSamples };
        ProcessData part = data;
        part.numSamples = piece.length;
        part.inputs = inputs.show (data.inputs, data.numInputs, start, wide);
        part.outputs = outputs.show (data.outputs, data.numOutputs, start, wide);

        part.inputParameterChanges = lend (inputChanges, data.inputParameterChanges, piece);
        part.outputParameterChanges = lend (outputChanges, data.outputParameterChanges, piece);
        part.inputEvents = lend (inputEvents, data.inputEvents, piece);
        part.outputEvents = lend (outputEvents, data.outputEvents, piece);

        if (data.processContext != nullptr)
        {
            // Copied afresh from the host's for each piece and advanced from the block's start, so
            // rounding does not add up across pieces.
            context = *data.processContext;
            advance (context, start);
            part.processContext = &context;
        }

        const auto result = target.process (part);

        if (result != kResultOk)
            return result;

        if (part.outputs != nullptr)
            for (int32 b = 0; b < data.numOutputs; ++b)
                silentThroughout[(size_t) b] &= part.outputs[b].silenceFlags;
    }

    // An output is silent where every piece said so.
    if (data.outputs != nullptr)
        for (int32 b = 0; b < data.numOutputs; ++b)
            data.outputs[b].silenceFlags = silentThroughout[(size_t) b];

    return kResultOk;
}

tresult Vst3BlockSplitter::silence (IAudioProcessor& target, ProcessData& data) noexcept
{
    // Cleared here because the target gets no output buses below and cannot write them itself.
    clearOutputs (data, doublePrecision.load());

    // No samples, no buses: JUCE's wrapper takes the parameter changes alone.
    ProcessData changesOnly = data;
    changesOnly.numSamples = 0;
    changesOnly.numInputs = 0;
    changesOnly.numOutputs = 0;
    changesOnly.inputs = nullptr;
    changesOnly.outputs = nullptr;
    return target.process (changesOnly);
}
} // namespace kestrune
