#pragma once

#include <array>

/* The two fixed FIR kernels of the Eco quality: a 65-tap half-band kernel for
   factor 2 and a 129-tap quarter-band kernel for factor 4. Both are symmetric,
   end in a zero tap, and every tap is a single-precision number; the tables
   hold those numbers as doubles. */

namespace kestrune
{
constexpr int ecoKernel2xLength = 65;
constexpr int ecoKernel4xLength = 129;

const std::array<double, ecoKernel2xLength>& getEcoKernel2xTable();
const std::array<double, ecoKernel4xLength>& getEcoKernel4xTable();
} // namespace kestrune
