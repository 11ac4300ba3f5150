#include "product/plugin/StandaloneAudioStart.h"

#include "product/plugin/StandaloneDeviceCalls.h"

namespace kestrune
{
namespace
{
// The device start of the holder made last; the holder is made on the message thread.
StandaloneDeferredAudioStart::Callback& deferredStart()
{
    static StandaloneDeferredAudioStart::Callback start;
    return start;
}

// The title bar's room is short: what happened, and where to open the device again.
const char* const notAnsweringText = "The audio device does not answer (its sound server hangs?). Choose it in Options "
                                     "> Audio/MIDI Settings once the server runs.";
const char* const failingText = "The audio device stopped: it failed again and again (its sound server ended?). Choose "
                                "it in Options > Audio/MIDI Settings to open it again.";
const char* const silentText = "The audio device stopped answering (its sound server ended or hangs?). Choose it in "
                               "Options > Audio/MIDI Settings to open it again.";
} // namespace

void StandaloneDeferredAudioStart::request (PermissionID, Callback start)
{
    deferredStart() = std::move (start);
}

StandaloneDeferredAudioStart::Callback StandaloneDeferredAudioStart::takeDeferred()
{
    return std::exchange (deferredStart(), nullptr);
}

StandaloneAudioStart::StandaloneAudioStart (juce::StandaloneFilterWindow& window, std::function<void()> saveAllToUse)
    : holder (*window.pluginHolder), manager (holder.deviceManager), saveAll (std::move (saveAllToUse)),
      deferred (StandaloneDeferredAudioStart::takeDeferred()), noticeLine (window)
{
    if (deferred == nullptr)
    {
        // JUCE's holder started its device itself (a plug-in without inputs never asks).
        started = true;
    }
    else
    {
        // Before JUCE makes its own types, which would scan on this thread.
        auto bounded = BoundedAudioDeviceType::forAlsa();
        type = bounded.get();
        manager.addAudioDeviceType (std::move (bounded));

        if (auto* settings = holder.settings.get())
        {
            beforeStart.audioSetup = settings->getXmlValue ("audioSetup");
            beforeStart.pluginState = settings->getValue ("filterState");
        }

        // JUCE's start restores the plug-in's state too: once, when the window shows.
        triggerAsyncUpdate();
    }

    manager.addChangeListener (this);
    startTimer (250);
}

StandaloneAudioStart::~StandaloneAudioStart()
{
    cancelPendingUpdate();
    stopTimer();
    manager.removeChangeListener (this);
}

StandaloneAudioStart::SettingsBeforeStart StandaloneAudioStart::takeSettingsBeforeStart()
{
    if (started)
        return {};

    return std::move (beforeStart);
}

void StandaloneAudioStart::SettingsBeforeStart::restoreInto (juce::PropertySet& settings) const
{
    if (audioSetup != nullptr)
        settings.setValue ("audioSetup", audioSetup.get());

    if (pluginState.isNotEmpty())
        settings.setValue ("filterState", pluginState);
}

void StandaloneAudioStart::handleAsyncUpdate()
{
    started = true;
    beforeStart = {};
    // JUCE's start: the device set-up the settings hold, the plug-in's state again, the player.
    std::exchange (deferred, nullptr) (true);
    saveAll();
    updateNotice();
}

void StandaloneAudioStart::timerCallback()
{
    // A device that answered but does not open says nothing, as at the start: JUCE's settings
    // say why once the user chooses it.
    if (started && type != nullptr && retry.look() != StandaloneDeviceRetry::Outcome::none)
        updateNotice();

    auto* current = manager.getCurrentAudioDevice();

    if (current != watched)
    {
        watched = current;
        watch.reset();
    }

    auto* device = dynamic_cast<BoundedAudioDevice*> (current);

    if (device == nullptr || !device->isStarted())
        return;

    const auto verdict =
        watch.look (device->progress(), device->getCurrentSampleRate(), StandaloneDeviceWatch::Clock::now());

    if (verdict != StandaloneDeviceWatch::Verdict::playing)
        drop (*device, verdict);
}

void StandaloneAudioStart::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (!started)
        return;

    saveAll();
    updateNotice();
}

void StandaloneAudioStart::drop (BoundedAudioDevice& device, StandaloneDeviceWatch::Verdict verdict)
{
    // Never closed: a device that calls nobody may be stuck in i/o, and JUCE's close of one
    // that fails waits for its thread between recoveries, then kills it.
    if (verdict == StandaloneDeviceWatch::Verdict::silent)
        device.leave();
    else
        device.leaveWithItsThreadHeld();

    dropReason = verdict == StandaloneDeviceWatch::Verdict::failing ? failingText : silentText;

    // No device, the chosen set-up kept (it is what the settings hold): choosing the device
    // again then opens it, where JUCE ignores a set-up that did not change.
    auto none = manager.getAudioDeviceSetup();
    none.inputDeviceName.clear();
    none.outputDeviceName.clear();
    manager.setAudioDeviceSetup (none, false);

    watched = nullptr;
    updateNotice();
}

void StandaloneAudioStart::updateNotice()
{
    if (!started)
        return;

    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
    {
        dropReason.clear();
        noticeLine.say ({});
    }
    else if ((type != nullptr && type->lastCallFailed()) || StandaloneDeviceCalls::isAnyLeft() ||
             StandaloneDeviceCalls::didLastCallFail())
    {
        // Before a drop's reason: a device chosen after the drop that does not answer is newer
        // news (a drop itself calls nothing, so this holds only after such a choice).
        noticeLine.say (notAnsweringText);
    }
    else if (dropReason.isNotEmpty())
    {
        noticeLine.say (dropReason);
    }
    else
    {
        // No device chosen, or none that opens: JUCE's settings say why when one is chosen.
        noticeLine.say ({});
    }
}
} // namespace kestrune
