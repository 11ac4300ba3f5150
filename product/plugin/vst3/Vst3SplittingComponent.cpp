/*
 * Stands between the host and JUCE's VST3 component: the host holds this object, which answers for
 * the component's interfaces and passes the calls on to JUCE's object through pointers collected
 * once in wrap. Each forwarded call holds a Vst3HostCall until it returns. Most arguments and
 * results pass unchanged, but setupProcessing and process go through one shared splitter, and
 * connect and disconnect first swap the wrapped controller's connection point for JUCE's own.
 * queryInterface keeps JUCE's own pointers from the host, so that its blocks can't go round the
 * splitter.
 */
#include "product/plugin/vst3/Vst3SplittingComponent.h"

#include "product/plugin/vst3/Vst3HostCall.h"
#include "product/plugin/vst3/Vst3Interfaces.h"
#include "product/plugin/vst3/Vst3ProgramKeepingController.h"

#include <new>

namespace kestrune
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using vst3::ask;
using vst3::letGo;

Vst3SplittingComponent* Vst3SplittingComponent::wrap (FUnknown* juceComponent)
{
    // Null in gives null out, with no reference to give back; past this check the caller's
    // reference is used up whether wrapping succeeds or fails.
    if (juceComponent == nullptr)
        return nullptr;

    auto* wrapper = new (std::nothrow) Vst3SplittingComponent();

    if (wrapper == nullptr)
    {
        juceComponent->release();
        return nullptr;
    }

    // Moves the caller's reference into the wrapper without an addRef. From here the destructor
    // gives it back.
    wrapper->juce = juceComponent;
    wrapper->component = ask<IComponent> (*juceComponent, IComponent_iid);
    wrapper->processor = ask<IAudioProcessor> (*juceComponent, IAudioProcessor_iid);
    wrapper->units = ask<IUnitInfo> (*juceComponent, IUnitInfo_iid);
    wrapper->connection = ask<IConnectionPoint> (*juceComponent, IConnectionPoint_iid);
    wrapper->requirements = ask<IProcessContextRequirements> (*juceComponent, IProcessContextRequirements_iid);

    // The forwarding methods use these pointers without a null check, so a component lacking even
    // one of the interfaces is refused here.
    if (wrapper->component == nullptr || wrapper->processor == nullptr || wrapper->units == nullptr ||
        wrapper->connection == nullptr || wrapper->requirements == nullptr)
    {
        // Releases the wrapper and not juceComponent: the wrapper owns that reference by now, and
        // releasing both would drop it twice.
        wrapper->release();
        return nullptr;
    }

    return wrapper;
}

Vst3SplittingComponent::~Vst3SplittingComponent()
{
    // The reference taken over in wrap goes last, after those to the separate interfaces.
    letGo (requirements);
    letGo (connection);
    letGo (processor);
    letGo (component);
    letGo (juce);
}

bool Vst3SplittingComponent::isJuceComponent (const void* p) const noexcept
{
    // One object with several base classes can have a different address for each, so p is compared
    // with every pointer held, not with juce alone.
    return p == juce || p == component || p == processor || p == units || p == connection || p == requirements;
}

tresult PLUGIN_API Vst3SplittingComponent::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    void* mine = nullptr;

    // Each branch casts to the exact interface before the pointer becomes a void*, which no longer
    // adjusts the address: without the cast the caller would call through the wrong base. FUnknown
    // is reachable through several bases, so it is fixed to the IComponent one and each request
    // for it gets the same pointer.
    if (vst3::sameIid (iid, FUnknown_iid) || vst3::sameIid (iid, IPluginBase_iid) ||
        vst3::sameIid (iid, IComponent_iid))
        mine = static_cast<IComponent*> (this);
    else if (vst3::sameIid (iid, IAudioProcessor_iid))
        mine = static_cast<IAudioProcessor*> (this);
    else if (vst3::sameIid (iid, IUnitInfo_iid))
        mine = static_cast<IUnitInfo*> (this);
    else if (vst3::sameIid (iid, IConnectionPoint_iid))
        mine = static_cast<IConnectionPoint*> (this);
    else if (vst3::sameIid (iid, IProcessContextRequirements_iid))
        mine = static_cast<IProcessContextRequirements*> (this);

    if (mine != nullptr)
    {
        // The reference counted here belongs to the caller, who owes a release for it.
        addRef();
        *obj = mine;
        return kResultOk;
    }

    // What JUCE's component offers beyond those (its processor object, for JUCE's controller),
    // unless it is the component itself: that way lies JUCE's own process.
    return vst3::askPast (*juce, iid, obj, [this] (const void* p) { return isJuceComponent (p); });
}

