/*
 * Checks a real-input FFT against a slow DFT, against spectra known in closed form and by a round
 * trip. The last argument of perform picks the direction, 0 for forward and 1 for backward, and
 * neither direction scales, so a round trip multiplies the signal by its size. Spectra share one
 * packed layout: DC in slot 0, Nyquist in slot 1, then the real and imaginary parts of bins 1 to
 * n/2 - 1 in pairs. naivePackedDft writes that same layout, which lets the tests compare slot by
 * slot.
 */
#include "engine/RealFft.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kestrune
{
using kestrune::test::pi;

namespace
{

// Values lie in [-1, 1). The generator is seeded on each call, so a failing size fails again with
// the same signal.
std::vector<double> randomSignal (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = distribution (generator);
    return x;
}

// The packed spectrum straight from the definition of the DFT, in long double.
std::vector<double> naivePackedDft (const std::vector<double>& x)
{
    const int n = (int) x.size();
    // n must be even. With n = 8, bin 0 goes to slot 0, bin 4 to slot 1 and bins 1 to 3 fill slots
    // 2 to 7.
    std::vector<double> packed ((size_t) n);
    for (int k = 0; k <= n / 2; ++k)
    {
        long double re = 0.0L, im = 0.0L;
        for (int t = 0; t < n; ++t)
        {
            // Taking k * t modulo n first keeps the angle within one turn, where cos and sin are
            // most accurate: k = 3, t = 5, n = 8 gives 15 % 8 = 7, an angle of -2 pi * 7 / 8.
            const long double angle = -2.0L * (long double) pi * (long double) ((long long) k * t % n) / n;
            re += x[(size_t) t] * std::cos (angle);
            im += x[(size_t) t] * std::sin (angle);
        }
        // For real input the imaginary parts at DC and Nyquist are zero, which is what frees slot
        // 1 for the Nyquist value.
        if (k == 0)
            packed[0] = (double) re;
        else if (k == n / 2)
            packed[1] = (double) re;
        else
        {
            packed[(size_t) (2 * k)] = (double) re;
            packed[(size_t) (2 * k + 1)] = (double) im;
        }
    }
    return packed;
}

double largestMagnitude (const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max (m, std::fabs (x));
    return m;
}
} // namespace

TEST (RealFftTest, FactorsSizesWithFoursFirstAndATwoInFront)
{
    // 256 is a pure power of four. 96 is 32 * 3, and 32 is 4 * 4 with a single 2 left over, which
    // moves to the front.
    EXPECT_EQ (RealFft (256).getFactors(), (std::vector<int>{ 4, 4, 4, 4 }));
    EXPECT_EQ (RealFft (96).getFactors(), (std::vector<int>{ 2, 4, 4, 3 }));
    EXPECT_EQ (RealFft (10).getFactors(), (std::vector<int>{ 2, 5 }));
    EXPECT_EQ (RealFft (1152).getFactors(), (std::vector<int>{ 2, 4, 4, 4, 3, 3 }));
}

TEST (RealFftTest, RefusesUnsupportedSizesCleanly)
{
    // 14 is even but contains the factor 7; 15 has only the factors 3 and 5 and is refused for
    // being odd.
    for (int size : { 0, -4, 14, 15, 7, 1 })
    {
        const RealFft fft (size);
        EXPECT_FALSE (fft.isValid()) << size;
        EXPECT_TRUE (fft.getFactors().empty()) << size;

        // The 1.0 is a marker: a refused transform must leave it alone even though input and
        // output are the same array.
        double buffer[16] = { 1.0 };
        EXPECT_FALSE (fft.perform (buffer, buffer, nullptr, 0)) << size;
        EXPECT_EQ (buffer[0], 1.0);
    }
}

TEST (RealFftTest, ForwardMatchesTheDefinitionOfTheDft)
{
    // The engine's sizes and small ones that put every radix in every position.
    for (int n : { 256, 288, 512, 576, 1152, 2, 4, 6, 8, 10, 12, 18, 20, 30, 50, 60, 96, 120, 150, 250, 360, 750 })
    {
        const RealFft fft (n);
        ASSERT_TRUE (fft.isValid()) << n;
        const auto x = randomSignal (n, (unsigned) n);
        std::vector<double> out ((size_t) n), work ((size_t) n);
        fft.perform (x.data(), out.data(), work.data(), 0);

        const auto expected = naivePackedDft (x);
        // The tolerance follows the largest bin, because rounding errors spread over the whole
        // spectrum and a bin near zero cannot meet a limit relative to itself.
        const double scale = largestMagnitude (expected);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (out[(size_t) i], expected[(size_t) i], 1e-12 * scale) << "size " << n << " index " << i;
    }
}

TEST (RealFftTest, ForwardThenBackwardGivesNTimesTheInput)
{
    for (int n : { 256, 288, 512, 576, 1152, 30, 96 })
    {
        const RealFft fft (n);
        const auto x = randomSignal (n, 1000u + (unsigned) n);
        std::vector<double> spectrum ((size_t) n), back ((size_t) n), work ((size_t) n);

        fft.perform (x.data(), spectrum.data(), work.data(), 0);
        fft.perform (spectrum.data(), back.data(), work.data(), 1);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (back[(size_t) i], n * x[(size_t) i], 1e-12 * n) << n << " " << i;

        // In place, and without a work array.
        std::vector<double> inPlace = x;
        fft.perform (inPlace.data(), inPlace.data(), nullptr, 0);
        // Exact equality is meant: sharing the array or leaving out the work array must not change
        // a single bit.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (inPlace[(size_t) i], spectrum[(size_t) i]) << n << " " << i;
        fft.perform (inPlace.data(), inPlace.data(), work.data(), 1);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (inPlace[(size_t) i], n * x[(size_t) i], 1e-12 * n) << n << " " << i;
    }
}

TEST (RealFftTest, ClosedFormSpectra)
{
    const int n = 288;
    const RealFft fft (n);
    std::vector<double> x ((size_t) n), out ((size_t) n);

    // Unit impulse: 1 at DC and Nyquist, then pairs (1, 0).
    x[0] = 1.0;
    fft.perform (x.data(), out.data(), nullptr, 0);
    // Slots 0 and 1 and the later even slots hold real parts, all 1; odd slots from 3 on hold
    // imaginary parts, all 0.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (out[(size_t) i], (i < 2 || i % 2 == 0) ? 1.0 : 0.0, 1e-14) << i;

    // Constant 1: N at DC only. Alternating: N at Nyquist only.
    for (int pattern = 0; pattern < 2; ++pattern)
    {
        for (int t = 0; t < n; ++t)
            x[(size_t) t] = pattern == 0 ? 1.0 : (t % 2 == 0 ? 1.0 : -1.0);
        fft.perform (x.data(), out.data(), nullptr, 0);
        // The pattern number doubles as the slot of the peak: 0 for the constant (DC), 1 for the
        // alternating signal (Nyquist).
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (out[(size_t) i], i == pattern ? (double) n : 0.0, 1e-12) << pattern << " " << i;
    }

    // Backward of N at DC: N at every index.
    std::fill (x.begin(), x.end(), 0.0);
    x[0] = n;
    fft.perform (x.data(), out.data(), nullptr, 1);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (out[(size_t) i], (double) n, 1e-12) << i;
}
} // namespace kestrune
