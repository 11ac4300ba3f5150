/*
 * Turns a drag on a band's name into changes of two parameters at once. The press stores both
 * normalised start values and opens a gesture on each parameter, each drag step sends start plus
 * total offset, and the release closes both gestures, so press, drag and release must test the
 * button alike.
 */
#include "product/editor/DragLabel.h"

#include "framework/editor/KestruneEditor.h"

namespace kestrune
{
DragLabel::DragLabel (int frequency, int gain, ParamStateController& c, BetterSlider& frequencySlider,
                      BetterSlider& gainSlider)
    : juce::Label ({}, {}), frequencyIndex (frequency), gainIndex (gain), controller (&c),
      frequencyKnob (&frequencySlider), gainKnob (&gainSlider)
{
}

DragLabel::~DragLabel() = default;

float DragLabel::draggedValue (float start, int offset, int sensitivity) noexcept
{
    if (sensitivity <= 0)
        return start;

    // With start 0.5 and sensitivity 200, an offset of 50 gives 0.75, and 150 gives 1.25, limited
    // to 1.
    return juce::jlimit (0.0f, 1.0f, start + (float) offset / (float) sensitivity);
}

void DragLabel::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown())
    {
        if (auto* editor = findParentComponentOfClass<KestruneEditor>())
            editor->mouseDown (e);
        return;
    }

    auto& manager = controller->getManager();
    startFrequency = manager.getParameter (frequencyIndex).getNormalised();
    startGain = manager.getParameter (gainIndex).getNormalised();
    controller->beginGesture (frequencyIndex);
    controller->beginGesture (gainIndex);
}

void DragLabel::mouseDrag (const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown())
    {
        if (auto* editor = findParentComponentOfClass<KestruneEditor>())
            editor->mouseDrag (e);
        return;
    }

    const auto offset = e.getOffsetFromDragStart();
    controller->changeParameter (frequencyIndex,
                                 draggedValue (startFrequency, offset.x, frequencyKnob->getMouseDragSensitivity()));
    // Screen y grows downward, so the sign is turned to make an upward drag positive.
    controller->changeParameter (gainIndex, draggedValue (startGain, -offset.y, gainKnob->getMouseDragSensitivity()));
}

void DragLabel::mouseUp (const juce::MouseEvent& e)
{
    // JUCE gives a mouse-up the buttons held just before the release, so a left release still
    // passes this test.
    if (!e.mods.isLeftButtonDown())
    {
        if (auto* editor = findParentComponentOfClass<KestruneEditor>())
            editor->mouseUp (e);
        return;
    }

    controller->endGesture (frequencyIndex);
    controller->endGesture (gainIndex);
}
} // namespace kestrune