uint32 PLUGIN_API Vst3SplittingComponent::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3SplittingComponent::release()
{
    // The count is copied to a local because the members are gone once delete this has run, and it
    // still has to be returned.
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
tresult PLUGIN_API Vst3SplittingComponent::initialize (FUnknown* context)
{
    // The guard needs its name: an unnamed temporary would end at the semicolon, before the
    // forwarded call runs.
    const Vst3HostCall inHostCall;
    return component->initialize (context);
}

tresult PLUGIN_API Vst3SplittingComponent::terminate()
{
    const Vst3HostCall inHostCall;
    return component->terminate();
}

tresult PLUGIN_API Vst3SplittingComponent::getControllerClassId (TUID classId)
{
    const Vst3HostCall inHostCall;
    return component->getControllerClassId (classId);
}

tresult PLUGIN_API Vst3SplittingComponent::setIoMode (IoMode mode)
{
    const Vst3HostCall inHostCall;
    return component->setIoMode (mode);
}

int32 PLUGIN_API Vst3SplittingComponent::getBusCount (MediaType type, BusDirection dir)
{
    const Vst3HostCall inHostCall;
    return component->getBusCount (type, dir);
}

tresult PLUGIN_API Vst3SplittingComponent::getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    const Vst3HostCall inHostCall;
    return component->getBusInfo (type, dir, index, bus);
}

tresult PLUGIN_API Vst3SplittingComponent::getRoutingInfo (RoutingInfo& inInfo, RoutingInfo& outInfo)
{
    const Vst3HostCall inHostCall;
    return component->getRoutingInfo (inInfo, outInfo);
}

tresult PLUGIN_API Vst3SplittingComponent::activateBus (MediaType type, BusDirection dir, int32 index, TBool state)
{
    const Vst3HostCall inHostCall;
    return component->activateBus (type, dir, index, state);
}

tresult PLUGIN_API Vst3SplittingComponent::setActive (TBool state)
{
    const Vst3HostCall inHostCall;
    return component->setActive (state);
}

tresult PLUGIN_API Vst3SplittingComponent::setState (IBStream* state)
{
    const Vst3HostCall inHostCall;
    return component->setState (state);
}

tresult PLUGIN_API Vst3SplittingComponent::getState (IBStream* state)
{
    const Vst3HostCall inHostCall;
    // The wrapper writes nothing of its own to the stream, so setState can hand it to JUCE's
    // component as it stands.
    return component->getState (state);
}

//==============================================================================
tresult PLUGIN_API Vst3SplittingComponent::setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
                                                               SpeakerArrangement* outputs, int32 numOuts)
{
    const Vst3HostCall inHostCall;
    return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API Vst3SplittingComponent::getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    const Vst3HostCall inHostCall;
    return processor->getBusArrangement (dir, index, arr);
}

tresult PLUGIN_API Vst3SplittingComponent::canProcessSampleSize (int32 symbolicSampleSize)
{
    const Vst3HostCall inHostCall;
    // The answer is JUCE's alone, so the splitter has to handle any sample size JUCE accepts.
    return processor->canProcessSampleSize (symbolicSampleSize);
}

uint32 PLUGIN_API Vst3SplittingComponent::getLatencySamples()
{
    const Vst3HostCall inHostCall;
    // The splitter isn't asked, so a delay introduced there would have to be added to this figure.
    return processor->getLatencySamples();
}

tresult PLUGIN_API Vst3SplittingComponent::setupProcessing (ProcessSetup& setup)
{
    const Vst3HostCall inHostCall;
    // Takes the same way as process, so that the splitter sees the setup as well as the blocks;
    // calling processor directly would keep the setup from it.
    return splitter.setupProcessing (*processor, setup);
}

tresult PLUGIN_API Vst3SplittingComponent::setProcessing (TBool state)
{
    const Vst3HostCall inHostCall;
    return processor->setProcessing (state);
}

tresult PLUGIN_API Vst3SplittingComponent::process (ProcessData& data)
{
    const Vst3HostCall inHostCall;
    return splitter.process (*processor, data);
}

uint32 PLUGIN_API Vst3SplittingComponent::getTailSamples()
{
    const Vst3HostCall inHostCall;
    return processor->getTailSamples();
}

//==============================================================================
tresult PLUGIN_API Vst3SplittingComponent::connect (IConnectionPoint* other)
{
    const Vst3HostCall inHostCall;
    // If other is the wrapped controller, JUCE's component gets the connection point inside it; a
    // host's proxy or null goes through unchanged. The pointer is borrowed, so there is nothing to
    // release here.
    return connection->connect (Vst3ProgramKeepingController::connectionForJuce (other));
}

tresult PLUGIN_API Vst3SplittingComponent::disconnect (IConnectionPoint* other)
{
    const Vst3HostCall inHostCall;
    // Needs the same swap as connect, so that JUCE's component is given the pointer it was
    // connected with and not the wrapper's.
    return connection->disconnect (Vst3ProgramKeepingController::connectionForJuce (other));
}

tresult PLUGIN_API Vst3SplittingComponent::notify (IMessage* message)
{
    const Vst3HostCall inHostCall;
    return connection->notify (message);
}

uint32 PLUGIN_API Vst3SplittingComponent::getProcessContextRequirements()
{
    const Vst3HostCall inHostCall;
    // Tells the host only what JUCE's processor needs; a context field read by the splitter alone
    // would have to be added to these flags.
    return requirements->getProcessContextRequirements();
}
} // namespace kestrune
