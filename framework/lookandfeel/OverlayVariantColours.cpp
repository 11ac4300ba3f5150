/*
 * Builds a variant of an overlay colour table with light editor fields and white buttons and
 * slider thumbs. The caller chooses the editor and label text colours; the other replacements are
 * fixed, and the table passed in is left unchanged.
 */
#include "framework/lookandfeel/OverlayVariantColours.h"

namespace kestrune
{
namespace OverlayVariantColours
{
ColourTable::Full changedFrom (const ColourTable::Full& overlay, std::uint32_t editorText, std::uint32_t labelText)
{
    // Values are ARGB, alpha first, so both text colours need their alpha byte: 0xff111111 is
    // opaque, 0x00111111 would be invisible. The slider track 0x7fffffff is white at about half
    // opacity. The caret and the highlighted text are fixed at 0xff111111 and do not follow
    // editorText.
    return ColourTable::withChanges (overlay, {
                                                  { juce::TextButton::buttonColourId, 0xffffffff },
                                                  { juce::TextButton::buttonOnColourId, 0xffffffff },
                                                  { juce::TextEditor::backgroundColourId, 0xffe3e3e3 },
                                                  { juce::TextEditor::textColourId, editorText },
                                                  { juce::TextEditor::highlightedTextColourId, 0xff111111 },
                                                  { juce::TextEditor::shadowColourId, 0x50000000 },
                                                  { juce::CaretComponent::caretColourId, 0xff111111 },
                                                  { juce::Label::textColourId, labelText },
                                                  { juce::Slider::thumbColourId, 0xffffffff },
                                                  { juce::Slider::trackColourId, 0x7fffffff },
                                                  { juce::Slider::rotarySliderOutlineColourId, 0x66000000 },
                                                  { juce::Slider::textBoxHighlightColourId, 0x20000000 },
                                                  { juce::AlertWindow::textColourId, 0xff000000 },
                                                  { juce::AlertWindow::outlineColourId, 0xff666666 },
                                              });
}
} // namespace OverlayVariantColours
} // namespace kestrune
