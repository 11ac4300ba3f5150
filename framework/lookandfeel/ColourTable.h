#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

/**
    Colour tables: (JUCE colour id, 0xAARRGGBB) pairs that a look-and-feel's constructor applies
    in order with setColour.

    Two id orders are in use: the full list of 98 ids, and the 79 ids left when the ids of
    modules the plug-in does not build with (lasso, MIDI keyboard, code editor, colour selector,
    key-mapping editor) are left out. Those modules' ids are plain numbers: JUCE 7 moved two of
    the MIDI keyboard's, and the tables keep the numbers they were made with.
*/
namespace ColourTable
{
struct Entry
{
    std::uint32_t id;
    std::uint32_t argb;
};

constexpr int fullSize = 98;
constexpr int shortSize = 79;

/** Where the 19 ids that the short order leaves out begin in the full order (0-based). */
constexpr int firstOmitted = 77;
constexpr int numOmitted = fullSize - shortSize;

using Full = std::array<Entry, fullSize>;
using Short = std::array<Entry, shortSize>;

/** The 98 ids, in table order. */
extern const std::array<std::uint32_t, fullSize> ids;

/** Pairs the full id list with 98 values given in the same order. */
Full makeFull (const std::array<std::uint32_t, fullSize>& argb);

/** One changed value: its 1-based position in the full order and the colour. */
struct Change
{
    int entry;
    std::uint32_t argb;
};

/** A copy of a full table with the values of some entries replaced. */
Full withChanges (const Full& base, std::initializer_list<Change> changes);

/** The short-order table of a full table: the same values without the 19 omitted ids. */
Short shortOf (const Full& full);

template <size_t N>
void apply (juce::LookAndFeel& lf, const std::array<Entry, N>& table)
{
    for (const auto& e : table)
        lf.setColour ((int) e.id, juce::Colour (e.argb));
}
} // namespace ColourTable
