#pragma once

#include <pluginterfaces/base/funknown.h>

namespace kestrune
{
/**
    What a VST3 edit controller of ours does for the host once a program's values may be read:
    it takes every value from the processor, keeps those the host wrote to it since the program
    change, and when askHost has the host read them all again (kParamValuesChanged). Called on
    the message thread, outside every call of the host's; the processor holds a reference while
    the call is due.
*/
class HostValuesRefresh : public Steinberg::FUnknown
{
public:
    virtual void PLUGIN_API refreshHostValues (Steinberg::TBool askHost) = 0;
};

/**
    Marks the thread of a host's program change while a VST3 edit controller of ours passes it
    on. A program applied meanwhile is not told to the host value by value: the host would hand
    each such edit back with its next block, after any later program change too, and could not
    tell it from a value of its own. The controller refreshes the values the host holds
    instead (programApplied says when), after the host's call has returned (refresher).

    Header only, without JUCE: the controller's wrapper and the processor meet through the one
    thread-local pointer, whatever libraries they are built in.
*/
class HostProgramChangeScope
{
public:
    explicit HostProgramChangeScope (HostValuesRefresh* refresherToUse = nullptr) noexcept
        : outer (current), refresher (refresherToUse)
    {
        current = this;
    }

    ~HostProgramChangeScope() { current = outer; }

    HostProgramChangeScope (const HostProgramChangeScope&) = delete;
    HostProgramChangeScope& operator= (const HostProgramChangeScope&) = delete;

    /** The innermost scope on this thread, or null. */
    static HostProgramChangeScope* find() noexcept { return current; }

    /** The processor applied a program within the scope and told the host nothing. */
    void markProgramApplied() noexcept { applied = true; }
    bool programApplied() const noexcept { return applied; }

    /** Who refreshes the host's values once the program is applied; valid during the scope
        (the processor takes a reference to keep it). */
    HostValuesRefresh* getRefresher() const noexcept { return refresher; }

private:
    static inline thread_local HostProgramChangeScope* current = nullptr;
    HostProgramChangeScope* const outer;
    HostValuesRefresh* const refresher;
    bool applied = false;
};
} // namespace kestrune
