/*
 * Runs a slider over normalised values between 0 and 1 on behalf of a Parameter. Attaching copies
 * the parameter's range, position, default and step into the slider; text conversion and snap
 * positions go back to the parameter at each call. Presses and drags record the button state and
 * modifiers that snapValue later consults, while the wheel computes its own target and applies it
 * as a complete gesture.
 */
#include "framework/widgets/BetterSlider.h"

#include "framework/params/Parameter.h"

#include <cmath>

namespace kestrune
{
BetterSlider::BetterSlider (const juce::String& componentName) : juce::Slider (componentName)
{
    // The ruler lies over the slider's own area, so clicks have to fall through it to reach the
    // slider.
    ruler.setInterceptsMouseClicks (false, false);
    ruler.setBufferedToImage (true);

    setRepaintsOnMouseActivity (false);
    setOpaque (false);
    setBufferedToImage (true);
}

BetterSlider::~BetterSlider() = default;

void BetterSlider::reattachParameter()
{
    const auto range = getRange();
    attachParameter (parameter, parameterIndex);
    updateText();

    // A moved value repaints itself; a moved range alone draws the same value elsewhere.
    if (getRange() != range)
        repaint();
}

void BetterSlider::attachParameter (Parameter* newParameter, int index)
{
    parameter = newParameter;
    parameterIndex = index;

    // Detaching stops here: the slider keeps its last range and value, and later calls take their
    // null-parameter paths.
    if (parameter == nullptr)
        return;

    // One range throughout: the audio thread may publish another one (a band model change).
    float lo = 0.0f, hi = 1.0f, position = 0.0f, defaultPosition = 0.0f, step = 0.0f;

    parameter->readWhole (
        [&]
        {
            const auto range = parameter->getRange();
            lo = parameter->valueToNormalised (range.subStart);
            hi = parameter->valueToNormalised (range.subEnd);
            position = parameter->getNormalised();
            step = parameter->getStepInterval (true);
            defaultPosition = parameter->valueToNormalised (parameter->getRangeDefault());
        });

    // The exchanged ends feed the ruler's marks as well as the slider's range below.
    if ((parameter->getFlags() & ParameterFlag::inverted) != 0)
        std::swap (lo, hi);

    if (ruler.markRangeStart != lo || ruler.markRangeEnd != hi)
    {
        ruler.markRangeStart = lo;
        ruler.markRangeEnd = hi;
        ruler.repaint();
    }

    // Five steps give an interval of 1 / 4 = 0.25; fewer than two give 0, which JUCE treats as
    // continuous. When hi is not above lo, the previous range stays in force.
    const auto steps = parameter->getNumSteps();

    // A sub-range narrowed to one point has no travel; JUCE's ranges need end > start.
    if (hi > lo)
        setRange (lo, hi, steps >= 2 ? 1.0 / (steps - 1) : 0.0);

    // Set after the range, since JUCE constrains a value to the range in force, and silently, so
    // that attaching is not reported as a user's change.
    setValue (snapValue (position, notDragging), juce::dontSendNotification);
    wheelStep = step;
    setDoubleClickReturnValue (true, defaultPosition, juce::ModifierKeys::altModifier);

    if (steps == 0)
        setTextBoxIsEditable (true);
}

std::vector<float> BetterSlider::getSnapPositions() const
{
    std::vector<float> positions;

    // The list and the range it is placed on are read whole: the audio thread may install
    // others (a band model change) at any time, and a list may be empty.
    if (parameter != nullptr)
        parameter->readWhole (
            [&]
            {
                // Starts empty on every run of the lambda, so a repeated read could not append the
                // list twice.
                positions.clear();

                for (auto entry : *parameter->getSnapList())
                    positions.push_back (parameter->valueToNormalised (entry));
            });

    return positions;
}

// The ends 0 and 1 compete even when the list lacks them. With 0.25 and 0.75 listed, a target of
// 0.9 gives 1 (0.1 away against 0.15), and 0.5 gives 0.25, the earlier of the tied entries.
float BetterSlider::nearestOf (const std::vector<float>& positions, float target) noexcept
{
    auto best = 0.0f;
    auto bestDistance = std::abs (target);

    // Strictly nearer only: on a tie 0 and earlier entries keep their place, and 1 comes last.
    for (auto position : positions)
    {
        const auto distance = std::abs (position - target);

        if (distance < bestDistance)
        {
            best = position;
            bestDistance = distance;
        }
    }

    if (std::abs (1.0f - target) < bestDistance)
        best = 1.0f;

    return best;
}

double BetterSlider::getNearestSnapPosition (double v) const
{
    const auto positions = getSnapPositions();
    // Without the empty check, nearestOf would pull every value to 0 or 1.
    return positions.empty() ? v : nearestOf (positions, (float) v);
}

double BetterSlider::snapValue (double attemptedValue, DragMode)
{
    const auto modifierHeld = lastMouseMods.isCtrlDown() || lastMouseMods.isRightButtonDown();

    // Snapping needs exactly one of the two: the modifier turns it on in normal mode and off in
    // step mode.
    if (mouseIsDown && modifierHeld != stepMode)
    {
        const auto positions = getSnapPositions();

        if (!positions.empty())
            return finiteValue (nearestOf (positions, (float) attemptedValue));
    }

    return finiteValue (attemptedValue);
}

// NaN becomes the current value and an infinity the matching end of the range; finite values pass
// through unclamped.
double BetterSlider::finiteValue (double v) const
{
    if (std::isnan (v))
        return getValue();

    return std::isinf (v) ? juce::jlimit (getMinimum(), getMaximum(), v) : v;
}

void BetterSlider::mouseDown (const juce::MouseEvent& event)
{
    mouseIsDown = true;
    lastMouseMods = event.mods;
    juce::Slider::mouseDown (event);
}

void BetterSlider::mouseDrag (const juce::MouseEvent& event)
{
    mouseIsDown = true;
    lastMouseMods = event.mods;

    if (isEnabled())
        juce::Slider::mouseDrag (event);
}

void BetterSlider::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);
    // Cleared after the base call, so a snapValue reached from inside it still sees the press.
    mouseIsDown = false;
}

