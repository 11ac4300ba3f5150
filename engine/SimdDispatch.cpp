/*
 * Settles at run time which kernel table the engine uses. One atomic choice, seeded on first use
 * from the CPU and the environment, is read by getSimdPath and replaced by setSimdPath;
 * simdKernelsFor maps a path to its table without consulting it.
 */
#include "engine/SimdKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kestrune
{
namespace
{
bool forcedToSse2ByEnvironment() noexcept
{
    const char* value = std::getenv ("KESTRUNE_FORCE_SSE2");
    // Only the exact text "0" counts as off: "00" or "false" still forces SSE2.
    return value != nullptr && value[0] != '\0' && std::strcmp (value, "0") != 0;
}

SimdPath startUpPath() noexcept
{
    return cpuHasAvx2() && !forcedToSse2ByEnvironment() ? SimdPath::avx2 : SimdPath::sse2;
}

std::atomic<SimdPath>& pathInForce() noexcept
{
    // Built on the first call, so static constructors elsewhere can already ask for the path.
    static std::atomic<SimdPath> path{ startUpPath() };
    return path;
}
} // namespace

bool cpuHasAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // Initialised here, since the first call may come from a static constructor that runs
    // before the compiler runtime's own.
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

SimdPath getSimdPath() noexcept
{
    return pathInForce().load (std::memory_order_relaxed);
}

SimdPath setSimdPath (SimdPath path) noexcept
{
    const SimdPath chosen = path == SimdPath::avx2 && cpuHasAvx2() ? SimdPath::avx2 : SimdPath::sse2;
    // Relaxed order suffices because the value stands alone: no other data is published with it.
    pathInForce().store (chosen, std::memory_order_relaxed);
    return chosen;
}

const SimdKernels& simdKernelsFor (SimdPath path) noexcept
{
    // Checked again because a caller may pass avx2 without going through setSimdPath.
    return path == SimdPath::avx2 && cpuHasAvx2() ? avx2SimdKernels : sse2SimdKernels;
}
} // namespace kestrune
