#include "product/editor/KnobPainter.h"

#include "KestruneArt.h"

namespace KnobPainter
{
namespace
{
const SizeClass sizeClasses[4] = {
    { 43, 0.042f, 13, 0.26746574f, 0.25439408f },
    { 63, 0.028f, 17, 0.2514178f, 0.23913044f },
    { 71, 0.028f, 21, 0.23944552f, 0.22774328f },
    { 83, 0.028f, 17, 0.23944552f, 0.22774328f },
};
} // namespace

int sizeClassFor (int width, float scale) noexcept
{
    const auto w = (float) width / scale;

    if (w < 67.0f)
        return 0;
    if (w < 77.0f)
        return 1;
    if (w < 88.0f)
        return 2;
    return 3;
}

const SizeClass& sizeClass (int sizeClassIndex) noexcept
{
    return sizeClasses[juce::jlimit (0, 3, sizeClassIndex)];
}

float pointerAngle (double value, double minimum, double maximum) noexcept
{
    const auto range = maximum - minimum;
    const auto p = range != 0.0 ? (float) ((value - minimum) / range) : 0.0f;
    return juce::MathConstants<float>::twoPi * (p * 264.0f - 132.0f) / 360.0f;
}
} // namespace KnobPainter

void drawRotaryKnob (juce::Graphics&, int, int, int, int, juce::Slider&, float) {}
