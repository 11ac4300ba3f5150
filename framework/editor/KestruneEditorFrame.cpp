// The frame clock and the frame update of KestruneEditor.

#include "framework/editor/KestruneEditor.h"

#include "framework/params/SettingsXml.h"
#include "framework/params/SharedSettings.h"

#include <cstdlib>
#include <utility>

namespace
{
/** When any editor's clock last finished a frame (JUCE's millisecond counter). */
std::atomic<juce::uint32> lastFrameStamp{ 0 };

constexpr int frameWaitSliceMs = 10;
constexpr int frameWaitSlices = 50;

juce::int64 wallClockMillis()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

//==============================================================================
KestruneEditor::TimerThread::~TimerThread()
{
    stopThread (5000);
}

void KestruneEditor::TimerThread::run()
{
    while (!threadShouldExit())
    {
        wait (intervalMs);

        if (threadShouldExit())
            return;

        // Frames of several editors finish at least 2 ms apart.
        if (mustSpaceFrame (juce::Time::getMillisecondCounter(), lastFrameStamp.load()))
        {
            wait (2);

            if (threadShouldExit())
                return;
        }

        const juce::MessageManager::MessageBase::Ptr message = new TimerThreadMessage (editor);
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        const bool posted = mm != nullptr && !mm->hasStopMessageBeenSent() && message->post();

        if (posted)
            for (int slice = 0; slice < frameWaitSlices && !threadShouldExit(); ++slice)
                if (static_cast<TimerThreadMessage*> (message.get())->handled.wait (frameWaitSliceMs))
                    break;

        if (threadShouldExit())
            return;

        lastFrameStamp = juce::Time::getMillisecondCounter();
    }
}

void KestruneEditor::TimerThreadMessage::messageCallback()
{
    {
        const juce::ScopedLock sl (liveEditorsLock());

        if (!isLiveEditor (editor))
        {
            handled.signal();
            return;
        }

        ++editor->frameUpdatesRunning;
    }

    // Not under the lock: a frame update may open windows or run a nested loop.
    editor->frameUpdate();

    {
        const juce::ScopedLock sl (liveEditorsLock());

        if (isLiveEditor (editor))
            --editor->frameUpdatesRunning;
    }

    handled.signal();
}

//==============================================================================
void KestruneEditor::frameUpdate()
{
    frameCurtain();

    frameUpdateCheck();

    frameSharedSettings();
    framePendingChanges();
    frameGlobalConf();
    frameSliderSettings();
    frameToolbarStates();
    frameUndoTooltips();
    framePresetList();
    updateControlStates();
    frameBanners();

    if (helpOverlay != nullptr)
        registerHelpRegions (helpOverlay.get());

    frameChangedDefaults();
    frameUncoveredAreas();

    kestruneProcessor.clearChangedDataItems();

    if (kestruneProcessor.hasRemotePeer())
        kestruneProcessor.sendRequestsToPeer();
}

void KestruneEditor::frameUncoveredAreas()
{
    // JUCE 7.0.5's X11 peer loses repaints: the areas that our own tips, menus and dialogs
    // uncover (under twm and without a window manager) and, after a scale change, everything
    // beyond the window size the window manager had not applied yet. So whenever this
    // process's windows or our window's size change, the whole editor is painted anew.
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    juce::uint64 seen = 14695981039346656037ull;
    const auto mix = [&seen] (int value) { seen = (seen ^ (juce::uint32) value) * 1099511628211ull; };
    mix (peer->getBounds().getWidth());
    mix (peer->getBounds().getHeight());

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
        {
            const auto bounds = window->getScreenBounds();
            mix (bounds.getX());
            mix (bounds.getY());
            mix (bounds.getWidth());
            mix (bounds.getHeight());
        }
    }

    // A window manager removes its frame of a closed window in its own time, possibly after our
    // repaint reached the server: the editor is painted again on every frame for a while after
    // the change.
    const auto now = juce::Time::getMillisecondCounter();
    if (std::exchange (windowsSeen, seen) != seen)
        repaintWindowsUntil = now + repaintAfterWindowsChangeMs;

    if ((int) (repaintWindowsUntil - now) > 0)
        repaint();
}

void KestruneEditor::frameCurtain()
{
    if (frameCount >= 50)
        return;

    ++frameCount;

    if (frameCount == 4)
    {
        removeChildComponent (&curtain);
    }
    else if (frameCount == 3 && curtain.getAlpha() != 128.0f / 255.0f)
    {
        // setAlpha tells the curtain itself (alphaChanged).
        curtain.setAlpha (128.0f / 255.0f);
    }
}

void KestruneEditor::frameSharedSettings()
{
    const int changeCount = SharedSettings::getChangeCount();

    if (changeCount == seenSettingsChange)
        return;

    seenSettingsChange = changeCount;

    // Follows a scale chosen in another instance.
    juce::String text;

    if (controller.getSharedSetting ("ui_scale", "scale", {}, text))
        setUIScale (scaleFromText (text, 1.0f, 2.0f));
    else
        setUIScale (1.0f);
}

