/*
 * Stands between a VST3 host and JUCE's edit controller: the calls here go straight through,
 * except where the parameter flagged as a program change needs care. wrap takes JUCE's object,
 * collects its interfaces and gives back a wrapper that answers for them in queryInterface, so the
 * host's calls arrive here first. A NaN meant for the program parameter is ignored when set and
 * replaced by the current value when converted. A program value that takes effect is followed by a
 * refresh of JUCE's parameter copies. The wrapper lives by its reference count and keeps JUCE's
 * object with it.
 */
#include "product/plugin/Vst3ProgramKeepingController.h"

#include "product/plugin/Vst3Interfaces.h"

#include "framework/processor/HostProgramChangeScope.h"

#include <cmath>
#include <new>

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

// Takes over the caller's reference to juceController, on failure too, so the caller must not
// release it afterwards. Null comes back for a null argument, when memory runs out, or when JUCE's
// object lacks one of the interfaces needed.
Vst3ProgramKeepingController* Vst3ProgramKeepingController::wrap (FUnknown* juceController)
{
    if (juceController == nullptr)
        return nullptr;

    auto* wrapper = new (std::nothrow) Vst3ProgramKeepingController();

    if (wrapper == nullptr)
    {
        // No wrapper exists to own the reference, so it has to be given back by hand here.
        juceController->release();
        return nullptr;
    }

    // Stored before the interfaces are asked for: from here on the wrapper's destructor gives this
    // reference back, whichever way wrap ends.
    wrapper->juce = juceController;
    wrapper->controller = ask<IEditController> (*juceController, IEditController_iid);
    wrapper->controller2 = ask<IEditController2> (*juceController, IEditController2_iid);
    wrapper->connection = ask<IConnectionPoint> (*juceController, IConnectionPoint_iid);
    wrapper->midiMapping = ask<IMidiMapping> (*juceController, IMidiMapping_iid);
    wrapper->units = ask<IUnitInfo> (*juceController, IUnitInfo_iid);
    wrapper->channelContext = ask<ChannelContext::IInfoListener> (*juceController, ChannelContext::IInfoListener_iid);
    wrapper->dependent = ask<IDependent> (*juceController, IDependent_iid);

    // All seven are required, because the methods below call through these pointers without
    // checking them for null.
    if (wrapper->controller == nullptr || wrapper->controller2 == nullptr || wrapper->connection == nullptr ||
        wrapper->midiMapping == nullptr || wrapper->units == nullptr || wrapper->channelContext == nullptr ||
        wrapper->dependent == nullptr)
    {
        // Destroying the wrapper lets go of juce as well; releasing juceController here too would
        // be one release too many.
        wrapper->release();
        return nullptr;
    }

    return wrapper;
}

// Finds JUCE's own connection point behind other when other is one of these wrappers. Anything
// else, null included, comes back unchanged, since it does not answer to wrapperIid.
IConnectionPoint* Vst3ProgramKeepingController::connectionForJuce (IConnectionPoint* other)
{
    void* found = nullptr;

    if (other == nullptr || other->queryInterface (wrapperIid, &found) != kResultOk || found == nullptr)
        return other;

    // queryInterface gave out an IEditController pointer as void*, so the way back must go through
    // that same type. A direct cast from void* to the wrapper would skip the pointer adjustment
    // that several base classes can need.
    auto* wrapper = static_cast<Vst3ProgramKeepingController*> (static_cast<IEditController*> (found));
    auto* juceConnection = wrapper->connection;
    // Gives back the reference queryInterface added. The result is borrowed: it carries no
    // reference for the caller and is good only while the wrapper lives.
    wrapper->release();
    return juceConnection;
}

// Runs for a half-filled wrapper too, when wrap gave up on a missing interface, so pointers may be
// null here.
Vst3ProgramKeepingController::~Vst3ProgramKeepingController()
{
    letGo (dependent);
    letGo (channelContext);
    letGo (midiMapping);
    letGo (connection);
    letGo (controller2);
    letGo (controller);
    letGo (juce);
}

