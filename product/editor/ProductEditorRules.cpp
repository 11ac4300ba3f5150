/*
 * Turns plain values into what the editor shows or sets: trim text and gain, LED and glow levels,
 * the hover swap, selector indices, reset values and dimming. Nothing is remembered here between
 * calls: levels are passed in and returned for the caller to keep, and TrimHover is changed in
 * place. Both trim functions convert a linear peak to decibels and clamp through limitGain.
 */
#include "product/editor/ProductEditorRules.h"

#include "framework/params/ParamList.h"
#include "framework/params/Parameter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune
{
namespace ProductEditorRules
{
namespace
{
const juce::Colour trimColour = juce::Colours::turquoise;
const juce::Colour overloadColour = juce::Colours::red;

/** Max first, then min: with a range given upside down the minimum wins. */
double limitGain (double v, double minGainDb, double maxGainDb) noexcept
{
    return std::max (std::min (v, maxGainDb), minGainDb);
}
} // namespace

TrimText trimTextForPeak (double peak, double minGainDb, double maxGainDb)
{
    // Narrowed to float as in isOverloaded, so a peak that rounds to exactly 1 reads 0.0 dB and
    // does not count as an overload.
    const float p = (float) peak;

    // A NaN peak would otherwise read "nan dB"; there is nothing sensible to trim by.
    if (std::isnan (p) || p < silentPeak)
        return { "no audio", trimColour };

    if (p == 1.0f)
        return { "0.0 dB", trimColour };

    // g is the peak's level, so the text negates it: within the limits, a peak of 2 gives 6.02 and
    // reads -6.0 dB, a peak of 0.5 reads +6.0 dB.
    const double g = limitGain (std::log ((double) p) * decibelsPerNeper, minGainDb, maxGainDb);

    if (p > 1.0f)
        return { juce::String (-g, 1) + " dB", overloadColour };

    return { "+" + juce::String (-g, 1) + " dB", trimColour };
}

std::optional<double> trimmedGainDb (double peak, double currentGainDb, double minGainDb, double maxGainDb)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(peak > silentPeak) || !std::isfinite (peak))
        return std::nullopt;

    // A peak of 2 at a current gain of 0 dB gives 0 - 6.02 - 0.05 = -6.07 dB before the limits.
    return limitGain (currentGainDb - std::log (peak) * decibelsPerNeper - trimHeadroomDb, minGainDb, maxGainDb);
}

float nextLedLevel (bool lit, float level) noexcept
{
    if (lit)
        return 1.0f;

    // From 1, seven unlit frames halve down to 0.0078 and the eighth returns 0.
    return level > 0.01f ? level * 0.5f : 0.0f;
}

bool isOverloaded (double peak) noexcept
{
    return (float) peak > 1.0f;
}

float nextGlowLevel (bool stageOn, double activity, float glow) noexcept
{
    const double target = stageOn ? (double) (float) activity * 0.75 + 0.25 : 0.0;
    const float step = (float) (target - (double) glow);
    return glow + step * 0.125f;
}

bool isTrimHover (juce::Rectangle<int> ledBounds, juce::Point<int> mouse, bool trimButtonShowing,
                  juce::Rectangle<int> trimButtonBounds) noexcept
{
    const auto led = ledBounds.translated (trimHoverShift, 0);

    if (led.contains (mouse))
        return true;

    // The union also covers the gap between LED and button, so crossing it does not end the hover.
    return trimButtonShowing && led.getUnion (trimButtonBounds).contains (mouse);
}

TrimAction stepTrimHover (TrimHover& state, bool sliderForced, bool hover) noexcept
{
    if (sliderForced || !hover)
    {
        state = {};
        return TrimAction::showSlider;
    }

    // Tested before the decrement: 3, 2 and 1 keep the display, and 0 on the fourth frame shows
    // the button.
    const int before = state.countdown;

    // Keeps falling while the hover lasts; the floor only keeps it from wrapping.
    if (state.countdown > std::numeric_limits<int>::min())
        --state.countdown;

    if (before > 0 || state.blocked)
        return TrimAction::keep;

    return TrimAction::showTrimButton;
}

void blockTrimHover (TrimHover& state) noexcept
{
    state.countdown = trimHoverFrames;
    // Only the reset in stepTrimHover clears this; until then hover frames return keep, whatever
    // the countdown.
    state.blocked = true;
}

int nextChoice (int selectedId, int numItems) noexcept
{
    // Ids start at 1 and indices at 0, so the id already is the next index: of 3 items, id 1 gives
    // 1 and id 3 gives 0.
    return selectedId < numItems ? selectedId : 0;
}

int previousChoice (int selectedId, int numItems) noexcept
{
    return selectedId > 1 ? selectedId - 2 : numItems - 1;
}

juce::Array<ParameterValue> resetGroupDefaults (const ParamList& parameters)
{
    juce::Array<ParameterValue> values;

    for (int i = 0; i < parameters.getCount(); ++i)
    {
        const auto& p = parameters.getParameter (i);

        if ((p.getFlags() & ParameterFlag::resetGroup) != 0)
            values.add ({ i, p.valueToNormalised (p.getDefault()) });
    }

    return values;
}

DimmedGroups dimmedGroups (const ControlStateInputs& in) noexcept
{
    const bool bypassed = in.bypassOn || in.hostBypassed;
    const bool allBandsOff = in.lowBandOff && in.midBandOff && in.highBandOff;
    const bool eco = in.quality == 1;
    constexpr int linearStageId = 1;

    DimmedGroups dim{};
    dim[outputGroup] = bypassed;
    dim[lowBandGroup] = bypassed || in.lowBandOff;
    dim[midBandGroup] = bypassed || in.midBandOff;
    dim[highBandGroup] = bypassed || in.highBandOff;
    dim[modelGroup] = bypassed || allBandsOff;
    dim[eqSatGroup] = bypassed || eco || allBandsOff;
    // A linear output stage dims the drive only while eqSatOn is false too.
    dim[driveGroup] = bypassed || eco || (in.outStageSelectedId == linearStageId && !in.eqSatOn);
    dim[highPassGroup] = bypassed || in.highPassValue == 0.0;
    dim[modeGroup] = in.monoLayout;
    dim[outStageGroup] = bypassed || eco;
    dim[qualityGroup] = in.remotePeer;
    return dim;
}
} // namespace ProductEditorRules
} // namespace kestrune