void KestruneEditor::framePendingChanges()
{
    auto& manager = controller.getManager();

    for (int i = 0; i < manager.getCount(); ++i)
    {
        if (!manager.getParameter (i).isDirty (ChangeBit::changedForProcessing))
            continue;

        // Never waits for the audio thread: what stays pending goes with the next block or frame.
        const kestrune::RankedLockRef::ScopedTryLockType tryLock (kestruneProcessor.getRankedCallbackLock());

        if (tryLock.isLocked())
            kestruneProcessor.applyPendingParameterChanges();

        return;
    }
}

void KestruneEditor::frameGlobalConf()
{
    const auto now = wallClockMillis();

    if (now - kestruneProcessor.globalConfPollTime.load() < 1000)
        return;

    kestruneProcessor.globalConfPollTime = now;

    auto& global = kestruneProcessor.globalParams;
    const auto path = SettingsXml::getDataFilePath (global.getFileName());
    const auto modified = path.isEmpty() ? (juce::int64) 0 : SettingsXml::modificationMillis (juce::File (path));

    if (modified != global.getLastModified())
    {
        global.load (global.getFileName());
        global.setLastModified (modified);
    }
}

void KestruneEditor::frameSliderSettings()
{
    auto& global = kestruneProcessor.globalParams;
    auto& mode = global.getParameter (GlobalParamList::sliderMode);
    auto& sensitivity = global.getParameter (GlobalParamList::mouseSensitivity);

    // One notice per frame: a pending second notice triggers again at the next.
    const bool due = mode.clearDirty (ChangeBit::changedForEditor) ||
                     sensitivity.clearDirty (ChangeBit::changedForEditor) || sliderSettingsChanged;

    if (!due)
        return;

    juce::String increment;
    controller.getSharedSetting ("sliderIncrement", "mode", {}, increment);
    applySliderSettings (mode.getIntValue(), sensitivity.getIntValue(), std::atoi (increment.toRawUTF8()));
    sliderSettingsChanged = false;
}

void KestruneEditor::frameToolbarStates()
{
    bool undoPossible = false, redoPossible = false, statesEqual = false, linked = false, bActive = false;
    int active = 0, factoryCount = 0;
    bool activeInUse = false, defaultInUse = false, modified = false, earlier = false, later = false;

    {
        const kestrune::RankedScopedLock sl (controller.getLock());
        const auto& manager = controller.getManager();
        const auto& history = controller.getHistory();

        undoPossible = controller.isUndoEnabled() && history.getCursor() != history.getStart();
        redoPossible = controller.isUndoEnabled() && history.getCursor() != history.getEnd();
        statesEqual = controller.isEqualToOtherState();
        modified = controller.isActivePresetModified();
        linked = manager.linked;
        bActive = manager.bActive;
        active = manager.activeIndex;
        factoryCount = manager.factoryCount;
        activeInUse = manager.isSlotIndex (active) && manager.presets[(size_t) active].inUse;
        defaultInUse = manager.getSlotCount() > 0 && manager.presets[0].inUse;

        for (int i = 0; i < active && !earlier; ++i)
            earlier = manager.holdsPreset (i);

        for (int i = active + 1; i < manager.getSlotCount() && !later; ++i)
            later = manager.holdsPreset (i);
    }

    undoButton.setEnabled (undoPossible);
    redoButton.setEnabled (redoPossible);

    const bool copyEnabled = !(statesEqual && !linked);
    copyAToBButton.setEnabled (copyEnabled);
    copyBToAButton.setEnabled (copyEnabled);
    stateAButton.setEnabled (!linked);
    stateBButton.setEnabled (!linked);
    stateAButton.setVisible (!bActive);
    copyAToBButton.setVisible (!bActive);
    stateBButton.setVisible (bActive);
    copyBToAButton.setVisible (bActive);

    int userSlots = 0;
    {
        const kestrune::RankedScopedLock fileLock (SharedSettings::presetFileLock());
        userSlots = controller.getManager().userSlotCount;
    }

    presetComboBox.overwriteEnabled = active >= factoryCount;
    presetComboBox.deleteEnabled = active >= factoryCount && activeInUse;
    presetComboBox.resetEnabled = modified;
    presetComboBox.userPresetItemsShown = userSlots > 0;
    presetComboBox.revertDefaultEnabled = defaultInUse;

    previousPresetButton.setEnabled (earlier);
    nextPresetButton.setEnabled (later);
}

