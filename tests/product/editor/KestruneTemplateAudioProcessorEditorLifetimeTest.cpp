// Built into the product processor's suite, which the AddressSanitizer stage runs: there a leak
// or a use after free of anything an editor made fails the test at its exit.

#include "product/editor/KestruneTemplateAudioProcessorEditor.h"
#include "product/processor/KestruneTemplateAudioProcessor.h"
#include "product/processor/ProductParameters.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kestrune::test
{
using KestruneTemplateAudioProcessorEditorLifetimeTest = TempHomeTest;

TEST_F (KestruneTemplateAudioProcessorEditorLifetimeTest, EditorsOpenedAndClosed100TimesLeaveNothingBehind)
{
    KestruneTemplateAudioProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> loud (2, 256);
    juce::MidiBuffer midi;
    const char* const scales[] = { "1.00", "1.25", "1.50" };

    for (int i = 0; i < 100; ++i)
    {
        p.stateController.setSharedSetting ("ui_scale", "scale", scales[i % 3]);
        std::unique_ptr<juce::AudioProcessorEditor> opened (p.createEditorIfNeeded());
        auto* editor = dynamic_cast<KestruneTemplateAudioProcessorEditor*> (opened.get());
        ASSERT_NE (editor, nullptr);

        // Some of everything an editor makes on the way: frames past the curtain, a peak to
        // trim, a model change with new button images, the trim button in place of the slider.
        loud.clear();
        loud.setSample (0, 10, 2.0f);
        {
            const juce::ScopedLock sl (p.getCallbackLock());
            p.processBlock (loud, midi);
        }

        for (int frame = 0; frame < 5; ++frame)
            editor->frameUpdate();

        p.setParameterFromEditor (ParamIndex::eqModel, (float) (i % 4) / 3.0f);
        editor->buttonClicked (&editor->trimButton);
        editor->frameUpdate();

        p.editorBeingDeleted (editor);
        opened.reset();
    }

    EXPECT_EQ (KestruneEditor::countLiveEditors(), 0);
}
} // namespace kestrune::test
