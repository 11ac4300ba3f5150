#include "framework/processor/Vst3ControllerGate.h"

namespace kestrune
{
using namespace Steinberg;

namespace
{
/** The state's flags; the bits above count the host's hand-overs, so that a user taking what
    was handed over never mistakes a newer hand-over for the one it read. */
constexpr unsigned flagBits = 0xffu;
constexpr unsigned handOverStep = 0x100u;

unsigned flagsOf (unsigned state) noexcept
{
    return state & flagBits;
}
} // namespace

Vst3ControllerGate::~Vst3ControllerGate()
{
    if (flagsOf (state.load()) & due)
        letGo (true);
}

bool Vst3ControllerGate::enter() noexcept
{
    const auto self = std::this_thread::get_id();

    if (user.load() == self)
    {
        ++depth;
        return true;
    }

    auto current = state.load();

    while (flagsOf (current) == 0)
    {
        if (state.compare_exchange_weak (current, current | inUse))
        {
            user.store (self);
            return true;
        }
    }

    return false;
}

void Vst3ControllerGate::leave()
{
    if (depth > 0)
    {
        --depth;
        return;
    }

    // What the host handed over is made outside the user's own calls: a notice it sets off
    // finds the controller being terminated, and stays out.
    user.store (std::thread::id());
    auto current = state.load();

    for (;;)
    {
        if ((flagsOf (current) & due) == 0)
        {
            if (state.compare_exchange_weak (current, current & ~flagBits))
                return;

            continue;
        }

        // Read before they are taken: once taken, the host may hand over anew.
        auto* controller = controllerDue.load();
        auto* context = contextDue.load();

        // Taken over: the gate stays ours while they are made, so nothing else comes in between.
        if (!state.compare_exchange_weak (current, (current & ~flagBits) | inUse))
            continue;

        if ((current & terminateDue) != 0)
            controller->terminate();

        if ((current & initializeDue) != 0)
        {
            controller->initialize (context);

            if (context != nullptr)
                context->release();
        }

        controller->release();
        current = state.load();
    }
}

tresult Vst3ControllerGate::terminate (IPluginBase& controller)
{
    auto current = state.load();

    for (;;)
    {
        if (claimForHost (current))
        {
            const auto result = controller.terminate();
            state.fetch_and (~(unsigned) hostInside);
            return result;
        }

        // The host is inside another of these calls on another thread: their order is its own.
        const auto flags = flagsOf (current);

        if ((flags & inUse) == 0)
            return controller.terminate();

        // An initialize still due and this terminate cancel out; a terminate due before that
        // initialize stays.
        const auto next =
            (flags & initializeDue) != 0 ? (current & ~(unsigned) initializeDue) : (current | terminateDue);

        if (!handOver (current, next, controller, nullptr))
            continue;

        if ((flags & initializeDue) != 0)
            letGo ((flagsOf (next) & due) == 0);

        return kResultOk;
    }
}

tresult Vst3ControllerGate::initialize (IPluginBase& controller, FUnknown* context)
{
    auto current = state.load();

    for (;;)
    {
        if (claimForHost (current))
        {
            const auto result = controller.initialize (context);
            state.fetch_and (~(unsigned) hostInside);
            return result;
        }

        const auto flags = flagsOf (current);

        if ((flags & inUse) == 0)
            return controller.initialize (context);

        // Twice without a terminate between: the controller is initialised already.
        if ((flags & initializeDue) != 0)
            return kResultFalse;

        if (handOver (current, current | initializeDue, controller, context))
            return kResultOk;
    }
}

bool Vst3ControllerGate::claimForHost (unsigned& current) noexcept
{
    while (flagsOf (current) == 0)
        if (state.compare_exchange_weak (current, current | hostInside))
            return true;

    return false;
}

bool Vst3ControllerGate::handOver (unsigned& current, unsigned next, IPluginBase& controller, FUnknown* context)
{
    const bool firstDue = (flagsOf (current) & due) == 0 && (flagsOf (next) & due) != 0;
    const bool newContext = (flagsOf (next) & initializeDue) != 0 && (flagsOf (current) & initializeDue) == 0;

    // Written while no user reads them: a user reads them only while the flags say they are due.
    if (firstDue)
    {
        controller.addRef();
        controllerDue.store (&controller);
    }

    if (newContext)
    {
        if (context != nullptr)
            context->addRef();

        contextDue.store (context);
    }

    if (state.compare_exchange_strong (current, ((next & ~flagBits) + handOverStep) | flagsOf (next)))
        return true;

    if (newContext && context != nullptr)
        context->release();

    if (firstDue)
        controller.release();

    return false;
}

void Vst3ControllerGate::letGo (bool controllerToo) noexcept
{
    if (auto* context = contextDue.exchange (nullptr))
        context->release();

    if (controllerToo)
        if (auto* controller = controllerDue.exchange (nullptr))
            controller->release();
}
} // namespace kestrune
