/*
 * Answers the VST2 host callback with a handful of REAPER functions and the objects holding the
 * instance. The callback sends a name to lookUp(), which returns the address of a local function,
 * and answers a request for the track or take with the address of a dummy int. Those functions
 * take their answers from FakeReaper's static fields and record transport calls there. The fields
 * outlive a test, so reset() has to run between tests.
 */
#include "FakeReaper.h"

#include <cstring>

namespace kestrune::test
{
namespace
{
int track = 1, take = 2; // their addresses stand for REAPER's objects

double getCursorPosition()
{
    return 0.0;
}

int audioIsRunning()
{
    return FakeReaper::audioRunning;
}

// The pointer goes into takeName's own storage and is valid only until that string changes.
const char* getTakeName (void* t)
{
    return t == &take ? FakeReaper::takeName.c_str() : nullptr;
}

bool getSetMediaTrackInfoString (void* t, const char* key, char* buffer, bool set)
{
    if (t != &track || set || std::strcmp (key, "P_NAME") != 0)
        return false;

    // strncpy fills all 2047 bytes, padding with zeros, so the buffer must be at least that long.
    // A name of 2047 characters or more gets no terminator here.
    std::strncpy (buffer, FakeReaper::trackName.c_str(), 2047);
    return true;
}

void log (const char* call)
{
    FakeReaper::calls.emplace_back (call);
}

void onPlay()
{
    log ("play");
}
void onStop()
{
    log ("stop");
}
void onRecord()
{
    log ("record");
}
void onSurfaceStop()
{
    log ("surface stop");
}
void goStart()
{
    log ("go start");
}

void setEditCursor (double seconds, bool moveView, bool seekPlay)
{
    // -2.0 marks a call that lacked either flag, distinct from the -1.0 that reset() leaves for no
    // call.
    FakeReaper::editCursor = moveView && seekPlay ? seconds : -2.0;
}

void* lookUp (const char* name)
{
    const std::string n (name);
    // Logged before the search, so names that get a null answer are recorded too.
    FakeReaper::calls.push_back ("lookup " + n);

    if (n == "GetCursorPosition")
        return FakeReaper::offersCursorPosition ? reinterpret_cast<void*> (&getCursorPosition) : nullptr;

    const std::pair<const char*, void*> functions[] = {
        { "Audio_IsRunning", reinterpret_cast<void*> (&audioIsRunning) },
        { "GetTakeName", reinterpret_cast<void*> (&getTakeName) },
        { "GetSetMediaTrackInfo_String", reinterpret_cast<void*> (&getSetMediaTrackInfoString) },
        { "OnPlayButton", reinterpret_cast<void*> (&onPlay) },
        { "OnStopButton", reinterpret_cast<void*> (&onStop) },
        { "CSurf_OnRecord", reinterpret_cast<void*> (&onRecord) },
        { "CSurf_OnStop", reinterpret_cast<void*> (&onSurfaceStop) },
        { "CSurf_GoStart", reinterpret_cast<void*> (&goStart) },
        { "SetEditCurPos", reinterpret_cast<void*> (&setEditCursor) },
    };

    for (const auto& [functionName, address] : functions)
        if (n == functionName)
            return address;

    return nullptr;
}
} // namespace

void FakeReaper::reset()
{
    trackName = "Bass";
    takeName.clear();
    inTake = false;
    audioRunning = 1;
    offersCursorPosition = true;
    calls.clear();
    editCursor = -1.0;
    ReaperAccess::forgetApi();
}

ReaperAccess::VstHostCallback FakeReaper::vstHostCallback()
{
    return [] (juce::int32 opcode, juce::int32 index, juce::pointer_sized_int value, void* ptr,
               float) -> juce::pointer_sized_int
    {
        if (opcode != (juce::int32) 0xdeadbeef)
            return 0;

        if (index == (juce::int32) 0xdeadf00d)
            return reinterpret_cast<juce::pointer_sized_int> (lookUp (static_cast<const char*> (ptr)));

        if (index == (juce::int32) 0xdeadf00e)
        {
            if (value == ReaperAccess::track)
                return reinterpret_cast<juce::pointer_sized_int> (&track);

            // Outside a take this falls through to 0, a null pointer to the caller.
            if (value == ReaperAccess::take && inTake)
                return reinterpret_cast<juce::pointer_sized_int> (&take);
        }

        return 0;
    };
}
} // namespace kestrune::test
