/*
 * Routes settings and audio between a chain for stereo pairs and a chain for single samples. The
 * channel mode and the mono-layout flag together decide which chain receives settings and answers
 * status queries, while preparation, reset, quality mode and model room go to both, so either can
 * come into use. Audio in processChunk follows the channel mode alone: pairs go whole to the
 * stereo chain, or are split so that one signal runs through the mono chain. The delay for the
 * other signal is sized in prepare, from the latency the mono chain has by then.
 */
#include "engine/EqDsp.h"

#include "engine/VectorOps.h"

#include <cmath>

namespace kestrune
{
void EqDsp::apply (const EqSettings& settings, uint32_t parts)
{
    // Stored before a chain is chosen: a call that switches Stereo to Sum and also carries band
    // parts sends those parts to the mono chain.
    if ((parts & EqSettings::channelModePart) != 0)
        channelMode = settings.channelMode;

    parts &= ~(uint32_t) EqSettings::channelModePart;
    if (parts == 0)
        return;

    if (isStereoChainInUse())
        stereoChain.apply (settings, parts);
    else
        monoChain.apply (settings, parts);
}

juce::String EqDsp::takeExpressionError()
{
    return withChainInUse ([] (auto& chain) { return chain.takeExpressionError(); });
}

void EqDsp::reserveFor (const CompiledBandModel& model)
{
    monoChain.reserveFor (model);
    stereoChain.reserveFor (model);
}

void EqDsp::setQualityMode (int mode) noexcept
{
    stereoChain.setQualityMode (mode);
    monoChain.setQualityMode (mode);
}

void EqDsp::updateLiveEngine (bool stereo) noexcept
{
    // setQualityMode gives both chains the same mode, so the stereo chain can answer for either.
    if (stereoChain.getQualityMode() != QualityMode::live)
        return;

    if (stereo)
        stereoChain.updateLiveEngine();
    else
        monoChain.updateLiveEngine();
}

void EqDsp::refreshLiveEngine (bool atRest) noexcept
{
    if (stereoChain.getQualityMode() != QualityMode::live)
        return;

    withChainInUse (
        [atRest] (auto& chain)
        {
            if (atRest)
                chain.resetLiveEngine();
            else
                chain.updateLiveEngine();
        });
}

EqDsp::Status EqDsp::getStatus() const noexcept
{
    Status status;
    status.qualityMode = stereoChain.getQualityMode();
    status.channelMode = channelMode;
    status.monoLayout = monoLayout;
    status.stereoChainInUse = isStereoChainInUse();

    auto read = [&status] (const auto& chain)
    {
        status.latency = chain.getLatency();
        const auto& core = chain.getProcessingCore();
        status.outputStageLevel = core.outputStageLevel();
        status.eqSatLevel = core.eqSatLevel();
    };

    if (status.stereoChainInUse)
        read (stereoChain);
    else
        read (monoChain);

    return status;
}

void EqDsp::prepare (double hostRate)
{
    stereoChain.prepare (hostRate);
    monoChain.prepare (hostRate);
    channelDelay.setLength ((unsigned) monoChain.getLatency());
}

void EqDsp::reset() noexcept
{
    stereoChain.reset();
    monoChain.reset();
    channelDelay.clear();
}

void EqDsp::processChunk (SampleBlock<S_Sample>& block, bool bypassFlag, double& outputPeak) noexcept
{
    const int n = block.numSamples;
    S_Sample* pairs = block.samples;

    // A mode outside both ranges leaves the pairs as they came; the peak is still measured.
    if (channelMode == ChannelMode::stereo)
    {
        stereoChain.processChunk (block, bypassFlag);
    }
    else if (channelMode >= ChannelMode::mono && channelMode <= ChannelMode::right)
    {
        // a is the signal the mono chain processes unless the mode says b.
        SampleBlock<double> a, b;
        a.numSamples = b.numSamples = n;
        // Halving here lets a plain sum and difference rebuild the pair: left 1.0 and right 0.5
        // give a = 0.75 and b = 0.25, then a + b = 1.0 and a - b = 0.5.
        const bool midSide = channelMode == ChannelMode::sum || channelMode == ChannelMode::diff;
        for (int i = 0; i < n; ++i)
        {
            const double left = pairs[i].left(), right = pairs[i].right();
            a.samples[i] = midSide ? (left + right) * 0.5 : left;
            b.samples[i] = midSide ? (left - right) * 0.5 : right;
        }

        if (channelMode == ChannelMode::mono)
        {
            monoChain.processChunk (a, bypassFlag);
            for (int i = 0; i < n; ++i)
                pairs[i] = S_Sample (a.samples[i]);
        }
        else
        {
            const bool processSecond = channelMode == ChannelMode::diff || channelMode == ChannelMode::right;
            // References, so both results land back in a and b and the rebuild need not know which
            // one was processed.
            SampleBlock<double>& processed = processSecond ? b : a;
            SampleBlock<double>& unprocessed = processSecond ? a : b;
            monoChain.processChunk (processed, bypassFlag);
            channelDelay.process (unprocessed.samples, n);

            for (int i = 0; i < n; ++i)
                pairs[i] = midSide ? S_Sample (a.samples[i] + b.samples[i], a.samples[i] - b.samples[i])
                                   : S_Sample (a.samples[i], b.samples[i]);
        }
    }

    // The peak only rises; a NaN in the chunk makes its maximum NaN, which is ignored.
    double peak = 0.0;
    // Comparisons with a NaN are false, so the running peak would silently pass over it; the flag
    // is what records it.
    bool sawNaN = false;
    const double* values = asDoubles (pairs);
    for (int i = 0; i < 2 * n; ++i)
    {
        const double magnitude = std::fabs (values[i]);
        sawNaN = sawNaN || std::isnan (magnitude);
        peak = magnitude > peak ? magnitude : peak;
    }
    if (!sawNaN && peak > outputPeak)
        outputPeak = peak;
}
} // namespace kestrune
