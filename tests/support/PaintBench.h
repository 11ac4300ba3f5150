#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestrune::test
{
/**
    Painting without a display: look-and-feel methods and components drawn into images by JUCE's
    software renderer, and PNG snapshots of them for a person to review.

    Snapshots go to <snapshot folder>/<suite>/<name>@<scale>.png; the folder is the build's
    "snapshots" folder (set at compile time) or $KESTRUNE_SNAPSHOT_DIR when that is set.
*/
namespace PaintBench
{
/** An ARGB image of the given size, filled with background, with paint run on it. */
juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                   juce::Colour background = juce::Colours::transparentBlack);

/** The component (and its children) painted at its own size. */
juce::Image snapshot (juce::Component& component);

/** Where snapshots are written. */
juce::File snapshotFolder();

/** Writes the image as <suite>/<name>@<scale>.png under the snapshot folder; returns the file. */
juce::File saveSnapshot (const juce::Image& image, const juce::String& suite, const juce::String& name, float scale);

/** The scale as a file name shows it: "1", "1.25", "1.5". */
juce::String scaleText (float scale);

/** Whether every pixel of a and b is the same. */
bool samePixels (const juce::Image& a, const juce::Image& b);

/** The number of pixels in the area whose alpha is above zero. */
int countPaintedPixels (const juce::Image& image, juce::Rectangle<int> area);

/** The bounds of the pixels whose alpha is above zero (empty when none). */
juce::Rectangle<int> paintedBounds (const juce::Image& image);
} // namespace PaintBench
} // namespace kestrune::test
