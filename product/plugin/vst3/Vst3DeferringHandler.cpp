/*
 * Turns calls meant for the host's component handler into Call records and decides for each
 * whether the host hears it now or later. The interface methods only pack their arguments and give
 * them to pass, which either makes the call, queues it in putOff, or folds it into the atomics
 * kept for other threads. Whatever was kept is replayed by deliver, scheduled through postDelivery
 * and run by deliverPosted. Calls on the host's interfaces run between enter and leave, whose
 * count of users lets detach release those interfaces without pulling them from under a call in
 * progress.
 */
#include "product/plugin/vst3/Vst3DeferringHandler.h"

#include "product/plugin/vst3/Vst3HostCall.h"
#include "product/plugin/vst3/Vst3Interfaces.h"

#include "framework/processor/MessageThreadHandOff.h"

#include <new>
#include <utility>

namespace kestrune
{
using namespace Steinberg;
using namespace Steinberg::Vst;

Vst3DeferringHandler* Vst3DeferringHandler::wrap (IComponentHandler* host)
{
    if (host == nullptr)
        return nullptr;

    auto* wrapper = new (std::nothrow) Vst3DeferringHandler();

    if (wrapper == nullptr)
        return nullptr;

    // The wrapper takes its own reference here; the two ask calls below bring theirs with them, so
    // letGoOfHost releases all three alike.
    host->addRef();
    wrapper->host = host;
    wrapper->host2 = vst3::ask<IComponentHandler2> (*host, IComponentHandler2_iid);
    wrapper->hostUnits = vst3::ask<IUnitHandler> (*host, IUnitHandler_iid);
    // Kept apart from the pointers because letGoOfHost nulls those, possibly on another thread,
    // while queryInterface must go on giving the same answer.
    wrapper->offersSecond = wrapper->host2 != nullptr;
    wrapper->offersUnits = wrapper->hostUnits != nullptr;
    return wrapper;
}

Vst3DeferringHandler::~Vst3DeferringHandler()
{
    // After a detach the interfaces may already be released; the exchange keeps them from being
    // released twice.
    if (!hostLetGo.exchange (true))
        letGoOfHost();
}

void Vst3DeferringHandler::letGoOfHost()
{
    vst3::letGo (hostUnits);
    vst3::letGo (host2);
    vst3::letGo (host);
}

void Vst3DeferringHandler::detach()
{
    // The flag is set before users is read, while enter raises users before it reads the flag. So
    // either enter sees the detach and backs out, or detach sees the use and leaves the release to
    // the last leave.
    detached.store (true);

    if (users.load() == 0 && !hostLetGo.exchange (true))
        letGoOfHost();
}

bool Vst3DeferringHandler::enter()
{
    ++users;

    if (!detached.load())
        return true;

    // Takes back the count raised above, and releases the host's interfaces if detach saw that
    // count and held off.
    leave();
    return false;
}

void Vst3DeferringHandler::leave()
{
    // The last call under way when the host took its handler back lets go of it.
    if (--users == 0 && detached.load() && !hostLetGo.exchange (true))
        letGoOfHost();
}

tresult PLUGIN_API Vst3DeferringHandler::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    // Each cast picks the base whose vtable the caller expects, as the three interfaces are
    // separate subobjects. FUnknown is answered through IComponentHandler every time, so its
    // identity stays the same.
    void* mine = nullptr;

    // What the host offered when wrapped (its interfaces stay set until they are let go).
    if (vst3::sameIid (iid, FUnknown_iid) || vst3::sameIid (iid, IComponentHandler_iid))
        mine = static_cast<IComponentHandler*> (this);
    else if (vst3::sameIid (iid, IComponentHandler2_iid) && offersSecond)
        mine = static_cast<IComponentHandler2*> (this);
    else if (vst3::sameIid (iid, IUnitHandler_iid) && offersUnits)
        mine = static_cast<IUnitHandler*> (this);

    if (mine != nullptr)
    {
        addRef();
        *obj = mine;
        return kResultOk;
    }

    // What else the host's handler offers (a context menu, say) is its own, used by the editor
    // on the message thread.
    if (vst3::sameIid (iid, IComponentHandler2_iid) || vst3::sameIid (iid, IUnitHandler_iid) || !enter())
        return (*obj = nullptr, kNoInterface);

