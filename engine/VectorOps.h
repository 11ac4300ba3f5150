#pragma once

#include <algorithm>
#include <cstddef>

namespace kestrune
{
/** The engine's vector routines on double buffers with stride 1: sum,
    difference and scaling. A block of S_Sample pairs passes as twice as many
    doubles (see doublesIn / asDoubles), since the lanes are independent.

    Audio thread: no allocation; the buffers may be the same array.
*/
inline void vectorAdd (const double* a, const double* b, double* out, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = a[i] + b[i];
}

/** out = a - b, element by element. */
inline void vectorSubtract (const double* a, const double* b, double* out, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = a[i] - b[i];
}

inline void vectorScale (const double* in, double factor, double* out, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = in[i] * factor;
}

/** How many doubles a run of count samples of type T occupies. */
template <typename T>
constexpr std::size_t doublesIn (std::size_t count) noexcept
{
    static_assert (sizeof (T) % sizeof (double) == 0, "a sample is a whole number of doubles");
    return count * (sizeof (T) / sizeof (double));
}

template <typename T>
double* asDoubles (T* samples) noexcept
{
    return reinterpret_cast<double*> (samples);
}

template <typename T>
const double* asDoubles (const T* samples) noexcept
{
    return reinterpret_cast<const double*> (samples);
}

// The same routines on runs of samples (double or S_Sample).

template <typename T>
void scaleSamples (T* samples, int count, double factor) noexcept
{
    vectorScale (asDoubles (samples), factor, asDoubles (samples), doublesIn<T> ((std::size_t) count));
}

template <typename T>
void addSamples (T* samples, const T* other, int count) noexcept
{
    vectorAdd (asDoubles (samples), asDoubles (other), asDoubles (samples), doublesIn<T> ((std::size_t) count));
}

// out = a - b
template <typename T>
void subtractSamples (const T* a, const T* b, T* out, int count) noexcept
{
    vectorSubtract (asDoubles (a), asDoubles (b), asDoubles (out), doublesIn<T> ((std::size_t) count));
}

/** factor x n samples into out: zero except out[factor i] = factor x in[i], the
    input of an interpolation filter at factor times the rate. */
template <typename T>
void zeroStuff (const T* in, int n, int factor, T* out) noexcept
{
    std::fill (out, out + factor * n, T (0.0));
    for (int i = 0; i < n; ++i)
        out[factor * i] = (double) factor * in[i];
}
} // namespace kestrune
