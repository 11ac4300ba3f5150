#pragma once

namespace kestrune::test
{
/** Counts the heap allocations and releases the current thread makes while it
    is alive (the test binary replaces the global operator new and delete). */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    long count() const;
    long releases() const;

private:
    long start;
    long releaseStart;
};
} // namespace kestrune::test
