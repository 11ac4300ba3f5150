#pragma once

#include "product/editor/KestruneTemplateAudioProcessorEditor.h"
#include "product/processor/KestruneTemplateAudioProcessor.h"
#include "product/processor/ProductParameters.h"
#include "support/TempHome.h"

#include <array>
#include <memory>
#include <optional>

namespace kestrune::test
{
/** The product processor with data items a test sets (the output peak, the layout, an
    expression error handed out once, as the processor hands out its errors) and a log of the
    editor's flushes and control messages. Message thread only. */
class ScriptedProcessor : public KestruneTemplateAudioProcessor, private juce::AudioProcessorListener
{
public:
    ScriptedProcessor();
    ~ScriptedProcessor() override;

    /** Item index serves value from now on; item 5 serves it once. */
    void script (int item, const juce::var& value) { scripted[(size_t) item] = value; }

    juce::var getDataValue (int index) override;
    /** Control 0 also sets a scripted peak back to 0, as the processor clears its own. */
    void setControlValue (int index, const juce::var& value) override;
    void flushEditorChangesToHost() override;

    int flushes = 0;
    int peakResets = 0;
    /** Parameter indices the host heard of, in order. */
    juce::Array<int> hostHeard;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { hostHeard.add (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}

    std::array<std::optional<juce::var>, 6> scripted;
};

/** The value the control of parameter index shows, as a normalised value of p (-1 when the
    two shape buttons of a band disagree). */
double shownNormalised (KestruneTemplateAudioProcessorEditor& e, const Parameter& p, int index);

/** Fixture: a private HOME, a scripted processor and the product editor on it, both gone before
    the HOME. The editor has run its first frame (its constructor does). */
class ScriptedEditorTest : public TempHomeTest
{
protected:
    using Editor = KestruneTemplateAudioProcessorEditor;

    void SetUp() override;
    void TearDown() override;

    Parameter& param (int index) const { return processor->stateController.getManager().getParameter (index); }
    /** Host automation of parameter index, as a wrapper delivers it. */
    void setFromHost (int index, float normalised);
    /** A change the editor's own controls would make (undoable, told to the host). */
    void setFromEditor (int index, double value);
    void frames (int count);
    /** Closes the editor and opens a new one with scale ("1.00", "1.25", "1.50") stored. */
    void reopen (const char* scale);
    /** As a click delivers it: a toggling button flips first, then the listeners hear of it. */
    void click (juce::Button& button);

    std::unique_ptr<ScriptedProcessor> processor;
    std::unique_ptr<Editor> editor;
};
} // namespace kestrune::test
