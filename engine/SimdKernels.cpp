// Built twice (engine/CMakeLists.txt): as the SSE2 baseline, defining
// sse2SimdKernels, and with -mavx2, defining avx2SimdKernels. Nothing here may
// be emitted as a symbol both builds share: a shared inline function compiled
// for AVX2 could be the copy the linker keeps for the baseline, and an SSE2-only
// machine would then meet an AVX2 instruction. So the engine's sample code
// (S_Sample, Biquad, the curves and the detector step) is included inside the
// unnamed namespace below, where each build's copy stays its own, after the
// standard and intrinsics headers it needs, so that those stay global.

#include "engine/SimdKernels.h"

#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>

// The table this build defines, by the instruction set it is compiled for.
#if defined(__AVX2__)
#define KESTRUNE_SIMD_KERNELS avx2SimdKernels
#define KESTRUNE_SIMD_NAME "AVX2"
#else
#define KESTRUNE_SIMD_KERNELS sse2SimdKernels
#define KESTRUNE_SIMD_NAME "SSE2"
#endif

namespace kestrune
{
namespace
{
#include "engine/DetectorStep.h"
#include "engine/FirstOrderSection.h"

// Those headers open their own namespace kestrune, here inside this unnamed one.
using namespace kestrune;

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
inline void dotProductsOf (const double* kernel, int taps, const double* newest, int inputStride, double* out,
                           int outStride) noexcept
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
            const double* samples = newest + 2 * (k - o * inputStride);
            low[o] = accumulate (low[o], taps01, samplesAt (samples));
            high[o] = accumulate (high[o], taps23, samplesAt (samples + 4));
        }
    }

    for (int o = 0; o < outputs; ++o)
        _mm_storeu_pd (out + 2 * o * outStride, _mm_add_pd (fold (low[o]), fold (high[o])));
}

#if defined(__AVX2__)
/* Four neighbouring outputs (input stride 1) with the lanes the other way
   round: one register holds the same tap of two outputs, so the tap is a plain
   broadcast and one load of samples serves both. Output j's sample for tap k
   lies at newest + 2 (k - j), so outputs j + 1 and j sit side by side, the
   later one first. Each output keeps its four running sums (taps k = 0, 1, 2,
   3 mod 4) and folds them as (s0 + s1) + (s2 + s3): the same sums as above. */
inline void fourNeighbouringDotProducts (const double* kernel, int taps, const double* newest, double* out,
                                         int outStride) noexcept
{
    __m256d first[4], second[4]; // outputs 1 and 0, outputs 3 and 2
    for (int t = 0; t < 4; ++t)
        first[t] = second[t] = _mm256_setzero_pd();

    for (int k = 0; k < taps; k += 4)
    {
        const double* at = newest + 2 * k;
        const __m256d back3 = _mm256_loadu_pd (at - 6), back2 = _mm256_loadu_pd (at - 4);
        const __m256d back1 = _mm256_loadu_pd (at - 2), here = _mm256_loadu_pd (at);
        const __m256d ahead1 = _mm256_loadu_pd (at + 2), ahead2 = _mm256_loadu_pd (at + 4);
        const __m256d tap0 = _mm256_broadcast_sd (kernel + k), tap1 = _mm256_broadcast_sd (kernel + k + 1);
        const __m256d tap2 = _mm256_broadcast_sd (kernel + k + 2), tap3 = _mm256_broadcast_sd (kernel + k + 3);
        first[0] = _mm256_add_pd (first[0], _mm256_mul_pd (tap0, back1));
        second[0] = _mm256_add_pd (second[0], _mm256_mul_pd (tap0, back3));
        first[1] = _mm256_add_pd (first[1], _mm256_mul_pd (tap1, here));
        second[1] = _mm256_add_pd (second[1], _mm256_mul_pd (tap1, back2));
        first[2] = _mm256_add_pd (first[2], _mm256_mul_pd (tap2, ahead1));
        second[2] = _mm256_add_pd (second[2], _mm256_mul_pd (tap2, back1));
        first[3] = _mm256_add_pd (first[3], _mm256_mul_pd (tap3, ahead2));
        second[3] = _mm256_add_pd (second[3], _mm256_mul_pd (tap3, here));
    }

    const __m256d firstSums = _mm256_add_pd (_mm256_add_pd (first[0], first[1]), _mm256_add_pd (first[2], first[3]));
    const __m256d secondSums =
        _mm256_add_pd (_mm256_add_pd (second[0], second[1]), _mm256_add_pd (second[2], second[3]));
    _mm_storeu_pd (out, _mm256_extractf128_pd (firstSums, 1));
    _mm_storeu_pd (out + 2 * outStride, _mm256_castpd256_pd128 (firstSums));
    _mm_storeu_pd (out + 4 * outStride, _mm256_extractf128_pd (secondSums, 1));
    _mm_storeu_pd (out + 6 * outStride, _mm256_castpd256_pd128 (secondSums));
}
#else
/* Four neighbouring outputs (input stride 1) in two passes, the taps k = 0, 1
   (mod 4) and then k = 2, 3, so that the running sums of all four outputs fit
   the registers: output j's sample for tap k lies at newest + 2 (k - j), and
   one load serves two outputs. The first pass leaves s0 + s1 of each output,
   the second adds s2 + s3: the same sums as above. */
