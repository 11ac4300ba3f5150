#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>

namespace kestrune::test
{
/** The host's component handler and unit handler: calls on any thread, those from a thread
    other than the one that made it counted apart. */
class BareVst3Handler final : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IUnitHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;

        if (iidEqual (iid, Steinberg::Vst::IUnitHandler_iid))
            *obj = static_cast<Steinberg::Vst::IUnitHandler*> (this);
        else if (iidEqual (iid, Steinberg::Vst::IComponentHandler_iid) || iidEqual (iid, Steinberg::FUnknown_iid))
            *obj = static_cast<Steinberg::Vst::IComponentHandler*> (this);
        else
            return (*obj = nullptr, Steinberg::kNoInterface);

        return Steinberg::kResultOk;
    }

    // Lives as long as its plug-in: the plug-in's references count nothing.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notifyUnitSelection (Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API notifyProgramListChange (Steinberg::Vst::ProgramListID, Steinberg::int32) override
    {
        ++(juce::Thread::getCurrentThreadId() == hostThread ? programListChanges : programListChangesElsewhere);
        return Steinberg::kResultOk;
    }

    const juce::Thread::ThreadID hostThread = juce::Thread::getCurrentThreadId();
    std::atomic<int> programListChanges{ 0 }, programListChangesElsewhere{ 0 };
};
} // namespace kestrune::test
