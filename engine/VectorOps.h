#pragma once

#include <cstddef>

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
