#include "engine/RealFft.h"

#include <cmath>
#include <complex>
#include <cstring>

/* How the transform works.

   The factor list p_1 .. p_nf multiplies to N. The forward transform is a
   decimation in time run from the innermost level outwards, one pass per
   factor from the last to the first; the backward transform undoes the passes
   in the opposite order. A pass with factor p sees l1 groups (l1 the product of
   the factors before p) and combines, in each group, p half-complex spectra of
   length ido (ido the product of the factors after p) into one half-complex
   spectrum of length L = p ido:

       S[i + ido r] = sum over j of W_L^(j i) W_p^(j r) T_j[i],  W_n = e^(-2 pi i / n)

   Input of a forward pass: element i of T_j of group k at i + ido (k + l1 j);
   output: position q of S of group k at q + L k. Real sequences keep only half
   of each spectrum: half-complex order is Re X_0, Re X_1, Im X_1, Re X_2, ...,
   and Re X_(n/2) last for even n. The twiddles W_L^(j m) for m = 1 .. (ido-1)/2
   come from a table built once per plan, one block of ido values per j. */

namespace kestrune
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int maxFactors = 13;

using Complex = std::complex<double>;

// Plain complex product: std::complex's operator* recovers infinities and NaNs
// through a library call, which the transform of finite data never needs.
inline Complex mul (Complex a, Complex b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

// Reads value q of a half-complex spectrum of length n (any q in 0 .. n-1).
inline Complex readHalfComplex (const double* h, int n, int q) noexcept
{
    if (q == 0)
        return { h[0], 0.0 };
    if (2 * q < n)
        return { h[2 * q - 1], h[2 * q] };
    if (2 * q == n)
        return { h[n - 1], 0.0 };
    return std::conj (Complex (h[2 * (n - q) - 1], h[2 * (n - q)]));
}

// Stores value q of a spectrum of length n; a value above n/2 is stored as the
// conjugate of its mirror, which is where half-complex order keeps it.
inline void writeHalfComplex (double* h, int n, int q, Complex value) noexcept
{
    if (q == 0)
        h[0] = value.real();
    else if (2 * q < n)
    {
        h[2 * q - 1] = value.real();
        h[2 * q] = value.imag();
    }
    else if (2 * q == n)
        h[n - 1] = value.real();
    else
    {
        h[2 * (n - q) - 1] = value.real();
        h[2 * (n - q)] = -value.imag();
    }
}

// Roots of one pass: root[t] = e^(-i pi t / p) for t = 0 .. 2p-1, so that
// root[2t] = W_p^t and root[2t+1] serves the Nyquist column of even ido.
struct PassRoots
{
    Complex root[10];

    explicit PassRoots (int p)
    {
        for (int t = 0; t < 2 * p; ++t)
        {
            const double angle = -0.5 * twoPi * (double) t / (double) p;
            root[t] = { std::cos (angle), std::sin (angle) };
        }
    }

    /** W_p to the power exponent (any sign). */
    Complex rootPower (int p, int exponent) const noexcept { return root[2 * (((exponent % p) + p) % p)]; }
    Complex half (int p, int exponent) const noexcept { return root[((exponent % (2 * p)) + 2 * p) % (2 * p)]; }
};

inline Complex twiddle (const double* table, int ido, int j, int m) noexcept
{
    const double* block = table + (j - 1) * ido + 2 * (m - 1);
    return { block[0], -block[1] }; // W_L^(j m) = cos - i sin of the stored angle
}

void forwardPass (int p, int l1, int ido, const double* in, double* out, const double* table) noexcept
{
    const PassRoots roots (p);
    const int length = p * ido;
    Complex u[5];

    for (int k = 0; k < l1; ++k)
    {
        double* s = out + length * k;
        auto inputBlock = [&] (int j) { return in + ido * (k + l1 * j); };

        for (int m = 0; m <= ido / 2; ++m)
        {
            const bool nyquistColumn = ido % 2 == 0 && m == ido / 2;

            for (int j = 0; j < p; ++j)
            {
                const Complex t = readHalfComplex (inputBlock (j), ido, m);
                if (j == 0 || m == 0)
                    u[j] = t;
                else if (nyquistColumn)
                    u[j] = mul (t, roots.half (p, j)); // W_L^(j ido/2) = e^(-i pi j / p)
                else
                    u[j] = mul (t, twiddle (table, ido, j, m));
            }

            // Outputs of column m are q = m + ido r; each is written once, at q
            // or at its mirror, and the columns 0 and ido/2 need only half of r.
            const int rCount = (m == 0 || nyquistColumn) ? p / 2 + 1 : p;
            for (int r = 0; r < rCount; ++r)
            {
                const int q = m + ido * r;
                if (m == 0 || nyquistColumn)
                    if (2 * q > length)
                        continue;

                Complex sum = u[0];
                for (int j = 1; j < p; ++j)
                    sum += mul (u[j], roots.rootPower (p, j * r));

                writeHalfComplex (s, length, q, sum);
            }
        }
    }
}

void backwardPass (int p, int l1, int ido, const double* in, double* out, const double* table) noexcept
{
    const PassRoots roots (p);
    const int length = p * ido;
    Complex v[5];

    for (int k = 0; k < l1; ++k)
    {
        const double* s = in + length * k;
        auto outputBlock = [&] (int j) { return out + ido * (k + l1 * j); };

        for (int m = 0; m <= ido / 2; ++m)
        {
            const bool nyquistColumn = ido % 2 == 0 && m == ido / 2;

            for (int r = 0; r < p; ++r)
                v[r] = readHalfComplex (s, length, m + ido * r);

            for (int j = 0; j < p; ++j)
            {
                Complex sum = v[0];
                for (int r = 1; r < p; ++r)
                    sum += mul (v[r], roots.rootPower (p, -j * r));

                if (j != 0 && m != 0)
                    sum = mul (sum, nyquistColumn ? roots.half (p, -j) : std::conj (twiddle (table, ido, j, m)));

                writeHalfComplex (outputBlock (j), ido, m, sum);
            }
        }
    }
}
} // namespace

