#pragma once

#include "product/plugin/standalone/BoundedAudioDeviceType.h"
#include "product/plugin/standalone/StandaloneDeferredAudioStart.h"
#include "product/plugin/standalone/StandaloneDeviceNotice.h"
#include "product/plugin/standalone/StandaloneDeviceReopen.h"
#include "product/plugin/standalone/StandaloneDeviceRetry.h"
#include "product/plugin/standalone/StandaloneDeviceWatch.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrune
{
/**
    The Standalone's audio device, kept from freezing the window: its device type is JUCE's ALSA
    type bounded (BoundedAudioDeviceType), installed before JUCE's holder starts the device,
    which happens once the window shows (StandaloneDeferredAudioStart). A device that then fails
    again and again (StandaloneDeviceWatch) is dropped, standing in for the set-up chosen, so that
    choosing it in Options > Audio/MIDI Settings, the same one included, opens it again; one that
    stops calling is kept, and plays again once its server answers; the window says either
    (StandaloneDeviceNotice), and why a set-up that did not open stands in. Choosing there the device still made opens
   it anew as well (StandaloneDeviceReopen). A device call that did not return in time and returns after all opens the
   set-up chosen by itself (StandaloneDeviceRetry). Whatever the user sets is written at once (`saveAll`), so a kill
   loses nothing of it. Message thread; made right after the window, before it shows.
*/
class StandaloneAudioStart final : private juce::AsyncUpdater, private juce::Timer, private juce::ChangeListener
{
public:
    StandaloneAudioStart (juce::StandaloneFilterWindow& window, std::function<void()> saveAll);
    ~StandaloneAudioStart() override;

    /** Whether JUCE's holder started its device (successfully or not). */
    bool hasStarted() const noexcept { return started; }

    /** What the settings held before the start, for a quit before it, which keeps them: JUCE's
        holder saves the set-up of a device manager never set up (none) and the state of a plug-in
        whose saved state it has not restored yet. */
    struct SettingsBeforeStart
    {
        std::unique_ptr<juce::XmlElement> audioSetup;
        juce::String pluginState;

        /** Puts them back into `settings` (nothing when the start ran). */
        void restoreInto (juce::PropertySet& settings) const;
    };

    /** Hands them over; empty once the start ran. */
    SettingsBeforeStart takeSettingsBeforeStart();

    /** What the window says now; empty when the device plays. */
    juce::String notice() const { return noticeLine.getText(); }

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Drops a device that fails again and again, keeping the set-up the user chose. */
    void drop (BoundedAudioDevice& device);
    void updateNotice();

    juce::StandalonePluginHolder& holder;
    juce::AudioDeviceManager& manager;
    std::function<void()> saveAll;
    BoundedAudioDeviceType* type = nullptr;
    StandaloneDeferredAudioStart::Callback deferred;
    SettingsBeforeStart beforeStart;
    bool started = false;

    StandaloneDeviceWatch watch;
    // The device watched and the run of its counts: a new device may sit where a destroyed one
    // was, and a device may take up another inner device.
    juce::AudioIODevice* watched = nullptr;
    std::uint64_t watchedRun = 0;
    juce::String dropReason;
    // The device watched calls nobody now; devices opened anew for that since one played.
    bool silentNow = false;
    int reopensWithoutPlaying = 0;
    // Looks in a row at which the device watched called, and was silent.
    int ticksCalling = 0, ticksSilent = 0;
    std::uint64_t callsAtLastLook = 0;
    StandaloneDeviceNotice noticeLine;
    // The new device is watched afresh.
    StandaloneDeviceReopen reopening{ manager, [this]
                                      {
                                          watched = nullptr;
                                          updateNotice();
                                      } };
    // As the start opens it: the set-up the settings hold, else the default devices.
    StandaloneDeviceRetry retry{ manager, [this]
                                 {
                                     BoundedAudioDevice::ScopedKeepChosenSetUp keepChosen;
                                     holder.reloadAudioDeviceState (true, {}, holder.options.get());
                                 } };
};
} // namespace kestrune
