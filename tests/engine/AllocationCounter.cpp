/*
 * Replaces the global operator new and delete of the program it is linked into, so that tests can
 * count heap traffic. The operators all end in allocate or release, which add to per-thread totals
 * while at least one ScopedAllocationCount is alive on that thread. A probe notes the totals when
 * it starts and reports the difference, so the totals never need resetting and probes can be
 * nested.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kestrune
{
namespace
{
// A depth and not a flag, so that the end of an inner probe leaves the outer one counting.
thread_local int countingDepth = 0;
thread_local long allocations = 0;
thread_local long deallocations = 0;

// The unaligned forms pass an alignment of 0, which leads to malloc.
void* allocate (std::size_t size, std::size_t alignment)
{
    // Counted before the memory is requested, so an attempt that fails counts as well.
    if (countingDepth > 0)
        ++allocations;

    // malloc may return null for zero bytes, which would be mistaken for running out of memory
    // below.
    if (size == 0)
        size = 1;

    void* p = nullptr;
    // malloc already aligns for max_align_t. Stricter requests go to posix_memalign, whose blocks
    // free also accepts, so release needs no alignment.
    if (alignment <= alignof (std::max_align_t))
        p = std::malloc (size);
    else if (posix_memalign (&p, alignment, size) != 0)
        p = nullptr;

    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void release (void* p) noexcept
{
    // Deleting null is legal and releases nothing, so it is not counted.
    if (p != nullptr && countingDepth > 0)
        ++deallocations;

    std::free (p);
}
} // namespace
} // namespace kestrune

void* operator new (std::size_t size)
{
    return kestrune::allocate (size, 0);
}
void* operator new[] (std::size_t size)
{
    return kestrune::allocate (size, 0);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return kestrune::allocate (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return kestrune::allocate (size, (std::size_t) a);
}
// The nothrow forms too, so that every new this program can call is paired with its delete:
// the standard library's temporary buffers, for one, are taken with nothrow new and given
// back with plain delete.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The exception must be caught here, since one leaving a noexcept function would end the
    // program.
    try
    {
        return kestrune::allocate (size, 0);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    // Forwards to the single-object form, so the request is counted once.
    return operator new (size, tag);
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return kestrune::allocate (size, (std::size_t) a);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t& tag) noexcept
{
    return operator new (size, a, tag);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    kestrune::release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    kestrune::release (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    kestrune::release (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    kestrune::release (p);
}
void operator delete (void* p) noexcept
{
    kestrune::release (p);
}
void operator delete[] (void* p) noexcept
{
    kestrune::release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    kestrune::release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    kestrune::release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    kestrune::release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    kestrune::release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    kestrune::release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    kestrune::release (p);
}

namespace kestrune::test
{
ScopedAllocationCount::ScopedAllocationCount() : start (allocations), releaseStart (deallocations)
{
    ++countingDepth;
}
ScopedAllocationCount::~ScopedAllocationCount()
{
    // The depth belongs to the thread, so a probe must end on the thread that created it.
    --countingDepth;
}
long ScopedAllocationCount::count() const
{
    return allocations - start;
}
// Includes blocks allocated before the probe began, so this can exceed count().
long ScopedAllocationCount::releases() const
{
    return deallocations - releaseStart;
}
} // namespace kestrune::test
