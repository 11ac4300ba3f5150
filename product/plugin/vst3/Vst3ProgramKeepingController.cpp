#include "product/plugin/vst3/Vst3ProgramKeepingController.h"

#include "product/plugin/vst3/Vst3DeferringHandler.h"
#include "product/plugin/vst3/Vst3HostCall.h"
#include "product/plugin/vst3/Vst3Interfaces.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace kestrune
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using vst3::ask;
using vst3::letGo;

namespace
{
/** Answered only by this wrapper, so that the component's wrapper can tell it from a host's
    connection point (a proxy, say); no host knows it. */
const TUID wrapperIid = INLINE_UID (0x9FAAAE35, 0x0C1A42EA, 0x8C27EE25, 0xE517A83B);
} // namespace

Vst3ProgramKeepingController* Vst3ProgramKeepingController::wrap (FUnknown* juceController)
{
    if (juceController == nullptr)
        return nullptr;

    auto* wrapper = new (std::nothrow) Vst3ProgramKeepingController();

    if (wrapper == nullptr)
    {
        juceController->release();
        return nullptr;
    }

    wrapper->juce = juceController;
    wrapper->controller = ask<IEditController> (*juceController, IEditController_iid);
    wrapper->controller2 = ask<IEditController2> (*juceController, IEditController2_iid);
    wrapper->connection = ask<IConnectionPoint> (*juceController, IConnectionPoint_iid);
    wrapper->midiMapping = ask<IMidiMapping> (*juceController, IMidiMapping_iid);
    wrapper->units = ask<IUnitInfo> (*juceController, IUnitInfo_iid);
    wrapper->channelContext = ask<ChannelContext::IInfoListener> (*juceController, ChannelContext::IInfoListener_iid);
    wrapper->dependent = ask<IDependent> (*juceController, IDependent_iid);

    if (wrapper->controller == nullptr || wrapper->controller2 == nullptr || wrapper->connection == nullptr ||
        wrapper->midiMapping == nullptr || wrapper->units == nullptr || wrapper->channelContext == nullptr ||
        wrapper->dependent == nullptr)
    {
        wrapper->release();
        return nullptr;
    }

    return wrapper;
}

IConnectionPoint* Vst3ProgramKeepingController::connectionForJuce (IConnectionPoint* other)
{
    void* found = nullptr;

    if (other == nullptr || other->queryInterface (wrapperIid, &found) != kResultOk || found == nullptr)
        return other;

    auto* wrapper = static_cast<Vst3ProgramKeepingController*> (static_cast<IEditController*> (found));
    auto* juceConnection = wrapper->connection;
    wrapper->release();
    return juceConnection;
}

Vst3ProgramKeepingController::~Vst3ProgramKeepingController()
{
    delete writes.load();

    for (auto* replaced : replacedHandlers)
        replaced->release();

    if (auto* current = handler.load())
    {
        current->detach();
        current->release();
    }

    letGo (dependent);
    letGo (channelContext);
    letGo (midiMapping);
    letGo (connection);
    letGo (controller2);
    letGo (controller);
    letGo (juce);
}

bool Vst3ProgramKeepingController::isJuceController (const void* p) const noexcept
{
    // JUCE's controller object and its FObject part begin where its IDependent does.
    return p == juce || p == controller || p == controller2 || p == connection || p == midiMapping || p == units ||
           p == channelContext || p == dependent;
}

tresult PLUGIN_API Vst3ProgramKeepingController::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    void* mine = nullptr;

    if (vst3::sameIid (iid, FUnknown_iid) || vst3::sameIid (iid, IPluginBase_iid) ||
        vst3::sameIid (iid, IEditController_iid) || vst3::sameIid (iid, wrapperIid))
        mine = static_cast<IEditController*> (this);
    else if (vst3::sameIid (iid, IEditController2_iid))
        mine = static_cast<IEditController2*> (this);
    else if (vst3::sameIid (iid, IConnectionPoint_iid))
        mine = static_cast<IConnectionPoint*> (this);
    else if (vst3::sameIid (iid, IMidiMapping_iid))
        mine = static_cast<IMidiMapping*> (this);
    else if (vst3::sameIid (iid, IUnitInfo_iid))
        mine = static_cast<IUnitInfo*> (this);
    else if (vst3::sameIid (iid, ChannelContext::IInfoListener_iid))
        mine = static_cast<ChannelContext::IInfoListener*> (this);
    else if (vst3::sameIid (iid, IDependent_iid))
        mine = static_cast<IDependent*> (this);

    if (mine != nullptr)
    {
        addRef();
        *obj = mine;
        return kResultOk;
    }

    return vst3::askPast (*juce, iid, obj, [this] (const void* p) { return isJuceController (p); });
}

