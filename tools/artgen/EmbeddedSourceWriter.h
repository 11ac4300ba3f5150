#pragma once

#include "tools/artgen/ArtCatalogue.h"

namespace kestrune
{
/**
    Writes the C++ that embeds the art: KestruneArt.h, declaring every item as
    KestruneArt::symbol (const char*) and KestruneArt::symbolSize (int), and likewise its alias
    when it has one; and one KestruneArt<group>.cpp per group with the bytes. A file whose text is unchanged is left
    alone, so an unchanged drawing rebuilds nothing. False when a file cannot be written.
*/
bool writeEmbeddedSources (const std::vector<ArtItem>& items, const juce::File& folder);

/** Writes bytes to file unless it already holds exactly them; false when it cannot. */
bool replaceFileIfDifferent (const juce::File& file, const juce::MemoryBlock& bytes);
} // namespace kestrune
