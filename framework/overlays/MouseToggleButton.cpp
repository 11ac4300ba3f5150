/*
 * The word order comes from the toggle state and the positions from the current size on each
 * paint, so resizing needs no layout of its own; the path is the one part prepared in advance,
 * loaded once at construction.
 */
#include "framework/overlays/MouseToggleButton.h"

#include "framework/typefaces/SharedTypefaces.h"

#include <KestruneArt.h>

namespace kestrune
{
MouseToggleButton::MouseToggleButton()
{
    mouseShape.loadPathFromData (KestruneArt::mouseShapePath, (size_t) KestruneArt::mouseShapePathSize);

    setRepaintsOnMouseActivity (true);
}

MouseToggleButton::~MouseToggleButton() = default;

void MouseToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setFont (getRegularFont ((float) (h / 4)));

    const bool on = getToggleState();
    const juce::String left = on ? "Continuous" : "Stepped";
    const juce::String right = on ? "Stepped" : "Continuous";
    // Right justification makes leftEnd the point where the left word stops. At width 100 the
    // words stop at x 30 and start at x 70, with the middle left to the picture.
    const int leftEnd = (int) (0.3f * (float) w);
    const int rightStart = (int) (0.7f * (float) w);

    // A white copy one pixel higher gives each word a light edge.
    for (const auto& [colour, baseline] :
         { std::pair<juce::uint32, int>{ 0xffffffffu, h / 3 - 1 }, std::pair<juce::uint32, int>{ 0xff000000u, h / 3 } })
    {
        g.setColour (juce::Colour (colour));
        g.drawSingleLineText (left, leftEnd, baseline, juce::Justification::right);
        g.drawSingleLineText (right, rightStart, baseline, juce::Justification::left);
    }

    g.setColour (juce::Colour (0xff202020u));

    const juce::Rectangle<float> area ((float) (int) (0.2f * (float) w), 0.0f, (float) (int) (0.6f * (float) w),
                                       (float) h);
    const auto shapeBounds = mouseShape.getBounds();

    // An empty area or shape gives no ratio to scale by, so the path is then filled untransformed.
    if (area.isEmpty() || shapeBounds.isEmpty())
        g.fillPath (mouseShape);
    else
        g.fillPath (mouseShape, mouseShape.getTransformToScaleToFit (area, true, juce::Justification::centred));
}
} // namespace kestrune
