#pragma once

#include "engine/DelayLine.h"
#include "engine/EqChain.h"
#include "engine/S_Sample.h"

#include <cstdint>

namespace kestrune
{
/** The engine's face: the two chains of a processor, one for stereo pairs and
    one for mono samples, with the channel-mode state. Settings go in through
    apply, to the chain in use only (the product re-applies every parameter when
    that changes); what the product reads comes out through getStatus.

        EqDsp dsp;
        dsp.setQualityMode (QualityMode::eco);
        dsp.prepare (48000.0);
        dsp.reset();
        dsp.apply (settings, EqSettings::allParts);
        dsp.processChunk (block, hostBypass, outputPeak); // audio thread, chunks of at most 32
        const int latency = dsp.getStatus().latency;
*/
class EqDsp
{
public:
    /** What the product reads of the engine. */
    struct Status
    {
        int latency = 0; // host samples of the chain in use
        int qualityMode = QualityMode::full;
        int channelMode = ChannelMode::stereo;
        bool monoLayout = false;
        bool stereoChainInUse = true;
        double outputStageLevel = 0.0; // the processing core's level envelopes, 0 while off
        double eqSatLevel = 0.0;
    };

    Status getStatus() const noexcept;
    int getQualityMode() const noexcept { return stereoChain.getQualityMode(); }
    /** Host samples of the chain in use. */
    int getLatency() const noexcept { return isStereoChainInUse() ? stereoChain.getLatency() : monoChain.getLatency(); }

    /** The stereo chain runs in Stereo mode with a stereo layout, the mono chain otherwise. */
    bool isStereoChainInUse() const noexcept { return channelMode == ChannelMode::stereo && !monoLayout; }

    /** Prepares both chains for a host rate in their quality mode, then sizes
        the channel delay to the mono chain's latency. Allocates. */
    void prepare (double hostRate);

    /** Returns both chains and the channel delay to silence. */
    void reset() noexcept;

    /** Processes one chunk of stereo pairs in place in the current channel
        mode and raises outputPeak to the chunk's largest absolute sample (a
        chunk holding a NaN leaves it alone). In every mode but Stereo one
        signal runs through the mono chain; the part left unprocessed is
        delayed by its latency so the pair is rebuilt aligned. Audio thread. */
    void processChunk (SampleBlock<S_Sample>& block, bool bypassFlag, double& outputPeak) noexcept;

    /** One chunk of a mono layout through the mono chain. Audio thread. */
    void processMonoChunk (SampleBlock<double>& block, bool bypassFlag) noexcept
    {
        monoChain.processChunk (block, bypassFlag);
    }

    /** Both chains' quality mode (QualityMode); prepare takes it. */
    void setQualityMode (int mode) noexcept;
    /** The main bus is mono: the mono chain is in use. */
    void setMonoLayout (bool mono) noexcept { monoLayout = mono; }

    /** The one door for settings: the channel mode when given, then the other given parts
        (EqSettings::Part) to the chain in use, which routes them to its Live engine or its
        direct core (EqChain::apply). Another chain comes into use when the channel mode
        changes Stereo for another mode; it has only the parts applied to it, so the caller
        sends it every part again. Runs on whichever thread holds the processor's callback
        lock. */
    void apply (const EqSettings& settings, uint32_t parts);

    /** Takes the expression error of the chain in use (EqChain::takeExpressionError). */
    juce::String takeExpressionError();

    /** Room for a model in every core of both chains. Allocates. */
    void reserveFor (const CompiledBandModel& model);

    /** The Live engine's update on one chain, for a thread that knows which chain is in use
        but may not read the channel state: nothing unless that chain is in Live. */
    void updateLiveEngine (bool stereo) noexcept;

    /** The Live engine of the chain in use takes its pending change over: at once (reset)
        when atRest, else through an update and a crossfade. Nothing outside Live. */
    void refreshLiveEngine (bool atRest) noexcept;

private:
    friend struct EqProbe;

    EqChain<S_Sample> stereoChain;
    EqChain<double> monoChain;
    DelayLine<double> channelDelay; // the unprocessed part in Sum, Diff, Left and Right
    int32_t channelMode = ChannelMode::stereo;
    bool monoLayout = false;

    template <typename Fn>
    auto withChainInUse (Fn&& fn)
    {
        return isStereoChainInUse() ? fn (stereoChain) : fn (monoChain);
    }
};
} // namespace kestrune
