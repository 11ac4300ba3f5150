#pragma once

namespace kestrune
{
/** Coefficients of a first-order section: y = b0 x + b1 x1 + a1 y1. */
struct FirstOrderCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double a1 = 0.0;
};

/** One first-order recursive section over the sample type T (double for the
    output stage's scalar drive smoother). Copies behave as Biquad's do:
    construction clears the history, assignment keeps it. */
template <typename T>
class FirstOrderSection
{
public:
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    T x1 = T (0.0), y1 = T (0.0);

    FirstOrderSection() = default;

    FirstOrderSection (const FirstOrderSection& other) noexcept { setCoefficients (other.getCoefficients()); }

    FirstOrderSection& operator= (const FirstOrderSection& other) noexcept
    {
        setCoefficients (other.getCoefficients());
        return *this;
    }

    void setCoefficients (const FirstOrderCoefficients& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        a1 = c.a1;
    }

    FirstOrderCoefficients getCoefficients() const noexcept { return { b0, b1, a1 }; }

    void clearHistory() noexcept { x1 = y1 = T (0.0); }

    /** Takes the other section's history, so that this one continues where it stands. */
    void copyHistory (const FirstOrderSection& other) noexcept
    {
        x1 = other.x1;
        y1 = other.y1;
    }

    /** Audio thread. */
    T processSample (T x) noexcept
    {
        const T y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    /** Filters count samples in place. Audio thread. */
    void process (T* samples, int count) noexcept
    {
        T hx1 = x1, hy1 = y1;
        for (int i = 0; i < count; ++i)
        {
            const T x = samples[i];
            const T y = b0 * x + b1 * hx1 + a1 * hy1;
            hx1 = x;
            hy1 = y;
            samples[i] = y;
        }
        x1 = hx1;
        y1 = hy1;
    }
};
} // namespace kestrune
