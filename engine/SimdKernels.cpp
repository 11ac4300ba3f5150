// Built twice (engine/CMakeLists.txt): as the SSE2 baseline, defining
// sse2SimdKernels, and with -mavx2, defining avx2SimdKernels. Nothing here may
// be emitted as a symbol both builds share: a shared inline function compiled
// for AVX2 could be the copy the linker keeps for the baseline, and an SSE2-only
// machine would then meet an AVX2 instruction. So this file includes no header
// with inline code but the intrinsics' (always inlined), and keeps its helpers
// in an unnamed namespace.

#include "engine/SimdKernels.h"

#include <immintrin.h>

// The table this build defines, by the instruction set it is compiled for.
#if defined(__AVX2__)
#define KESTRUNE_SIMD_KERNELS avx2SimdKernels
#define KESTRUNE_SIMD_NAME "AVX2"
#else
#define KESTRUNE_SIMD_KERNELS sse2SimdKernels
#define KESTRUNE_SIMD_NAME "SSE2"
#endif

namespace
{
/* TapPair holds one output's running sums for two neighbouring taps, each a
   stereo pair: AVX2 keeps both in one register, SSE2 in two. The lanes never
   mix until fold, which adds the two sums as the SSE2 dot product always has. */
#if defined(__AVX2__)
struct TapPair
{
    __m256d v;
};

inline TapPair zeroPair() noexcept
{
    return { _mm256_setzero_pd() };
}

// kernel[0] on both lanes of the first pair, kernel[1] on both of the second.
inline TapPair tapsAt (const double* kernel) noexcept
{
    return { _mm256_permute4x64_pd (_mm256_castpd128_pd256 (_mm_load_pd (kernel)), 0x50) };
}

inline TapPair samplesAt (const double* samples) noexcept
{
    return { _mm256_loadu_pd (samples) };
}

inline TapPair accumulate (TapPair sum, TapPair taps, TapPair samples) noexcept
{
    return { _mm256_add_pd (sum.v, _mm256_mul_pd (taps.v, samples.v)) };
}

inline __m128d fold (TapPair sum) noexcept
{
    return _mm_add_pd (_mm256_castpd256_pd128 (sum.v), _mm256_extractf128_pd (sum.v, 1));
}
#else
struct TapPair
{
    __m128d first, second;
};

inline TapPair zeroPair() noexcept
{
    return { _mm_setzero_pd(), _mm_setzero_pd() };
}

inline TapPair tapsAt (const double* kernel) noexcept
{
    return { _mm_load1_pd (kernel), _mm_load1_pd (kernel + 1) };
}

inline TapPair samplesAt (const double* samples) noexcept
{
    return { _mm_loadu_pd (samples), _mm_loadu_pd (samples + 2) };
}

inline TapPair accumulate (TapPair sum, TapPair taps, TapPair samples) noexcept
{
    return { _mm_add_pd (sum.first, _mm_mul_pd (taps.first, samples.first)),
             _mm_add_pd (sum.second, _mm_mul_pd (taps.second, samples.second)) };
}

inline __m128d fold (TapPair sum) noexcept
{
    return _mm_add_pd (sum.first, sum.second);
}
#endif

// Several outputs at once: their sums are independent, so the additions of one
// wait for nothing of the others. Per output: taps k = 0, 1, 2, 3 (mod 4) each
// in a running sum of their own, then (s0 + s1) + (s2 + s3).
template <int outputs>
inline void dotProductsOf (const double* kernel, int taps, const double* newest, double* out, int outStride) noexcept
{
    TapPair low[outputs], high[outputs];
    for (int o = 0; o < outputs; ++o)
        low[o] = high[o] = zeroPair();

    for (int k = 0; k < taps; k += 4)
    {
        const TapPair taps01 = tapsAt (kernel + k);
        const TapPair taps23 = tapsAt (kernel + k + 2);
        for (int o = 0; o < outputs; ++o)
        {
            const double* samples = newest + 2 * (k - o);
            low[o] = accumulate (low[o], taps01, samplesAt (samples));
            high[o] = accumulate (high[o], taps23, samplesAt (samples + 4));
        }
    }

    for (int o = 0; o < outputs; ++o)
        _mm_storeu_pd (out + 2 * o * outStride, _mm_add_pd (fold (low[o]), fold (high[o])));
}

void firDotProducts (const double* kernel, int taps, const double* newest, int count, double* out,
                     int outStride) noexcept
{
    constexpr int group = 4;
    int j = 0;
    for (; j + group <= count; j += group)
        dotProductsOf<group> (kernel, taps, newest - 2 * j, out + 2 * j * outStride, outStride);
    for (; j < count; ++j)
        dotProductsOf<1> (kernel, taps, newest - 2 * j, out + 2 * j * outStride, outStride);
}
} // namespace

extern const SimdKernels KESTRUNE_SIMD_KERNELS;
const SimdKernels KESTRUNE_SIMD_KERNELS = { firDotProducts, KESTRUNE_SIMD_NAME };
