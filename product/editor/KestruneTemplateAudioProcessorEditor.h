#pragma once

#include "framework/editor/KestruneEditor.h"

/**
    The product's editor: for now the editor base with its toolbar over an empty content area of
    400 x 300 (at 100 %). Like every editor on the base, it sets its content size and ends its
    constructor with setUIScale, then runs its first frame at once (the curtain's frame 1).
*/
class KestruneTemplateAudioProcessorEditor : public KestruneEditor
{
public:
    explicit KestruneTemplateAudioProcessorEditor (KestruneAudioProcessor& processor);
    ~KestruneTemplateAudioProcessorEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneTemplateAudioProcessorEditor)
};
