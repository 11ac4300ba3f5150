/*
 * Steps the editor's frame update by hand and checks what a frame picks up: shared settings,
 * scale, undo and A/B state, presets, latency changes and settings notices. The usual path is to
 * change the processor or a stored setting, call frameUpdate, then read the widgets, which keep
 * their old look until that frame has run. Two tests deliver a clock message themselves and one
 * lets real clocks run. Several results depend on how many frames came before, as with the curtain
 * and the reload of the global settings.
 */
#include "EditorTestSupport.h"

#include "framework/files/SettingsXml.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "support/PaintBench.h"
#include "support/UnreadableSettingsFiles.h"

namespace kestrune::test
{
// The curtain covers the editor at full alpha for frames 1 and 2, is half transparent in frame 3
// and loses its parent in frame 4.
TEST_F (EditorTest, CurtainIsBlackForTwoFramesHalfForTheThirdThenGone)
{
    auto& e = openEditor();
    ASSERT_EQ (e.getDialogHost().curtain.getParentComponent(), &e);

    e.frameUpdate();
    e.frameUpdate();
    EXPECT_EQ (e.getDialogHost().curtain.getParentComponent(), &e);
    EXPECT_EQ (e.getDialogHost().curtain.getAlpha(), 1.0f);

    e.frameUpdate();
    EXPECT_EQ (e.getDialogHost().curtain.getParentComponent(), &e);
    // JUCE keeps a component's alpha in 8 bits: one half of 255 is 127.5, rounded to 128, so 0.5
    // does not come back exactly.
    EXPECT_FLOAT_EQ (e.getDialogHost().curtain.getAlpha(), 128.0f / 255.0f);

    e.frameUpdate();
    EXPECT_EQ (e.getDialogHost().curtain.getParentComponent(), nullptr);
    EXPECT_EQ (e.getFrameCount(), 4);

    // 4 + 60 makes 64 frames, yet the count reads 50, so it must not be used as a running total.
    runFrames (e, 60);
    EXPECT_EQ (e.getFrameCount(), 50);
}

TEST_F (EditorTest, FrameMessageRunsALiveEditorsFrame)
{
    auto& e = openEditor();
    int frames = 0;
    // Starts at -1, a value the running count cannot have, so a callback that did not run cannot
    // pass for a count of 0 or 1.
    int runningDuringFrame = -1;
    e.onFrame = [&]
    {
        ++frames;
        runningDuringFrame = e.getFrameClock().getFrameUpdatesRunning();
    };

    // The message is reference counted and held here. Its callback is called directly instead of
    // being posted, so the test decides when the frame happens.
    const juce::MessageManager::MessageBase::Ptr message = new FrameClock::TimerThreadMessage (&e);
    auto& frame = *static_cast<FrameClock::TimerThreadMessage*> (message.get());
    frame.messageCallback();

    EXPECT_EQ (frames, 1);
    EXPECT_EQ (runningDuringFrame, 1);
    EXPECT_EQ (e.getFrameClock().getFrameUpdatesRunning(), 0);
    // A wait of 0 returns at once with the event's state, so a missing signal fails the test
    // instead of hanging it.
    EXPECT_TRUE (frame.handled.wait (0));
}

TEST_F (EditorTest, FrameMessageForAClosedEditorOnlySignals)
{
    auto& e = openEditor();
    // The counter is shared with the lambda, which belongs to the editor, so it can still be read
    // after the editor has gone.
    auto frames = std::make_shared<int> (0);
    e.onFrame = [frames] { ++*frames; };

    const juce::MessageManager::MessageBase::Ptr message = new FrameClock::TimerThreadMessage (&e);
    // The message was made for a live editor and is delivered after its end. It must find that out
    // without using the old pointer, and still signal, or a thread waiting on it would not be
    // released.
    editor.reset();
    EXPECT_EQ (KestruneEditor::countLiveEditors(), 0);

    auto& frame = *static_cast<FrameClock::TimerThreadMessage*> (message.get());
    frame.messageCallback();
    EXPECT_EQ (*frames, 0);
    EXPECT_TRUE (frame.handled.wait (0));
}

TEST_F (EditorTest, TwoEditorsClocksDeliverFrames)
{
    auto& p = makeProcessor();
    // Set before the editors open, so their clocks can start with it.
    p.stateController.setSharedSetting ("refreshRate", "fps", "100");
    auto first = std::make_unique<TestEditor> (p);
    auto second = std::make_unique<TestEditor> (p);
    int firstFrames = 0, secondFrames = 0;
    first->onFrame = [&] { ++firstFrames; };
    second->onFrame = [&] { ++secondFrames; };

    // Both counts must reach 10, so one editor's clock may not starve the other's while they share
    // a processor.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return firstFrames >= 10 && secondFrames >= 10; }));

    // Closing stops the clock at once; a frame still queued for it finds the editor gone.
    second.reset();
    // The counters are declared after the editors and would be destroyed before them. Closing both
    // editors here keeps a frame from writing to a counter that has ended.
    first.reset();
}

TEST_F (EditorTest, GlobalConfChangedElsewhereIsReloadedAtMostOncePerSecond)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    e.frameUpdate();

