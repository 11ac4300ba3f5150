#pragma once

#include "product/plugin/vst3/Vst3UnitInfoForwarder.h"

#include "framework/processor/HostProgramChangeScope.h"
#include "framework/processor/Vst3ControllerGate.h"

#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kestrune
{
class Vst3DeferringHandler;

/**
    JUCE's VST3 edit controller as the host gets it: every interface JUCE's controller offers a
    host (IEditController, IEditController2, IConnectionPoint, IMidiMapping, IUnitInfo,
    ChannelContext::IInfoListener, IDependent) is this object's, forwarding to JUCE's, except
    that a value that is not a number for the program parameter (the one flagged
    kIsProgramChange) stands for the program in use: its text is that program's name, its plain
    value that program's number, and sent with setParamNormalized it changes nothing. JUCE
    7.0.5's controller would name the first program for it, ask the processor for a program
    with a nonsense number and keep the NaN as the parameter's value.

    A program the host chooses through the program parameter is not told value by value, as
    edits of the plug-in that the host would hand back to the processor with a later block
    (HostProgramChangeScope): JUCE's controller takes the program's values from the processor
    before setParamNormalized returns, the processor tells them with its next block as output
    parameter changes, and once the host has taken that block and written nothing for a whole
    one, the processor has this wrapper ask the host to read them all again (refreshHostValues,
    kParamValuesChanged), outside its call. What the host wrote meanwhile stands: through the
    controller, as it wrote it; through the blocks, as the processor took it.

    The host's component handler reaches JUCE's controller (and the processor) wrapped in a
    Vst3DeferringHandler, and every entry point here holds a Vst3HostCall: nothing JUCE or the
    processor tells the host from inside one of the host's calls reaches it before that call
    has returned.

    JUCE's component finds JUCE's controller only by asking the connection point it is given
    for the controller's class, which this wrapper does not hand out: the component's wrapper
    passes it JUCE's own connection point instead (connectionForJuce). Other interfaces are
    asked of JUCE's controller (JUCE's processor object), but never one that JUCE answers with
    its controller itself.

    Threads: as JUCE's controller; refreshHostValues on the message thread, which until the
    host opens an editor is not the host's: a terminate or initialize the host makes meanwhile
    reaches JUCE's controller once the refresh has left it. The processor's own notices from
    the message thread pass through the same gate (Vst3ControllerGate), offered to it while
    JUCE's controller connects to it.
*/
class Vst3ProgramKeepingController final : public Steinberg::Vst::IEditController,
                                           public Steinberg::Vst::IEditController2,
                                           public Steinberg::Vst::IConnectionPoint,
                                           public Steinberg::Vst::IMidiMapping,
                                           public Vst3UnitInfoForwarder,
                                           public Steinberg::Vst::ChannelContext::IInfoListener,
                                           public Steinberg::IDependent,
                                           public HostValuesRefresh
{
public:
    /** Wraps JUCE's controller, taking over the caller's reference to it: the wrapper with one
        reference, or null (the reference released) when it lacks one of those interfaces. */
    static Vst3ProgramKeepingController* wrap (Steinberg::FUnknown* juceController);

    /** The connection point to hand JUCE's component for other: JUCE's controller's own when
        other is this wrapper, else other. Valid while other is. */
    static Steinberg::Vst::IConnectionPoint* connectionForJuce (Steinberg::Vst::IConnectionPoint* other);

    Vst3ProgramKeepingController (const Vst3ProgramKeepingController&) = delete;
    Vst3ProgramKeepingController& operator= (const Vst3ProgramKeepingController&) = delete;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 paramIndex,
                                                    Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID id,
                                                         Steinberg::Vst::ParamValue valueNormalized,
                                                         Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                         Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID id,
                                                                  Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID id,
                                                                  Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    // IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode (Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp (Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox (Steinberg::TBool onlyCheck) override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment (Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                               Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                               Steinberg::Vst::ParamID& id) override;

    // ChannelContext::IInfoListener
    Steinberg::tresult PLUGIN_API setChannelContextInfos (Steinberg::Vst::IAttributeList* list) override;

    // IDependent
    void PLUGIN_API update (Steinberg::FUnknown* changedUnknown, Steinberg::int32 message) override;

    // HostValuesRefresh
    void PLUGIN_API refreshHostValues (Steinberg::TBool askHost) override;

private:
    Vst3ProgramKeepingController() = default;
    ~Vst3ProgramKeepingController();

    /** Takes every value from the processor into JUCE's controller, keeping the host's writes;
        false when the controller is terminated. Inside the gate. */
    bool refreshController();

    /** Whether p is JUCE's controller under one of its interfaces. */
    bool isJuceController (const void* p) const noexcept;

    /** The index of parameter id among JUCE's controller's, or -1; its flags in flags. */
    Steinberg::int32 findParameter (Steinberg::Vst::ParamID id, Steinberg::int32& flags);

    /** Whether id is the program parameter's (the one flagged kIsProgramChange). */
    bool isProgramParameter (Steinberg::Vst::ParamID id);

    /** The parameters the host wrote through setParamNormalized since the last program change
        or refresh, by index: made once JUCE's parameters exist, kept while the wrapper lives. */
    struct HostWrites
    {
        explicit HostWrites (Steinberg::int32 n) : count (n), marks (new std::atomic<bool>[(size_t) n]()) {}

        const Steinberg::int32 count;
        const std::unique_ptr<std::atomic<bool>[]> marks;
    };

    /** The host's writes, made when first needed; null while JUCE has no parameters. */
    HostWrites* hostWrites();

    /** Whether value is not a number and id is the program parameter's. */
    bool isProgramNotANumber (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

    /** value, or for a value that is not a number of the program parameter the value JUCE's
        controller keeps for it: the program in use, since a NaN never reaches it. */
    Steinberg::Vst::ParamValue valueToUse (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

    std::atomic<Steinberg::uint32> references{ 1 };
    Steinberg::FUnknown* juce = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IEditController2* controller2 = nullptr;
    Steinberg::Vst::IConnectionPoint* connection = nullptr;
    Steinberg::Vst::IMidiMapping* midiMapping = nullptr;
    Steinberg::Vst::ChannelContext::IInfoListener* channelContext = nullptr;
    Steinberg::IDependent* dependent = nullptr;

    /** The handler JUCE's controller was last given (ours, with a reference), read on the
        message thread by refreshHostValues; those it replaced are kept until the wrapper goes,
        so that such a read never meets one gone. */
    std::atomic<Vst3DeferringHandler*> handler{ nullptr };
    std::vector<Vst3DeferringHandler*> replacedHandlers;
    std::atomic<HostWrites*> writes{ nullptr };
    /** The host terminated the controller: nothing is refreshed any more. */
    std::atomic<bool> terminated{ false };
    const std::shared_ptr<Vst3ControllerGate> gate = std::make_shared<Vst3ControllerGate>();
};
} // namespace kestrune
