/*
 * Creates the processor on demand and keeps at most one editor on it. Opening an editor closes the
 * previous one first, while the processor and its state live on until TearDown.
 */
#include "ProductEditorFixture.h"

namespace kestrune::test
{
void ProductEditorTest::TearDown()
{
    // The editor refers to the processor, so it has to go first.
    closeEditor();
    processor.reset();
}

KestruneTemplateAudioProcessor& ProductEditorTest::makeProcessor()
{
    if (processor == nullptr)
        processor = std::make_unique<KestruneTemplateAudioProcessor>();
    return *processor;
}

KestruneTemplateAudioProcessorEditor& ProductEditorTest::openEditor (const char* scale)
{
    closeEditor();
    auto& p = makeProcessor();
    // Stored before the editor is built, so that its constructor can already find the scale.
    if (scale != nullptr)
        p.stateController.setSharedSetting ("ui_scale", "scale", scale);
    editor = std::make_unique<KestruneTemplateAudioProcessorEditor> (p);
    return *editor;
}

void ProductEditorTest::closeEditor()
{
    editor.reset();
}

Parameter& ProductEditorTest::param (int index) const
{
    // Needs makeProcessor() or openEditor() to have run; the pointer is not checked.
    return processor->stateController.getManager().getParameter (index);
}

void ProductEditorTest::setNormalised (int index, float normalised)
{
    processor->stateController.changeParameter (index, normalised);
}

juce::String ProductEditorTest::storedScale() const
{
    juce::String value;
    processor->stateController.getSharedSetting ("ui_scale", "scale", {}, value);
    return value;
}
} // namespace kestrune::test
