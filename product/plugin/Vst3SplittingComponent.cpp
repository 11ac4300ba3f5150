/*
 * Stands in front of JUCE's VST3 component so that audio processing goes through splitter, while
 * the other calls are forwarded unchanged. wrap takes over JUCE's object and collects the
 * interfaces the forwarding methods use. queryInterface then hands out the wrapper for those
 * interfaces, and refuses any answer from JUCE that would lead back to its component, since a host
 * holding that could call JUCE's process directly. setupProcessing and process are the two calls
 * splitter takes part in, each time with JUCE's processor at hand. Reference counting ties JUCE's
 * object to the life of the wrapper.
 */
#include "product/plugin/Vst3SplittingComponent.h"

#include <new>

namespace kestrune
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
/** Asks object for an interface: the interface with a reference, or null. */
template <typename Interface>
Interface* ask (FUnknown& object, const TUID iid)
{
    // The pointer counts only when the call reports success. Interface must be the type that iid
    // names, as the cast from void* checks nothing.
    void* found = nullptr;
    return object.queryInterface (iid, &found) == kResultOk ? static_cast<Interface*> (found) : nullptr;
}

// Gives back the reference p holds, if there is one, and clears p, so that a second call on the
// same pointer does nothing.
template <typename Interface>
void letGo (Interface*& p)
{
    if (p != nullptr)
        p->release();

    p = nullptr;
}

// Compares the contents of the ids. TUID is an array type, so == on two of these parameters would
// compare addresses.
bool is (const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual (a, b);
}
} // namespace

// Owns juceComponent's reference from the moment it is called: each way out either releases it or
// leaves it with the wrapper. The caller gets a finished wrapper or null, with nothing to clean
// up.
Vst3SplittingComponent* Vst3SplittingComponent::wrap (FUnknown* juceComponent)
{
    if (juceComponent == nullptr)
        return nullptr;

    auto* wrapper = new (std::nothrow) Vst3SplittingComponent();

    if (wrapper == nullptr)
    {
        // The reference was handed over with the call, and without a wrapper there is nothing else
        // to give it back.
        juceComponent->release();
        return nullptr;
    }

    // Set first, so that the destructor releases JUCE's object even when one of the queries below
    // fails.
    wrapper->juce = juceComponent;
    wrapper->component = ask<IComponent> (*juceComponent, IComponent_iid);
    wrapper->processor = ask<IAudioProcessor> (*juceComponent, IAudioProcessor_iid);
    wrapper->units = ask<IUnitInfo> (*juceComponent, IUnitInfo_iid);
    wrapper->connection = ask<IConnectionPoint> (*juceComponent, IConnectionPoint_iid);
    wrapper->requirements = ask<IProcessContextRequirements> (*juceComponent, IProcessContextRequirements_iid);

    // A component that lacks one of these five is turned down here, because the forwarding methods
    // use the pointers unchecked.
    if (wrapper->component == nullptr || wrapper->processor == nullptr || wrapper->units == nullptr ||
        wrapper->connection == nullptr || wrapper->requirements == nullptr)
    {
        // Goes through the destructor, which releases juce and whichever interfaces were found;
        // letGo passes over the null ones.
        wrapper->release();
        return nullptr;
    }

    return wrapper;
}

// Each query in wrap added a reference of its own, so each pointer needs its own release besides
// the one for juce. An interface added to wrap has to be added here and in isJuceComponent as
// well.
Vst3SplittingComponent::~Vst3SplittingComponent()
{
    letGo (requirements);
    letGo (connection);
    letGo (units);
    letGo (processor);
    letGo (component);
    letGo (juce);
}

// Tells whether p is JUCE's component under one of the addresses known from wrap. They can differ
// although the object is the same, because each interface is a separate base class.
bool Vst3SplittingComponent::isJuceComponent (const void* p) const noexcept
{
    return p == juce || p == component || p == processor || p == units || p == connection || p == requirements;
}

