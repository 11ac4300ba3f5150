#pragma once

#include "framework/editor/KestruneEditor.h"
#include "framework/processor/TestProduct.h"
#include "support/DisplayTest.h"
#include "support/MessagePump.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kestrune::test
{
/** The test product, logging what the editor asks of it after a controller operation and what
    the host hears (gestures and values), in order. */
class RecordingProduct : public TestProduct, private juce::AudioProcessorListener
{
public:
    RecordingProduct();
    ~RecordingProduct() override;

    void flushEditorChangesToHost() override;
    void notifyProcessorListeners() override;

    /** Called after each flush has told the host. */
    std::function<void()> onFlush;
    /** "flush" and "notify", in order. */
    juce::StringArray followUps;
    /** "host begin N", "host value N", "host end N", in order. */
    juce::StringArray hostLog;
    /** Called at every host gesture begin and end with the log line, before it is logged. */
    std::function<void (const juce::String&)> onHostGesture;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
};

/** An editor on the base with a content area of its own size, as a derived editor builds it. */
class TestEditor : public KestruneEditor
{
public:
    explicit TestEditor (KestruneAudioProcessor& p, int width = 400, int height = 300);

    void frameUpdate() override;
    void handlePresetMenuResult (int result) override;
    void showContextMenu (const juce::MouseEvent&, juce::PopupMenu&) override { ++contextMenus; }
    /** With dialogsWithoutWindow, keeps the overlay as the open dialog without a desktop window
        (as showOverlayInDialog does, less the window), so dialogs work with no display. */
    void showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay) override;

    std::function<void()> onFrame;
    /** Counts handlePresetMenuResult calls; may outlive the editor. */
    std::shared_ptr<int> menuResults = std::make_shared<int> (0);
    int contextMenus = 0;

    bool dialogsWithoutWindow = false;
    /** The titles of the dialogs shown, in order. */
    juce::StringArray dialogTitles;
    /** The last overlay held without a window; it stays until the next one. */
    std::unique_ptr<WindowOverlay> heldOverlay;
};

/** Fixture: a private HOME, editors and processors gone before it. */
class EditorTest : public TempHomeTest
{
protected:
    void TearDown() override;

    /** A processor with the given shared settings written before any editor reads them. */
    RecordingProduct& makeProcessor();
    TestEditor& openEditor (int width = 400, int height = 300);
    /** An editor that holds its dialogs without a window, so no display is needed. */
    TestEditor& openEditorHoldingDialogs()
    {
        auto& e = openEditor();
        e.dialogsWithoutWindow = true;
        return e;
    }
    /** Runs frames until the curtain is gone. */
    void runFrames (KestruneEditor& editor, int count);
    juce::String sharedSetting (const juce::String& section, const juce::String& key);

    std::unique_ptr<RecordingProduct> processor;
    std::unique_ptr<TestEditor> editor;
};
} // namespace kestrune::test
