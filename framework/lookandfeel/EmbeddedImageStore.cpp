#include "framework/lookandfeel/EmbeddedImageStore.h"

#include "framework/threading/RankedLock.h"

#include <map>

namespace kestrune
{
namespace
{
struct Store
{
    // Last in the order (framework/THREADING.md): painters may take it under any lock, and
    // decoding under it takes none of ours.
    RankedCriticalSection lock{ 13, "imageStoreLock" }; // guards images
    std::map<const void*, juce::Image> images;
};

Store& store()
{
    static Store instance;
    return instance;
}
} // namespace

juce::Image EmbeddedImageStore::get (const void* data, size_t size)
{
    auto& s = store();
    const RankedScopedLock guard (s.lock);

    if (const auto found = s.images.find (data); found != s.images.end())
        return found->second;

    auto image = juce::ImageFileFormat::loadFrom (data, size);

    if (image.isValid())
        s.images.emplace (data, image);

    return image;
}

void EmbeddedImageStore::releaseUnused()
{
    auto& s = store();
    const RankedScopedLock guard (s.lock);

    for (auto it = s.images.begin(); it != s.images.end();)
        it = it->second.getReferenceCount() <= 1 ? s.images.erase (it) : std::next (it);
}

int EmbeddedImageStore::size()
{
    auto& s = store();
    const RankedScopedLock guard (s.lock);
    return (int) s.images.size();
}
} // namespace kestrune
