#pragma once

#include "engine/Biquad.h"
#include "engine/FirstOrderSection.h"
#include "engine/S_Sample.h"

/* The curves of the two non-linear stages, lane-wise for both sample types. */

namespace kestrune
{
/** tanh(e) / e through the [7/6] Padé approximant of tanh: 1 at 0, falling
    towards 1/28 for large e. Computed as e x numerator / denominator / e, so
    callers keep e away from 0 (they add 1e-18). */
template <typename T>
inline T tanhRatio (T e) noexcept
{
    const T e2 = e * e;
    const T e4 = e2 * e2;
    const T e6 = e4 * e2;
    const T numerator = e6 + 378.0 * e4 + 17325.0 * e2 + T (135135.0);
    const T denominator = 28.0 * e6 + 3150.0 * e4 + 62370.0 * e2 + T (135135.0);
    return e * numerator / denominator / e;
}

/** Input range of the EQ saturation's polynomial. The bounds are not
    symmetric: the curve's even terms make its two ends differ. */
constexpr double softClipLowest = -1.927384823613229;
constexpr double softClipHighest = 1.925547073273503;

/** The EQ saturation's curve c1 u + ... + c8 u^8 (no constant term). The powers
    are paired so that the recursion through the servo waits on three
    multiplications rather than eight. */
template <typename T>
inline T softClipPolynomial (T u) noexcept
{
    constexpr double c1 = 1.043653138515045, c2 = 0.051012188210767, c3 = -0.048182108389193, c4 = -0.076851680685586,
                     c5 = -0.076851680685586, c6 = 0.019456557521838, c7 = 0.011322488095808, c8 = -0.001614452827801;
    const T u2 = u * u;
    const T u4 = u2 * u2;
    const T low = (c1 * u + c2 * u2) + u2 * (c3 * u + c4 * u2);
    const T high = (c5 * u + c6 * u2) + u2 * (c7 * u + c8 * u2);
    return low + u4 * high;
}

/** One step of the EQ saturation's servo on a sample of the boost part: the
    change the soft clip makes to it comes back, and state gathers the curve's
    output, which drives the offset of its even terms towards 0. g scales the
    boost part to the curve's working level. */
template <typename T>
inline T softClipServoStep (T boost, double g, T& state, T coefficient) noexcept
{
    const T scaled = boost * g;
    const T u = laneClamp (scaled - state, softClipLowest, softClipHighest);
    const T shaped = softClipPolynomial (u);
    state = state + coefficient * shaped;
    return (shaped - scaled) / g;
}

/** The servo's loop over a chunk of the boost part. An output stage may run
    it inside its own loop (they share no data), and then marks it done; it may
    feed the saturation's level envelope there too (levelFed), and run the
    change through dcBlocker and add it to the block it writes (finished). */
template <typename T>
struct SoftClipServo
{
    const T* boost;
    T* change;
    double g;
    T* state;
    T coefficient;
    Biquad<T>* levelEnvelope; // fed with the boost part times levelScale
    double levelScale;
    FirstOrderSection<T>* dcBlocker; // the high pass the change goes through before it is added
    bool done = false;
    bool levelFed = false;
    bool finished = false;

    /** Audio thread. */
    void run (int n) noexcept
    {
        T s = *state;
        for (int i = 0; i < n; ++i)
            change[i] = softClipServoStep (boost[i], g, s, coefficient);
        *state = s;
        done = true;
    }
};
} // namespace kestrune