tresult PLUGIN_API Vst3SplittingComponent::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    void* mine = nullptr;

    // IComponent is the fixed path to the shared bases: FUnknown and IPluginBase are reached
    // through more than one interface, and the FUnknown pointer has to be the same on each
    // request.
    if (is (iid, FUnknown_iid) || is (iid, IPluginBase_iid) || is (iid, IComponent_iid))
        mine = static_cast<IComponent*> (this);
    else if (is (iid, IAudioProcessor_iid))
        mine = static_cast<IAudioProcessor*> (this);
    else if (is (iid, IUnitInfo_iid))
        mine = static_cast<IUnitInfo*> (this);
    else if (is (iid, IConnectionPoint_iid))
        mine = static_cast<IConnectionPoint*> (this);
    else if (is (iid, IProcessContextRequirements_iid))
        mine = static_cast<IProcessContextRequirements*> (this);

    if (mine != nullptr)
    {
        // The pointer handed out carries a reference, which the host gives back through release.
        addRef();
        *obj = mine;
        return kResultOk;
    }

    // What JUCE's component offers beyond those (its processor object, for JUCE's controller),
    // unless it is the component itself: that way lies JUCE's own process.
    const auto result = juce->queryInterface (iid, obj);

    // *obj is looked at only after success. A separate object of JUCE's passes this test and
    // reaches the caller with the reference JUCE added.
    if (result == kResultOk && isJuceComponent (*obj))
    {
        // Undoes the reference JUCE's query just added; without this the component would outlive
        // its last user. The output is then cleared, so the caller is not left with a pointer it
        // has no reference to.
        static_cast<FUnknown*> (*obj)->release();
        *obj = nullptr;
        return kNoInterface;
    }

    return result;
}

uint32 PLUGIN_API Vst3SplittingComponent::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3SplittingComponent::release()
{
    // Read before the delete, as the member cannot be touched after it.
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
tresult PLUGIN_API Vst3SplittingComponent::initialize (FUnknown* context)
{
    return component->initialize (context);
}

tresult PLUGIN_API Vst3SplittingComponent::terminate()
{
    return component->terminate();
}

tresult PLUGIN_API Vst3SplittingComponent::getControllerClassId (TUID classId)
{
    return component->getControllerClassId (classId);
}

tresult PLUGIN_API Vst3SplittingComponent::setIoMode (IoMode mode)
{
    return component->setIoMode (mode);
}

int32 PLUGIN_API Vst3SplittingComponent::getBusCount (MediaType type, BusDirection dir)
{
    return component->getBusCount (type, dir);
}

tresult PLUGIN_API Vst3SplittingComponent::getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    return component->getBusInfo (type, dir, index, bus);
}

tresult PLUGIN_API Vst3SplittingComponent::getRoutingInfo (RoutingInfo& inInfo, RoutingInfo& outInfo)
{
    return component->getRoutingInfo (inInfo, outInfo);
}

tresult PLUGIN_API Vst3SplittingComponent::activateBus (MediaType type, BusDirection dir, int32 index, TBool state)
{
    return component->activateBus (type, dir, index, state);
}

// Goes to JUCE alone; splitter is not told when the component is switched on or off.
tresult PLUGIN_API Vst3SplittingComponent::setActive (TBool state)
{
    return component->setActive (state);
}

tresult PLUGIN_API Vst3SplittingComponent::setState (IBStream* state)
{
    return component->setState (state);
}

tresult PLUGIN_API Vst3SplittingComponent::getState (IBStream* state)
{
    return component->getState (state);
}

//==============================================================================
tresult PLUGIN_API Vst3SplittingComponent::setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
                                                               SpeakerArrangement* outputs, int32 numOuts)
{
    // splitter has no part in choosing the layout; JUCE accepts or refuses it.
    return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API Vst3SplittingComponent::getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    return processor->getBusArrangement (dir, index, arr);
}

tresult PLUGIN_API Vst3SplittingComponent::canProcessSampleSize (int32 symbolicSampleSize)
{
    return processor->canProcessSampleSize (symbolicSampleSize);
}

uint32 PLUGIN_API Vst3SplittingComponent::getLatencySamples()
{
    // JUCE's figure as it stands. If splitter ever held audio back, that delay would have to be
    // added here for the host to compensate for it.
    return processor->getLatencySamples();
}

