#pragma once

#include <cstdint>

/* The engine's choice values. They are stored as int32 in the records and
   cores, so each enumeration lives in a struct of its own name: EqModel::german
   is an int and needs no cast where a record field is compared with it. */

namespace kestrune
{
/** Model type of a core; 0 to 3 are the built-in models. */
struct EqModel
{
    enum : int32_t
    {
        american = 0,
        british = 1,
        german = 2,
        soviet = 3,
        custom = 4 // the bands are designed by the model's expression
    };
};

struct QualityMode
{
    enum : int32_t
    {
        full = 0,
        eco = 1,
        live = 2
    };
};

/** The oversampling of Full and Eco, and of Live's saturation, at a host rate:
    4 below 50 kHz, 2 below 100 kHz, else 1. */
inline int oversamplingFactorFor (double hostRate) noexcept
{
    return hostRate < 50000.0 ? 4 : hostRate < 100000.0 ? 2 : 1;
}

struct ChannelMode
{
    enum : int32_t
    {
        mono = 0,
        stereo = 1,
        sum = 2,
        diff = 3,
        left = 4,
        right = 5
    };
};

struct OutputStageModel
{
    enum : int32_t
    {
        linear = 0, // the stage is skipped
        silky = 1,
        mellow = 2,
        deep = 3,
        funky = 4
    };
};

/** Shape of a band. Low band: 0 low shelf, 1 bell. Mid band: 0 bell, 1 narrow
    bell. High band: 0 high shelf, 1 bell. Any other value designs a bell. */
struct BandShape
{
    enum : int32_t
    {
        shelf = 0,
        bell = 1,
        midBell = 0,
        midNarrowBell = 1
    };
};
} // namespace kestrune
