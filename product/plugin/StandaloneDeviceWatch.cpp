/*
 * Judges a device from a sliding history of its progress counters. Each look appends a sample,
 * trims the history, then tests for silence, a short runaway and a longer failing span; the first
 * that holds decides. Samples are compared only within one history, so a change of device needs a
 * reset first.
 */
#include "product/plugin/StandaloneDeviceWatch.h"

namespace kestrune
{
void StandaloneDeviceWatch::reset()
{
    history.clear();
    seenAny = false;
}

StandaloneDeviceWatch::Verdict StandaloneDeviceWatch::look (BoundedAudioDevice::Progress progress, double sampleRate,
                                                            Clock::time_point now)
{
    // The first look counts as a call, so a device that never calls still gets the full four
    // seconds.
    if (!seenAny || progress.calls != history.back().progress.calls)
        lastCallSeen = now;

    seenAny = true;
    history.push_back ({ now, progress });

    // Kept just long enough to look back over the failing span.
    while (history.size() > 2 && now - history[1].time >= failingFor)
        history.pop_front();

    if (now - lastCallSeen >= silentAfter)
        return Verdict::silent;

    // Silence needs no rate, but the tests below divide by it.
    if (sampleRate <= 0.0)
        return Verdict::playing;

    // The latest half second or more, against the runaway's factor.
    for (auto it = history.rbegin(); it != history.rend(); ++it)
    {
        if (now - it->time < runawayFor)
            continue;

        const auto seconds = std::chrono::duration<double> (now - it->time).count();

        // At 48000 Hz over 0.5 s, this takes more than 768000 samples.
        if ((double) (progress.samples - it->progress.samples) / sampleRate > runawayRateFactor * seconds)
            return Verdict::failing;

        break;
    }

    // With looks every 250 ms, trimming leaves this sample 2 s old once enough have come.
    const auto& oldest = history.front();
    const auto span = std::chrono::duration<double> (now - oldest.time).count();

    if (now - oldest.time < failingFor)
        return Verdict::playing;

    const auto audioSeconds = (double) (progress.samples - oldest.progress.samples) / sampleRate;
    // For 2 s of audio the limit is 1 s of CPU time; with no audio, any CPU time exceeds it.
    const auto busyBetweenCalls = (double) (progress.cpuNanosOutsideCalls - oldest.progress.cpuNanosOutsideCalls) >
                                  failingCpuPerAudioSecond * audioSeconds * 1.0e9;
    const auto farFasterThanItsRate = audioSeconds > failingRateFactor * span;

    if (busyBetweenCalls || farFasterThanItsRate)
        return Verdict::failing;

    return Verdict::playing;
}
} // namespace kestrune
