#pragma once

#include "framework/processor/ReaperAccess.h"

#include <string>
#include <vector>

namespace kestrune::test
{
/** A REAPER as a plug-in sees it: API functions found by name through the VST2 host callback,
    and a track and take holding the instance. Process-wide, like REAPER's own API. */
struct FakeReaper
{
    /** Sets every answer back and empties the framework's REAPER table. */
    static void reset();

    /** The VST2 host callback REAPER hands a plug-in. */
    static ReaperAccess::VstHostCallback vstHostCallback();

    static inline std::string trackName = "Bass";
    static inline std::string takeName;
    static inline bool inTake = false;
    static inline int audioRunning = 1;
    /** When false, GetCursorPosition is not offered: not a REAPER the framework knows. */
    static inline bool offersCursorPosition = true;
    /** Transport calls and looked-up names, in order. */
    static inline std::vector<std::string> calls;
    static inline double editCursor = -1.0;
};
} // namespace kestrune::test
