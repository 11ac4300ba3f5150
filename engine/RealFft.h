#pragma once

#include "engine/AlignedBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrune
{
/** Real discrete Fourier transform of double sequences by a mixed-radix
    scheme of radices 4, 2, 3 and 5, without normalisation.

    Packed spectrum (forward output, backward input) for even N:
    [0] Re X_0, [1] Re X_(N/2), [2k] Re X_k, [2k + 1] Im X_k for k = 1 .. N/2 - 1,
    with X_k = sum of x_n e^(-2 pi i k n / N). Forward then backward gives N times
    the input.

    The plan is read-only once built, so several threads may transform with one
    plan at once as long as each call has arrays of its own.
*/
class RealFft
{
public:
    /** Builds the plan; none is made when size is not a positive even number
        whose prime factors are all 2, 3 or 5. */
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    bool isValid() const noexcept { return plan != nullptr; }
    int getSize() const noexcept { return size; }

    /** The factors in the order in which the passes use them (empty without a plan). */
    std::vector<int> getFactors() const;

    /** direction 0: real sequence in input -> packed spectrum in output; any
        other direction: packed spectrum -> real sequence. input and output may
        be the same array; work, when given, must be a third array of N doubles
        (without it the call allocates one). Returns false, touching nothing,
        when there is no plan. */
    bool perform (const double* input, double* output, double* work, int direction) const;

private:
    struct Plan;

    void forward (const double* input, double* output, double* work) const noexcept;
    void backward (const double* input, double* output, double* work) const noexcept;

    std::unique_ptr<Plan> plan;
    int size = 0;
};
} // namespace kestrune
