#pragma once

#include "framework/lookandfeel/LookAndFeelOverlay.h"

namespace kestrune
{
/** Text editors and labels inside the overlays: a flat 0xffeeeeee field with no outline and
    no inner shadow, label text at 15 x scale, squeezed down to the label's own minimum scale. */
class LfTextEditor : public LookAndFeelOverlay
{
public:
    LfTextEditor();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};
} // namespace kestrune
