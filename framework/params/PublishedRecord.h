#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestrune
{
/**
    A small record of plain numbers that one writer at a time replaces whole and any thread reads
    whole: no lock, no allocation, and a reader never waits for a writer paused halfway.

    Two slots, each with a version that is odd while its slot is being filled: the writer fills
    the slot readers are not directed to, then directs them to it. A reader copies the slot it
    was directed to and keeps the copy when that slot's version is even and unchanged afterwards.
    A slot is filled again only after the next publication, so a reader retries only while
    publications follow each other during its read. Every word is an atomic (acquire loads,
    release stores), so no read is a data race, and a load that sees a new word also sees the
    odd version stored before it.

    read() runs a function that may load the record several times (directly or through calls
    that load it) until no publication lands during it: all it loaded comes from one record.

    Why this form: any writer (setRange from any caller) publishes with a few stores and nothing
    prepared or kept alive elsewhere, and with two slots instead of one sequence counter the
    audio thread, which reads ranges for every applied change, never spins behind a writer
    preempted on another thread.
*/
template <typename Record>
class PublishedRecord
{
    static_assert (std::is_trivially_copyable_v<Record> && sizeof (Record) % sizeof (std::uint64_t) == 0);

public:
    explicit PublishedRecord (const Record& initial) noexcept { fill (slots[0], initial); }

    PublishedRecord (const PublishedRecord&) = delete;
    PublishedRecord& operator= (const PublishedRecord&) = delete;

    Record load() const noexcept
    {
        for (;;)
        {
            const auto mark = begin();
            const auto record = copy (slots[mark.slot]);

            if (unchanged (mark))
                return record;
        }
    }

    /** Publishes a new record. Writers must not overlap (the owner serialises them). */
    void publish (const Record& record) noexcept
    {
        const int next = 1 - current.load (std::memory_order_relaxed);
        fill (slots[next], record);
        current.store (next, std::memory_order_release);
    }

    template <typename Read>
    void read (Read&& readAll) const
    {
        for (;;)
        {
            const auto mark = begin();
            readAll();

            if (unchanged (mark))
                return;
        }
    }

private:
    static constexpr int numWords = (int) (sizeof (Record) / sizeof (std::uint64_t));

    struct Slot
    {
        std::atomic<std::uint64_t> version{ 0 };
        std::atomic<std::uint64_t> words[numWords] = {};
    };

    struct Mark
    {
        int slot;
        std::uint64_t version;
    };

    static void fill (Slot& slot, const Record& record) noexcept
    {
        std::uint64_t words[numWords];
        std::memcpy (words, &record, sizeof (Record));
        const auto version = slot.version.load (std::memory_order_relaxed);
        slot.version.store (version + 1, std::memory_order_relaxed);

        for (int i = 0; i < numWords; ++i)
            slot.words[i].store (words[i], std::memory_order_release);

        slot.version.store (version + 2, std::memory_order_release);
    }

    static Record copy (const Slot& slot) noexcept
    {
        std::uint64_t words[numWords];

        for (int i = 0; i < numWords; ++i)
            words[i] = slot.words[i].load (std::memory_order_acquire);

        Record record;
        std::memcpy (&record, words, sizeof (Record));
        return record;
    }

    Mark begin() const noexcept
    {
        for (;;)
        {
            // An odd version: the writer is filling this slot again, so it directs readers to
            // the other one by now.
            const int slot = current.load (std::memory_order_acquire);
            const auto version = slots[slot].version.load (std::memory_order_acquire);

            if ((version & 1) == 0)
                return { slot, version };
        }
    }

    bool unchanged (const Mark& mark) const noexcept
    {
        return current.load (std::memory_order_acquire) == mark.slot &&
               slots[mark.slot].version.load (std::memory_order_acquire) == mark.version;
    }

    Slot slots[2];
    std::atomic<int> current{ 0 };
};
} // namespace kestrune
