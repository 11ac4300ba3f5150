#pragma once

#include "framework/lookandfeel/ColourTable.h"

namespace kestrune
{
/** What the overlay variants with tables of their own change in LookAndFeelOverlay's colours. */
namespace OverlayVariantColours
{
/** The changes every variant table makes, with the text-editor text colour and the label text
    colour given (TextEditor::textColourId and Label::textColourId). */
ColourTable::Full changedFrom (const ColourTable::Full& overlay, std::uint32_t editorText, std::uint32_t labelText);
} // namespace OverlayVariantColours
} // namespace kestrune
