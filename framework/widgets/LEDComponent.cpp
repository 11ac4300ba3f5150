#include "framework/widgets/LEDComponent.h"

#include "KestruneArt.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"

namespace kestrune
{
LEDComponent::LEDComponent() : ScalableButton (juce::String()) {}

LEDComponent::~LEDComponent() = default;

juce::Image LEDComponent::getStripImage (float uiScale)
{
    if (uiScale == 1.0f)
        return EmbeddedImageStore::get (KestruneArt::ledStrip100_png, KestruneArt::ledStrip100_pngSize);
    if (uiScale == 1.25f)
        return EmbeddedImageStore::get (KestruneArt::ledStrip125_png, KestruneArt::ledStrip125_pngSize);
    if (uiScale == 1.5f)
        return EmbeddedImageStore::get (KestruneArt::ledStrip150_png, KestruneArt::ledStrip150_pngSize);
    return {};
}

juce::uint8 LEDComponent::drawnAlpha (float level) noexcept
{
    // As the renderer turns an opacity into a colour's alpha (Colour::withAlpha).
    return level <= 0.01f ? 0 : (level >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (level * 255.0f));
}

void LEDComponent::paintButton (juce::Graphics& g, bool, bool)
{
    if (!isVisible())
        return;

    const auto strip = getStripImage (scale);

    if (!strip.isValid())
        return;

    // The frames are square, stacked top to bottom: unlit first, then one per colour row.
    const auto frame = strip.getWidth();
    g.drawImage (strip, 0, 0, frame, frame, 0, 0, frame, frame);

    if (drawnAlpha (level) > 0)
    {
        g.setOpacity (level);
        g.drawImage (strip, 0, 0, frame, frame, 0, (colourRow + 1) * frame, frame, frame);
    }
}
} // namespace kestrune
