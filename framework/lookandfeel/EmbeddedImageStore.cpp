#include "framework/lookandfeel/EmbeddedImageStore.h"

#include <map>
#include <mutex>

namespace kestrune
{
namespace
{
struct Store
{
    std::mutex lock; // guards images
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
    const std::lock_guard<std::mutex> guard (s.lock);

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
    const std::lock_guard<std::mutex> guard (s.lock);

    for (auto it = s.images.begin(); it != s.images.end();)
        it = it->second.getReferenceCount() <= 1 ? s.images.erase (it) : std::next (it);
}

int EmbeddedImageStore::size()
{
    auto& s = store();
    const std::lock_guard<std::mutex> guard (s.lock);
    return (int) s.images.size();
}
} // namespace kestrune
