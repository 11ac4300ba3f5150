/*
 * Builds the ring as paths of pie segments and fills each path twice, a shifted shadow below the
 * colour itself. resized places the square ring that both path builders measure from, so it has to
 * run before the first paint and after a size change. The angles, range and scale are read afresh
 * at each paint.
 */
#include "framework/widgets/RotaryRuler.h"

#include <cmath>

namespace kestrune
{
namespace
{
float toRadians (float degrees) noexcept
{
    return degrees / 360.0f * juce::MathConstants<float>::pi * 2.0f;
}

// The left end of the gradient: the colour at a tenth of its alpha, rounded to even.
juce::Colour faded (juce::Colour colour) noexcept
{
    // An alpha of 85 gives 8.5 and so 8; an alpha of 221 gives 22.
    const auto alpha = std::nearbyint ((float) colour.getAlpha() * 0.1f);
    return colour.withAlpha ((juce::uint8) alpha);
}

void fillTwice (juce::Graphics& g, const juce::Path& path, juce::Colour shadow, juce::Colour colour,
                const juce::Rectangle<float>& area, float offset, bool gradient)
{
    const auto setFill = [&] (juce::Colour c)
    {
        if (gradient)
            g.setGradientFill (
                juce::ColourGradient (faded (c), area.getX(), area.getY(), c, area.getRight(), area.getY(), false));
        else
            g.setColour (c);
    };

    {
        // The saved state confines the shift to the shadow; the gradient is set after the
        // transform, so it moves along with the shape.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::translation (offset, offset));
        setFill (shadow);
        g.fillPath (path);
    }

    setFill (colour);
    g.fillPath (path);
}
} // namespace

RotaryRuler::RotaryRuler()
{
    setInterceptsMouseClicks (false, false);
}

float RotaryRuler::getTickAngle (int i) const noexcept
{
    // With the default fields ticks lie 264 / 48 = 5.5 degrees apart, so tick 24 stands at 0,
    // straight up.
    return (float) i * (sweepAngle / (float) tickIntervals) + startAngle;
}

float RotaryRuler::getTickHalfWidth (float unscaledDiameter) noexcept
{
    // Small rings get wider ticks so they stay visible.
    if (unscaledDiameter < 60.0f)
        return 0.0644f;
    if (unscaledDiameter < 80.0f)
        return 0.0552f;
    return 0.046f;
}

juce::Path RotaryRuler::createTickPath() const
{
    juce::Path ticks;

    if (tickIntervals < 1)
        return ticks;

    // Dividing by the scale picks the width by the unscaled size, so a ring keeps its tick angle
    // at every UI scale.
    const auto d = getTickHalfWidth (ringBounds.getWidth() / scale);

    // The bound is inclusive because n intervals have n + 1 ends.
    for (int i = 0; i <= tickIntervals; ++i)
    {
        const auto a = toRadians (getTickAngle (i));
        ticks.addPieSegment (ringBounds, a - 0.4f * d, a + 0.4f * d, 0.904f);
    }

    return ticks;
}

juce::Path RotaryRuler::createEndMarkPath() const
{
    juce::Path marks;
    const auto d = getTickHalfWidth (ringBounds.getWidth() / scale);
    const auto half = scale * 0.5f;
    // The marks' circle reaches half a scaled pixel beyond the ticks on each side; the clamps keep
    // an empty ring from giving a negative size.
    const juce::Rectangle<float> area (ringBounds.getX() - half, ringBounds.getY() - half,
                                       juce::jmax (ringBounds.getWidth() + scale, 0.0f),
                                       juce::jmax (ringBounds.getHeight() + scale, 0.0f));

    const auto addMark = [&] (float degrees)
    {
        const auto a = toRadians (degrees);
        marks.addPieSegment (area, a - 0.6f * d, a + 0.6f * d, 0.88f);
    };

    addMark (startAngle);
    addMark (startAngle + sweepAngle);

    // Maps the value linearly onto the sweep: 0.25 in a range of 0 to 1 lands at 66 - 132 = -66
    // degrees. The range's ends must differ.
    if (markValue > 0.0f)
        addMark ((markValue - markRangeStart) * sweepAngle / (markRangeEnd - markRangeStart) + startAngle);

    return marks;
}

void RotaryRuler::paint (juce::Graphics& g)
{
    if (tickIntervals >= 1)
        fillTwice (g, createTickPath(), shadowColour, tickColour, ringBounds, scale, true);

    fillTwice (g, createEndMarkPath(), shadowColour, tickColour, ringBounds, scale, false);
}

void RotaryRuler::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto side = juce::jmin (w, h);
    // Only a component wider than tall centres its ring: 100 by 80 gives x = 10.25. A taller one
    // keeps the ring at the top.
    const auto x = h < w ? (w + 0.5f - h) * 0.5f : 0.0f;
    ringBounds = { x, 0.0f, side, side };
}
} // namespace kestrune
