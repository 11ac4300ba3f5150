#pragma once

namespace kestrune
{
/** The engine's hot stereo loops, built twice from one source
    (SimdKernels.cpp): for SSE2, the x86-64 baseline every machine has, and for
    AVX2. Both builds do the same operations in the same order on every lane,
    so their results are equal bit for bit; AVX2 only does more of them per
    instruction. A preparation picks one table of entry points for all its
    stages (never a per-sample choice).

    Stereo samples pass as interleaved doubles (left, right), as S_Sample
    lays them out.
*/
/** The Deep output stage's two detectors (low band, high band), run as one:
    each value holds the low band's left and right, then the high band's. */
struct DeepDetectorPair
{
    double gain[4];
    double meanSquare[4];
    double x1[4], x2[4], y1[4], y2[4]; // the smoothers' histories
    double smoother[5];                // b0, b1, b2, a1, a2 of both smoothers
    double alpha = 0.0;                // of both detectors
    double level = 0.0;                // drive times the detector scale

    // The band split's lowpass (b0, b1, a1) and the low band's side-chain
    // filter (b0, b1, b2, a1, a2), with their stereo histories.
    double split[3];
    double splitHistory[4]; // x1, y1
    double sideChain[5];
    double sideHistory[8]; // x1, x2, y1, y2
};

/** The EQ saturation's servo, run inside the Deep loop: boost in, its change
    through the 2 Hz high pass added to the stage's output. With feedLevels,
    the two level envelopes step there too: the output stage's on its input x,
    the saturation's on the boost part (lanes as in DeepDetectorPair: the
    output stage's, then the saturation's). */
struct DeepServo
{
    const double* boost = nullptr;
    double g = 1.0;
    double state[4];          // the servo state, then its coefficient
    double dcBlocker[3];      // the high pass's b0, b1, a1
    double dcBlockerState[4]; // x1, y1
    bool feedLevels = false;
    double levelX1[4], levelX2[4], levelY1[4], levelY2[4];
    double levelCoefficients[5]; // b0, b1, b2, a1, a2 of both envelopes
    double levelScale = 0.0;     // drive times pi / 2
};

struct SimdKernels
{
    /** FIR dot products for count outputs: output j is
        kernel[0] x s_j[0] + ... + kernel[taps - 1] x s_j[taps - 1] over the
        stereo samples s_j = newest - j x inputStride (newest points at output
        0's first sample, older samples lie higher in memory), written to
        out + j x outStride stereo samples. taps is a multiple of 8 and kernel
        16-byte aligned. The sums run in the order of the SSE2 dot product with
        four accumulators. Audio thread. */
    void (*firDotProducts) (const double* kernel, int taps, const double* newest, int inputStride, int count,
                            double* out, int outStride) noexcept;

    /** The Deep flavour's loop on n stereo samples in place: the band split,
        the low band's side-chain, both detectors and low x low gain + high x
        high gain out; with servo, the EQ saturation's servo and high pass step
        in the same loop and their output is added. Audio thread. */
    void (*deepDetectors) (DeepDetectorPair& pair, double* x, int n, DeepServo* servo) noexcept;

    /** count (2 or 3) second-order sections in series over n stereo samples
        in place, sample by sample. coefficients: per section b0, b1, b2, a2,
        a1, each twice (both lanes), 16-byte aligned; histories: per section
        x1, x2, y1, y2 as stereo samples, read and written back. The same
        operations as Biquad::stepWith. Audio thread. */
    void (*runSections) (const double* coefficients, double* histories, int count, double* samples, int n) noexcept;

    const char* name;
};

enum class SimdPath
{
    sse2,
    avx2
};

/** Whether this CPU runs AVX2 code. */
bool cpuHasAvx2() noexcept;

/** The path the next preparations take. At start-up: AVX2 where the CPU has
    it, unless the environment variable KESTRUNE_FORCE_SSE2 is set to anything
    but "" or "0" (read once). */
SimdPath getSimdPath() noexcept;

/** Chooses the path for the next preparations (tests, benchmarks). AVX2 on a
    CPU without it falls back to SSE2; returns the path now in force. */
SimdPath setSimdPath (SimdPath path) noexcept;

/** The entry points of a path (SSE2 for AVX2 where the CPU lacks it). */
const SimdKernels& simdKernelsFor (SimdPath path) noexcept;

/** The entry points of the path in force. */
inline const SimdKernels& activeSimdKernels() noexcept
{
    return simdKernelsFor (getSimdPath());
}

/** Each build's table; only the baseline's may be called without asking cpuHasAvx2. */
extern const SimdKernels sse2SimdKernels;
extern const SimdKernels avx2SimdKernels;
} // namespace kestrune
