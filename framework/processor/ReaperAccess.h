#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace kestrune
{
/**
    Access to the REAPER host's extension API. REAPER offers its functions, looked up by name,
    to plug-ins through the VST2 host callback and through the VST3 host context; the Audio Unit
    wrapper offers neither, so in an Audio Unit build no record is ever made.

    A record knows how to look a function up and how to ask for the track or take that holds the
    plug-in instance. The functions themselves are looked up once per process, through the first
    record made, and kept in one table for every instance.
*/
class ReaperAccess
{
public:
    /** The function's address, or null when the host does not offer it. */
    using FunctionLookup = std::function<void*(const char* name)>;
    /** The object holding the instance (ParentRequest), or null. */
    using ParentLookup = std::function<void*(int request)>;
    using VstHostCallback = std::function<juce::VSTCallbackHandler::VstHostCallbackType>;

    enum ParentRequest
    {
        track = 1,
        take = 2
    };

    /** release runs when the record is deleted (the VST3 path gives back its interface). */
    ReaperAccess (FunctionLookup functionLookup, ParentLookup parentLookup, std::function<void()> release = {});
    ~ReaperAccess();

    ReaperAccess (const ReaperAccess&) = delete;
    ReaperAccess& operator= (const ReaperAccess&) = delete;

    void* lookUpFunction (const char* name) const;
    void* getParent (int request) const;

    /** Through a VST2 host callback and REAPER's vendor opcodes. */
    static std::unique_ptr<ReaperAccess> fromVstHostCallback (VstHostCallback callback);
    /** Through REAPER's VST3 host interface; null when the context does not offer it. */
    static std::unique_ptr<ReaperAccess> fromVst3HostContext (Steinberg::FUnknown* context);

    //==============================================================================
    /** The REAPER functions the framework calls; a null entry was not offered. */
    struct Api
    {
        double (*GetCursorPosition)() = nullptr;
        int (*Audio_IsRunning)() = nullptr;
        const char* (*GetTakeName) (void* take) = nullptr;
        bool (*GetSetMediaTrackInfo_String) (void* track, const char* key, char* buffer, bool set) = nullptr;
        void (*OnPlayButton)() = nullptr;
        void (*OnStopButton)() = nullptr;
        void (*CSurf_OnRecord)() = nullptr;
        void (*CSurf_OnStop)() = nullptr;
        void (*CSurf_GoStart)() = nullptr;
        void (*SetEditCurPos) (double seconds, bool moveView, bool seekPlay) = nullptr;
    };

    /** Fills the process-wide table through this record, unless it was filled before (even when
        nothing was found then): REAPER's functions do not change while the process lives. */
    void loadApiOnce() const;
    /** The table, every entry null until it was loaded. */
    static const Api& api() noexcept;
    /** Empties the table so the next record fills it again; for tests of different hosts. */
    static void forgetApi();

private:
    FunctionLookup functionLookup;
    ParentLookup parentLookup;
    std::function<void()> release;
};
} // namespace kestrune
