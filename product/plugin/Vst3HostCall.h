#pragma once

namespace kestrune
{
/**
    Marks the calling thread as inside a host's call into the plug-in for as long as it lives:
    every entry point of our VST3 wrappers holds one. A host may hold any lock of its own while
    it calls us, and nothing tells the plug-in it may call the host back there, so nothing of
    ours calls the host while isInside (Vst3DeferringHandler puts such calls off).

    A thread-local count: no lock, no allocation, on the audio thread too.
*/
class Vst3HostCall
{
public:
    Vst3HostCall() noexcept { ++depth; }
    ~Vst3HostCall() { --depth; }

    Vst3HostCall (const Vst3HostCall&) = delete;
    Vst3HostCall& operator= (const Vst3HostCall&) = delete;

    static bool isInside() noexcept { return depth > 0; }

private:
    static inline thread_local int depth = 0;
};
} // namespace kestrune