double BetterSlider::getWheelTarget (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) const
{
    const auto dy = wheel.deltaY;
    const auto invertedStepping =
        parameter != nullptr && (parameter->getFlags() & ParameterFlag::inverted) != 0 && stepMode;
    // The two reversals cancel out when both apply.
    const auto sign = (invertedStepping ? -1.0 : 1.0) * (wheel.isReversed ? -1.0 : 1.0);

    const auto positions = event.mods.isCtrlDown() != stepMode ? getSnapPositions() : std::vector<float>();

    if (!positions.empty())
    {
        const auto last = (int) positions.size() - 1;
        const auto current = (float) getValue();
        const auto nearest = nearestOf (positions, current);

        // When nearestOf answers with an unlisted 0 or 1, the search ends at k ==
        // positions.size(), which must be corrected before k is used as an index.
        auto k = (int) std::distance (positions.begin(), std::find (positions.begin(), positions.end(), nearest));

        if (k > last) // the nearest is one of the implicit ends 0 and 1
            k = current < 0.5f ? 0 : last;

        // A smooth wheel gets direction 0 and so lands on the nearest entry without stepping past
        // it.
        const auto direction = wheel.isSmooth ? 0.0 : (dy > 0 ? 1.0 : -1.0) * sign;

        // A value between entries moves to its neighbour without skipping one. With 0.25, 0.5,
        // 0.75 and a current value of 0.6, k starts at 1: up gives 0.75, down gives 0.5. The clamp
        // below holds k at the list's ends.
        if (direction > 0)
            k = current >= positions[(size_t) k] ? k + 1 : k;
        else if (direction < 0)
            k = positions[(size_t) k] >= current ? k - 1 : k;

        return positions[(size_t) juce::jlimit (0, last, k)];
    }

    const auto interval = getInterval();
    double delta;

    if (interval != 0.0)
    {
        delta = wheel.isSmooth ? 0.0 : (dy > 0 ? interval : -interval);
    }
    else
    {
        // A smooth delta of 0.05 with a wheelStep of 0.01 moves 0.05 * 25.6 * 0.01 = 0.0128; Shift
        // without Command cuts that to 0.00128.
        delta = wheel.isSmooth ? dy * 25.6 * wheelStep : (dy > 0 ? wheelStep : -wheelStep);

        if (event.mods.isShiftDown() && !event.mods.isCommandDown())
            delta *= 0.1;
    }

    return getValue() + delta * sign;
}

void BetterSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Horizontal scrolling is not ours, and the event is never handed to the parent either.
    if (wheel.deltaY == 0.0f)
        return;

    // NaN is removed first because it would pass through jlimit's comparisons unchanged.
    const auto newValue = juce::jlimit (getMinimum(), getMaximum(), finiteValue (getWheelTarget (event, wheel)));

    // One notch is one whole gesture for the listeners: start, value, end.
    juce::Slider::mouseDown (event);
    // The base handlers leave mouseIsDown alone, so outside a press snapValue does not snap the
    // wheel's target a second time.
    setValue (snapValue (newValue, notDragging), juce::sendNotificationSync);
    juce::Slider::mouseUp (event);
}

void BetterSlider::paintOverChildren (juce::Graphics& g)
{
    // The knob is drawn over its ruler child.
    juce::Slider::paint (g);
}

void BetterSlider::resized()
{
    juce::Slider::resized();
    const auto textBoxHeight = getTextBoxPosition() == NoTextBox ? 0 : getTextBoxHeight();
    // A height of 80 with a 20 high text box leaves the ruler 60; a box taller than the slider
    // leaves 0, not a negative height.
    ruler.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - textBoxHeight));
}

juce::String BetterSlider::getTextFromValue (double v)
{
    if (parameter == nullptr)
        return juce::String (v, 2);

    return parameter->getTextWithUnitForNormalised ((float) v);
}

double BetterSlider::getValueFromText (const juce::String& text)
{
    float normalised = 0.0f;

    if (parameter != nullptr && parameter->userTextToNormalised (text, normalised) && std::isfinite (normalised))
        return normalised;

    // Text that cannot be parsed, or parses to a non-finite number, leaves the value as it was.
    return getValue();
}
} // namespace kestrune
