/*
 * Turns drags, wheel notches and Alt-presses into selection changes and leaves opening the list to
 * the release. mouseDown resets the gesture's flags and sets the reference point, mouseDrag moves
 * that point with each step it makes, and mouseUp reads the flags to choose between opening the
 * list and ending the gesture.
 */
#include "framework/widgets/ComboSlider.h"

namespace kestrune
{
ComboSlider::ComboSlider() : juce::ComboBox (juce::String())
{
    setRepaintsOnMouseActivity (false);
    setPaintingIsUnclipped (true);
}

ComboSlider::~ComboSlider() = default;

bool ComboSlider::selectItemIndex (int index)
{
    // Callers pass index + 1 unchecked, so stepping past the last item ends here and reports no
    // move.
    if (index < 0 || index >= getNumItems())
        return false;

    setSelectedId (getItemId (index), juce::sendNotificationAsync);
    return true;
}

void ComboSlider::mouseDown (const juce::MouseEvent& event)
{
    // The base's press handling is skipped: the list opens on release.
    if (event.mods.isAltDown())
    {
        setSelectedId (getItemId (0), juce::sendNotificationAsync);
        altClicked = true;
    }

    menuJustOpened = false;
    stepped = false;
    dragReference = event.getPosition();
}

void ComboSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    // One event moves one item at most: 120 pixels down selects the next item, and the other 69
    // are dropped because the reference jumps to the pointer.
    const auto dy = event.getPosition().y - dragReference.y;
    const auto index = getSelectedItemIndex();
    auto moved = false;

    if (dy >= dragStepPixels)
        moved = selectItemIndex (index + 1);
    else if (dy <= -dragStepPixels)
        moved = index > 0 && selectItemIndex (index - 1);

    // At either end of the list the reference stays put, so turning back is still measured from
    // the last step made.
    if (moved)
    {
        dragReference = event.getPosition();
        stepped = true;
    }
}

void ComboSlider::mouseUp (const juce::MouseEvent& event)
{
    if (!stepped && !menuJustOpened && !altClicked)
    {
        // The base's press handler is what opens the list, hence a press call on release.
        juce::ComboBox::mouseDown (event);
        menuJustOpened = true;
    }
    else
    {
        menuJustOpened = false;
    }

    altClicked = false;
}

void ComboSlider::mouseExit (const juce::MouseEvent&)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != this && !isParentOf (focused))
        menuJustOpened = false;
}

void ComboSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The label reports each wheel event twice: directly (as a mouse listener) and forwarded
    // to its parent. Only the forwarded one counts.
    if (!isEnabled() || wheel.deltaY == 0.0f || event.eventComponent == event.originalComponent)
        return;

    // Smooth wheels give 0 and never step; a notch up gives 1, negated to -1 unless the wheel is
    // reversed, which selects the item above.
    auto direction = wheel.isSmooth ? 0 : (wheel.deltaY > 0.0f ? 1 : -1);

    if (!wheel.isReversed)
        direction = -direction;

    const auto index = getSelectedItemIndex();

    if (direction > 0)
        selectItemIndex (index + 1);
    else if (direction < 0 && index > 0)
        selectItemIndex (index - 1);
}
} // namespace kestrune