template <int firstTap>
inline void twoTapsOfFourNeighbours (const double* kernel, int taps, const double* newest, __m128d* sums) noexcept
{
    __m128d even[4], odd[4]; // per output: taps firstTap and firstTap + 1 (mod 4)
    for (int o = 0; o < 4; ++o)
        even[o] = odd[o] = _mm_setzero_pd();

    for (int k = firstTap; k < taps; k += 4)
    {
        const double* at = newest + 2 * k;
        const __m128d tap0 = _mm_load1_pd (kernel + k), tap1 = _mm_load1_pd (kernel + k + 1);
        const __m128d back3 = _mm_loadu_pd (at - 6), back2 = _mm_loadu_pd (at - 4), back1 = _mm_loadu_pd (at - 2);
        const __m128d here = _mm_loadu_pd (at), ahead1 = _mm_loadu_pd (at + 2);
        even[0] = _mm_add_pd (even[0], _mm_mul_pd (tap0, here));
        odd[0] = _mm_add_pd (odd[0], _mm_mul_pd (tap1, ahead1));
        even[1] = _mm_add_pd (even[1], _mm_mul_pd (tap0, back1));
        odd[1] = _mm_add_pd (odd[1], _mm_mul_pd (tap1, here));
        even[2] = _mm_add_pd (even[2], _mm_mul_pd (tap0, back2));
        odd[2] = _mm_add_pd (odd[2], _mm_mul_pd (tap1, back1));
        even[3] = _mm_add_pd (even[3], _mm_mul_pd (tap0, back3));
        odd[3] = _mm_add_pd (odd[3], _mm_mul_pd (tap1, back2));
    }

    for (int o = 0; o < 4; ++o)
        sums[o] = _mm_add_pd (even[o], odd[o]);
}

inline void fourNeighbouringDotProducts (const double* kernel, int taps, const double* newest, double* out,
                                         int outStride) noexcept
{
    __m128d low[4], high[4];
    twoTapsOfFourNeighbours<0> (kernel, taps, newest, low);
    twoTapsOfFourNeighbours<2> (kernel, taps, newest, high);
    for (int o = 0; o < 4; ++o)
        _mm_storeu_pd (out + 2 * o * outStride, _mm_add_pd (low[o], high[o]));
}
#endif