uint32 PLUGIN_API Vst3ProgramKeepingController::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3ProgramKeepingController::release()
{
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
int32 Vst3ProgramKeepingController::findParameter (ParamID id, int32& flags)
{
    // Asked each time: JUCE makes its parameters when it connects.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};

        if (controller->getParameterInfo (i, info) == kResultOk && info.id == id)
        {
            flags = info.flags;
            return i;
        }
    }

    flags = 0;
    return -1;
}

bool Vst3ProgramKeepingController::isProgramParameter (ParamID id)
{
    int32 flags = 0;
    return findParameter (id, flags) >= 0 && (flags & ParameterInfo::kIsProgramChange) != 0;
}

Vst3ProgramKeepingController::HostWrites* Vst3ProgramKeepingController::hostWrites()
{
    if (auto* made = writes.load())
        return made;

    const auto count = controller->getParameterCount();

    if (count <= 0)
        return nullptr;

    auto* mine = new (std::nothrow) HostWrites (count);
    HostWrites* none = nullptr;

    if (mine != nullptr && !writes.compare_exchange_strong (none, mine))
    {
        delete mine;
        return none;
    }

    return mine;
}

bool Vst3ProgramKeepingController::isProgramNotANumber (ParamID id, ParamValue value)
{
    return std::isnan (value) && isProgramParameter (id);
}

ParamValue Vst3ProgramKeepingController::valueToUse (ParamID id, ParamValue value)
{
    return isProgramNotANumber (id, value) ? controller->getParamNormalized (id) : value;
}

tresult PLUGIN_API Vst3ProgramKeepingController::getParamStringByValue (ParamID id, ParamValue valueNormalized,
                                                                        String128 string)
{
    const Vst3HostCall inHostCall;
    return controller->getParamStringByValue (id, valueToUse (id, valueNormalized), string);
}

ParamValue PLUGIN_API Vst3ProgramKeepingController::normalizedParamToPlain (ParamID id, ParamValue valueNormalized)
{
    const Vst3HostCall inHostCall;
    return controller->normalizedParamToPlain (id, valueToUse (id, valueNormalized));
}

tresult PLUGIN_API Vst3ProgramKeepingController::setParamNormalized (ParamID id, ParamValue value)
{
    const Vst3HostCall inHostCall;

    // As JUCE answers for a parameter it has; the program in use stays.
    if (isProgramNotANumber (id, value))
        return kResultOk;

    int32 flags = 0;
    const auto index = findParameter (id, flags);

    if ((flags & ParameterInfo::kIsProgramChange) == 0)
    {
        // Kept as written when the host reads the values again after a program change: while
        // the host plays, it reaches the processor only with a block.
        if (auto* written = hostWrites(); written != nullptr && index >= 0 && index < written->count)
            written->marks[index].store (true);

        return controller->setParamNormalized (id, value);
    }

    const HostProgramChangeScope scope (this);
    const auto result = controller->setParamNormalized (id, value);

    if (scope.programApplied())
    {
        // Every write before the program gives way to it.
        if (auto* written = hostWrites())
            for (int32 i = 0; i < written->count; ++i)
                written->marks[i].store (false);

        // JUCE's setComponentState takes every value from the processor into its copy, so the
        // host reads the program's values from now on; the state it is handed is not read (JUCE
        // passes it to the SDK's base, which ignores it). Its restart goes to the host later,
        // from refreshHostValues, once the processor has the host's next block.
        const Vst3DeferringHandler::ValuesToldLater later;
        controller->setComponentState (nullptr);
    }

    return result;
}

void PLUGIN_API Vst3ProgramKeepingController::refreshHostValues (TBool askHost)
{
    // A terminated controller has no parameters left, and its host wants no more calls. The
    // gate keeps a terminate the host makes meanwhile, on its own thread, until this has left
    // JUCE's controller.
    if (terminated.load() || !gate->enter())
        return;

    const bool ask = refreshController() && askHost != 0;
    gate->leave();

    if (!ask || terminated.load())
        return;

    if (auto* current = handler.load())
        current->restartComponent (kParamValuesChanged);
}

