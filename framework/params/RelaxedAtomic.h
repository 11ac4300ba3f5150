#pragma once

#include <atomic>

namespace kestrune
{
/** A value read and written whole by several threads without ordering: one serialised writer,
    lock-free readers (the audio thread). Reads and writes are relaxed atomics, never torn. */
template <typename T>
class RelaxedAtomic
{
public:
    RelaxedAtomic() noexcept = default;
    RelaxedAtomic (T initial) noexcept : v (initial) {}

    RelaxedAtomic (const RelaxedAtomic& other) noexcept : v (other.load()) {}
    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept
    {
        store (other.load());
        return *this;
    }

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return v.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { v.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> v{};
};
} // namespace kestrune
