#pragma once

#include "engine/AnalogPrototype.h"

#include <vector>

namespace kestrune
{
/** The second-order sections of a Chebyshev type I lowpass of order 2 n with
    0.05 dB passband ripple ending at 1 rad/s. Each section has unity gain at
    DC; they come from the pole pair nearest the imaginary axis (highest Q) to
    the farthest. n = 0 gives an empty list. */
std::vector<AnalogPrototype> ChebyshevPrototype (int n);
} // namespace kestrune
