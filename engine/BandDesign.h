#pragma once

#include "engine/AnalogPrototype.h"
#include "engine/Biquad.h"

/* Band designs of the equaliser. Every design is a pure function of its
   inputs: g the linear gain, q the quality factor, f the frequency as a
   fraction of the processing rate fs (Hz). Each returns the digital section,
   a bilinear transform prewarped at its design frequency, and the analogue
   prototype it stands for (s in rad/s), which the responses and the Live
   correction read.

   Degenerate inputs give a constant section, never an unstable one: a design
   at or above half the rate, or with q <= 0, is the constant its formulas
   reduce to. A gain outside -120..+120 dB is held at that limit. */

namespace kestrune
{
struct SectionDesign
{
    BiquadCoefficients section;
    AnalogPrototype prototype;
};

enum class ShelfSide
{
    low,
    high
};

/** The bell of every model; the same function serves the expression language. */
SectionDesign designPeak (double g, double q, double f, double fs);

/** High shelf; the pass-through section from f = 0.39 on, where its Q
    correction no longer holds (its prototype still describes the shelf). */
SectionDesign designHighShelf (double g, double q, double f, double fs);

SectionDesign designLowShelf (double g, double q, double f, double fs);

/** The "British" shelf with damping d: its numerator and denominator share the
    s term, and its corner is moved so that it reaches half its gain in
    decibels exactly at f. */
SectionDesign designSimpleShelf (ShelfSide side, double g, double d, double f, double fs);

/** The Q of a built-in model's bell at linear gain g (0.5 for unknown models). */
double bellQForGain (int model, double g);

/** The Q of the "Soviet" bell and shelves: ratio boostRatio for gains of at
    least 0 dB, cutRatio below, capped at 1. */
double sovietQ (double g, double boostRatio, double cutRatio);

/** The design a built-in model (or any model value but 4) gives band 0 (low),
    1 (mid) or 2 (high) with the given shape. */
SectionDesign designBuiltInBand (int model, int band, int shape, double g, double f, double fs);

/** Gains in decibels, as the models' formulas use them. */
double gainToDecibels (double g);
} // namespace kestrune
