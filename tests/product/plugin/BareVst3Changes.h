/*
 * Hands parameter changes to a plug-in through the VST3 interfaces, from objects that the test
 * owns. addParameterData finds or makes the queue of a parameter id, addPoint puts pairs of sample
 * offset and value at its end, and a plug-in can read both levels back by index. References count
 * nothing here, so the test must keep the objects alive for as long as the plug-in may use them.
 */
#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <tuple>
#include <utility>
#include <vector>

namespace kestrune::test
{
/** A VST3 interface without COM counting: the test's objects live on its stack (shared by
    the tests of our VST3 wrappers). */
template <typename Interface>
struct StackVst3Object : Interface
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

/** A host's queue: its points in the host's order; room reserved, so adding allocates nothing. */
struct HostQueue final : StackVst3Object<Steinberg::Vst::IParamValueQueue>
{
    explicit HostQueue (Steinberg::Vst::ParamID parameter,
                        std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> initial = {})
        : id (parameter), points (std::move (initial))
    {
        // The initial points count towards the 64; adding beyond the reserved room allocates
        // again.
        points.reserve (64);
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                            Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kInvalidArgument;

        std::tie (offset, value) = points[(size_t) index];
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override
    {
        index = getPointCount();
        points.emplace_back (offset, value);
        return Steinberg::kResultOk;
    }

    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

struct HostChanges final : StackVst3Object<Steinberg::Vst::IParameterChanges>
{
    // Queue pointers handed out point into this vector: they hold until it grows past its reserved
    // room, which may move the queues, or is cleared.
    HostChanges() { queues.reserve (8); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return &queues.at ((size_t) index);
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override
    {
        // The loop counts in the caller's index, which stops at the match or at the count, the
        // place of a new queue: with ids 7 and 9 held, 9 gives 1 and 12 gives 2.
        for (index = 0; index < getParameterCount(); ++index)
            if (queues[(size_t) index].id == id)
                return &queues[(size_t) index];

        queues.emplace_back (id);
        return &queues.back();
    }

    std::vector<HostQueue> queues;
};
} // namespace kestrune::test
