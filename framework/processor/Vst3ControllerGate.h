#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <memory>
#include <thread>

namespace kestrune
{
/**
    Keeps the plug-in's own calls into JUCE's VST3 edit controller from the message thread (a
    refresh of the host's values, a notice that reaches the controller as a listener of the
    processor) apart from the host's terminate and initialize, without either side waiting for
    the other. On Linux JUCE's message thread is a thread of its own until the host opens an
    editor, so a host's terminate can come while such a call is inside JUCE's controller, and
    JUCE's terminate frees what that call is using.

    A user enters the gate, and is refused while the host is terminating or initialising the
    controller. A terminate or initialize that finds a user inside is not made then but handed to
    it, answered kResultOk, and made by the user as it leaves, in the host's order: the host
    never waits for the message thread, and the message thread never for the host. The gate
    keeps a reference to the controller (and to the host's context) while a call is handed over.

    The controller's wrapper owns the gate and offers it while JUCE's controller connects to the
    processor (Offer): the processor, asked for its component handler there, takes a share.

    Threads: users on one thread (the message thread); terminate and initialize on the host's.
    A lock-free state word; what is handed over is written before it is published and read
    after it is taken. Header and source without JUCE, like HostProgramChangeScope.
*/
class Vst3ControllerGate
{
public:
    Vst3ControllerGate() = default;
    ~Vst3ControllerGate();

    Vst3ControllerGate (const Vst3ControllerGate&) = delete;
    Vst3ControllerGate& operator= (const Vst3ControllerGate&) = delete;

    /** True when the controller may be used until leave; false (leave not called) while the host
        is inside terminate or initialize, or another thread's user is inside. The user inside
        enters again (a notice its own call into the controller sets off). */
    bool enter() noexcept;

    /** Ends what enter began; the outermost leave first makes what the host handed over
        meanwhile (terminate, then initialize), on this thread. */
    void leave();

    /** The host's terminate: made now, or handed to the user inside (kResultOk); an
        initialize handed over and not yet made is cancelled by it instead. */
    Steinberg::tresult terminate (Steinberg::IPluginBase& controller);

    /** The host's initialize: made now, or handed to the user inside, behind a terminate
        handed over before it (kResultOk). */
    Steinberg::tresult initialize (Steinberg::IPluginBase& controller, Steinberg::FUnknown* context);

    /** Marks the calling thread while JUCE's controller connects to the processor. */
    class Offer
    {
    public:
        explicit Offer (const std::shared_ptr<Vst3ControllerGate>& gate) noexcept : outer (current), offered (&gate)
        {
            current = this;
        }

        ~Offer() { current = outer; }

        Offer (std::shared_ptr<Vst3ControllerGate>&&) = delete;
        Offer (const Offer&) = delete;
        Offer& operator= (const Offer&) = delete;

        /** The gate offered on this thread now, or null. */
        static std::shared_ptr<Vst3ControllerGate> find() { return current != nullptr ? *current->offered : nullptr; }

    private:
        static inline thread_local Offer* current = nullptr;
        Offer* const outer;
        const std::shared_ptr<Vst3ControllerGate>* const offered;
    };

private:
    enum : unsigned
    {
        inUse = 1u,
        hostInside = 2u,
        terminateDue = 4u,
        initializeDue = 8u
    };

    static constexpr unsigned due = terminateDue | initializeDue;

    /** Takes the gate for the host's own call when it is idle; false, current updated, when
        it is not. */
    bool claimForHost (unsigned& current) noexcept;

    /** Publishes next over current, the controller (and context) kept when a call is now due
        that was not; false, nothing kept, when the state moved meanwhile. */
    bool handOver (unsigned& current, unsigned next, Steinberg::IPluginBase& controller, Steinberg::FUnknown* context);

    /** Lets go of what was kept for calls no longer due. */
    void letGo (bool controllerToo) noexcept;

    std::atomic<unsigned> state{ 0 };
    /** The thread of the user inside, and how deep it entered again; written by that thread. */
    std::atomic<std::thread::id> user{};
    int depth = 0;
    /** With a reference each, while a call is due: the controller, and the context of the
        initialize. */
    std::atomic<Steinberg::IPluginBase*> controllerDue{ nullptr };
    std::atomic<Steinberg::FUnknown*> contextDue{ nullptr };
};
} // namespace kestrune
