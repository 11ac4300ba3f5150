#pragma once

#include "framework/lookandfeel/LookAndFeelOverlay.h"

namespace kestrune
{
/** The hover-help tip: white text fields, plain opaque black label text (15 x scale) with no
    background, whatever the label's colours or enabled state. */
class LfBubbleTextEditor : public LookAndFeelOverlay
{
public:
    LfBubbleTextEditor();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};
} // namespace kestrune
