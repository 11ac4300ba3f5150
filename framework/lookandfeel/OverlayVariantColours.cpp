#include "framework/lookandfeel/OverlayVariantColours.h"

namespace OverlayVariantColours
{
ColourTable::Full changedFrom (const ColourTable::Full& overlay, std::uint32_t editorText, std::uint32_t labelText)
{
    return ColourTable::withChanges (overlay, {
                                                  { 1, 0xffffffff },  // TextButton button
                                                  { 2, 0xffffffff },  // TextButton buttonOn
                                                  { 6, 0xffe3e3e3 },  // TextEditor background
                                                  { 7, editorText },  // TextEditor text
                                                  { 9, 0xff111111 },  // TextEditor highlightedText
                                                  { 12, 0x50000000 }, // TextEditor shadow
                                                  { 13, 0xff111111 }, // Caret
                                                  { 15, labelText },  // Label text
                                                  { 39, 0xffffffff }, // Slider thumb
                                                  { 40, 0x7fffffff }, // Slider track
                                                  { 42, 0x66000000 }, // Slider rotaryOutline
                                                  { 45, 0x20000000 }, // Slider textBoxHighlight
                                                  { 49, 0xff000000 }, // AlertWindow text
                                                  { 50, 0xff666666 }, // AlertWindow outline
                                              });
}
} // namespace OverlayVariantColours
