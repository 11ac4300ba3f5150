#include "product/plugin/standalone/StandaloneAudioStart.h"

#include "product/plugin/standalone/StandaloneDeviceCalls.h"
#include "product/plugin/standalone/StandaloneRetiredDevices.h"
#include "product/plugin/standalone/StandaloneThreadStat.h"

#include <algorithm>
#include <cstdio>
#include <utility>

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

// The title bar's room is short: what happened, and where to open the device again. Never a
// guess at the server: what the Standalone decided is said as its own.
const char* const notAnsweringText =
    "The audio device does not answer: it was set aside after a few seconds. Choose it "
    "in Options > Audio/MIDI Settings to open it again.";
const char* const silentText = "The audio device stopped asking for audio: it plays again as soon as its sound server "
                               "drives it, or choose it in Options > Audio/MIDI Settings.";
const char* const heldBackText = "The audio device waits: a device the Standalone gave up still waits on its sound "
                                 "server, and this one opens by itself once that one has gone.";
const char* const chooseAgainText = "Choose it in Options > Audio/MIDI Settings to open it again.";

/** JUCE's ALSA device has no channels when it could not reach its PCM when it was made. */
juce::String reasonOf (const juce::String& error)
{
    return error == "no channels" ? juce::String ("it has no channels: does its sound server run?") : error;
}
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
    // One that does not open stands in, so that it stays chosen and the title says why.
    {
        BoundedAudioDevice::ScopedKeepChosenSetUp keepChosen;
        std::exchange (deferred, nullptr) (true);
    }

    saveAll();
    updateNotice();
}

void StandaloneAudioStart::timerCallback()
{
    StandaloneRetiredDevices::reap();

    // A device that answered but does not open says nothing, as at the start: JUCE's settings
    // say why once the user chooses it.
    if (started && type != nullptr && retry.look() != StandaloneDeviceRetry::Outcome::none)
        updateNotice();

    auto* current = manager.getCurrentAudioDevice();

    // A set-up held back while a device given up waited on its server opens once none waits.
    if (auto* standIn = dynamic_cast<BoundedAudioDevice*> (current);
        started && standIn != nullptr && standIn->isHeldBack() && !StandaloneRetiredDevices::isAnyOpenWaiting() &&
        !StandaloneDeviceCalls::isAnyLeft())
    {
        reopening.reopen();
        updateNotice();
        return;
    }

    auto* device = dynamic_cast<BoundedAudioDevice*> (current);
    const auto run = device != nullptr ? device->progress().run : 0;

    if (current != watched || run != watchedRun)
    {
        watched = current;
        watchedRun = run;
        watch.reset();

        // What the last one said goes with it.
        if (std::exchange (silentNow, false))
            updateNotice();
    }

    if (device == nullptr || !device->isStarted())
        return;

    const auto progress = device->progress();
    const auto verdict = watch.look (progress, StandaloneThreadStat::read (progress.thread),
                                     device->getCurrentSampleRate(), StandaloneDeviceWatch::Clock::now());

    // One that calls nobody is kept (its thread waits on the server, at no cost) and plays again
    // by itself once a stopped server answers; the title says so meanwhile. Its stream may also
    // never be driven again (WirePlumber restarted does not link a stream it finds, PipeWire's
    // plug-in after a change of the graph's quantum): it is opened anew, as choosing it again
    // does, and the one given up goes. However often that comes, a device reopened that has not
    // played a second since (beyond the few calls that fill its buffer) waits twice as long
    // again before the next, up to a minute.
    const auto calls = progress.calls;
    ticksCalling = calls != callsAtLastLook ? ticksCalling + 1 : 0;
    callsAtLastLook = calls;

    if (ticksCalling * 250 >= 1000)
        reopensWithoutPlaying = 0;

    const auto silent = verdict == StandaloneDeviceWatch::Verdict::silent;
    ticksSilent = silent ? ticksSilent + 1 : 0;

    if (silent != silentNow)
    {
        silentNow = silent;
        updateNotice();
    }

    if (const auto waitTicks = std::min ((1 << std::min (reopensWithoutPlaying, 4)) - 1, 15) * 16;
        silent && ticksSilent > waitTicks && !StandaloneDeviceCalls::isAnyLeft())
    {
        ++reopensWithoutPlaying;
        ticksSilent = 0;
        reopening.reopen();
        return;
    }

    if (verdict == StandaloneDeviceWatch::Verdict::failing)
    {
        std::fprintf (stderr, "KSN PLX Brellix: the Standalone closed the audio device: %s\n", watch.whyFailing());
        drop (*device);
    }
}

void StandaloneAudioStart::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (!started)
        return;

    saveAll();
    updateNotice();
}

void StandaloneAudioStart::drop (BoundedAudioDevice& device)
{
    // Never closed here: its thread is told to exit and the device destroyed once it has (JUCE's
    // close would kill a thread that waits on the server). It stands in for the set-up chosen,
    // input and output, rate and size, which choosing it again opens whole.
    device.retire();
    dropReason = juce::String ("The audio device stopped: the Standalone closed it, as ") + watch.whyFailing() + ". " +
                 chooseAgainText;
    silentNow = false;
    watched = nullptr;
    updateNotice();
}

void StandaloneAudioStart::updateNotice()
{
    if (!started)
        return;

    auto* device = manager.getCurrentAudioDevice();
    auto* bounded = dynamic_cast<BoundedAudioDevice*> (device);

    if (device != nullptr && device->isOpen())
    {
        dropReason.clear();

        if (silentNow)
            noticeLine.say (silentText);
        else if (bounded != nullptr && bounded->inputNotOpened().isNotEmpty())
            noticeLine.say ("The audio input \"" + bounded->inputName + "\" could not be opened (" +
                            reasonOf (bounded->inputNotOpened()) + "); the output plays. " + chooseAgainText);
        else
            noticeLine.say ({});
    }
    else if (bounded != nullptr && bounded->isHeldBack())
    {
        noticeLine.say (heldBackText);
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
    else if (bounded != nullptr && bounded->whyNotOpen() == BoundedAudioDevice::notAnswering)
    {
        noticeLine.say (notAnsweringText);
    }
    else if (bounded != nullptr && bounded->whyNotOpen().isNotEmpty())
    {
        noticeLine.say ("The audio device could not be opened (" + reasonOf (bounded->whyNotOpen()) + "). " +
                        chooseAgainText);
    }
    else
    {
        // No device chosen, or none that opens: JUCE's settings say why when one is chosen.
        noticeLine.say ({});
    }
}
} // namespace kestrune
