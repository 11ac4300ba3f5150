#pragma once

#include "product/plugin/vst3/Vst3HostCall.h"

#include <juce_core/juce_core.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <mutex>

namespace kestrune::test
{
/** The host's component handler and unit handler: calls on any thread, those from a thread
    other than the one that made it counted apart, and those made while the calling thread is
    inside one of the host's own calls into the plug-in (a host marks its calls with Calling)
    counted as well. */
class BareVst3Handler final : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IUnitHandler
{
public:
    /** Marks the calling thread as inside one of the host's calls into the plug-in: the mark
        our wrappers use, this binary's own (the plug-in's is another, in its module). */
    using Calling = Vst3HostCall;

    /** What the host does when the plug-in asks it to read every value again, on the thread
        that asks. */
    struct ValuesReader
    {
        virtual ~ValuesReader() = default;
        virtual void readValuesAgain() = 0;
    };

    /** Null for none; returns once no call to the reader it replaces is under way. */
    void setValuesReader (ValuesReader* newReader)
    {
        const std::lock_guard<std::mutex> lock (readerLock);
        reader = newReader;
    }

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

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return noteCall(); }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return noteCall();
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return noteCall(); }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        noteCall();
        restartFlags.fetch_or (flags);

        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
        {
            const std::lock_guard<std::mutex> lock (readerLock);

            if (reader != nullptr)
                reader->readValuesAgain();

            ++valuesRestarts;
        }

        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API notifyUnitSelection (Steinberg::Vst::UnitID) override { return noteCall(); }

    Steinberg::tresult PLUGIN_API notifyProgramListChange (Steinberg::Vst::ProgramListID, Steinberg::int32) override
    {
        ++(juce::Thread::getCurrentThreadId() == hostThread ? programListChanges : programListChangesElsewhere);
        return noteCall();
    }

    const juce::Thread::ThreadID hostThread = juce::Thread::getCurrentThreadId();
    std::atomic<int> programListChanges{ 0 }, programListChangesElsewhere{ 0 };
    /** Calls made while the calling thread was inside one of the host's calls. */
    std::atomic<int> callsFromInside{ 0 };
    /** Every restart's flags, gathered, and how many asked to read the values again (counted
        once the reader has read them). */
    std::atomic<Steinberg::int32> restartFlags{ 0 };
    std::atomic<int> valuesRestarts{ 0 };

private:
    Steinberg::tresult noteCall()
    {
        if (Calling::isMarked())
            ++callsFromInside;

        return Steinberg::kResultOk;
    }

    std::mutex readerLock;
    ValuesReader* reader = nullptr;
};
} // namespace kestrune::test