void firDotProducts (const double* kernel, int taps, const double* newest, int inputStride, int count, double* out,
                     int outStride) noexcept
{
    constexpr int group = 4;
    int j = 0;
    if (inputStride == 1)
        for (; j + group <= count; j += group)
            fourNeighbouringDotProducts (kernel, taps, newest - 2 * j, out + 2 * j * outStride, outStride);
    for (; j + group <= count; j += group)
        dotProductsOf<group> (kernel, taps, newest - 2 * j * inputStride, inputStride, out + 2 * j * outStride,
                              outStride);
    for (; j < count; ++j)
        dotProductsOf<1> (kernel, taps, newest - 2 * j * inputStride, inputStride, out + 2 * j * outStride, outStride);
}
/* StereoPair: two stereo samples side by side (the Deep flavour's low and high
   detectors), one register for AVX2, two S_Sample for SSE2. Every operation is
   lane-wise, as on S_Sample. */
#if defined(__AVX2__)
struct StereoPair
{
    __m256d v;

    StereoPair() noexcept : v (_mm256_setzero_pd()) {}
    explicit StereoPair (double all) noexcept : v (_mm256_set1_pd (all)) {}
    explicit StereoPair (__m256d value) noexcept : v (value) {}
    StereoPair (S_Sample a, S_Sample b) noexcept : v (_mm256_set_m128d (b.v, a.v)) {}

    S_Sample first() const noexcept { return S_Sample (_mm256_castpd256_pd128 (v)); }
    S_Sample second() const noexcept { return S_Sample (_mm256_extractf128_pd (v, 1)); }
};

inline StereoPair operator+ (StereoPair a, StereoPair b) noexcept
{
    return StereoPair (_mm256_add_pd (a.v, b.v));
}
inline StereoPair operator- (StereoPair a, StereoPair b) noexcept
{
    return StereoPair (_mm256_sub_pd (a.v, b.v));
}
inline StereoPair operator* (StereoPair a, StereoPair b) noexcept
{
    return StereoPair (_mm256_mul_pd (a.v, b.v));
}
inline StereoPair operator* (double factor, StereoPair a) noexcept
{
    return StereoPair (_mm256_mul_pd (_mm256_set1_pd (factor), a.v));
}
inline StereoPair operator/ (StereoPair a, StereoPair b) noexcept
{
    return StereoPair (_mm256_div_pd (a.v, b.v));
}
inline StereoPair laneSqrt (StereoPair a) noexcept
{
    return StereoPair (_mm256_sqrt_pd (a.v));
}
#else
struct StereoPair
{
    S_Sample a, b;

    StereoPair() noexcept = default;
    explicit StereoPair (double all) noexcept : a (all), b (all) {}
    StereoPair (S_Sample firstValue, S_Sample secondValue) noexcept : a (firstValue), b (secondValue) {}

    S_Sample first() const noexcept { return a; }
    S_Sample second() const noexcept { return b; }
};

inline StereoPair operator+ (StereoPair x, StereoPair y) noexcept
{
    return { x.a + y.a, x.b + y.b };
}
inline StereoPair operator- (StereoPair x, StereoPair y) noexcept
{
    return { x.a - y.a, x.b - y.b };
}
inline StereoPair operator* (StereoPair x, StereoPair y) noexcept
{
    return { x.a * y.a, x.b * y.b };
}
inline StereoPair operator* (double factor, StereoPair x) noexcept
{
    return { factor * x.a, factor * x.b };
}
inline StereoPair operator/ (StereoPair x, StereoPair y) noexcept
{
    return { x.a / y.a, x.b / y.b };
}
inline StereoPair laneSqrt (StereoPair x) noexcept
{
    return { laneSqrt (x.a), laneSqrt (x.b) };
}
#endif

inline S_Sample sampleAt (const double* values) noexcept
{
    return S_Sample (_mm_loadu_pd (values));
}

inline void store (double* to, S_Sample value) noexcept
{
    _mm_storeu_pd (to, value.v);
}

inline StereoPair pairAt (const double* values) noexcept
{
    return { sampleAt (values), sampleAt (values + 2) };
}

