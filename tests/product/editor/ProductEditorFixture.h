#pragma once

#include "product/editor/KestruneTemplateAudioProcessorEditor.h"
#include "product/processor/KestruneTemplateAudioProcessor.h"
#include "support/TempHome.h"

#include <memory>

namespace kestrune::test
{
/** Fixture: a private HOME, one product processor and its editor, both gone before the HOME. */
class ProductEditorTest : public TempHomeTest
{
protected:
    void TearDown() override;

    KestruneTemplateAudioProcessor& makeProcessor();
    /** An editor on the processor (made when missing), opened with storedScale in the settings
        when it is not null. */
    KestruneTemplateAudioProcessorEditor& openEditor (const char* storedScale = nullptr);
    void closeEditor();

    Parameter& param (int index) const;
    /** Sets parameter index to a normalised value as the editor's controls do (undoable, marked
        for the editor). */
    void setNormalised (int index, float normalised);
    juce::String storedScale() const;

    std::unique_ptr<KestruneTemplateAudioProcessor> processor;
    std::unique_ptr<KestruneTemplateAudioProcessorEditor> editor;
};
} // namespace kestrune::test
