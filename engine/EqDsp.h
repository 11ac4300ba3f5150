#pragma once

#include "engine/DelayLine.h"
#include "engine/EqChain.h"
#include "engine/S_Sample.h"

#include <cstdint>

/** The two chains of a processor, one for stereo pairs and one for mono
    samples, with the channel-mode state. Parameter changes go to the chain in
    use only; the product re-applies every parameter when that changes. */
class EqDsp
{
public:
    EqChain<S_Sample> stereoChain;
    EqChain<double> monoChain;
    DelayLine<double> channelDelay; // the unprocessed part in Sum, Diff, Left and Right
    int32_t channelMode = ChannelMode::stereo;
    bool monoLayout = false;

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

    /** Designs a band of the chain in use: band 0 low, 1 mid, 2 high; shape as
        BandShape; the frequency in Hz divided by the host rate; linear gain.
        In Full and Eco the direct core at once; in Live the engine's pending
        core, which its next update hands to the audio thread. Runs on
        whichever thread holds the processor's callback lock. */
    void setBand (int band, int shape, bool bypass, double freqOverHostRate, double linearGain);
};
