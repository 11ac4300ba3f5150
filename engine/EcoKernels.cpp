/*
 * Supplies the two symmetric Eco filter kernels as full-length tables. Each half is stored once,
 * indexed by distance from the centre tap, and unfold mirrors it into a table of doubles the first
 * time its getter is called. Later calls return a reference to that same table, which lives until
 * the program ends. EqChain's constructor is a caller: it loads both tables into its FIR filters.
 */
#include "engine/EcoKernels.h"

#include <cstdlib>

namespace kestrune
{
namespace
{
// Taps by distance from the centre, 0 to 32: zero at every even distance.
constexpr float halfBandByDistance[] = {
    0.500000238f, 0.316739351f,    0.0f, -0.101475887f,    0.0f, 0.0562221892f,   0.0f, -0.0355987772f,
    0.0f,         0.0235320348f,   0.0f, -0.0156607796f,   0.0f, 0.0102906693f,   0.0f, -0.00659081386f,
    0.0f,         0.00407193415f,  0.0f, -0.00240300619f,  0.0f, 0.00134004932f,  0.0f, -0.000696887204f,
    0.0f,         0.000332014199f, 0.0f, -0.000141100682f, 0.0f, 5.09816709e-05f, 0.0f, -1.38625919e-05f,
    0.0f,
};

// Taps by distance from the centre, 0 to 64: zero at every distance divisible by 4 (the centre excepted).
constexpr float quarterBandByDistance[] = {
    0.25f, 0.2247926f,       0.158346057f,     0.0741709024f,
    0.0f,  -0.0436032861f,   -0.0506697968f,   -0.0302040149f,
    0.0f,  0.0225475132f,    0.0280056577f,    0.0175220799f,
    0.0f,  -0.0139338775f,   -0.0176674388f,   -0.0112276375f,
    0.0f,  0.00911035296f,   0.0116201667f,    0.00741262594f,
    0.0f,  -0.00602926454f,  -0.00768321566f,  -0.00489091035f,
    0.0f,  0.00394934043f,   0.0050077131f,    0.00316936895f,
    0.0f,  -0.00252416567f,  -0.00317531824f,  -0.00199245638f,
    0.0f,  0.00155680545f,   0.00193793932f,   0.0012025435f,
    0.0f,  -0.0009170915f,   -0.00112670427f,  -0.000689529348f,
    0.0f,  0.000510318147f,  0.000616871868f,  0.000371115952f,
    0.0f,  -0.000264650065f, -0.000313515426f, -0.000184620978f,
    0.0f,  0.000125622566f,  0.000145023238f,  8.30698555e-05f,
    0.0f,  -5.31286059e-05f, -5.92231772e-05f, -3.26451918e-05f,
    0.0f,  1.90763403e-05f,  2.01382682e-05f,  1.04198607e-05f,
    0.0f,  -5.14787689e-06f, -4.83349686e-06f, -2.14426609e-06f,
    0.0f,
};

// unfold gets a bare pointer and can't check its reads, so the sizes are checked here. For 65 taps
// the distances run from 0 to 32, which takes 65 / 2 + 1 = 33 entries.
static_assert (sizeof (halfBandByDistance) / sizeof (float) == ecoKernel2xLength / 2 + 1, "one tap per distance");
static_assert (sizeof (quarterBandByDistance) / sizeof (float) == ecoKernel4xLength / 2 + 1, "one tap per distance");

template <int Length>
std::array<double, Length> unfold (const float* byDistance)
{
    std::array<double, Length> table{};
    // With Length 65 the centre is 32: i = 31 and i = 33 both read distance 1, while i = 0 and i =
    // 64 read distance 32, the last entry.
    const int centre = Length / 2;
    for (int i = 0; i < Length; ++i)
        table[(size_t) i] = (double) byDistance[std::abs (i - centre)];
    return table;
}
} // namespace

const std::array<double, ecoKernel2xLength>& getEcoKernel2xTable()
{
    // Initialising a local static is thread-safe, so first calls from several threads still build
    // one table.
    static const auto table = unfold<ecoKernel2xLength> (halfBandByDistance);
    return table;
}

const std::array<double, ecoKernel4xLength>& getEcoKernel4xTable()
{
    static const auto table = unfold<ecoKernel4xLength> (quarterBandByDistance);
    return table;
}
} // namespace kestrune
