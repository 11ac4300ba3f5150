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

    /** Designs a band of the chain in use: band 0 low, 1 mid, 2 high; shape as
        BandShape; the frequency in Hz divided by the host rate; linear gain.
        Runs on whichever thread holds the processor's callback lock. */
    void setBand (int band, int shape, bool bypass, double freqOverHostRate, double linearGain);
};
