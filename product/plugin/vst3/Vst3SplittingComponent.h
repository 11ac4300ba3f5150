#pragma once

#include "product/plugin/vst3/Vst3UnitInfoForwarder.h"

#include "product/plugin/vst3/Vst3BlockSplitter.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>

namespace kestrune
{
/**
    JUCE's VST3 component as the host gets it: every interface JUCE's component offers a host
    (IComponent, IAudioProcessor, IUnitInfo, IConnectionPoint, IProcessContextRequirements) is
    this object's, forwarding to JUCE's, except that setupProcessing and process go through a
    Vst3BlockSplitter. Since every interface handed out is ours, so is every queryInterface a
    host makes from them: no path leads to JUCE's own process. Other interfaces are asked of
    JUCE's component (its controller finds JUCE's processor object that way), but never one
    that JUCE answers with its component itself.

    Threads: as JUCE's component; process on the audio thread allocates nothing and takes no
    lock (Vst3BlockSplitter).
*/
class Vst3SplittingComponent final : public Steinberg::Vst::IComponent,
                                     public Steinberg::Vst::IAudioProcessor,
                                     public Vst3UnitInfoForwarder,
                                     public Steinberg::Vst::IConnectionPoint,
                                     public Steinberg::Vst::IProcessContextRequirements
{
public:
    /** Wraps JUCE's component, taking over the caller's reference to it: the wrapper with one
        reference, or null (the reference released) when it lacks one of those interfaces. */
    static Vst3SplittingComponent* wrap (Steinberg::FUnknown* juceComponent);

    Vst3SplittingComponent (const Vst3SplittingComponent&) = delete;
    Vst3SplittingComponent& operator= (const Vst3SplittingComponent&) = delete;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo& inInfo,
                                                  Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                      Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    /** Audio thread. */
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

private:
    Vst3SplittingComponent() = default;
    ~Vst3SplittingComponent();

    /** Whether p is JUCE's component under one of its interfaces. */
    bool isJuceComponent (const void* p) const noexcept;

    std::atomic<Steinberg::uint32> references{ 1 };
    Steinberg::FUnknown* juce = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* connection = nullptr;
    Steinberg::Vst::IProcessContextRequirements* requirements = nullptr;
    Vst3BlockSplitter splitter;
};
} // namespace kestrune