bool Vst3ProgramKeepingController::refreshController()
{
    if (terminated.load())
        return false;

    // What the host wrote to the controller since the program change stands as it wrote it;
    // the rest is the processor's, which now holds what the host's blocks carried.
    std::vector<std::pair<ParamID, ParamValue>> written;

    if (auto* marked = writes.load())
    {
        for (int32 i = 0; i < std::min (marked->count, controller->getParameterCount()); ++i)
        {
            ParameterInfo info{};

            if (marked->marks[i].exchange (false) && controller->getParameterInfo (i, info) == kResultOk)
                written.emplace_back (info.id, controller->getParamNormalized (info.id));
        }
    }

    {
        const Vst3DeferringHandler::ValuesToldLater later;
        controller->setComponentState (nullptr);
    }

    for (const auto& [id, value] : written)
        controller->setParamNormalized (id, value);

    return true;
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::initialize (FUnknown* context)
{
    const Vst3HostCall inHostCall;
    terminated.store (false);
    return gate->initialize (*controller, context);
}

tresult PLUGIN_API Vst3ProgramKeepingController::terminate()
{
    const Vst3HostCall inHostCall;
    terminated.store (true);

    // The host expects no call once it has terminated the controller, not even one put off.
    if (auto* current = handler.load())
        current->detach();

    return gate->terminate (*controller);
}

tresult PLUGIN_API Vst3ProgramKeepingController::setComponentState (IBStream* state)
{
    const Vst3HostCall inHostCall;
    return controller->setComponentState (state);
}

tresult PLUGIN_API Vst3ProgramKeepingController::setState (IBStream* state)
{
    const Vst3HostCall inHostCall;
    return controller->setState (state);
}

tresult PLUGIN_API Vst3ProgramKeepingController::getState (IBStream* state)
{
    const Vst3HostCall inHostCall;
    return controller->getState (state);
}

int32 PLUGIN_API Vst3ProgramKeepingController::getParameterCount()
{
    const Vst3HostCall inHostCall;
    return controller->getParameterCount();
}

tresult PLUGIN_API Vst3ProgramKeepingController::getParameterInfo (int32 paramIndex, ParameterInfo& info)
{
    const Vst3HostCall inHostCall;

    // JUCE's controller (the SDK's base) throws for an index it has no parameter at.
    if (paramIndex < 0 || paramIndex >= controller->getParameterCount())
        return kInvalidArgument;

    return controller->getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API Vst3ProgramKeepingController::getParamValueByString (ParamID id, TChar* string,
                                                                        ParamValue& valueNormalized)
{
    const Vst3HostCall inHostCall;
    return controller->getParamValueByString (id, string, valueNormalized);
}

ParamValue PLUGIN_API Vst3ProgramKeepingController::plainParamToNormalized (ParamID id, ParamValue plainValue)
{
    const Vst3HostCall inHostCall;
    return controller->plainParamToNormalized (id, plainValue);
}

ParamValue PLUGIN_API Vst3ProgramKeepingController::getParamNormalized (ParamID id)
{
    const Vst3HostCall inHostCall;
    return controller->getParamNormalized (id);
}

tresult PLUGIN_API Vst3ProgramKeepingController::setComponentHandler (IComponentHandler* hostHandler)
{
    const Vst3HostCall inHostCall;
    auto* wrapped = Vst3DeferringHandler::wrap (hostHandler);

    // Without memory for the wrapper, JUCE's controller is left without a handler rather than
    // handed one it could call from inside the host's calls.
    const auto result = controller->setComponentHandler (wrapped);

    // No call goes to a handler the host has taken back, not even one put off.
    if (auto* previous = handler.exchange (wrapped))
    {
        previous->detach();
        replacedHandlers.push_back (previous);
    }

    return hostHandler == nullptr || wrapped != nullptr ? result : kOutOfMemory;
}

IPlugView* PLUGIN_API Vst3ProgramKeepingController::createView (FIDString name)
{
    const Vst3HostCall inHostCall;
    return controller->createView (name);
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::setKnobMode (KnobMode mode)
{
    const Vst3HostCall inHostCall;
    return controller2->setKnobMode (mode);
}

tresult PLUGIN_API Vst3ProgramKeepingController::openHelp (TBool onlyCheck)
{
    const Vst3HostCall inHostCall;
    return controller2->openHelp (onlyCheck);
}

tresult PLUGIN_API Vst3ProgramKeepingController::openAboutBox (TBool onlyCheck)
{
    const Vst3HostCall inHostCall;
    return controller2->openAboutBox (onlyCheck);
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::connect (IConnectionPoint* other)
{
    const Vst3HostCall inHostCall;

    // JUCE's controller hands itself to the processor within this call: directly, or through a
    // host's proxy, which passes its message on to the component at once.
    const Vst3ControllerGate::Offer offer (gate);
    return connection->connect (other);
}

tresult PLUGIN_API Vst3ProgramKeepingController::disconnect (IConnectionPoint* other)
{
    const Vst3HostCall inHostCall;
    return connection->disconnect (other);
}

tresult PLUGIN_API Vst3ProgramKeepingController::notify (IMessage* message)
{
    const Vst3HostCall inHostCall;
    return connection->notify (message);
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::getMidiControllerAssignment (int32 busIndex, int16 channel,
                                                                              CtrlNumber midiControllerNumber,
                                                                              ParamID& id)
{
    const Vst3HostCall inHostCall;
    return midiMapping->getMidiControllerAssignment (busIndex, channel, midiControllerNumber, id);
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::setChannelContextInfos (IAttributeList* list)
{
    const Vst3HostCall inHostCall;
    return channelContext->setChannelContextInfos (list);
}

void PLUGIN_API Vst3ProgramKeepingController::update (FUnknown* changedUnknown, int32 message)
{
    const Vst3HostCall inHostCall;
    dependent->update (changedUnknown, message);
}
} // namespace kestrune
