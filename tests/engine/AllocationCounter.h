#pragma once

namespace kestrune::test
{
/** Counts the heap allocations the current thread makes while it is alive
    (the test binary replaces the global operator new). */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    long count() const;

private:
    long start;
};
} // namespace kestrune::test
