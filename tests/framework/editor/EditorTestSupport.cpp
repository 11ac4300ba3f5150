/*
 * Implements the shared test doubles and fixture for editor tests. The processor listens to
 * itself, so gestures and values sent to the host end up in one log and the editor's follow-up
 * calls in another. The editor passes its work to the real base class, adding hooks and counters
 * around it, and can keep a dialog without opening a window. The fixture owns one of each and
 * controls the order in which they come and go.
 */
#include "EditorTestSupport.h"

namespace kestrune::test
{
RecordingProduct::RecordingProduct()
{
    addListener (this);
}

RecordingProduct::~RecordingProduct()
{
    removeListener (this);
}

void RecordingProduct::flushEditorChangesToHost()
{
    followUps.add ("flush");
    TestProduct::flushEditorChangesToHost();

    if (onFlush)
        onFlush();
}

void RecordingProduct::notifyProcessorListeners()
{
    followUps.add ("notify");
    TestProduct::notifyProcessorListeners();
}

void RecordingProduct::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    hostLog.add ("host value " + juce::String (index));
}

void RecordingProduct::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    const auto line = "host begin " + juce::String (index);

    if (onHostGesture)
        onHostGesture (line);

    hostLog.add (line);
}

void RecordingProduct::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    const auto line = "host end " + juce::String (index);

    if (onHostGesture)
        onHostGesture (line);

    hostLog.add (line);
}

//==============================================================================
TestEditor::TestEditor (KestruneAudioProcessor& p, int width, int height) : KestruneEditor (p)
{
    contentWidth = width;
    contentHeight = height;
    setUIScale (uiScale);
}

void TestEditor::frameUpdate()
{
    KestruneEditor::frameUpdate();

    if (onFrame)
        onFrame();
}

void TestEditor::handlePresetMenuResult (int result)
{
    ++*menuResults;
    KestruneEditor::handlePresetMenuResult (result);
}

void TestEditor::showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay)
{
    if (overlay == nullptr)
        return;

    dialogTitles.add (overlay->getTitle());

    if (!dialogsWithoutWindow)
    {
        KestruneEditor::showOverlayInDialog (std::move (overlay));
        return;
    }

    // The order matters: the host lets go of the previous dialog while its overlay still exists,
    // because the assignment below destroys that overlay. Only then is the host given a reference
    // to the new one, which heldOverlay keeps alive.
    getDialogHost().deleteDialogWindow();
    heldOverlay = std::move (overlay);
    getDialogHost().holdOverlayWithoutWindow (*heldOverlay, uiScale);
}

//==============================================================================
//==============================================================================
void EditorTest::TearDown()
{
    // The editor was built on a reference to the processor, so it has to go first.
    editor.reset();
    processor.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

RecordingProduct& EditorTest::makeProcessor()
{
    // Destroys an earlier processor, so no editor may still be open on it.
    processor = std::make_unique<RecordingProduct>();
    return *processor;
}

TestEditor& EditorTest::openEditor (int width, int height)
{
    // An existing processor is kept, so shared settings a test has written to it are there when
    // the editor opens.
    if (processor == nullptr)
        makeProcessor();

    // With an editor already open, the new one is built before the old one is destroyed, so both
    // exist for a moment.
    editor = std::make_unique<TestEditor> (*processor, width, height);
    return *editor;
}

void EditorTest::runFrames (KestruneEditor& e, int count)
{
    for (int i = 0; i < count; ++i)
        e.frameUpdate();
}

juce::String EditorTest::sharedSetting (const juce::String& section, const juce::String& key)
{
    juce::String value;
    processor->stateController.getSharedSetting (section, key, {}, value);
    return value;
}
} // namespace kestrune::test
