#pragma once

namespace kestrune
{
/**
    Marks the thread of a host's program change while a VST3 edit controller of ours passes it
    on. A program applied meanwhile is not told to the host value by value: the host would hand
    each such edit back with its next block, after any later program change too, and could not
    tell it from a value of its own. The controller refreshes every value the host holds
    instead, before the host can write again (programApplied says when).

    Header only, without JUCE: the controller's wrapper and the processor meet through the one
    thread-local pointer, whatever libraries they are built in.
*/
class HostProgramChangeScope
{
public:
    HostProgramChangeScope() noexcept : outer (current) { current = this; }
    ~HostProgramChangeScope() { current = outer; }

    HostProgramChangeScope (const HostProgramChangeScope&) = delete;
    HostProgramChangeScope& operator= (const HostProgramChangeScope&) = delete;

    /** The innermost scope on this thread, or null. */
    static HostProgramChangeScope* find() noexcept { return current; }

    /** The processor applied a program within the scope and told the host nothing. */
    void markProgramApplied() noexcept { applied = true; }
    bool programApplied() const noexcept { return applied; }

private:
    static inline thread_local HostProgramChangeScope* current = nullptr;
    HostProgramChangeScope* const outer;
    bool applied = false;
};
} // namespace kestrune
