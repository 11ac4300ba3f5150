/*
 * Lays out, draws and closes a notice whose geometry follows the scale. getHeightFor and paint
 * both choose between one line and wrapped text through fitsOneLine and getTextWidth, so the
 * height asked for suits the lines drawn. The close button, the timer and a click without an
 * action all end in timerCallback, which only announces the wish to close.
 */
#include "framework/overlays/InfoBanner.h"

#include "framework/typefaces/SharedTypefaces.h"

#include <cmath>

namespace kestrune
{
namespace
{
constexpr juce::juce_wchar closeGlyph = 0xf00d;

juce::uint8 lightenedComponent (juce::uint8 c) noexcept
{
    // Single precision and truncated, so 0 becomes exactly 170 and 254 stays 254.
    const float distance = (255.0f - (float) c) * 0.33333334f;
    // For 100 the distance is about 51.67, and 203.33 is cut to 203.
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

    // Sending the action leaves the timer running and the banner in place until a listener removes
    // it.
    if (action.isNotEmpty())
        sendActionMessage (action);
    else
        timerCallback();
}

// isAnimating is asked without a component, so an animation of any component by the desktop's
// animator drops the click.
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
    // A juce::Timer repeats until stopped. The change message is delivered asynchronously, so a
    // listener that deletes the banner does so outside this call.
    stopTimer();
    sendChangeMessage();
}

void InfoBanner::resized()
{
    // Each product is truncated by itself: at scale 1.5 the button is 30 wide with a margin of 5,
    // so in a 600 pixel banner it starts at 565.
    const int buttonWidth = (int) (20.5f * scale);
    const int margin = (int) (3.5f * scale);
    closeButton.setBounds (getWidth() - buttonWidth - margin, margin, buttonWidth, getHeight() - (int) (6.5f * scale));
}

juce::Font InfoBanner::getTextFont() const
{
    return getRegularFont (15.5f * scale);
}

float InfoBanner::getTextWidth (int bannerWidth) const noexcept
{
    return (float) (bannerWidth - (int) (40.5f * scale));
}

bool InfoBanner::fitsOneLine (float textWidth) const
{
    // A line break forces the wrapped path even for a short text.
    return !text.containsAnyOf ("\r\n") && getTextFont().getStringWidthFloat (text) <= textWidth;
}

juce::GlyphArrangement InfoBanner::wrapText (float textWidth) const
{
    juce::GlyphArrangement lines;
    lines.addJustifiedText (getTextFont(), text, 0.0f, 0.0f, textWidth, juce::Justification::left);
    return lines;
}

int InfoBanner::countLines (const juce::GlyphArrangement& lines)
{
    int count = 0;
    float baseline = 0.0f;

    for (const auto& glyph : lines)
    {
        // The count test is needed because the first line's baseline is 0, the same as the start
        // value; without it that line would be missed.
        if (count == 0 || glyph.getBaselineY() != baseline)
        {
            ++count;
            baseline = glyph.getBaselineY();
        }
    }

    return count;
}

int InfoBanner::getHeightFor (int width, int stripHeight) const
{
    const auto textWidth = getTextWidth (width);

    if (fitsOneLine (textWidth))
        return stripHeight;

    // Rounded up so the last line is not cut. At scale 1, three lines of 15.5 take 46.5, so 47,
    // plus the 6 that paint takes off again: 53.
    const auto textHeight = (float) countLines (wrapText (textWidth)) * getTextFont().getHeight();
    return juce::jmax (stripHeight, (int) std::ceil (textHeight) + (int) (6.5f * scale));
}

void InfoBanner::paint (juce::Graphics& g)
{
    g.fillAll (lightened (colour));

    const juce::Rectangle<int> box (6, 3, (int) getTextWidth (getWidth()), getHeight() - (int) (6.5f * scale));
    const juce::Colour black (0xff000000u);

    if (fitsOneLine ((float) box.getWidth()))
    {
        drawShadowedText (g, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), 15.5f * scale, false,
                          juce::Justification::centredLeft, true, black);
        return;
    }

    // Every word of a longer text, over the lines it takes, centred in the box as one line is.
    auto lines = wrapText ((float) box.getWidth());
    const auto font = getTextFont();
    const auto height = (float) countLines (lines) * font.getHeight();
    // A count of -1 moves all glyphs. The ascent is added because wrapText puts the first
    // baseline, not the top of the text, at 0.
    lines.moveRangeOfGlyphs (0, -1, (float) box.getX(),
                             (float) box.getY() + ((float) box.getHeight() - height) * 0.5f + font.getAscent());

    // The half-transparent white copy goes first, one pixel lower, so the black text lies over it.
    g.setColour (juce::Colour (0x7fffffffu));
    lines.draw (g, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (black);
    lines.draw (g);
}

void InfoBanner::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    symbolLookAndFeel.scale = newScale;
    repaint();
}
} // namespace kestrune