    // Another instance (another product of the maker) writes the preferences.
    GlobalParamList other;
    // A separate list on the same file plays the other instance. Its save changes the file but not
    // the processor's copy, which the check below confirms is still 0.
    other.load (other.getFileName());
    other.getParameter (GlobalParamList::sliderMode).setValue (true, 1.0);
    ASSERT_EQ (other.save(), SettingsXml::WriteProblem::none);
    ASSERT_EQ (p.globalParams.getParameter (GlobalParamList::sliderMode).getIntValue(), 0);

    // Looked at less than a second ago: not yet.
    p.globalConfPollTime = juce::Time::currentTimeMillis();
    e.frameUpdate();
    EXPECT_EQ (p.globalParams.getParameter (GlobalParamList::sliderMode).getIntValue(), 0);

    // Moves the last poll back by exactly 1000 ms instead of sleeping, which also shows that one
    // full second is enough.
    p.globalConfPollTime = juce::Time::currentTimeMillis() - 1000;
    e.frameUpdate();
    EXPECT_EQ (p.globalParams.getParameter (GlobalParamList::sliderMode).getIntValue(), 1);
    // The reload must take over the file's own modification time; the time of the reload would not
    // match.
    EXPECT_EQ (p.globalParams.getLastModified(),
               SettingsXml::modificationMillis (SettingsXml::getDataFilePath (other.getFileName())));
}

TEST_F (EditorTest, FollowsAScaleSetByAnotherInstance)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    e.frameUpdate();
    ASSERT_EQ (e.getUIScale(), 1.0f);

    // The scale is stored as text, and the next frame turns it into the editor's size: a height of
    // 328 * 1.5 = 492.
    p.stateController.setSharedSetting ("ui_scale", "scale", "1.50");
    e.frameUpdate();
    EXPECT_EQ (e.getUIScale(), 1.5f);
    EXPECT_EQ (e.getHeight(), 492);
}

