#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kestrune
{
/** One generated file: its name, the C++ name of its embedded bytes, the source file that
    holds them and the bytes. */
struct ArtItem
{
    juce::String fileName;
    juce::String symbol;
    juce::String group;
    juce::MemoryBlock data;
    /** A second name for the bytes, for images the painters name without the extension
        (fieldImage100, knobTextureImage, ...); empty for the others. */
    juce::String alias{};
};

/** The names of the embedded source files, one per group. */
const juce::StringArray& artGroups();

/**
    Draws every image and shape: the 264 button images, the 12 backgrounds, the three LED
    strips and fields, the knob texture and highlight, the glow, and the mouse and emblem
    paths. File names turn into symbols as resource names do: "bell_up_100.png" is
    bell_up_100_png; the paths have no extension ("mouseShapePath", "emblemPath").
*/
std::vector<ArtItem> drawAllArt();
} // namespace kestrune
