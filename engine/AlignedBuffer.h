/*
 * Keeps one block from the aligned operator new behind a pointer and a count, which between calls
 * are either both set or both null and zero. Allocating, move assignment and destruction all free
 * the old block through release(). Indexing is a bare pointer access without a bounds check, so
 * callers must keep i below size().
 */
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace kestrune
{
/** Owned, zero-filled storage of trivially copyable values with a fixed
    alignment, so that S_Sample values are read as whole vector registers and
    the FFT tables sit on cache lines. Resizing discards the contents. */
template <typename T, std::size_t Alignment = 16>
class AlignedBuffer
{
public:
    // release() frees the block without running destructors, which is right only because a
    // trivially copyable type has a trivial one.
    static_assert (std::is_trivially_copyable<T>::value, "raw storage is copied and cleared bytewise");
    static_assert (Alignment >= alignof (T), "alignment must suit the element type");

    AlignedBuffer() = default;
    explicit AlignedBuffer (std::size_t count) { allocate (count); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer (AlignedBuffer&& other) noexcept
        : data (std::exchange (other.data, nullptr)), count (std::exchange (other.count, 0))
    {
    }

    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        // Without this test a self-move would free the block first and lose the contents.
        if (this != &other)
        {
            release();
            data = std::exchange (other.data, nullptr);
            count = std::exchange (other.count, 0);
        }
        return *this;
    }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    /** Replaces the storage by count zeroed values (none for 0). */
    void allocate (std::size_t newCount)
    {
        // Freeing first means that a throwing operator new leaves an empty buffer, not a dangling
        // pointer.
        release();
        if (newCount == 0)
            return;

        auto* raw = ::operator new (newCount * sizeof (T), std::align_val_t (Alignment));
        data = static_cast<T*> (raw);
        for (std::size_t i = 0; i < newCount; ++i)
            new (data + i) T();
        count = newCount;
        // Overwrites whatever T's own constructor set; count must be stored by now, since clear()
        // takes its length from it.
        clear();
    }

    void clear() noexcept
    {
        if (data != nullptr)
            std::memset (static_cast<void*> (data), 0, count * sizeof (T));
    }

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    T* get() noexcept { return data; }
    const T* get() const noexcept { return data; }
    T& operator[] (std::size_t i) noexcept { return data[i]; }
    const T& operator[] (std::size_t i) const noexcept { return data[i]; }

private:
    void release() noexcept
    {
        if (data != nullptr)
            ::operator delete (static_cast<void*> (data), std::align_val_t (Alignment));
        data = nullptr;
        count = 0;
    }

    T* data = nullptr;
    std::size_t count = 0;
};
} // namespace kestrune