void KestruneEditor::frameUndoTooltips()
{
    if (!controller.takeHistoryChanged())
        return;

    juce::String undoText, redoText;
    {
        const kestrune::RankedScopedLock sl (controller.getLock());
        const auto& history = controller.getHistory();
        constexpr int capacity = UndoHistory::capacity;
        const int start = history.getStart(), cursor = history.getCursor(), end = history.getEnd();

        if (controller.isUndoEnabled() && cursor != start)
        {
            int steps = cursor - start;
            steps += steps < 0 ? capacity : 0;

            if (steps >= 1)
                undoText = controller.buildUndoDescription (history.getEntry (cursor == 0 ? capacity - 1 : cursor - 1));
        }

        if (controller.isUndoEnabled() && cursor != end)
        {
            int steps = end - cursor;
            steps += steps < 0 ? capacity : 0;

            if (steps >= 1)
                redoText = controller.buildUndoDescription (
                    history.getEntry (cursor >= capacity ? cursor - capacity : cursor));
        }
    }

    undoButton.setTooltip (undoText);
    redoButton.setTooltip (redoText);
}

void KestruneEditor::framePresetList()
{
    bool listChanged = false, activeChanged = false;
    juce::StringArray names;
    juce::Array<bool> enabled;
    juce::String activeName;
    int active = 0;

    {
        const kestrune::RankedScopedLock sl (controller.getLock());
        auto& manager = controller.getManager();
        listChanged = std::exchange (manager.presetListChanged, false);
        activeChanged = std::exchange (manager.activePresetChanged, false);
        active = manager.activeIndex;

        if (listChanged)
        {
            for (int m = 0; m < manager.getSlotCount(); ++m)
            {
                names.add (controller.getPresetName (m));
                enabled.add (m < manager.factoryCount || manager.presets[(size_t) m].inUse);
            }

            activeName = controller.getPresetName (active);
        }
    }

    if (listChanged)
    {
        for (int m = 0; m < names.size(); ++m)
        {
            const int id = m + 1;

            if (presetComboBox.indexOfItemId (id) < 0)
                continue;

            if (names[m].isNotEmpty())
                presetComboBox.changeItemText (id, names[m]);

            presetComboBox.setItemEnabled (id, enabled[m]);
        }

        presetComboBox.setText (activeName, juce::dontSendNotification);
    }

    if (activeChanged)
        presetComboBox.setSelectedId (active + 1, juce::dontSendNotification);
}

void KestruneEditor::frameBanners()
{
    if (kestruneProcessor.editorOpenAtPrepare.exchange (false) && bannerRemovedOnPrepare && infoBanner != nullptr)
        removeInfoBanner();

    if (kestruneProcessor.latencyChanged.exchange (false))
    {
        const int n = kestruneProcessor.pendingLatency.load();

        if (n == kestruneProcessor.getLatencySamples())
        {
            removeInfoBanner();
        }
        else
        {
            // VST and VST3 hosts are told at once; other hosts take a new latency at the next start.
            const auto wrapper = juce::AudioProcessor::getWrapperTypeDescription (kestruneProcessor.wrapperType);
            const bool vstFamily = juce::String (wrapper) == "VST" || juce::String (wrapper) == "VST3";
            juce::String text = "The plugin latency has been changed to " + juce::String (n) + " samples.";

            if (!vstFamily)
                text << " Please restart playback to refresh DAW latency compensation.";

            showInfoBanner (juce::Colours::greenyellow.withSaturation (0.5f), text, {}, vstFamily ? 2000 : 6000,
                            !vstFamily);

            if (vstFamily)
            {
                kestruneProcessor.setLatencySamples (n);
                kestruneProcessor.notifyProcessorListeners();
            }
        }
    }

    updateNoticePhase = (updateNoticePhase + 1) % 200;

    if (updateNoticePhase != 100 || helpOverlay != nullptr || infoBanner != nullptr || !newerVersionAvailable)
        return;

    if (kestruneProcessor.globalParams.getParameter (GlobalParamList::showUpdateNotifications).getIntValue() != 1)
        return;

    juce::String lastPopup;
    controller.getSharedSetting ("last_update_check", "last_popup_time", {}, lastPopup);
    const auto now = wallClockMillis();

    // At most once a day across all instances.
    if (std::atoll (lastPopup.toRawUTF8()) + 86400000LL >= now)
        return;

    controller.setSharedSetting ("last_update_check", "last_popup_time", juce::String (now));
    // Without a product page the banner only tells: a click would open nothing.
    const bool canOpen = getProductPageAddress().isNotEmpty();
    showInfoBanner (juce::Colours::yellowgreen,
                    "Version " + latestVersionText + " now available!" +
                        (canOpen ? " Click here to open the product page." : ""),
                    canOpen ? "updateNotificationBanner_download" : "", 0, false);
    newerVersionAvailable = false;
}

void KestruneEditor::frameChangedDefaults()
{
    for (auto* slider : registeredSliders)
    {
        if (slider->parameter == nullptr || slider->parameterIndex < 0)
            continue;

        if (slider->parameter->clearDirty (ChangeBit::defaultChanged))
        {
            slider->attachParameter (slider->parameter, slider->parameterIndex);
            slider->updateText();
            slider->repaint();
        }
    }
}
