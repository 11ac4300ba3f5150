#include "framework/overlays/InfoBanner.h"

namespace kestrune
{
namespace
{
constexpr juce::juce_wchar closeGlyph = 0xf00d;

juce::uint8 lightenedComponent (juce::uint8 c) noexcept
{
    // Single precision and truncated, so 0 becomes exactly 170 and 254 stays 254.
    const float distance = (255.0f - (float) c) * 0.33333334f;
    return (juce::uint8) (int) (255.0f - distance);
}
} // namespace

InfoBanner::InfoBanner (juce::Colour bannerColour, const juce::String& bannerText, const juce::String& bannerAction,
                        int autoCloseMs)
    : colour (bannerColour), action (bannerAction), text (bannerText)
{
    closeButton.setLookAndFeel (&symbolLookAndFeel);
    closeButton.setButtonText (juce::String::charToString (closeGlyph));
    addAndMakeVisible (closeButton);
    closeButton.addListener (this);

    setOpaque (true);

    // A negative time is no time: JUCE would run it as 1 ms and close the banner at once.
    if (autoCloseMs > 0)
        startTimer (autoCloseMs);
}

InfoBanner::~InfoBanner()
{
    stopTimer();
    closeButton.removeListener (this);
    closeButton.setLookAndFeel (nullptr);
}

juce::Colour InfoBanner::lightened (juce::Colour c) noexcept
{
    return juce::Colour (lightenedComponent (c.getRed()), lightenedComponent (c.getGreen()),
                         lightenedComponent (c.getBlue()), c.getAlpha());
}

void InfoBanner::mouseUp (const juce::MouseEvent& e)
{
    // The last pixels belong to the close button at every scale, even where it is narrower.
    if (e.getMouseDownX() >= getWidth() - closeZoneWidth)
        return;

    if (action.isNotEmpty())
        sendActionMessage (action);
    else
        timerCallback();
}

void InfoBanner::buttonClicked (juce::Button* button)
{
    // A click landing while the banner slides is not meant for it.
    if (juce::Desktop::getInstance().getAnimator().isAnimating())
        return;

    if (button == &closeButton)
        timerCallback();
}

void InfoBanner::timerCallback()
{
    stopTimer();
    sendChangeMessage();
}

void InfoBanner::resized()
{
    const int buttonWidth = (int) (20.5f * scale);
    const int margin = (int) (3.5f * scale);
    closeButton.setBounds (getWidth() - buttonWidth - margin, margin, buttonWidth, getHeight() - (int) (6.5f * scale));
}

void InfoBanner::paint (juce::Graphics& g)
{
    g.fillAll (lightened (colour));
    drawShadowedText (g, text, 6, 3, getWidth() - (int) (40.5f * scale), getHeight() - (int) (6.5f * scale),
                      15.5f * scale, false, juce::Justification::centredLeft, true, juce::Colour (0xff000000u));
}

void InfoBanner::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    symbolLookAndFeel.scale = newScale;
    repaint();
}
} // namespace kestrune
