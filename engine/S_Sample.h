#pragma once

#include <cmath>
#include <emmintrin.h>

namespace kestrune
{
/** One stereo sample: left and right held together in one SSE2 register.

    Every operation is lane-wise and the lanes never interact, so a template
    written for a sample type T gives the stereo engine with S_Sample and the
    mono engine with double from the same source text.
*/
struct S_Sample
{
    __m128d v;

    S_Sample() noexcept : v (_mm_setzero_pd()) {}
    explicit S_Sample (double both) noexcept : v (_mm_set1_pd (both)) {}
    S_Sample (double leftValue, double rightValue) noexcept : v (_mm_set_pd (rightValue, leftValue)) {}
    explicit S_Sample (__m128d value) noexcept : v (value) {}

    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    S_Sample& operator+= (S_Sample other) noexcept
    {
        v = _mm_add_pd (v, other.v);
        return *this;
    }

    S_Sample& operator-= (S_Sample other) noexcept
    {
        v = _mm_sub_pd (v, other.v);
        return *this;
    }

    S_Sample& operator*= (S_Sample other) noexcept
    {
        v = _mm_mul_pd (v, other.v);
        return *this;
    }

    S_Sample& operator*= (double factor) noexcept
    {
        v = _mm_mul_pd (v, _mm_set1_pd (factor));
        return *this;
    }
};

inline S_Sample operator+ (S_Sample a, S_Sample b) noexcept
{
    return S_Sample (_mm_add_pd (a.v, b.v));
}
inline S_Sample operator- (S_Sample a, S_Sample b) noexcept
{
    return S_Sample (_mm_sub_pd (a.v, b.v));
}
inline S_Sample operator- (S_Sample a) noexcept
{
    return S_Sample (_mm_sub_pd (_mm_setzero_pd(), a.v));
}
inline S_Sample operator* (S_Sample a, S_Sample b) noexcept
{
    return S_Sample (_mm_mul_pd (a.v, b.v));
}
inline S_Sample operator* (double factor, S_Sample a) noexcept
{
    return S_Sample (_mm_mul_pd (_mm_set1_pd (factor), a.v));
}
inline S_Sample operator* (S_Sample a, double factor) noexcept
{
    return S_Sample (_mm_mul_pd (a.v, _mm_set1_pd (factor)));
}
inline S_Sample operator/ (S_Sample a, S_Sample b) noexcept
{
    return S_Sample (_mm_div_pd (a.v, b.v));
}
inline S_Sample operator/ (S_Sample a, double divisor) noexcept
{
    return S_Sample (_mm_div_pd (a.v, _mm_set1_pd (divisor)));
}
inline S_Sample operator/ (double dividend, S_Sample a) noexcept
{
    return S_Sample (_mm_div_pd (_mm_set1_pd (dividend), a.v));
}

/* Lane-wise helpers with one spelling for both sample types. min and max follow
   SSE2's rule (a < b ? a : b), so a NaN lane behaves the same in mono and stereo. */

inline double laneAbs (double a) noexcept
{
    return std::fabs (a);
}
inline double laneMin (double a, double b) noexcept
{
    return a < b ? a : b;
}
inline double laneMax (double a, double b) noexcept
{
    return a > b ? a : b;
}

inline S_Sample laneAbs (S_Sample a) noexcept
{
    // Clearing the sign bit is exact for every value, NaN included.
    return S_Sample (_mm_andnot_pd (_mm_set1_pd (-0.0), a.v));
}

inline S_Sample laneMin (S_Sample a, S_Sample b) noexcept
{
    return S_Sample (_mm_min_pd (a.v, b.v));
}
inline S_Sample laneMax (S_Sample a, S_Sample b) noexcept
{
    return S_Sample (_mm_max_pd (a.v, b.v));
}

inline double laneSqrt (double a) noexcept
{
    return std::sqrt (a);
}
inline S_Sample laneSqrt (S_Sample a) noexcept
{
    return S_Sample (_mm_sqrt_pd (a.v));
}

/** a held to [low, high], as laneMax then laneMin. */
template <typename T>
inline T laneClamp (T a, double low, double high) noexcept
{
    return laneMin (laneMax (a, T (low)), T (high));
}

/** +1 where a > b, -1 where a < b, 0 where they are equal (or unordered). */
inline double laneCompareSign (double a, double b) noexcept
{
    return (double) (a > b) - (double) (a < b);
}
inline S_Sample laneCompareSign (S_Sample a, S_Sample b) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    return S_Sample (_mm_sub_pd (_mm_and_pd (_mm_cmpgt_pd (a.v, b.v), one), _mm_and_pd (_mm_cmplt_pd (a.v, b.v), one)));
}
} // namespace kestrune
