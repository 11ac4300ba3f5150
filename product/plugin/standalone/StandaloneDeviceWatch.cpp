#include "product/plugin/standalone/StandaloneDeviceWatch.h"

#include <iterator>

namespace kestrune
{
void StandaloneDeviceWatch::reset()
{
    history.clear();
    seenAny = false;
    burstAudioSeconds = 0.0;
    burstSince = {};
}

StandaloneDeviceWatch::Verdict StandaloneDeviceWatch::look (BoundedAudioDevice::Progress progress, double sampleRate,
                                                            Clock::time_point now)
{
    if (!seenEver)
    {
        seenEver = true;
        playedAtRate = now;
    }

    // Counts of another run are not comparable with those seen: it starts afresh.
    if (seenAny && progress.run != history.back().progress.run)
        reset();

    const bool called = !seenAny || progress.calls != history.back().progress.calls;

    if (called)
        lastCallSeen = now;

    // Beyond the wall time since the last look: a burst, which the time no device played at its
    // rate before it may pay for.
    bool withinCatchUp = false;

    if (seenAny && called && sampleRate > 0.0)
    {
        const auto& previous = history.back();
        const auto wall = std::chrono::duration<double> (now - previous.time).count();
        const auto audio = (double) (progress.samples - previous.progress.samples) / sampleRate;

        if (audio <= wall * catchUpTolerance)
        {
            // A burst that was caught up leaves the rate's window: the window starts here.
            if (burstAudioSeconds > 0.0)
                history.erase (history.begin(), std::prev (history.end()));

            playedAtRate = now;
            burstAudioSeconds = 0.0;
            burstSince = {};
        }
        else
        {
            if (burstAudioSeconds == 0.0)
                burstSince = previous.time;

            burstAudioSeconds += audio - wall;
        }
    }

    if (burstAudioSeconds > 0.0)
    {
        const auto missed = std::chrono::duration<double> (burstSince - playedAtRate).count();
        withinCatchUp = burstAudioSeconds <= missed + catchUpMarginSeconds;
    }

    seenAny = true;
    history.push_back ({ now, progress });

    // Kept just long enough to look back over the failing span.
    while (history.size() > 2 && now - history[1].time >= failingFor)
        history.pop_front();

    if (now - lastCallSeen >= silentAfter)
        return Verdict::silent;

    if (sampleRate <= 0.0)
        return Verdict::playing;

    // The latest half second or more, against the runaway's factor.
    for (auto it = history.rbegin(); it != history.rend(); ++it)
    {
        if (now - it->time < runawayFor)
            continue;

        const auto seconds = std::chrono::duration<double> (now - it->time).count();

        if (!withinCatchUp &&
            (double) (progress.samples - it->progress.samples) / sampleRate > runawayRateFactor * seconds)
        {
            failingBecause = "it handed over far more audio than its rate";
            return Verdict::failing;
        }

        break;
    }

    const auto& oldest = history.front();
    const auto span = std::chrono::duration<double> (now - oldest.time).count();

    if (now - oldest.time < failingFor)
        return Verdict::playing;

    const auto audioSeconds = (double) (progress.samples - oldest.progress.samples) / sampleRate;
    const auto busyBetweenCalls = (double) (progress.cpuNanosOutsideCalls - oldest.progress.cpuNanosOutsideCalls) >
                                  failingCpuPerAudioSecond * audioSeconds * 1.0e9;
    const auto farFasterThanItsRate = !withinCatchUp && audioSeconds > failingRateFactor * span;
    // Whatever CPU the machine leaves it: a device that plays is late when it xruns, never ahead.
    const auto calls = progress.calls - oldest.progress.calls;
    const auto xrunningAhead =
        calls > 0 && (double) (progress.xruns - oldest.progress.xruns) >= xrunsPerCallFailing * (double) calls &&
        audioSeconds > xrunningRateFactor * span;

    if (busyBetweenCalls || farFasterThanItsRate || xrunningAhead)
    {
        failingBecause = busyBetweenCalls       ? "its thread stayed busy between its calls"
                         : farFasterThanItsRate ? "it ran far faster than its rate"
                                                : "it ran ahead of its rate while failing on most calls";
        return Verdict::failing;
    }

    return Verdict::playing;
}
} // namespace kestrune
