/*
 * Keeps a one-line status strip in a window's title bar, hidden while its text is empty. New text
 * passes through say(), which prints and shows it; the window's resize events re-run the layout.
 */
#include "product/plugin/standalone/StandaloneDeviceNotice.h"

#include <cstdio>

namespace kestrune
{
StandaloneDeviceNotice::StandaloneDeviceNotice (juce::DocumentWindow& windowToShowIn) : window (windowToShowIn)
{
    // Clicks fall through to the title bar beneath, so the strip does not block dragging the
    // window.
    setInterceptsMouseClicks (false, false);
    window.juce::Component::addChildComponent (this);
    window.addComponentListener (this);
    place();
}

StandaloneDeviceNotice::~StandaloneDeviceNotice()
{
    // The window must outlive this object, as both calls use it.
    window.removeComponentListener (this);
    window.juce::Component::removeChildComponent (this);
}

void StandaloneDeviceNotice::say (const juce::String& newText)
{
    // Repeating the current text neither prints nor repaints again.
    if (newText == text)
        return;

    text = newText;

    if (text.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", text.toRawUTF8());
        std::fflush (stderr);
    }

    setVisible (text.isNotEmpty());
    toFront (false);
    repaint();
}

void StandaloneDeviceNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::lightgoldenrodyellow);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ((float) getHeight() * 0.5f));
    g.drawFittedText (text, getLocalBounds().reduced (6, 1), juce::Justification::centredLeft, 2, 0.8f);
}

void StandaloneDeviceNotice::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Bounds are relative to the window, so a mere move changes nothing.
    if (wasResized)
        place();
}

void StandaloneDeviceNotice::place()
{
    // Between the "Options" button (8 px in, 60 wide) and the title bar's two buttons.
    const auto height = window.getTitleBarHeight();
    const auto left = 8 + 60 + 6;
    const auto right = window.getWidth() - 3 * height;
    // With a 400 px window and a 26 px bar, left is 74 and right 322, giving 248 by 22; a window
    // too narrow gives zero width, not a negative one.
    setBounds (left, 2, juce::jmax (0, right - left), juce::jmax (0, height - 4));
}
} // namespace kestrune