tresult PLUGIN_API Vst3SplittingComponent::setupProcessing (ProcessSetup& setup)
{
    // splitter sees the setup before the first block and is given JUCE's processor to pass it on
    // to. Calling processor directly here would leave splitter without the settings for the blocks
    // that follow.
    return splitter.setupProcessing (*processor, setup);
}

tresult PLUGIN_API Vst3SplittingComponent::setProcessing (TBool state)
{
    // Like setActive, this bypasses splitter, so splitter cannot count on it as a signal to start
    // afresh.
    return processor->setProcessing (state);
}

// The call this class exists for: the host's block goes to splitter, together with the JUCE
// processor that does the work, and splitter's result is what the host gets.
tresult PLUGIN_API Vst3SplittingComponent::process (ProcessData& data)
{
    return splitter.process (*processor, data);
}

uint32 PLUGIN_API Vst3SplittingComponent::getTailSamples()
{
    // Forwarded as it is, on the same footing as the latency.
    return processor->getTailSamples();
}

//==============================================================================
int32 PLUGIN_API Vst3SplittingComponent::getUnitCount()
{
    // The unit and program list calls from here on describe JUCE's own lists; indexes and ids pass
    // through untranslated.
    return units->getUnitCount();
}

tresult PLUGIN_API Vst3SplittingComponent::getUnitInfo (int32 unitIndex, UnitInfo& info)
{
    return units->getUnitInfo (unitIndex, info);
}

int32 PLUGIN_API Vst3SplittingComponent::getProgramListCount()
{
    return units->getProgramListCount();
}

tresult PLUGIN_API Vst3SplittingComponent::getProgramListInfo (int32 listIndex, ProgramListInfo& info)
{
    return units->getProgramListInfo (listIndex, info);
}

tresult PLUGIN_API Vst3SplittingComponent::getProgramName (ProgramListID listId, int32 programIndex, String128 name)
{
    return units->getProgramName (listId, programIndex, name);
}

tresult PLUGIN_API Vst3SplittingComponent::getProgramInfo (ProgramListID listId, int32 programIndex,
                                                           Vst::CString attributeId, String128 attributeValue)
{
    return units->getProgramInfo (listId, programIndex, attributeId, attributeValue);
}

tresult PLUGIN_API Vst3SplittingComponent::hasProgramPitchNames (ProgramListID listId, int32 programIndex)
{
    return units->hasProgramPitchNames (listId, programIndex);
}

tresult PLUGIN_API Vst3SplittingComponent::getProgramPitchName (ProgramListID listId, int32 programIndex,
                                                                int16 midiPitch, String128 name)
{
    return units->getProgramPitchName (listId, programIndex, midiPitch, name);
}

UnitID PLUGIN_API Vst3SplittingComponent::getSelectedUnit()
{
    return units->getSelectedUnit();
}

tresult PLUGIN_API Vst3SplittingComponent::selectUnit (UnitID unitId)
{
    return units->selectUnit (unitId);
}

tresult PLUGIN_API Vst3SplittingComponent::getUnitByBus (MediaType type, BusDirection dir, int32 busIndex,
                                                         int32 channel, UnitID& unitId)
{
    return units->getUnitByBus (type, dir, busIndex, channel, unitId);
}

tresult PLUGIN_API Vst3SplittingComponent::setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    return units->setUnitProgramData (listOrUnitId, programIndex, data);
}

//==============================================================================
tresult PLUGIN_API Vst3SplittingComponent::connect (IConnectionPoint* other)
{
    // JUCE's connection point receives other itself, not a wrapper around it, so later messages
    // from JUCE go directly to that object.
    return connection->connect (other);
}

tresult PLUGIN_API Vst3SplittingComponent::disconnect (IConnectionPoint* other)
{
    return connection->disconnect (other);
}

tresult PLUGIN_API Vst3SplittingComponent::notify (IMessage* message)
{
    return connection->notify (message);
}

uint32 PLUGIN_API Vst3SplittingComponent::getProcessContextRequirements()
{
    // Answers for JUCE's processor only; context data that splitter came to need by itself would
    // have to be added to these flags.
    return requirements->getProcessContextRequirements();
}
} // namespace kestrune
