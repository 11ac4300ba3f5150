#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>

namespace kestrune
{
/**
    Opens the audio set-up the user chose by itself once a device call that did not return in
    time returned after all: a loaded or slow machine, or a sound server that hung and resumed
    (JACK stopped then continued, a FIFO whose reader came), answers late, and its device would
    otherwise stay shut until chosen again. What the late call made or opened is ended first
    (`StandaloneDeviceCalls::finishLateReturns`); a scan that did not return is made anew, then
    the set-up is opened as at the start, all through the bounded calls. Only then, never in a
    loop: a retry left running in turn waits for its own return, and a device that fails or that
    the watch drops is left to the user. Message thread.
*/
class StandaloneDeviceRetry
{
public:
    enum class Outcome
    {
        none,      // no late return, or a device is open already
        opened,    // the set-up chosen is open
        leftAgain, // a call of the retry did not return in time either
        notOpened  // it answered, but no device opened
    };

    /** `openChosen` opens the set-up chosen as the start does (JUCE's holder reads it from the
        settings, the default devices when none was chosen). */
    StandaloneDeviceRetry (juce::AudioDeviceManager& manager, std::function<void()> openChosen);

    /** Ends what calls that returned late left, and opens the set-up again when one did, what
        it opened has ended, and no device is open. Called at regular times. */
    Outcome look();

private:
    juce::AudioDeviceManager& manager;
    std::function<void()> openChosen;
    // A late return seen, the set-up not opened again yet, and the devices it retired.
    bool pending = false;
    std::uint64_t retiredByTheLateCall = 0;

    JUCE_DECLARE_NON_COPYABLE (StandaloneDeviceRetry)
};
} // namespace kestrune
