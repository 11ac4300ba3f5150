#include "engine/CorrectionKernel.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** Designs the kernel for wanted / actual given as functions of the bin's
    frequency (a fraction of the rate, 0 .. 0.5). */
template <typename Wanted, typename Actual>
std::vector<double> design (int halfSize, Wanted wanted, Actual actual)
{
    std::vector<std::complex<double>> a ((size_t) halfSize + 1), d ((size_t) halfSize + 1);
    for (int k = 0; k <= halfSize; ++k)
    {
        const double f = 0.5 * k / halfSize;
        a[(size_t) k] = wanted (f);
        d[(size_t) k] = actual (f);
    }

    const int size = 2 * halfSize;
    RealFft fft (size);
    std::vector<double> buffer ((size_t) size), output ((size_t) size), work ((size_t) size);
    std::vector<double> kernel ((size_t) halfSize, 99.0);
    const int length = designCorrectionKernel (a.data(), d.data(), halfSize, fft, buffer.data(), output.data(),
                                               work.data(), kernel.data());
    kernel.resize ((size_t) length);
    return kernel;
}

std::complex<double> one (double)
{
    return 1.0;
}

/** 1 - a e^(-j 2 pi f): the response of the two taps 1, -a. */
std::complex<double> twoTaps (double a, double f)
{
    return 1.0 - a * std::polar (1.0, -2.0 * pi * f);
}
} // namespace

TEST (CorrectionKernelTest, EqualResponsesGiveAUnitImpulse)
{
    for (int halfSize : { 128, 144, 288, 576 })
    {
        const auto bell = [] (double f) { return std::complex<double> (1.0 + f, 0.3 - f); };
        const auto kernel = design (halfSize, bell, bell);
        ASSERT_GE (kernel.size(), 1u);
        EXPECT_NEAR (kernel[0], 1.0, 1e-12) << halfSize;
        for (size_t n = 1; n < kernel.size(); ++n)
            EXPECT_LT (std::fabs (kernel[n]), 1e-5) << halfSize << ", tap " << n;
    }
}

TEST (CorrectionKernelTest, KernelIsTheMinimumPhaseFilterOfTheWantedMagnitude)
{
    // |1 - 0.5 e^-jw| has the zero 0.5 inside the unit circle: its minimum-phase
    // realisation is the taps 1, -0.5 themselves. |1 - 2 e^-jw| is the same
    // magnitude times 2 with the zero reflected outside: minimum phase gives
    // 2, -1. Only the magnitudes enter the design.
    struct Case
    {
        double a, first, second;
    };
    for (const Case& c : { Case{ 0.5, 1.0, -0.5 }, Case{ 2.0, 2.0, -1.0 }, Case{ -0.8, 1.0, 0.8 } })
    {
        const auto kernel = design (
            128, [&] (double f) { return twoTaps (c.a, f); }, one);
        ASSERT_GE (kernel.size(), 2u);
        EXPECT_NEAR (kernel[0], c.first, 1e-9) << c.a;
        EXPECT_NEAR (kernel[1], c.second, 1e-9) << c.a;
        for (size_t n = 2; n < kernel.size(); ++n)
            EXPECT_LT (std::fabs (kernel[n]), 1e-5) << c.a << ", tap " << n;
        // Cut just after the last significant tap.
        EXPECT_LE (kernel.size(), 4u) << c.a;
    }
}

TEST (CorrectionKernelTest, KernelMagnitudeIsTheRatioOfTheResponses)
{
    // A smooth ratio: a first-order shelf over a second one.
    const auto shelf = [] (double g, double fc)
    {
        return [=] (double f)
        {
            const std::complex<double> s (0.0, f / fc);
            return (g * s + 1.0) / (s + 1.0);
        };
    };
    const int halfSize = 144;
    const auto kernel = design (halfSize, shelf (2.0, 0.1), shelf (1.5, 0.2));
    EXPECT_LE ((int) kernel.size(), halfSize);
    for (int k = 0; k <= halfSize; k += 3)
    {
        const double f = 0.5 * k / halfSize;
        const double expected = std::abs (shelf (2.0, 0.1) (f)) / std::abs (shelf (1.5, 0.2) (f));
        EXPECT_NEAR (toDb (kernelMagnitude (kernel.data(), (int) kernel.size(), f)), toDb (expected), 0.01) << k;
    }
}

TEST (CorrectionKernelTest, NullsAndRoughRatiosStayFiniteAndWithinMTaps)
{
    // A null in either response counts as -144 dB; a ratio that does not
    // decay in time keeps all M taps.
    const int halfSize = 128;
    const auto nullAtQuarter = [] (double f) { return std::complex<double> (f == 0.25 ? 0.0 : 1.0, 0.0); };
    for (const auto& kernel : { design (halfSize, nullAtQuarter, one), design (halfSize, one, nullAtQuarter) })
    {
        EXPECT_LE ((int) kernel.size(), halfSize);
        for (double tap : kernel)
            EXPECT_TRUE (std::isfinite (tap));
    }

    const auto alternating = [] (double f)
    { return std::complex<double> ((int) std::lround (f * 256) % 2 ? 4.0 : 0.25); };
    EXPECT_EQ ((int) design (halfSize, alternating, one).size(), halfSize);
}
} // namespace kestrune
