#pragma once

#include <juce_core/juce_core.h>

namespace kestrune
{
/** Why a zip package is refused before anything of it is extracted, or "" when its entries are
    acceptable: no links, no absolute or climbing names, no backslash or NUL, at most maxEntries
    entries and maxUnpackedBytes in all. The names are read from the central directory as stored,
    byte for byte, and JUCE's reader, which extracts, must see exactly those entries. */
juce::String checkZipPackage (const juce::File& package, int maxEntries, juce::int64 maxUnpackedBytes);
} // namespace kestrune
