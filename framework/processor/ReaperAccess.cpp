/*
 * Wraps REAPER's two ways of offering its functions, the VST2 callback and the VST3 context, in
 * one record of closures. A factory makes the record, loadApiOnce fills the process-wide table
 * through it, and callers then read the table with api(). The lock serialises filling and
 * clearing; api() takes no lock and relies on the atomic flag instead.
 */
#include "framework/processor/ReaperAccess.h"

#include "framework/processor/ReaperVst3Interface.h"
#include "framework/threading/RankedLock.h"

#include <atomic>

namespace kestrune
{
namespace
{
// REAPER's vendor-specific VST2 host opcodes.
constexpr juce::int32 reaperOpcode = (juce::int32) 0xdeadbeef;
constexpr juce::int32 functionIndex = (juce::int32) 0xdeadf00d;
constexpr juce::int32 parentIndex = (juce::int32) 0xdeadf00e;

// Written once, before apiLoaded is released; read only after acquiring it.
ReaperAccess::Api& table()
{
    static ReaperAccess::Api api;
    return api;
}

std::atomic<bool> apiLoaded{ false };

/** Takes nothing further (framework/THREADING.md). */
kestrune::RankedCriticalSection& apiLoadLock()
{
    static kestrune::RankedCriticalSection lock{ 11, "apiLoadLock" };
    return lock;
}

// Function is deduced from the table entry, so the cast takes the entry's declared signature. The
// compiler cannot check that against the name: the declaration must agree with the host's
// function.
template <typename Function>
void lookUp (const ReaperAccess& access, const char* name, Function& entry)
{
    entry = reinterpret_cast<Function> (access.lookUpFunction (name));
}
} // namespace

ReaperAccess::ReaperAccess (FunctionLookup functions, ParentLookup parents, std::function<void()> releaseHook)
    : functionLookup (std::move (functions)), parentLookup (std::move (parents)), release (std::move (releaseHook))
{
}

ReaperAccess::~ReaperAccess()
{
    if (release)
        release();
}

void* ReaperAccess::lookUpFunction (const char* name) const
{
    return functionLookup ? functionLookup (name) : nullptr;
}

void* ReaperAccess::getParent (int request) const
{
    return parentLookup ? parentLookup (request) : nullptr;
}

std::unique_ptr<ReaperAccess> ReaperAccess::fromVstHostCallback (VstHostCallback callback)
{
    // Calling an empty std::function would throw, so no record is made for one.
    if (!callback)
        return nullptr;

    auto shared = std::make_shared<VstHostCallback> (std::move (callback));

    // Both closures share the one callback and keep it alive, so no release hook is needed. A
    // function's name travels in the pointer argument, a parent request in the value argument; the
    // integer answer is the address itself, 0 becoming null.
    return std::make_unique<ReaperAccess> (
        [shared] (const char* name) {
            return reinterpret_cast<void*> ((*shared) (reaperOpcode, functionIndex, 0, const_cast<char*> (name), 0.0f));
        },
        [shared] (int request)
        { return reinterpret_cast<void*> ((*shared) (reaperOpcode, parentIndex, request, nullptr, 0.0f)); });
}

std::unique_ptr<ReaperAccess> ReaperAccess::fromVst3HostContext (Steinberg::FUnknown* context)
{
    if (context == nullptr)
        return nullptr;

    IReaperHostApplication* reaper = nullptr;

    if (context->queryInterface (IReaperHostApplication_iid, reinterpret_cast<void**> (&reaper)) !=
            Steinberg::kResultOk ||
        reaper == nullptr)
        return nullptr;

    // The query handed us a reference; the record gives it back.
    return std::make_unique<ReaperAccess> ([reaper] (const char* name) { return reaper->getReaperApi (name); },
                                           [reaper] (int request)
                                           { return reaper->getReaperParent ((Steinberg::uint32) request); },
                                           [reaper] { reaper->release(); });
}

//==============================================================================
void ReaperAccess::loadApiOnce() const
{
    const kestrune::RankedScopedLock sl (apiLoadLock());

    if (apiLoaded.load())
        return;

    auto& t = table();
    lookUp (*this, "GetCursorPosition", t.GetCursorPosition);
    lookUp (*this, "Audio_IsRunning", t.Audio_IsRunning);
    lookUp (*this, "GetTakeName", t.GetTakeName);
    lookUp (*this, "GetSetMediaTrackInfo_String", t.GetSetMediaTrackInfo_String);
    lookUp (*this, "OnPlayButton", t.OnPlayButton);
    lookUp (*this, "OnStopButton", t.OnStopButton);
    lookUp (*this, "CSurf_OnRecord", t.CSurf_OnRecord);
    lookUp (*this, "CSurf_OnStop", t.CSurf_OnStop);
    lookUp (*this, "CSurf_GoStart", t.CSurf_GoStart);
    lookUp (*this, "SetEditCurPos", t.SetEditCurPos);
    // Stored last: a reader that acquires true also sees the entries written above.
    apiLoaded.store (true, std::memory_order_release);
}

const ReaperAccess::Api& ReaperAccess::api() noexcept
{
    // Handed out while the flag is down, so a caller is not given a table that is still being
    // filled for the first time.
    static const Api none;
    return apiLoaded.load (std::memory_order_acquire) ? table() : none;
}

void ReaperAccess::forgetApi()
{
    const kestrune::RankedScopedLock sl (apiLoadLock());
    // The flag goes down first, so that api() turns to the empty record before the entries are
    // cleared.
    apiLoaded = false;
    table() = Api();
}
} // namespace kestrune