// One object with several base classes has a different address for each of them, so p is compared
// with each pointer that wrap collected.
bool Vst3ProgramKeepingController::isJuceController (const void* p) const noexcept
{
    // JUCE's controller object and its FObject part begin where its IDependent does.
    return p == juce || p == controller || p == controller2 || p == connection || p == midiMapping || p == units ||
           p == channelContext || p == dependent;
}

// Answers for the interfaces the wrapper implements itself, so that a host holding one of them
// calls the wrapper and not JUCE. A new interface needs a branch here and, in wrap, a JUCE pointer
// to forward to.
tresult PLUGIN_API Vst3ProgramKeepingController::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    void* mine = nullptr;

    // FUnknown is a base of each interface here, so one path has to be chosen. It must stay the
    // same one, as COM tells objects apart by their FUnknown pointer. wrapperIid shares this
    // branch, and connectionForJuce relies on getting an IEditController pointer.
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

    // Other interfaces are asked of JUCE's object, with a test that recognises pointers leading
    // back to the controller this wrapper stands in front of.
    return vst3::askPast (*juce, iid, obj, [this] (const void* p) { return isJuceController (p); });
}

uint32 PLUGIN_API Vst3ProgramKeepingController::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3ProgramKeepingController::release()
{
    // Kept in a local because the count is gone with the object once delete has run.
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
bool Vst3ProgramKeepingController::isProgramParameter (ParamID id)
{
    // Asked each time: JUCE makes its parameters when it connects.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};

        // The first parameter with this id decides, by its flag alone; neither its title nor its
        // position matters.
        if (controller->getParameterInfo (i, info) == kResultOk && info.id == id)
            return (info.flags & ParameterInfo::kIsProgramChange) != 0;
    }

    // An id JUCE does not list counts as an ordinary parameter, so setParamNormalized still hands
    // it on and JUCE gives the answer.
    return false;
}

bool Vst3ProgramKeepingController::isProgramNotANumber (ParamID id, ParamValue value)
{
    // The cheap test comes first: a value such as 0.5 ends here, and only a NaN costs a walk
    // through the parameter list.
    return std::isnan (value) && isProgramParameter (id);
}

// Swaps a NaN for the program parameter's current normalized value, for calls that must return
// something. With the program at 0.25, a NaN becomes 0.25 while 0.5 stays 0.5. A NaN for another
// parameter is passed on as it is.
ParamValue Vst3ProgramKeepingController::valueToUse (ParamID id, ParamValue value)
{
    return isProgramNotANumber (id, value) ? controller->getParamNormalized (id) : value;
}

tresult PLUGIN_API Vst3ProgramKeepingController::getParamStringByValue (ParamID id, ParamValue valueNormalized,
                                                                        String128 string)
{
    return controller->getParamStringByValue (id, valueToUse (id, valueNormalized), string);
}

// A NaN for the program parameter gives the plain value of the program in use, in step with the
// text getParamStringByValue gives.
ParamValue PLUGIN_API Vst3ProgramKeepingController::normalizedParamToPlain (ParamID id, ParamValue valueNormalized)
{
    return controller->normalizedParamToPlain (id, valueToUse (id, valueNormalized));
}

