#pragma once

#include "product/plugin/vst3/ThreadMark.h"

namespace kestrune
{
struct Vst3HostCallTag;

/**
    Marks the calling thread as inside a host's call into the plug-in: every entry point of our
    VST3 wrappers holds one. A host may hold any lock of its own while it calls us, and nothing
    tells the plug-in it may call the host back there, so nothing of ours calls the host while
    the thread is marked (Vst3DeferringHandler puts such calls off).
*/
using Vst3HostCall = ThreadMark<Vst3HostCallTag>;
} // namespace kestrune
