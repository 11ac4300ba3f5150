#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <atomic>
#include <utility>

namespace kestrune
{
/**
    Hands a VST3 processor no block longer than the most it was set up for. JUCE 7.0.5's VST3
    wrapper copies every block into scratch buffers sized for that maximum, so a longer block
    (which the VST3 rules forbid, and some hosts send anyway, also after lowering the maximum
    while active) would write past them and take the host down.

    A longer block goes to the processor in pieces of at most the maximum: the audio buffers
    offset for each piece, every parameter change and event given to the piece it falls in
    (with its offset inside that piece; one before the block counts as at its first sample,
    one past it as at its last), what the processor adds to the host's lists shifted back to
    the block, and the time info advanced to each piece's first sample. A block that cannot be
    cut (no maximum, or more buses or channels than the pieces hold) comes out silent and only
    its parameter changes reach the processor. Blocks within the maximum pass untouched.

    Usage, in a component that wraps the processor:

        tresult setupProcessing (ProcessSetup& setup) { return splitter.setupProcessing (*processor, setup); }
        tresult process (ProcessData& data) { return splitter.process (*processor, data); }

    Threads: setupProcessing on the host's thread, process on its audio thread (one at a time,
    as VST3 calls them). process allocates nothing and takes no lock; the maximum it reads is
    an atomic, never larger than the processor's buffers while setupProcessing changes them.
*/
class Vst3BlockSplitter
{
public:
    /** What JUCE's wrapper is prepared for until the host's first setupProcessing. */
    static constexpr Steinberg::int32 initialMaximum = 1024;
    /** Buses and channels (each direction) a piece can hold. */
    static constexpr int maxBuses = 16, maxChannels = 64;
    /** Queues of one list a piece can show at once: JUCE's wrapper reads (or fills) each
        queue before it asks for the next one. */
    static constexpr int queueViews = 32;

    Vst3BlockSplitter() = default;
    Vst3BlockSplitter (const Vst3BlockSplitter&) = delete;
    Vst3BlockSplitter& operator= (const Vst3BlockSplitter&) = delete;

    /** Passes the set-up on and keeps the maximum and sample size the processor took. */
    Steinberg::tresult setupProcessing (Steinberg::Vst::IAudioProcessor& target, Steinberg::Vst::ProcessSetup& setup);

    /** Processes one block of the host's through target. Audio thread. */
    Steinberg::tresult process (Steinberg::Vst::IAudioProcessor& target, Steinberg::Vst::ProcessData& data) noexcept;

    /** The most samples the processor takes in one call now. */
    Steinberg::int32 getMaximum() const noexcept { return maximum.load(); }

private:
    /** Where a piece lies in its block. */
    struct Piece
    {
        Steinberg::int32 start = 0, length = 0, blockLength = 0;

        /** The sample of the block an offset falls on: before it, its first; past it, its last. */
        Steinberg::int32 sampleOf (Steinberg::int32 offset) const noexcept;
    };

    /** A view the splitter owns and lends JUCE's wrapper for one call: no counting, and
        asked for nothing but what it is (JUCE's wrapper never asks). */
    template <typename Interface>
    class PieceView : public Interface
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            if (obj != nullptr)
                *obj = nullptr;

            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    /** A host's parameter queue as one piece sees it. */
    class QueuePiece final : public PieceView<Steinberg::Vst::IParamValueQueue>
    {
    public:
        void show (Steinberg::Vst::IParamValueQueue& hostQueue, const Piece& piece) noexcept;

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
        Steinberg::int32 PLUGIN_API getPointCount() override;
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                                Steinberg::int32& index) override;

    private:
        /** The host's points that fall in the piece: [first, end), the host's order being by
            offset (any other order finds some of them). */
        std::pair<Steinberg::int32, Steinberg::int32> pointsOfPiece() const noexcept;

        Steinberg::Vst::IParamValueQueue* queue = nullptr;
        Piece piece;
    };

    /** A host's list of parameter changes as one piece sees it. */
    class ChangesPiece final : public PieceView<Steinberg::Vst::IParameterChanges>
    {
    public:
        void show (Steinberg::Vst::IParameterChanges& hostChanges, const Piece& piece) noexcept;

        Steinberg::int32 PLUGIN_API getParameterCount() override;
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                       Steinberg::int32& index) override;

    private:
        Steinberg::Vst::IParamValueQueue* view (Steinberg::Vst::IParamValueQueue* hostQueue) noexcept;

        Steinberg::Vst::IParameterChanges* changes = nullptr;
        Piece piece;
        std::array<QueuePiece, queueViews> queues;
        int nextQueue = 0;
    };

    /** A host's event list as one piece sees it. */
    class EventsPiece final : public PieceView<Steinberg::Vst::IEventList>
    {
    public:
        void show (Steinberg::Vst::IEventList& hostEvents, const Piece& piece) noexcept;

        Steinberg::int32 PLUGIN_API getEventCount() override;
        Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override;
        Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

    private:
        /** The host's events that fall in the piece, as for the points of a queue. */
        std::pair<Steinberg::int32, Steinberg::int32> eventsOfPiece() const noexcept;

        Steinberg::Vst::IEventList* events = nullptr;
        Piece piece;
    };

    /** One direction's buses as one piece sees them. */
    struct BusesPiece
    {
        std::array<Steinberg::Vst::AudioBusBuffers, maxBuses> buses;
        std::array<Steinberg::Vst::Sample32*, maxChannels> floats{};
        std::array<Steinberg::Vst::Sample64*, maxChannels> doubles{};

        /** Whether count buses of the host fit (a null list of them does). */
        static bool fits (const Steinberg::Vst::AudioBusBuffers* host, Steinberg::int32 count) noexcept;
        /** Points the piece's buses at the host's from sample start on. */
        Steinberg::Vst::AudioBusBuffers* show (Steinberg::Vst::AudioBusBuffers* host, Steinberg::int32 count,
                                               Steinberg::int32 start, bool doublePrecision) noexcept;
    };

    Steinberg::tresult processInPieces (Steinberg::Vst::IAudioProcessor& target, Steinberg::Vst::ProcessData& data,
                                        Steinberg::int32 most) noexcept;
    /** Clears the host's outputs and hands the processor the block's parameter changes alone. */
    Steinberg::tresult silence (Steinberg::Vst::IAudioProcessor& target, Steinberg::Vst::ProcessData& data) noexcept;

    std::atomic<Steinberg::int32> maximum{ initialMaximum };
    std::atomic<bool> doublePrecision{ false };

    BusesPiece inputs, outputs;
    ChangesPiece inputChanges, outputChanges;
    EventsPiece inputEvents, outputEvents;
    Steinberg::Vst::ProcessContext context{};
};
} // namespace kestrune