    // The enter in the condition above succeeded, so host stays valid until leave.
    const auto result = host->queryInterface (iid, obj);
    leave();
    return result;
}

uint32 PLUGIN_API Vst3DeferringHandler::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3DeferringHandler::release()
{
    // Held in a local because references is gone once the object is deleted.
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
tresult PLUGIN_API Vst3DeferringHandler::beginEdit (ParamID id)
{
    return pass ({ Kind::beginEdit, id });
}

tresult PLUGIN_API Vst3DeferringHandler::performEdit (ParamID id, ParamValue valueNormalized)
{
    return pass ({ Kind::performEdit, id, valueNormalized });
}

tresult PLUGIN_API Vst3DeferringHandler::endEdit (ParamID id)
{
    return pass ({ Kind::endEdit, id });
}

tresult PLUGIN_API Vst3DeferringHandler::restartComponent (int32 flags)
{
    // Its owner has the values read later, once the host may write again.
    if (ValuesToldLater::isMarked())
        flags &= ~kParamValuesChanged;

    // Happens when the value change was the only flag: kParamValuesChanged alone becomes 0 and the
    // host isn't called, while kParamValuesChanged | kLatencyChanged still passes on
    // kLatencyChanged.
    if (flags == 0)
        return kResultOk;

    return pass ({ Kind::restart, 0, 0.0, flags });
}

tresult PLUGIN_API Vst3DeferringHandler::setDirty (TBool state)
{
    return pass ({ Kind::setDirty, 0, 0.0, state != 0 ? 1 : 0 });
}

tresult PLUGIN_API Vst3DeferringHandler::requestOpenEditor (FIDString name)
{
    // The name is copied into the Call's string, since the caller's pointer need not outlive this
    // call. Null stands for the standard editor view.
    return pass ({ Kind::openEditor, 0, 0.0, 0, 0, name != nullptr ? name : ViewType::kEditor });
}

tresult PLUGIN_API Vst3DeferringHandler::startGroupEdit()
{
    return pass ({ Kind::startGroupEdit });
}

tresult PLUGIN_API Vst3DeferringHandler::finishGroupEdit()
{
    return pass ({ Kind::finishGroupEdit });
}

tresult PLUGIN_API Vst3DeferringHandler::notifyUnitSelection (UnitID unitId)
{
    // The unit travels in number, not id, which is where make and keepFromOtherThread read it.
    return pass ({ Kind::unitSelection, 0, 0.0, unitId });
}

tresult PLUGIN_API Vst3DeferringHandler::notifyProgramListChange (ProgramListID listId, int32 index)
{
    return pass ({ Kind::programList, 0, 0.0, listId, index });
}

//==============================================================================
tresult Vst3DeferringHandler::pass (Call call)
{
    const bool onMessageThread = MessageThreadHandOff::isMessageThread();

    if (!Vst3HostCall::isMarked())
    {
        // In their order: what was put off came first.
        if (onMessageThread && anythingPutOff())
            deliver();

        return make (call);
    }

    if (onMessageThread)
    {
        // The caller gets kResultOk before the host has heard the call; the host's own answer is
        // dropped at delivery.
        putOff.push_back (std::move (call));
        postDelivery();
        return kResultOk;
    }

    if (!keepFromOtherThread (call))
        return make (call);

    postDelivery();
    return kResultOk;
}

bool Vst3DeferringHandler::keepFromOtherThread (const Call& call)
{
    switch (call.kind)
    {
        case Kind::restart:
            // Flags add up, so kIoChanged followed by kLatencyChanged reaches the host as one
            // restart carrying both.
            restartFlags.fetch_or (call.number);
            return true;

        case Kind::setDirty:
            // The value is stored before its due flag, so a delivery that sees the flag also finds
            // this value or a newer one.
            dirtyState.store (call.number != 0);
            dirtyDue.store (true);
            return true;

        case Kind::programList:
            programList.store (call.number);
            programIndex.store (call.second);
            programListDue.store (true);
            return true;

        case Kind::unitSelection:
            unitSelection.store (call.number);
            unitSelectionDue.store (true);
            return true;

        case Kind::beginEdit:
        case Kind::performEdit:
        case Kind::endEdit:
        case Kind::openEditor:
        case Kind::startGroupEdit:
        case Kind::finishGroupEdit:
            // JUCE makes these on its message thread only.
            return false;
    }

    return false;
}

tresult Vst3DeferringHandler::make (const Call& call)
{
    if (!enter())
        return kResultFalse;

    // Calls leave on every return below, after the host's call has finished.
    struct Leave
    {
        ~Leave() { handler.leave(); }
        Vst3DeferringHandler& handler;
    } const left{ *this };

    switch (call.kind)
    {
        case Kind::beginEdit:
            return host->beginEdit (call.id);
        case Kind::performEdit:
            return host->performEdit (call.id, call.value);
        case Kind::endEdit:
            return host->endEdit (call.id);
        case Kind::restart:
            return host->restartComponent (call.number);
        case Kind::setDirty:
            return host2 != nullptr ? host2->setDirty (call.number != 0 ? 1 : 0) : kNotImplemented;
        case Kind::openEditor:
            return host2 != nullptr ? host2->requestOpenEditor (call.text.c_str()) : kNotImplemented;
        case Kind::startGroupEdit:
            return host2 != nullptr ? host2->startGroupEdit() : kNotImplemented;
        case Kind::finishGroupEdit:
            return host2 != nullptr ? host2->finishGroupEdit() : kNotImplemented;
        case Kind::unitSelection:
            return hostUnits != nullptr ? hostUnits->notifyUnitSelection (call.number) : kNotImplemented;
        case Kind::programList:
            return hostUnits != nullptr ? hostUnits->notifyProgramListChange (call.number, call.second)
                                        : kNotImplemented;
    }

    return kNotImplemented;
}

bool Vst3DeferringHandler::anythingPutOff() const
{
    return !putOff.empty() || restartFlags.load() != 0 || dirtyDue.load() || programListDue.load() ||
           unitSelectionDue.load();
}

void Vst3DeferringHandler::deliver()
{
    // Cleared before anything is taken: a call kept from now on posts a new delivery, and one kept
    // earlier is picked up below. It also lets the postDelivery just below post again instead of
    // returning early.
    posted.store (false);

    // A turn of the message loop run from inside a host's call is no later turn.
    if (Vst3HostCall::isMarked())
    {
        postDelivery();
        return;
    }

    // Calls the host makes back into the plug-in meanwhile may put off new ones.
    auto calls = std::move (putOff);
    // A moved-from vector has no promised contents, so it is emptied explicitly.
    putOff.clear();

    for (const auto& call : calls)
        make (call);

    // The flag is taken before the value is read. A setDirty arriving in between raises it again,
    // so the newest state may be told twice but isn't lost.
    if (dirtyDue.exchange (false))
        make ({ Kind::setDirty, 0, 0.0, dirtyState.load() ? 1 : 0 });

    if (const auto flags = restartFlags.exchange (0); flags != 0)
        make ({ Kind::restart, 0, 0.0, flags });

    if (programListDue.exchange (false))
        make ({ Kind::programList, 0, 0.0, programList.load(), programIndex.load() });

    if (unitSelectionDue.exchange (false))
        make ({ Kind::unitSelection, 0, 0.0, unitSelection.load() });
}

void Vst3DeferringHandler::postDelivery()
{
    // One delivery serves everything kept until it begins: three edits put off in a row post once.
    if (posted.exchange (true))
        return;

    // The posted call holds a reference until it is made or dropped.
    addRef();

    if (!MessageThreadHandOff::post (&Vst3DeferringHandler::deliverPosted, this))
    {
        // No message thread to hand it to: what was put off waits for the next call made there.
        posted.store (false);
        release();
    }
}

void Vst3DeferringHandler::deliverPosted (void* context, bool run)
{
    auto* handler = static_cast<Vst3DeferringHandler*> (context);

    if (run)
        handler->deliver();

    // Done whether or not the delivery ran, and last, since it may delete the handler.
    handler->release();
}
} // namespace kestrune
