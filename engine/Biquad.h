#pragma once

namespace kestrune
{
/** The five coefficients of a second-order section, a0 = 1 implied. The
    feedback terms carry the sign with which they are added:
    y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2. */
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    /** A section that multiplies by value. */
    static BiquadCoefficients constant (double value) noexcept { return { value, 0.0, 0.0, 0.0, 0.0 }; }

    /** Exactly the pass-through (not merely a response of 1). */
    bool isIdentity() const noexcept { return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0; }
};

/** One second-order recursive section over the sample type T.

    Copy construction takes the coefficients and starts with a cleared history;
    assignment takes the coefficients and keeps the target's history, so a new
    configuration can continue from the running state without a click.
*/
template <typename T>
class Biquad
{
public:
    T x1 = T (0.0), x2 = T (0.0); // last and second-to-last input
    T y1 = T (0.0), y2 = T (0.0); // last and second-to-last output
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a0 = 1.0; // kept for the record; the recursion does not use it
    double a1 = 0.0, a2 = 0.0;

    Biquad() = default;

    Biquad (const Biquad& other) noexcept { setCoefficients (other.getCoefficients()); }

    Biquad& operator= (const Biquad& other) noexcept
    {
        setCoefficients (other.getCoefficients());
        return *this;
    }

    void setCoefficients (const BiquadCoefficients& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a0 = 1.0;
        a1 = c.a1;
        a2 = c.a2;
    }

    BiquadCoefficients getCoefficients() const noexcept { return { b0, b1, b2, a1, a2 }; }

    bool isIdentity() const noexcept { return getCoefficients().isIdentity(); }

    void clearHistory() noexcept { x1 = x2 = y1 = y2 = T (0.0); }

    /** Takes the other section's history, so that this one continues where it stands. */
    void copyHistory (const Biquad& other) noexcept
    {
        x1 = other.x1;
        x2 = other.x2;
        y1 = other.y1;
        y2 = other.y2;
    }

    /** Audio thread. */
    T processSample (T x) noexcept { return stepWith (x, x1, x2, y1, y2); }

    /** One step of the recursion on a history kept elsewhere (in a loop's
        locals), updated as processSample updates the section's own. The terms
        that need not wait for the last output are summed first, so the
        recursion waits on one multiplication and one addition per sample.
        Audio thread. */
    T stepWith (T x, T& hx1, T& hx2, T& hy1, T& hy2) const noexcept
    {
        const T y = (b0 * x + b1 * hx1 + b2 * hx2 + a2 * hy2) + a1 * hy1;
        hx2 = hx1;
        hx1 = x;
        hy2 = hy1;
        hy1 = y;
        return y;
    }

    /** Filters count samples in place. Audio thread. */
    void process (T* samples, int count) noexcept { run<true> (samples, samples, count); }

    /** Updates the history as if the section had passed count samples
        unchanged, without computing it (an exact pass-through). Audio thread. */
    void trackInput (const T* samples, int count) noexcept
    {
        if (count <= 0)
            return;
        if (count == 1)
        {
            x2 = x1;
            y2 = y1;
        }
        else
        {
            x2 = y2 = samples[count - 2];
        }
        x1 = y1 = samples[count - 1];
    }

    /** Puts the section into the steady state of a constant input (the output
        being the DC gain times it); clears it when the DC gain is unbounded. */
    void settleAt (double input) noexcept
    {
        const double denominator = 1.0 - a1 - a2;
        if (denominator == 0.0)
        {
            clearHistory();
            return;
        }
        x1 = x2 = T (input);
        y1 = y2 = T (input * (b0 + b1 + b2) / denominator);
    }

    /** Feeds count values through the section, updating only its history
        (for level envelopes read from y1). Audio thread. */
    void feed (const T* values, int count) noexcept { run<false> (values, nullptr, count); }

private:
    // The history stays in locals for the whole block and is written back once.
    template <bool writeOutput>
    void run (const T* in, T* out, int count) noexcept
    {
        T hx1 = x1, hx2 = x2, hy1 = y1, hy2 = y2;
        for (int i = 0; i < count; ++i)
        {
            const T y = stepWith (in[i], hx1, hx2, hy1, hy2);
            if constexpr (writeOutput)
                out[i] = y;
        }
        x1 = hx1;
        x2 = hx2;
        y1 = hy1;
        y2 = hy2;
    }
};
} // namespace kestrune
