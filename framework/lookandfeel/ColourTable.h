#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace kestrune
{
/**
    Colour tables: (JUCE colour id, 0xAARRGGBB) pairs that a look-and-feel's constructor applies
    in order with setColour. A look's table is the base table with the colours it changes, named
    by id.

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

/** The code editor's highlight, one of the plain-number ids that a look changes. */
constexpr std::uint32_t codeEditorHighlightColourId = 0x1004502;

/** The 98 ids in table order with the colours most of our looks share (a dark popup menu with
    white text, white buttons, JUCE's usual values elsewhere). Each look is this table with a
    short list of changes. */
const Full& base();

/** The base table with a light grey text field and light grey highlights and outlines, which the
    looks with a light text field share. */
const Full& greyOutlineBase();

/** A copy of a full table with the colours of the named ids replaced; ids and order stay. */
Full withChanges (const Full& from, std::initializer_list<Entry> changes);

/** The short-order table of a full table: the same values without the 19 omitted ids. */
Short shortOf (const Full& full);

template <size_t N>
void apply (juce::LookAndFeel& lf, const std::array<Entry, N>& table)
{
    for (const auto& e : table)
        lf.setColour ((int) e.id, juce::Colour (e.argb));
}
} // namespace ColourTable
} // namespace kestrune
