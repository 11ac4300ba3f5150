#pragma once

#include "product/plugin/vst3/ThreadMark.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <string>
#include <vector>

namespace kestrune
{
/**
    The host's component handler as JUCE's edit controller, and through it the processor, get
    it. A call made while the calling thread is inside a host's call into the plug-in
    (Vst3HostCall) is not made there but on the message thread's next turn, once the host's
    call has returned: a host may hold its own locks while it calls us (Ardour's preset loading
    does, and its restartComponent waits for the same lock), and nothing in VST3 lets a
    plug-in call the host back from inside. A call made outside passes straight on, after
    those put off before it.

    On the message thread every call is put off in its order. JUCE makes edits (beginEdit,
    performEdit, endEdit) only there; on another thread, restarts are gathered into one,
    setDirty, the unit handler's program list and unit selection notices keep their last, and
    any other call passes on. IComponentHandler2 and IUnitHandler are offered when the host's
    handler has them; other interfaces a caller asks for are the host's own.

    Restarts that only ask the host to read the values again (kParamValuesChanged) are dropped
    while a ValuesToldLater lives on the calling thread: its owner tells them itself, later.

    Once detached (the host replaced its handler or terminated the controller) it calls the
    host no more, whoever still holds it (a delivery posted, the processor's unit handler).

    Threads: any. The queue of calls put off on the message thread is touched only there; the
    rest are atomics. The message thread is reached through MessageThreadHandOff.
*/
class Vst3DeferringHandler final : public Steinberg::Vst::IComponentHandler,
                                   public Steinberg::Vst::IComponentHandler2,
                                   public Steinberg::Vst::IUnitHandler
{
public:
    /** The host's handler wrapped (the wrapper holding its own references to it), with one
        reference; null for null, or when out of memory. */
    static Vst3DeferringHandler* wrap (Steinberg::Vst::IComponentHandler* host);

    /** From now on no call reaches the host, not even one put off before (the host has taken
        its handler back: it replaced it, or terminated the controller); the host's interfaces
        are let go once no call of ours to them is under way. Any thread. */
    void detach();

    /** While one lives, restarts made on its thread lose kParamValuesChanged. */
    using ValuesToldLater = ThreadMark<struct ValuesToldLaterTag>;

    Vst3DeferringHandler (const Vst3DeferringHandler&) = delete;
    Vst3DeferringHandler& operator= (const Vst3DeferringHandler&) = delete;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
                                               Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    // IComponentHandler2
    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    // IUnitHandler
    Steinberg::tresult PLUGIN_API notifyUnitSelection (Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API notifyProgramListChange (Steinberg::Vst::ProgramListID listId,
                                                           Steinberg::int32 programIndex) override;

private:
    enum class Kind
    {
        beginEdit,
        performEdit,
        endEdit,
        restart,
        setDirty,
        openEditor,
        startGroupEdit,
        finishGroupEdit,
        unitSelection,
        programList
    };

    /** One call to the host: the parameter or unit (id), the value, the flags, state, list or
        program (number, second), the editor's name (text). */
    struct Call
    {
        Kind kind;
        Steinberg::Vst::ParamID id = 0;
        Steinberg::Vst::ParamValue value = 0.0;
        Steinberg::int32 number = 0, second = 0;
        std::string text = {};
    };

    Vst3DeferringHandler() = default;
    ~Vst3DeferringHandler();

    /** Makes call now (what was put off first) or puts it off. */
    Steinberg::tresult pass (Call call);
    /** Whether call, made off the message thread inside a host's call, was kept for later. */
    bool keepFromOtherThread (const Call& call);
    Steinberg::tresult make (const Call& call);
    /** What was put off, on the message thread outside every host's call. */
    void deliver();
    bool anythingPutOff() const;
    void postDelivery();
    static void deliverPosted (void* context, bool run);
    /** Whether the host may be called, counting a use until leave; false once detached. */
    bool enter();
    void leave();
    void letGoOfHost();

    std::atomic<Steinberg::uint32> references{ 1 };
    Steinberg::Vst::IComponentHandler* host = nullptr;
    Steinberg::Vst::IComponentHandler2* host2 = nullptr;
    Steinberg::Vst::IUnitHandler* hostUnits = nullptr;
    bool offersSecond = false, offersUnits = false;

    /** Message thread only. */
    std::vector<Call> putOff;

    // Put off on other threads: restart flags gathered; the others' last call, with a flag
    // saying one is due.
    std::atomic<Steinberg::int32> restartFlags{ 0 };
    std::atomic<bool> dirtyDue{ false }, dirtyState{ false };
    std::atomic<bool> programListDue{ false }, unitSelectionDue{ false };
    std::atomic<Steinberg::int32> programList{ 0 }, programIndex{ 0 }, unitSelection{ 0 };

    /** A delivery is posted and not yet begun. */
    std::atomic<bool> posted{ false };

    /** Calls to the host under way; detached once the host took its handler back; hostLetGo
        once its interfaces were released. */
    std::atomic<int> users{ 0 };
    std::atomic<bool> detached{ false }, hostLetGo{ false };
};
} // namespace kestrune