inline void store (double* to, StereoPair value) noexcept
{
    store (to, value.first());
    store (to + 2, value.second());
}

// Both detectors step as in the Deep flavour's own loop; the servo's steps
// depend on nothing there, so the waits of the two recursions overlap.
// Biquad's copies keep no history, so sections are loaded in place.
inline void loadSection (Biquad<StereoPair>& section, const double* coefficients, const double* x1, const double* x2,
                         const double* y1, const double* y2) noexcept
{
    section.setCoefficients ({ coefficients[0], coefficients[1], coefficients[2], coefficients[3], coefficients[4] });
    section.x1 = pairAt (x1);
    section.x2 = pairAt (x2);
    section.y1 = pairAt (y1);
    section.y2 = pairAt (y2);
}

inline void storeHistory (const Biquad<StereoPair>& section, double* x1, double* x2, double* y1, double* y2) noexcept
{
    store (x1, section.x1);
    store (x2, section.x2);
    store (y1, section.y1);
    store (y2, section.y2);
}

template <bool withServo, bool withLevels>
void runDeepDetectors (DeepDetectorPair& pair, double* x, int n, DeepServo* servo) noexcept
{
    Biquad<StereoPair> smoother, levels;
    loadSection (smoother, pair.smoother, pair.x1, pair.x2, pair.y1, pair.y2);

    FirstOrderSection<S_Sample> split;
    split.setCoefficients ({ pair.split[0], pair.split[1], pair.split[2] });
    split.x1 = sampleAt (pair.splitHistory);
    split.y1 = sampleAt (pair.splitHistory + 2);
    Biquad<S_Sample> sideChain;
    sideChain.setCoefficients (
        { pair.sideChain[0], pair.sideChain[1], pair.sideChain[2], pair.sideChain[3], pair.sideChain[4] });
    sideChain.x1 = sampleAt (pair.sideHistory);
    sideChain.x2 = sampleAt (pair.sideHistory + 2);
    sideChain.y1 = sampleAt (pair.sideHistory + 4);
    sideChain.y2 = sampleAt (pair.sideHistory + 6);

    StereoPair gain = pairAt (pair.gain), meanSquare = pairAt (pair.meanSquare);
    S_Sample servoState, coefficient;
    FirstOrderSection<S_Sample> dcBlocker;
    if constexpr (withServo)
    {
        servoState = sampleAt (servo->state);
        coefficient = sampleAt (servo->state + 2);
        dcBlocker.setCoefficients ({ servo->dcBlocker[0], servo->dcBlocker[1], servo->dcBlocker[2] });
        dcBlocker.x1 = sampleAt (servo->dcBlockerState);
        dcBlocker.y1 = sampleAt (servo->dcBlockerState + 2);
    }
    if constexpr (withLevels)
        loadSection (levels, servo->levelCoefficients, servo->levelX1, servo->levelX2, servo->levelY1, servo->levelY2);

    for (int i = 0; i < n; ++i)
    {
        if constexpr (withLevels)
        {
            // x[i] is the stage's input until this step stores its output.
            const double scale = servo->levelScale;
            levels.processSample (
                StereoPair (laneAbs (sampleAt (x + 2 * i)) * scale, laneAbs (sampleAt (servo->boost + 2 * i)) * scale));
        }
        const S_Sample input = sampleAt (x + 2 * i);
        const S_Sample lowSample = split.processSample (input);
        const S_Sample highSample = input - lowSample;
        const S_Sample side = sideChain.processSample (lowSample);
        const StereoPair next =
            detectorStep (StereoPair (side, highSample), gain, meanSquare, pair.alpha, pair.level, smoother);
        const S_Sample shaped = lowSample * gain.first() + highSample * gain.second();
        gain = next;

        if constexpr (withServo)
        {
            const S_Sample change =
                softClipServoStep (sampleAt (servo->boost + 2 * i), servo->g, servoState, coefficient);
            store (x + 2 * i, shaped + dcBlocker.processSample (change));
        }
        else
        {
            store (x + 2 * i, shaped);
        }
    }

    store (pair.gain, gain);
    store (pair.meanSquare, meanSquare);
    storeHistory (smoother, pair.x1, pair.x2, pair.y1, pair.y2);
    store (pair.splitHistory, split.x1);
    store (pair.splitHistory + 2, split.y1);
    store (pair.sideHistory, sideChain.x1);
    store (pair.sideHistory + 2, sideChain.x2);
    store (pair.sideHistory + 4, sideChain.y1);
    store (pair.sideHistory + 6, sideChain.y2);
    if constexpr (withServo)
    {
        store (servo->state, servoState);
        store (servo->dcBlockerState, dcBlocker.x1);
        store (servo->dcBlockerState + 2, dcBlocker.y1);
    }
    if constexpr (withLevels)
        storeHistory (levels, servo->levelX1, servo->levelX2, servo->levelY1, servo->levelY2);
}

