#include "product/plugin/standalone/StandaloneDeviceWatch.h"

#include <algorithm>

namespace kestrune
{
namespace
{
double secondsOf (StandaloneDeviceWatch::Clock::duration duration)
{
    return std::chrono::duration<double> (duration).count();
}
} // namespace

void StandaloneDeviceWatch::reset()
{
    // What a device owes carries over (a server may drive the next through it); what one ran
    // ahead went with it.
    owedSeconds = std::max (owedSeconds, 0.0);
    history.clear();
    seenAny = false;
    silentFor = {};
}

StandaloneDeviceWatch::Verdict StandaloneDeviceWatch::look (BoundedAudioDevice::Progress progress, ThreadSeen thread,
                                                            double sampleRate, Clock::time_point now)
{
    // Counts of another run or thread are not comparable with those seen: seen afresh.
    if (seenAny && (progress.run != last.run || progress.thread != last.thread || progress.samples < last.samples))
        reset();

    if (!ledgerStarted)
    {
        ledgerStarted = true;
        ledgerSince = lastLook = now;
    }

    const auto called = seenAny && progress.calls != last.calls;
    const auto sinceLastLook = std::max (now - lastLook, Clock::duration{});
    owedSeconds += secondsOf (sinceLastLook);
    lastLook = now;

    if (seenAny && sampleRate > 0.0)
        owedSeconds -= (double) (progress.samples - last.samples) / sampleRate;

    if (called || !seenAny)
        silentFor = {};
    else if (!thread.known || thread.sleeping)
        silentFor += std::min<Clock::duration> (sinceLastLook, silentStepAtMost);

    seenAny = true;
    last = progress;

    const auto cpuOutside = thread.known && thread.cpuNanos > progress.cpuNanosInsideCalls
                                ? thread.cpuNanos - progress.cpuNanosInsideCalls
                                : 0;
    history.push_back ({ now, progress.samples, progress.calls, progress.xruns, cpuOutside, thread.known });

    while (!history.empty() && now - history.front().time > spinLookBack)
        history.pop_front();

    if (sampleRate <= 0.0)
        return silentFor >= silentAfter ? Verdict::silent : Verdict::playing;

    // Audio beyond the time that passed, less what a stall or a stop left owing: no device with
    // a server behind it gets there.
    if (-owedSeconds > aheadMarginSeconds + clockDrift * secondsOf (now - ledgerSince))
    {
        failingBecause = "it handed over audio faster than real time";
        return Verdict::failing;
    }

    // The latest look at least the span back, if any.
    for (auto it = history.rbegin(); it != history.rend(); ++it)
    {
        if (now - it->time < xrunningSpan)
            continue;

        const auto calls = progress.calls - it->calls;
        const auto audio = (double) (progress.samples - it->samples) / sampleRate;

        if (calls > 0 && (double) (progress.xruns - it->xruns) >= xrunsPerCallFailing * (double) calls &&
            audio > xrunningRateFactor * secondsOf (now - it->time))
        {
            failingBecause = "it handed over audio faster than real time while failing on most calls";
            return Verdict::failing;
        }

        break;
    }

    // Back to the latest look since which the thread ran the spinning CPU time outside its
    // calls: in that time it handed over a fraction of what it ran in audio, and less than its
    // rate.
    if (thread.known)
    {
        for (auto it = history.rbegin(); it != history.rend() && it->threadKnown; ++it)
        {
            const auto ran = (double) (cpuOutside - std::min (cpuOutside, it->cpuOutsideCalls)) * 1.0e-9;

            if (ran < spinningCpuSeconds)
                continue;

            const auto audio = (double) (progress.samples - it->samples) / sampleRate;

            if (audio < spinningAudioPerCpuSecond * ran && audio < atItsRate * secondsOf (now - it->time))
            {
                failingBecause = "its thread spun without handing over audio";
                return Verdict::failing;
            }

            break;
        }
    }

    return silentFor >= silentAfter ? Verdict::silent : Verdict::playing;
}
} // namespace kestrune