TEST_F (EditorTest, ToolbarStatesFollowTheController)
{
    auto& p = makeProcessor();
    auto& controller = p.stateController;
    auto& e = openEditor();
    e.frameUpdate();

    // A fresh instance: nothing to undo or redo, A and B linked.
    EXPECT_FALSE (e.getToolbar().undoButton.isEnabled());
    EXPECT_FALSE (e.getToolbar().redoButton.isEnabled());
    // The A/B button is disabled while the two states are linked, but copying is enabled, since
    // copying is what unlinks them.
    EXPECT_FALSE (e.getToolbar().stateAButton.isEnabled());
    EXPECT_TRUE (e.getToolbar().copyAToBButton.isEnabled());
    EXPECT_TRUE (e.getToolbar().stateAButton.isVisible());
    EXPECT_FALSE (e.getToolbar().stateBButton.isVisible());
    EXPECT_TRUE (e.getToolbar().copyAToBButton.isVisible());
    EXPECT_FALSE (e.getToolbar().copyBToAButton.isVisible());
    EXPECT_TRUE (e.getToolbar().undoButton.getTooltip().isEmpty());

    controller.changeParameter (inputGain, 0.75f);
    e.frameUpdate();
    EXPECT_TRUE (e.getToolbar().undoButton.isEnabled());
    EXPECT_FALSE (e.getToolbar().redoButton.isEnabled());
    {
        // The block keeps the lock just for reading the history and releases it before the next
        // frame. The entry before the cursor is the one that undo would take back.
        const kestrune::RankedScopedLock sl (controller.getLock());
        const auto& history = controller.getHistory();
        EXPECT_EQ (e.getToolbar().undoButton.getTooltip(),
                   controller.buildUndoDescription (history.getEntry (history.getCursor() - 1)));
    }
    // Without this, two empty strings would satisfy the comparison above.
    EXPECT_TRUE (e.getToolbar().undoButton.getTooltip().isNotEmpty());

    // The tooltip is rebuilt only when the history changed.
    e.getToolbar().undoButton.setTooltip ("kept");
    e.frameUpdate();
    // A rebuild would have replaced the marker text with the description, so finding it unchanged
    // shows that the frame left the tooltip alone.
    EXPECT_EQ (e.getToolbar().undoButton.getTooltip(), "kept");

    // Undoing the single change swaps the roles: undo is disabled and its tooltip emptied, which
    // also clears the marker, while redo gets both.
    controller.undo();
    e.frameUpdate();
    EXPECT_FALSE (e.getToolbar().undoButton.isEnabled());
    EXPECT_TRUE (e.getToolbar().redoButton.isEnabled());
    EXPECT_TRUE (e.getToolbar().undoButton.getTooltip().isEmpty());
    EXPECT_TRUE (e.getToolbar().redoButton.getTooltip().isNotEmpty());

    // Copying unlinks: equal states disable copying until they differ.
    controller.copyAToB();
    e.frameUpdate();
    EXPECT_TRUE (e.getToolbar().stateAButton.isEnabled());
    EXPECT_FALSE (e.getToolbar().copyAToBButton.isEnabled());
    // Changes the active state A alone, so A and B now differ and there is something to copy.
    controller.changeParameter (inputGain, 0.25f);
    e.frameUpdate();
    EXPECT_TRUE (e.getToolbar().copyAToBButton.isEnabled());

    // Just the pair of buttons for the active state is visible, so switching to B swaps both at
    // once.
    controller.switchToB();
    e.frameUpdate();
    EXPECT_FALSE (e.getToolbar().stateAButton.isVisible());
    EXPECT_TRUE (e.getToolbar().stateBButton.isVisible());
    EXPECT_TRUE (e.getToolbar().copyBToAButton.isVisible());
    EXPECT_FALSE (e.getToolbar().copyAToBButton.isVisible());
}

TEST_F (EditorTest, PresetArrowsAndMenuFlagsFollowThePresets)
{
    auto& p = makeProcessor();
    auto& controller = p.stateController;
    auto& e = openEditor();
    e.frameUpdate();

    EXPECT_FALSE (e.getToolbar().previousPresetButton.isEnabled());
    EXPECT_TRUE (e.getToolbar().nextPresetButton.isEnabled());
    // On an unedited factory preset the user items are shown, but there is nothing to overwrite
    // and nothing to reset.
    EXPECT_TRUE (e.presetComboBox.userPresetItemsShown);
    EXPECT_FALSE (e.presetComboBox.overwriteEnabled);
    EXPECT_FALSE (e.presetComboBox.resetEnabled);

    // The last factory preset with no user preset saved: nothing after it.
    controller.selectPreset (19);
    e.frameUpdate();
    EXPECT_TRUE (e.getToolbar().previousPresetButton.isEnabled());
    EXPECT_FALSE (e.getToolbar().nextPresetButton.isEnabled());
    // Index 19 is ID 20, as combo box IDs start at 1.
    EXPECT_EQ (e.presetComboBox.getSelectedId(), 20);

    // Reset becomes available once the current values differ from the selected preset.
    controller.changeParameter (inputGain, 0.9f);
    e.frameUpdate();
    EXPECT_TRUE (e.presetComboBox.resetEnabled);

    // An unsaved user slot: overwrite but not delete.
    controller.selectPreset (22);
    e.frameUpdate();
    EXPECT_TRUE (e.presetComboBox.overwriteEnabled);
    EXPECT_FALSE (e.presetComboBox.deleteEnabled);
}

