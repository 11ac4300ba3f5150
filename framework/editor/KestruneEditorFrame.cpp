// The frame update of KestruneEditor: one frame of the frame clock (FrameClock.h).

#include "framework/editor/KestruneEditor.h"

#include "framework/files/SettingsXml.h"
#include "framework/files/UnreadableSettings.h"
#include "framework/params/SharedSettings.h"

#include <cstdlib>
#include <utility>

namespace kestrune
{
namespace
{
juce::int64 wallClockMillis()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

//==============================================================================
void KestruneEditor::frameUpdate()
{
    if (frameClock.countFrame())
        dialogs.frameCurtain (frameClock.getFrameCount());

    updateCheck.frameUpdate (frameClock.getFrameCount());

    frameSharedSettings();
    framePendingChanges();
    frameGlobalConf();
    frameSliderSettings();
    toolbar.frameUpdate();
    updateControlStates();
    frameBanners();
    helpMode.frameUpdate();
    frameChangedDefaults();
    frameClock.repaintIfWindowsChanged (*this);

    kestruneProcessor.clearChangedDataItems();

    if (kestruneProcessor.hasRemotePeer())
        kestruneProcessor.sendRequestsToPeer();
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
    // Presets saved, deleted or imported by another instance or process show within a second.
    controller.refreshUserPresets();

    auto& global = kestruneProcessor.globalParams;
    const auto path = SettingsXml::getDataFilePath (global.getFileName());
    const auto modified = path.isEmpty() ? (juce::int64) 0 : SettingsXml::modificationMillis (juce::File (path));

    // Within a tick of a coarse clock after a change, another change may keep the time: the
    // bytes tell then.
    if (modified != global.getLastModified() || global.isFileChanged())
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

void KestruneEditor::frameBanners()
{
    if (kestruneProcessor.editorOpenAtPrepare.exchange (false) && dialogs.isBannerRemovedOnPrepare() &&
        dialogs.getInfoBanner() != nullptr)
        dialogs.removeInfoBanner();

    if (kestruneProcessor.latencyChanged.exchange (false))
    {
        const int n = kestruneProcessor.pendingLatency.load();

        if (n == kestruneProcessor.getLatencySamples())
        {
            dialogs.removeInfoBanner();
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

    juce::String notice, action;
    if (updateCheck.takeDueNotice (helpMode.isOn() || dialogs.getInfoBanner() != nullptr, notice, action))
        showInfoBanner (juce::Colours::yellowgreen, notice, action, 0, false);

    // A settings file moved aside is told once, by the first editor free to show it.
    UnreadableSettings::Notice moved;
    if (!helpMode.isOn() && dialogs.getInfoBanner() == nullptr && UnreadableSettings::takeNotice (moved))
        showInfoBanner (juce::Colours::orange, UnreadableSettings::noticeText (moved), {}, 0, false);
}

void KestruneEditor::frameChangedDefaults()
{
    for (auto* slider : registeredSliders)
    {
        if (slider->parameter == nullptr || slider->parameterIndex < 0)
            continue;

        if (slider->parameter->clearDirty (ChangeBit::defaultChanged))
            slider->reattachParameter();
    }
}
} // namespace kestrune
