#pragma once

#include <atomic>

namespace kestrune
{
/**
    The message thread for code built without JUCE (the VST3 wrappers): a call handed to its
    next turn, and whether the calling thread is it. The processor base installs JUCE's ways
    when it is made; until then nothing can be handed off.

    Header only: the wrappers and the processor meet through the one installed record,
    whatever libraries they are built in.
*/
class MessageThreadHandOff
{
public:
    /** Made on the message thread with run true, or with run false where a posted call is
        dropped unmade (the message thread ended first); once either way, so that what the
        context holds is let go. */
    using Call = void (*) (void* context, bool run);

    struct Ways
    {
        /** False when nothing was posted: then call is never made. */
        bool (*post) (Call call, void* context) = nullptr;
        bool (*isMessageThread)() = nullptr;
    };

    static void install (Ways ways) noexcept
    {
        installedPost.store (ways.post);
        installedCheck.store (ways.isMessageThread);
    }

    /** Hands call to the message thread's next turn; false (call never made) when that cannot
        be done. Not on the audio thread: posting allocates. */
    static bool post (Call call, void* context) noexcept
    {
        const auto poster = installedPost.load();
        return poster != nullptr && poster (call, context);
    }

    static bool isMessageThread() noexcept
    {
        const auto check = installedCheck.load();
        return check != nullptr && check();
    }

private:
    static inline std::atomic<bool (*) (Call, void*)> installedPost{ nullptr };
    static inline std::atomic<bool (*)()> installedCheck{ nullptr };
};
} // namespace kestrune
