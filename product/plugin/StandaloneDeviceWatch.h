#pragma once

#include "product/plugin/BoundedAudioDevice.h"

#include <chrono>
#include <deque>

namespace kestrune
{
/**
    Tells from the calls a device makes whether it still plays. A device whose sound server
    died or restarted either calls nobody (its thread stuck in i/o or ended) or fails again and
    again without waiting (JUCE's ALSA thread recovering in a loop, a core busy and the server's
    plug-in growing its memory): it then calls far more often than its rate. Fed a device's
    progress at regular times; pure, so tests feed it times of their own.
*/
class StandaloneDeviceWatch
{
public:
    enum class Verdict
    {
        playing,
        failing, // hands over samples far faster than its rate, for seconds
        silent   // calls nobody, for seconds
    };

    using Clock = std::chrono::steady_clock;

    /** Seconds without a call before a device is silent: far beyond a period, and beyond a
        loaded machine's pause. */
    static constexpr auto silentAfter = std::chrono::seconds (4);
    /** How long, and how many times faster than its rate, a failing device goes. */
    static constexpr auto failingFor = std::chrono::seconds (2);
    static constexpr double failingRateFactor = 8.0;

    /** Starts afresh: a device opened or changed. */
    void reset();

    /** Takes the device's progress at `now` (its sample rate > 0) and says what it does. */
    Verdict look (BoundedAudioDevice::Progress progress, double sampleRate, Clock::time_point now);

private:
    struct Sample
    {
        Clock::time_point time;
        BoundedAudioDevice::Progress progress;
    };

    std::deque<Sample> history;
    Clock::time_point lastCallSeen{};
    bool seenAny = false;
};
} // namespace kestrune
