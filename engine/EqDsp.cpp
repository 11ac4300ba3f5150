#include "engine/EqDsp.h"

namespace
{
template <typename T>
void setChainBand (EqChain<T>& chain, int band, int shape, bool bypass, double freqOverHostRate, double linearGain)
{
    // Bands are designed at the chain's processing rate.
    const double f = freqOverHostRate / chain.osFactor;

    if (chain.qualityMode == QualityMode::live)
        return; // Live settings go to the Live engine's pending core, not to the direct core.

    chain.directCore.designBand (band, shape, bypass, f, linearGain);
}
} // namespace

void EqDsp::setBand (int band, int shape, bool bypass, double freqOverHostRate, double linearGain)
{
    if (isStereoChainInUse())
        setChainBand (stereoChain, band, shape, bypass, freqOverHostRate, linearGain);
    else
        setChainBand (monoChain, band, shape, bypass, freqOverHostRate, linearGain);
}