struct RealFft::Plan
{
    int size = 0;
    int halfSize = 0;
    int factors[maxFactors + 2] = {}; // N, count, then the factors
    AlignedBuffer<double, 64> twiddles;

    int factorCount() const noexcept { return factors[1]; }
    int factor (int i) const noexcept { return factors[2 + i]; }
};

RealFft::RealFft (int requestedSize) : size (requestedSize)
{
    if (requestedSize <= 0 || requestedSize % 2 != 0)
        return;

    auto newPlan = std::make_unique<Plan>();
    newPlan->size = requestedSize;
    newPlan->halfSize = requestedSize / 2;

    // Factors 4 first; a remaining 2 goes to the front; then 3s and 5s.
    int remaining = requestedSize;
    int count = 0;
    for (int candidate : { 4, 2, 3, 5 })
    {
        while (remaining % candidate == 0 && count < maxFactors)
        {
            remaining /= candidate;
            newPlan->factors[2 + count++] = candidate;

            if (candidate == 2 && count > 1)
            {
                for (int i = count - 1; i > 0; --i)
                    newPlan->factors[2 + i] = newPlan->factors[1 + i];
                newPlan->factors[2] = 2;
            }
        }
    }

    if (remaining != 1)
        return;

    newPlan->factors[0] = requestedSize;
    newPlan->factors[1] = count;

    newPlan->twiddles.allocate ((size_t) requestedSize);
    int base = 0;
    int l1 = 1;
    for (int pass = 0; pass < count - 1; ++pass)
    {
        const int p = newPlan->factor (pass);
        const int ido = requestedSize / (l1 * p);
        for (int j = 1; j < p; ++j)
            for (int m = 1; 2 * m < ido; ++m)
            {
                const double angle = (double) (m * j * l1) * (twoPi / (double) requestedSize);
                double* pair = newPlan->twiddles.get() + base + (j - 1) * ido + 2 * (m - 1);
                pair[0] = std::cos (angle);
                pair[1] = std::sin (angle);
            }

        base += (p - 1) * ido;
        l1 *= p;
    }

    plan = std::move (newPlan);
}

RealFft::~RealFft() = default;

std::vector<int> RealFft::getFactors() const
{
    if (plan == nullptr)
        return {};
    return { plan->factors + 2, plan->factors + 2 + plan->factorCount() };
}

bool RealFft::perform (const double* input, double* output, double* work, int direction) const
{
    if (plan == nullptr)
        return false;

    std::vector<double> temporary;
    if (work == nullptr)
    {
        temporary.resize ((size_t) size);
        work = temporary.data();
    }

    if (direction == 0)
        forward (input, output, work);
    else
        backward (input, output, work);

    return true;
}

void RealFft::forward (const double* input, double* output, double* work) const noexcept
{
    const int n = size;
    const int count = plan->factorCount();
    const double* table = plan->twiddles.get();

    // Pick the first destination so that the last pass lands in output, unless
    // the first pass would then overwrite its own input.
    bool toOutput = (count - 1) % 2 == 0;
    if (toOutput && input == output)
        toOutput = false;

    const double* source = input;
    int l2 = n;
    int tableIndex = n - 1;
    for (int pass = count - 1; pass >= 0; --pass)
    {
        const int p = plan->factor (pass);
        const int l1 = l2 / p;
        const int ido = n / l2;
        tableIndex -= (p - 1) * ido;

        double* destination = toOutput ? output : work;
        forwardPass (p, l1, ido, source, destination, table + tableIndex);
        source = destination;
        toOutput = !toOutput;
        l2 = l1;
    }

    if (source != output)
        std::memcpy (output, source, sizeof (double) * (size_t) n);

    // Half-complex to packed: Re X_(N/2) moves to index 1.
    const double nyquist = output[n - 1];
    std::memmove (output + 2, output + 1, sizeof (double) * (size_t) (n - 2));
    output[1] = nyquist;
}

void RealFft::backward (const double* input, double* output, double* work) const noexcept
{
    const int n = size;
    const int count = plan->factorCount();
    const double* table = plan->twiddles.get();

    // The reordering is one more write: start where the last pass ends in output.
    bool toOutput = count % 2 == 0 && input != output;

    double* unpacked = toOutput ? output : work;
    const double nyquist = input[1];
    unpacked[0] = input[0];
    std::memmove (unpacked + 1, input + 2, sizeof (double) * (size_t) (n - 2));
    unpacked[n - 1] = nyquist;
    toOutput = !toOutput;

    const double* source = unpacked;
    int l1 = 1;
    int tableIndex = 0;
    for (int pass = 0; pass < count; ++pass)
    {
        const int p = plan->factor (pass);
        const int ido = n / (l1 * p);

        double* destination = toOutput ? output : work;
        backwardPass (p, l1, ido, source, destination, table + tableIndex);
        source = destination;
        toOutput = !toOutput;
        tableIndex += (p - 1) * ido;
        l1 *= p;
    }

    if (source != output)
        std::memcpy (output, source, sizeof (double) * (size_t) n);
}
} // namespace kestrune
