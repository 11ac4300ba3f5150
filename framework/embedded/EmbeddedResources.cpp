#include "framework/embedded/EmbeddedResources.h"

#include <cstdint>

namespace kestrune
{
// The switch over the names' hashes, written by this folder's CMakeLists.txt.
const char* lookUpEmbeddedResource (int key, int& size) noexcept;

int hashEmbeddedResourceName (const char* name) noexcept
{
    // Unsigned arithmetic wraps as the hash needs; signed overflow would be undefined.
    std::uint32_t h = 0;

    if (name != nullptr)
        for (auto* p = name; *p != 0; ++p)
            h = h * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*p)));

    return static_cast<int> (h);
}

const char* findEmbeddedResource (const char* name, int& size) noexcept
{
    size = 0;

    if (name == nullptr || *name == 0)
        return nullptr;

    return lookUpEmbeddedResource (hashEmbeddedResourceName (name), size);
}
} // namespace kestrune