// Sorts a value three ways: a NaN for the program parameter changes nothing, an ordinary parameter
// goes straight to JUCE, and a real program value is set under a HostProgramChangeScope and may be
// followed by a refresh.
tresult PLUGIN_API Vst3ProgramKeepingController::setParamNormalized (ParamID id, ParamValue value)
{
    // As JUCE answers for a parameter it has; the program in use stays.
    if (isProgramNotANumber (id, value))
        return kResultOk;

    if (!isProgramParameter (id))
        return controller->setParamNormalized (id, value);

    // Must be in place before the value is set, since it is asked afterwards whether that call
    // applied a program.
    const HostProgramChangeScope scope;
    const auto result = controller->setParamNormalized (id, value);

    // JUCE's setComponentState takes every value from the processor into its copy and has the
    // host read them all again (kParamValuesChanged): the host never hands that back, and
    // holds the program's values before it writes any of its own. The state it is handed is
    // not read (JUCE passes it to the SDK's base, which ignores it).
    if (scope.programApplied())
        controller->setComponentState (nullptr);

    // The answer is JUCE's to the value itself; how the refresh went does not change it.
    return result;
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::initialize (FUnknown* context)
{
    return controller->initialize (context);
}

tresult PLUGIN_API Vst3ProgramKeepingController::terminate()
{
    return controller->terminate();
}

// The host's own way into the JUCE call that setParamNormalized makes with a null state after a
// program change.
tresult PLUGIN_API Vst3ProgramKeepingController::setComponentState (IBStream* state)
{
    return controller->setComponentState (state);
}

tresult PLUGIN_API Vst3ProgramKeepingController::setState (IBStream* state)
{
    return controller->setState (state);
}

tresult PLUGIN_API Vst3ProgramKeepingController::getState (IBStream* state)
{
    return controller->getState (state);
}

int32 PLUGIN_API Vst3ProgramKeepingController::getParameterCount()
{
    return controller->getParameterCount();
}

// The flags pass through unchanged, so the host sees the same program-change flag that
// isProgramParameter goes by.
tresult PLUGIN_API Vst3ProgramKeepingController::getParameterInfo (int32 paramIndex, ParameterInfo& info)
{
    return controller->getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API Vst3ProgramKeepingController::getParamValueByString (ParamID id, TChar* string,
                                                                        ParamValue& valueNormalized)
{
    return controller->getParamValueByString (id, string, valueNormalized);
}

ParamValue PLUGIN_API Vst3ProgramKeepingController::plainParamToNormalized (ParamID id, ParamValue plainValue)
{
    return controller->plainParamToNormalized (id, plainValue);
}

// The same reading that valueToUse falls back on, so the host can see which value takes the place
// of a NaN.
ParamValue PLUGIN_API Vst3ProgramKeepingController::getParamNormalized (ParamID id)
{
    return controller->getParamNormalized (id);
}

// JUCE gets the handler exactly as it was given to this method and talks to it directly from then
// on.
tresult PLUGIN_API Vst3ProgramKeepingController::setComponentHandler (IComponentHandler* handler)
{
    return controller->setComponentHandler (handler);
}

IPlugView* PLUGIN_API Vst3ProgramKeepingController::createView (FIDString name)
{
    return controller->createView (name);
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::setKnobMode (KnobMode mode)
{
    return controller2->setKnobMode (mode);
}

tresult PLUGIN_API Vst3ProgramKeepingController::openHelp (TBool onlyCheck)
{
    return controller2->openHelp (onlyCheck);
}

tresult PLUGIN_API Vst3ProgramKeepingController::openAboutBox (TBool onlyCheck)
{
    return controller2->openAboutBox (onlyCheck);
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::connect (IConnectionPoint* other)
{
    // JUCE makes its parameters during this call. Before it, isProgramParameter may find nothing,
    // and values then pass through as for ordinary parameters.
    return connection->connect (other);
}

tresult PLUGIN_API Vst3ProgramKeepingController::disconnect (IConnectionPoint* other)
{
    return connection->disconnect (other);
}

tresult PLUGIN_API Vst3ProgramKeepingController::notify (IMessage* message)
{
    return connection->notify (message);
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::getMidiControllerAssignment (int32 busIndex, int16 channel,
                                                                              CtrlNumber midiControllerNumber,
                                                                              ParamID& id)
{
    return midiMapping->getMidiControllerAssignment (busIndex, channel, midiControllerNumber, id);
}

//==============================================================================
tresult PLUGIN_API Vst3ProgramKeepingController::setChannelContextInfos (IAttributeList* list)
{
    return channelContext->setChannelContextInfos (list);
}

void PLUGIN_API Vst3ProgramKeepingController::update (FUnknown* changedUnknown, int32 message)
{
    dependent->update (changedUnknown, message);
}
} // namespace kestrune