TEST_F (EditorTest, LatencyNoticeOutsideVstStaysSixSecondsAndGoesOnPreparation)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    // The value is set before the flag, because the flag is what makes a frame read it.
    p.pendingLatency = 4096;
    p.latencyChanged = true;
    e.frameUpdate();

    auto* banner = e.getInfoBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getText(), "The plugin latency has been changed to 4096 samples. Please restart playback to "
                                  "refresh DAW latency compensation.");
    EXPECT_EQ (banner->getTimerInterval(), 6000);
    EXPECT_EQ (banner->getColour(), juce::Colour (0xffcdff80));
    EXPECT_TRUE (banner->getAction().isEmpty());
    EXPECT_TRUE (e.isBannerRemovedOnPrepare());
    // The frame takes the flag down, so one change gives one notice.
    EXPECT_FALSE (p.latencyChanged.load());
    // Outside VST3 the reported latency is left alone by this frame, which is why the text asks
    // for playback to be restarted.
    EXPECT_EQ (p.getLatencySamples(), 0);

    // A frame without a preparation keeps it; a preparation with the editor open removes it.
    e.frameUpdate();
    EXPECT_NE (e.getInfoBanner(), nullptr);
    // Stands for a preparation made while the editor was open, the event that ends this kind of
    // notice before its 6000 ms are over.
    p.editorOpenAtPrepare = true;
    e.frameUpdate();
    EXPECT_EQ (e.getInfoBanner(), nullptr);
}

TEST_F (EditorTest, LatencyNoticeUnderVst3TellsTheHostAtOnce)
{
    // JUCE reads this type when a processor is constructed, so it has to be set before
    // makeProcessor. It is put back right after, or later processors would also count as VST3.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto& p = makeProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto& e = openEditor();

    p.pendingLatency = 4096;
    p.latencyChanged = true;
    p.followUps.clear();
    e.frameUpdate();

    auto* banner = e.getInfoBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getText(), "The plugin latency has been changed to 4096 samples.");
    EXPECT_EQ (banner->getTimerInterval(), 2000);
    EXPECT_FALSE (e.isBannerRemovedOnPrepare());
    // Here the frame itself passes the latency on and notifies the host, so the notice is shorter,
    // lasts 2000 ms and does not wait for a preparation.
    EXPECT_EQ (p.getLatencySamples(), 4096);
    EXPECT_TRUE (p.followUps.contains ("notify"));

    // The host has that latency now: the same announcement again removes any banner.
    p.latencyChanged = true;
    e.frameUpdate();
    EXPECT_EQ (e.getInfoBanner(), nullptr);
}
TEST_F (EditorTest, AnUnreadableSettingsFileIsToldOnceByTheFirstEditorFreeToShowIt)
{
    // Drops notices left over from before, so that the banner checked below comes from this test's
    // file.
    takeSettingsNotices();
    const juce::File productFile (SettingsXml::getDataFilePath (juce::String (testProductName) + ".conf"));
    writeBytes (productFile, {}); // empty: the processor leaves it as it starts, and so does the editor
    auto& p = makeProcessor();
    // Opened at a width of 715, which leaves 715 - 40.5 - 6 = 668.5 pixels for the text in the
    // width check below.
    auto& e = openEditor (715, 223);

    // Another banner first: the notice waits for it to close.
    p.pendingLatency = 4096;
    p.latencyChanged = true;
    e.frameUpdate();
    ASSERT_NE (e.getInfoBanner(), nullptr);
    // With the latency banner gone the place is free, and the next frame can show the waiting
    // notice.
    e.getDialogHost().removeInfoBanner();
    e.frameUpdate();

    auto* banner = e.getInfoBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getText(), "Could not read \"KSN PLX Brellix.conf\"; it was left as it is.");
    EXPECT_EQ (banner->getTimerInterval(), 0) << "stays until closed";
    EXPECT_TRUE (productFile.existsAsFile());
    EXPECT_EQ (productFile.getSize(), 0) << "neither the start nor the editor's opening writes over it";
    EXPECT_FALSE (productFile.getSiblingFile ("KSN PLX Brellix.conf.unreadable").exists());
    // The whole text fits the banner of the product's editor, at the first scale.
    EXPECT_LE (getRegularFont (15.5f).getStringWidthFloat (banner->getText()), banner->getWidth() - 40.5f - 6.0f);
    // Two frames have run so far and the curtain goes in the fourth, so four more make sure that
    // it does not cover the snapshot.
    runFrames (e, 4);
    PaintBench::saveSnapshot (PaintBench::snapshot (e), "editor", "settings_file_moved_aside", 1.0f);

    // Told once: neither this editor nor the next shows it again.
    e.getDialogHost().removeInfoBanner();
    e.frameUpdate();
    EXPECT_EQ (e.getInfoBanner(), nullptr);
    // A new editor on the same processor: the notice must be used up for good, not just remembered
    // as shown by the first editor.
    auto& second = openEditor (715, 223);
    second.frameUpdate();
    EXPECT_EQ (second.getInfoBanner(), nullptr);
}
} // namespace kestrune::test