// One section's history, held in named locals: an array of them would live on
// the stack, and each recursion would wait on the reload of its last output.
struct SectionHistory
{
    S_Sample x1, x2, y1, y2;

    void load (const double* from) noexcept
    {
        x1 = sampleAt (from);
        x2 = sampleAt (from + 2);
        y1 = sampleAt (from + 4);
        y2 = sampleAt (from + 6);
    }

    void storeTo (double* to) const noexcept
    {
        store (to, x1);
        store (to + 2, x2);
        store (to + 4, y1);
        store (to + 6, y2);
    }
};

// As Biquad::stepWith: (b0 x + b1 x1 + b2 x2 + a2 y2) + a1 y1. The
// coefficients are read from memory at each use, which leaves the registers to
// the histories.
inline S_Sample stepSection (const double* c, S_Sample x, SectionHistory& h) noexcept
{
    const auto times = [c] (int index, S_Sample value)
    { return S_Sample (_mm_mul_pd (_mm_load_pd (c + 2 * index), value.v)); };
    const S_Sample y = (times (0, x) + times (1, h.x1) + times (2, h.x2) + times (3, h.y2)) + times (4, h.y1);
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

template <int count>
void runSectionsTogether (const double* coefficients, double* histories, double* samples, int n) noexcept
{
    static_assert (count == 2 || count == 3);
    SectionHistory first, second, third;
    first.load (histories);
    second.load (histories + 8);
    if constexpr (count == 3)
        third.load (histories + 16);

    for (int i = 0; i < n; ++i)
    {
        S_Sample x = stepSection (coefficients, sampleAt (samples + 2 * i), first);
        x = stepSection (coefficients + 10, x, second);
        if constexpr (count == 3)
            x = stepSection (coefficients + 20, x, third);
        store (samples + 2 * i, x);
    }

    first.storeTo (histories);
    second.storeTo (histories + 8);
    if constexpr (count == 3)
        third.storeTo (histories + 16);
}

void runSections (const double* coefficients, double* histories, int count, double* samples, int n) noexcept
{
    if (count == 2)
        runSectionsTogether<2> (coefficients, histories, samples, n);
    else if (count == 3)
        runSectionsTogether<3> (coefficients, histories, samples, n);
}

void deepDetectors (DeepDetectorPair& pair, double* x, int n, DeepServo* servo) noexcept
{
    if (servo == nullptr)
        runDeepDetectors<false, false> (pair, x, n, servo);
    else if (servo->feedLevels)
        runDeepDetectors<true, true> (pair, x, n, servo);
    else
        runDeepDetectors<true, false> (pair, x, n, servo);
}
} // namespace

extern const SimdKernels KESTRUNE_SIMD_KERNELS;
const SimdKernels KESTRUNE_SIMD_KERNELS = { firDotProducts, deepDetectors, runSections, KESTRUNE_SIMD_NAME };
} // namespace kestrune
