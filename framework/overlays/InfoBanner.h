#pragma once

#include "framework/overlays/AbstractOverlay.h"

namespace kestrune
{
/**
    A notice over the editor's toolbar: a bar in a lightened colour, a text, a close cross at its
    right end, an optional action that a click on the text sends, an optional automatic close.
    A text too long for one line wraps, and the banner grows below the toolbar to show it whole
    (getHeightFor).

    Closing (close button, a click without action, the timer) stops the timer and sends a change
    message; the editor, its action and change listener, removes and deletes the banner. The
    editor gives it its bounds (the toolbar strip) and its scale. Message thread only.
*/
class InfoBanner : public AbstractOverlay, public juce::Timer
{
public:
    /** autoCloseMs 0: stays until clicked or replaced. */
    InfoBanner (juce::Colour colour, const juce::String& text, const juce::String& action, int autoCloseMs);
    ~InfoBanner() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** As AbstractOverlay's, then (changed or not) the close cross's scale and a repaint. */
    void setScale (float newScale) override;

    /** The close operation: stops the timer and asks the editor to close the banner. */
    void timerCallback() override;

    /** Each of red, green and blue moved two thirds of the way to 255 (truncated), alpha kept:
        pure red becomes (255, 170, 170). */
    static juce::Colour lightened (juce::Colour colour) noexcept;

    /** The banner's height at width and the current scale: stripHeight (the toolbar's) while the
        text fits one line, else enough for every line of it. */
    int getHeightFor (int width, int stripHeight) const;

    /** A press this close to the right edge (in pixels, at every scale) belongs to the close
        button's zone and does nothing on release. */
    static constexpr int closeZoneWidth = 34;

    juce::Colour getColour() const noexcept { return colour; }
    const juce::String& getText() const noexcept { return text; }
    const juce::String& getAction() const noexcept { return action; }
    juce::ToggleButton& getCloseButton() noexcept { return closeButton; }

private:
    juce::Font getTextFont() const;
    float getTextWidth (int bannerWidth) const noexcept;
    bool fitsOneLine (float textWidth) const;
    /** The text over the lines it takes at textWidth, the first baseline at 0. */
    juce::GlyphArrangement wrapText (float textWidth) const;
    static int countLines (const juce::GlyphArrangement& lines);

    // The cross is the icon font's U+F00D, drawn by the base's symbol look-and-feel.
    juce::ToggleButton closeButton;
    juce::Colour colour;
    juce::String action;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoBanner)
};
} // namespace kestrune
