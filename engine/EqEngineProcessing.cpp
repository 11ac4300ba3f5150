// The audio side of the Live engine: taking a staged core over, the
// crossfade, and one core's pass with its oversampled non-linear stages.

#include "engine/EqEngine.h"

#include "engine/S_Sample.h"
#include "engine/VectorOps.h"

#include <algorithm>

namespace kestrune
{
namespace
{
constexpr int maxFactor = 4;

/** factor x n samples: zero except out[factor i] = factor x in[i], then
    filtered, section by section over the whole buffer. */
template <typename T>
void upsample (const T* in, int n, int factor, BiquadCascade<T>& filter, T* out) noexcept
{
    zeroStuff (in, n, factor, out);
    filter.process (out, factor * n);
}

template <typename T>
SampleBlock<T> blockOf (const T* samples, int n) noexcept
{
    SampleBlock<T> block;
    block.numSamples = n;
    std::copy (samples, samples + n, block.samples);
    return block;
}
} // namespace

template <typename T>
void EqEngine<T>::processChunk (SampleBlock<T>& block) noexcept
{
    if (crossfadePosition >= crossfadeLength && stagedReady.load (std::memory_order_acquire))
    {
        // The core that faded out last may hold the last reference to an old
        // band model; it ends up in the spent staged core, which the next
        // publication overwrites on the updating thread.
        std::shared_ptr<const void> oldModel;
        previousCore.scope.swapModel (oldModel);

        // The former active core goes on running where it stands...
        previousCore = activeCore;
        previousCore.copyRunningState (activeCore);
        previousCorrection = activeCorrection;
        previousCorrection.copyRunningState (activeCorrection);

        // ...while the active core takes the new configuration and keeps its
        // histories. Every correction filter has room for the longest kernel
        // and all cores share one rate, so nothing here allocates.
        const kestrune::RankedScopedLock staged (stagedLock);
        activeCore = stagedCore;
        activeCorrection = stagedCorrection;
        stagedCore.scope.swapModel (oldModel); // oldModel now shares the active core's
        crossfadePosition = 0;
        stagedReady.store (false, std::memory_order_release);
    }

    if (crossfadePosition >= crossfadeLength)
    {
        process (activeCore, activeCorrection, block);
        return;
    }

    SampleBlock<T> previous = block;
    process (activeCore, activeCorrection, block);
    process (previousCore, previousCorrection, previous);

    const double length = (double) crossfadeLength;
    uint32_t position = crossfadePosition;
    for (int i = 0; i < block.numSamples && position < crossfadeLength; ++i, ++position)
    {
        const double k = (double) position / length;
        block.samples[i] = k * block.samples[i] + (1.0 - k) * previous.samples[i];
    }
    crossfadePosition = position;
}

template <typename T>
void EqEngine<T>::process (EqCore<T>& core, FirFilter<T>& correction, SampleBlock<T>& block) noexcept
{
    SampleBlock<T> boostPart;
    bool hasBoostPart = false;
    core.processBands (block, boostPart, hasBoostPart);

    correction.process (block.samples, block.numSamples);

    if (core.hasNonLinearStage())
    {
        if (satOversampling == 1)
        {
            core.processStages (block, boostPart, hasBoostPart);
        }
        else
        {
            processOversampled (core, block, boostPart, hasBoostPart);
        }
    }

    core.processHighPass (block);
}

template <typename T>
void EqEngine<T>::processOversampled (EqCore<T>& core, SampleBlock<T>& block, const SampleBlock<T>& boostPart,
                                      bool hasBoostPart) noexcept
{
    const int n = block.numSamples, factor = satOversampling;
    const bool shaping = core.outputStage.model != OutputStageModel::linear;

    // Only the change the stages make is up-sampled and brought back; the
    // signal itself stays at the host rate.
    T change[maxFactor * maxChunkSize];
    T boost[maxFactor * maxChunkSize];
    if (hasBoostPart)
        upsample (boostPart.samples, n, factor, satDiffUpFilter, boost);

    if (shaping || !hasBoostPart)
    {
        T up[maxFactor * maxChunkSize];
        upsample (block.samples, n, factor, satUpFilter, up);

        for (int k = 0; k < factor; ++k)
        {
            SampleBlock<T> part = blockOf (up + k * n, n);
            if (hasBoostPart)
                core.processStages (part, blockOf (boost + k * n, n), true);
            else
                core.outputStage.process (part, core.outputLevelEnvelope);
            subtractSamples (part.samples, up + k * n, change + k * n, n);
        }
    }
    else
    {
        // "Linear" with a boost part: the EQ saturation's added part alone.
        for (int k = 0; k < factor; ++k)
        {
            SampleBlock<T> part;
            part.numSamples = n;
            std::fill (part.samples, part.samples + n, T (0.0));
            core.softClip (part, blockOf (boost + k * n, n), true);
            std::copy (part.samples, part.samples + n, change + k * n);
        }
    }

    satDownFilter.process (change, factor * n);
    for (int i = 0; i < n; ++i)
        block.samples[i] += change[factor * i];
}

// The class is instantiated in EqEngine.cpp; these members are instantiated here.
#define KESTRUNE_INSTANTIATE_ENGINE_PROCESSING(T)                                                                      \
    template void EqEngine<T>::processChunk (SampleBlock<T>&) noexcept;                                                \
    template void EqEngine<T>::process (EqCore<T>&, FirFilter<T>&, SampleBlock<T>&) noexcept;                          \
    template void EqEngine<T>::processOversampled (EqCore<T>&, SampleBlock<T>&, const SampleBlock<T>&, bool) noexcept;

KESTRUNE_INSTANTIATE_ENGINE_PROCESSING (double)
KESTRUNE_INSTANTIATE_ENGINE_PROCESSING (S_Sample)
} // namespace kestrune
