#pragma once

#include "framework/files/SettingsXml.h"
#include "framework/threading/RankedLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace kestrune
{
/**
    The process's last read of the product settings file's user presets, which every instance
    takes its user presets from: a changed file is read once, however many instances the process
    holds, and never under a lock that an instance or the audio side takes.

    A look at a file that has not changed since its last read costs one stat. Every look, and
    every read or write an instance makes of the file itself (see), takes a number from one count
    for the process, so an instance can tell a read begun before its own last read or write of the
    file, which is older than what it shows, from a newer one.

    Threads and locks: framework/THREADING.md. presetFileCacheLock is held while the file is read,
    so that a second look waits for the first one's read instead of reading again; it ranks before
    every other lock (with the watch's, never held together), so nothing holding a controller lock
    can read here.
*/
class PresetFileCache
{
public:
    /** A look at a file: its stamp, and the look's number and time, taken just before the stamp. */
    struct Seen
    {
        SettingsXml::FileStamp stamp;
        juce::uint64 number = 0;
        juce::int64 millis = 0;
    };

    /** One read of the file; it never changes once made, but for the fingerprints it keeps. */
    struct Read
    {
        juce::String path;
        /** Seen just before the file was read: what was read is no older. */
        Seen seen;
        /** The document's "presets" element when the document is ours and has one, else null. */
        std::unique_ptr<const juce::XmlElement> presets;
        /** False when the file could not be read and still sits there: every list stays as it is. */
        bool mayReplace = true;
        /** The bytes read, to tell a change that left the stamp as it was. */
        juce::MemoryBlock bytes;

        /** The fingerprint of one of the presets element's children, made by make the first time
            any instance asks for it, on any thread; an element of another document is made
            each time. */
        template <typename Make>
        juce::uint64 fingerprintOf (const juce::XmlElement& element, Make&& make) const
        {
            for (size_t i = 0; i < fingerprintCount; ++i)
            {
                auto& f = fingerprints[i];

                if (f.element != &element)
                    continue;

                if (!f.made.load (std::memory_order_acquire))
                {
                    f.value.store (make (element), std::memory_order_relaxed);
                    f.made.store (true, std::memory_order_release);
                }

                return f.value.load (std::memory_order_relaxed);
            }

            return make (element);
        }

        /** One per child of presets, made with the read. */
        struct Fingerprint
        {
            const juce::XmlElement* element = nullptr;
            mutable std::atomic<bool> made{ false };
            mutable std::atomic<juce::uint64> value{ 0 };
        };

        std::unique_ptr<Fingerprint[]> fingerprints;
        size_t fingerprintCount = 0;
    };

    /** The last read of the file at path, read again first when the file changed since (its
        stamp, or, within a tick of a coarse clock after its last change, its bytes:
        SettingsXml::isUnchanged). A file that does not read is looked at once, never waited
        for: the read says so (mayReplace false), and every list stays as it is until a later
        look reads it. Any thread but the audio thread, holding none of our locks. */
    static std::shared_ptr<const Read> look (const juce::String& path);
    /** Numbers a look at file that reads it elsewhere (an instance's own read or write). */
    static Seen see (const juce::File& file);
    /** How many times a file was read here, in this process. */
    static int readCount() noexcept;
    /** Drops the last read, so that an idle process holds none of it; never waits. */
    static void forget();

    static kestrune::RankedCriticalSection& lock() noexcept;

    PresetFileCache() = delete;
};
} // namespace kestrune
