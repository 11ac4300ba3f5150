#include "framework/params/PresetFileCache.h"

#include "framework/params/ParamManager.h"

#include <atomic>

namespace kestrune
{
namespace
{
std::atomic<juce::uint64> looks{ 0 };
std::atomic<int> reads{ 0 };

/** Swapped whole through std::atomic_load and std::atomic_store, so that forget never waits for
    a read under way; presetFileCacheLock only keeps two reads from running at once. */
std::shared_ptr<const PresetFileCache::Read>& lastRead()
{
    static std::shared_ptr<const PresetFileCache::Read> last;
    return last;
}
} // namespace

kestrune::RankedCriticalSection& PresetFileCache::lock() noexcept
{
    static kestrune::RankedCriticalSection cacheLock{ 0, "presetFileCacheLock" };
    return cacheLock;
}

PresetFileCache::Seen PresetFileCache::see (const juce::File& file)
{
    Seen seen;
    seen.number = ++looks;
    seen.millis = juce::Time::currentTimeMillis();
    seen.stamp = SettingsXml::stampOf (file);
    return seen;
}

std::shared_ptr<const PresetFileCache::Read> PresetFileCache::look (const juce::String& path)
{
    const kestrune::RankedScopedLock cl (lock());
    const juce::File file (path);
    const auto seen = see (file);

    // A file that did not read is looked at again only once it changed: a program that keeps it
    // unreadable costs one look per change, never a wait.
    if (auto last = std::atomic_load (&lastRead());
        last != nullptr && last->path == path && last->seen.stamp == seen.stamp &&
        SettingsXml::isUnchanged (file, last->seen.stamp, last->seen.millis, last->bytes))
        return last;

    auto read = std::make_shared<Read>();
    read->path = path;
    read->seen = seen;
    auto result = SettingsXml::readFile (file, SettingsXml::Unreadable::left);
    ++reads;
    read->mayReplace = result.mayReplace();
    read->bytes = std::move (result.bytes);

    // Only the presets stay in memory: the rest of the document is the shared settings'.
    if (result.root != nullptr && SettingsXml::tagIs (*result.root, SettingsXml::makerName))
    {
        if (auto* presets = SettingsXml::findChild (*result.root, PresetXml::presetsTag))
        {
            result.root->removeChildElement (presets, false);
            read->presets.reset (presets);
            read->fingerprintCount = (size_t) presets->getNumChildElements();
            read->fingerprints = std::make_unique<Read::Fingerprint[]> (read->fingerprintCount);
            size_t i = 0;

            for (const auto* child : presets->getChildIterator())
                read->fingerprints[i++].element = child;
        }
    }

    std::shared_ptr<const Read> done (std::move (read));
    std::atomic_store (&lastRead(), done);
    return done;
}

int PresetFileCache::readCount() noexcept
{
    return reads.load();
}

void PresetFileCache::forget()
{
    std::atomic_store (&lastRead(), std::shared_ptr<const Read>());
}
} // namespace kestrune
