/*
 * Carries a chunk of samples through the equaliser at one, two or four times the host rate and
 * blends the result with a delayed dry copy for bypass. prepare picks the factor and sets the
 * delays, apply hands settings to whichever engine the quality mode uses, and processChunk chooses
 * the path. The Full oversampled paths resample only what the core changes and add the delayed
 * input back; the Eco paths send the whole signal through one kernel. Frequencies are divided by
 * the factor prepare chose, so prepare comes before apply.
 */
#include "engine/EqChain.h"

#include "engine/EcoKernels.h"
#include "engine/S_Sample.h"
#include "engine/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace kestrune
{
namespace
{
// Reads the length from the loaded filter, so the latency sums in prepare follow the coefficients
// in use.
template <typename T>
int oddTaps (const DecimatorStage<T>& stage) noexcept
{
    return stage.filter.oddBranch.numTaps;
}
} // namespace

template <typename T>
EqChain<T>::EqChain()
{
    // Loaded before any prepare, which takes the Eco latency from these filters' numTaps.
    ecoKernel2x.setCoefficients (getEcoKernel2xTable().data(), (unsigned) ecoKernel2xLength);
    ecoKernel4x.setCoefficients (getEcoKernel4xTable().data(), (unsigned) ecoKernel4xLength);
}

template <typename T>
void EqChain<T>::prepare (double rate)
{
    // Stays 0 except for Full at factor 2, the one path that runs branchDelay.
    int branchLength = 0;

    if (qualityMode == QualityMode::live)
    {
        // The direct core and hostRate keep their last Full or Eco preparation.
        osFactor = 1;
        latency = 0;
        // The engine gets the host rate itself, and with osFactor at 1 apply passes it frequencies
        // undivided.
        liveEngine.prepare (rate);
    }
    else
    {
        hostRate = rate;
        const int factor = oversamplingFactorFor (rate);

        // The integer division lands on the centre tap: 129 / 8 = 16 is tap 64 at four times the
        // rate, and 65 / 4 = 16 is tap 32 at twice the rate.
        if (qualityMode == QualityMode::eco)
        {
            // The Eco kernel's group delay, half its length at the oversampled rate.
            latency = factor == 4 ? ecoKernel4x.numTaps / 8 : factor == 2 ? ecoKernel2x.numTaps / 4 : 0;
        }
        else if (factor == 4)
        {
            // The 345-tap stage's delay plus the 47-tap stage's at the 2x rate,
            // including the sample the carry shifts.
            latency = oddTaps (decimator4x.first) + (oddTaps (decimator4x.second) - 1) / 2;
        }
        else if (factor == 2)
        {
            latency = oddTaps (decimator2x) - 1;
            // The short down-sampler plus this delay take as long as the long one.
            branchLength =
                oddTaps (decimator2x) - interpolator2x.oddBranch.numTaps / 2 - oddTaps (decimator2xShort) / 2;
        }
        else
        {
            latency = 0;
        }

        osFactor = factor;
        const double processingRate = factor * rate;
        directCore.prepare (processingRate, processingRate);
    }

    // dryDelay and inputDelay share one length, so the bypass signal and the input added back in
    // the Full paths line up with the resampled change.
    branchDelay.setLength ((unsigned) branchLength);
    dryDelay.setLength ((unsigned) latency);
    inputDelay.setLength ((unsigned) latency);

    // The fade lasts 36 ms, rounded to whole samples: 0.036 * 44100 = 1587.6 gives 1588.
    bypassRampLength = (int32_t) std::floor (0.036 * rate + 0.5);
    // Position 0 is wholly dry and bypassRampLength wholly processed. Starting at the end that
    // matches the bypass state avoids a fade after prepare.
    bypassRampPosition = bypassed ? 0 : bypassRampLength;

    useSimdKernels (activeSimdKernels());
}

// Stores the address of kernels in every stage, not a copy, so the object must outlive its use by
// this chain.
template <typename T>
void EqChain<T>::useSimdKernels (const SimdKernels& kernels) noexcept
{
    for (auto* stage : { &interpolator2x, &decimator2x.filter, &decimator2xShort.filter, &interpolator4x.first,
                         &interpolator4x.second, &decimator4x.first.filter, &decimator4x.second.filter })
        stage->simd = &kernels;
    ecoKernel2x.simd = ecoKernel4x.simd = &kernels;
    directCore.outputStage.simd = &kernels;
}

// Clears the signal state carried between chunks and leaves settings, delay lengths and the
// oversampling factor as they are. The ramp jumps to its end for the current bypass state, so no
// fade is left half done.
template <typename T>
void EqChain<T>::reset() noexcept
{
    interpolator2x.clearHistory();
    decimator2x.clearHistory();
    decimator2xShort.clearHistory();
    interpolator4x.first.clearHistory();
    interpolator4x.second.clearHistory();
    decimator4x.first.clearHistory();
    decimator4x.second.clearHistory();
    decimatorCarry = T (0.0);

    ecoKernel2x.clearHistory();
    ecoKernel4x.clearHistory();

    directCore.reset();
    liveEngine.reset();

    bypassRampPosition = bypassed ? 0 : bypassRampLength;

    inputDelay.clear();
    branchDelay.clear();
    dryDelay.clear();
}

// Works in place. The block may hold at most maxChunkSize samples, since the scratch buffers of
// the paths below are sized by it.
template <typename T>
void EqChain<T>::processChunk (SampleBlock<T>& block, bool bypassFlag) noexcept
{
    bypassed = bypassFlag || forceBypass;
    // Processing is skipped only once the fade-out has reached 0; until then the processed signal
    // is still needed for the blend.
    if (bypassed && bypassRampPosition == 0)
    {
        processFullyBypassed (block);
        return;
    }

    SampleBlock<T> dry (LeaveSamplesUnset{});
    dry.numSamples = block.numSamples;
    std::copy (block.samples, block.samples + block.numSamples, dry.samples);
    // The dry copy is taken before the paths overwrite block. Its delay runs on every chunk,
    // bypassed or not, so that a fade can start at any time with the right past samples.
    dryDelay.process (dry.samples, dry.numSamples);

    if (osFactor == 4)
        process4x (block);
    else if (osFactor == 2)
    {
        if (qualityMode == QualityMode::eco)
            processEcoOversampled (block, ecoKernel2x, ecoFactor2x);
        else
            processFull2x (block);
    }
    else if (qualityMode == QualityMode::full)
        directCore.processFull (block);
    else if (qualityMode == QualityMode::eco)
        processEco1x (block);
    else if (qualityMode == QualityMode::live)
        processLive (block);

    applyOutputGainAndBypass (dry, block);
}

template <typename T>
void EqChain<T>::processFullyBypassed (SampleBlock<T>& block) noexcept
{
    // Only the delay runs; inputDelay keeps the same contents as dryDelay so
    // that the Full paths resume aligned.
    if (latency == 0)
        return;

    inputDelay.store (block.samples, block.numSamples);
    dryDelay.process (block.samples, block.numSamples);
}

template <typename T>
void EqChain<T>::applyOutputGainAndBypass (const SampleBlock<T>& dry, SampleBlock<T>& wet) noexcept
{
    // The gain touches the processed signal only and comes before the blend, so the bypassed
    // signal keeps its input level.
    if (!(outputGain == 1.0))
        scaleSamples (wet.samples, wet.numSamples, outputGain);

    // The position outlives the chunk, so a fade can span many chunks, and a bypass change halfway
    // turns back from the current mix without a jump.
    int32_t position = bypassRampPosition;
    const int32_t length = bypassRampLength;

    // A ramp of no length (a host rate below 14 Hz) switches at once.
    const bool fullyDry = bypassed && (position == 0 || length <= 0);
    const bool fullyProcessed = !bypassed && (position == length || length <= 0);

    if (fullyDry)
    {
        wet.numSamples = dry.numSamples;
        std::copy (dry.samples, dry.samples + dry.numSamples, wet.samples);
    }
    else if (!fullyProcessed)
    {
        for (int j = 0; j < dry.numSamples; ++j)
        {
            // With a length of 1588, position 794 gives k = 0.5, equal parts of both. The weight
            // is taken before the step, so a fade-in starts with a wholly dry sample and a
            // fade-out with a wholly processed one.
            const double k = (double) position / (double) length;
            wet.samples[j] = k * wet.samples[j] + (1.0 - k) * dry.samples[j];
            if (bypassed)
                position = position > 0 ? position - 1 : 0;
            else
                position = position < length ? position + 1 : length;
        }
    }

    bypassRampPosition = position;
}

template <typename T>
void EqChain<T>::delayInput (const T* x, T* delayed, int n) noexcept
{
    // Copies first because the caller still needs x undelayed for the interpolator.
    std::copy (x, x + n, delayed);
    inputDelay.process (delayed, n);
}

// Runs the core over factor * n oversampled samples in parts of n, the size a SampleBlock can
// take, and writes output less input to change. With n = 64 and factor 4 the parts start at 0, 64,
// 128 and 192; they go in time order because the core's filters carry their histories from part to
// part.
template <typename T>
void EqChain<T>::computeCoreChange (const T* up, T* change, int n, int factor) noexcept
{
    SampleBlock<T> part (LeaveSamplesUnset{});
    part.numSamples = n;
    for (int k = 0; k < factor; ++k)
    {
        const T* samples = up + k * n;
        std::copy (samples, samples + n, part.samples);
        directCore.processFull (part);
        subtractSamples (part.samples, samples, change + k * n, n);
    }
}

template <typename T>
void EqChain<T>::processFull2x (SampleBlock<T>& block) noexcept
{
    // Only what the core changes passes the resampling; the input itself,
    // delayed by the latency, is added back.
    const int n = block.numSamples;
    T* x = block.samples;

    ScratchSamples<T, maxChunkSize> delayedRoom;
    T* const delayed = delayedRoom.data();
    // Must come before the down-samplers, which write their result over x.
    delayInput (x, delayed, n);

    // Always the full interpolation: the core's filters carry the up-sampled
    // signal in their histories, so feeding them a zero-stuffed signal while
    // no stage is non-linear would make the change of branch click.
    ScratchSamples<T, 2 * maxChunkSize> upRoom, changeRoom;
    T* const up = upRoom.data();
    T* const change = changeRoom.data();
    interpolator2x.interpolate (x, up, n);

    computeCoreChange (up, change, n, 2);

    // Both down-samplers take the difference every chunk, the idle one only
    // as far as its state needs, so that a switch between them is seamless.
    if (directCore.hasNonLinearStage())
    {
        // The long filter's result needs no further delay and goes straight to x. The short one's
        // goes into branchDelay only, ready for a chunk in which no stage is non-linear.
        decimator2x.decimate (change, x, n);

        ScratchSamples<T, maxChunkSize> shortBranchRoom;
        T* const shortBranch = shortBranchRoom.data();
        decimator2xShort.decimate (change, shortBranch, n);
        branchDelay.store (shortBranch, n);
    }
    else
    {
        // The short filter answers sooner, so branchDelay holds its result back until it lines up
        // with delayed.
        decimator2xShort.decimate (change, x, n);
        branchDelay.process (x, n);
        decimator2x.store (change, n);
    }

    addSamples (x, delayed, n);
}

template <typename T>
void EqChain<T>::process4x (SampleBlock<T>& block) noexcept
{
    if (qualityMode == QualityMode::eco)
        processEcoOversampled (block, ecoKernel4x, ecoFactor4x);
    else
        processFull4x (block);
}

template <typename T>
void EqChain<T>::processFull4x (SampleBlock<T>& block) noexcept
{
    const int n = block.numSamples;
    T* x = block.samples;

    ScratchSamples<T, maxChunkSize> delayedRoom;
    T* const delayed = delayedRoom.data();
    delayInput (x, delayed, n);

    // The full interpolation whatever the core's stages, as in the 2x path.
    ScratchSamples<T, 2 * maxChunkSize> halfwayRoom;
    ScratchSamples<T, 4 * maxChunkSize> upRoom, changeRoom;
    T* const halfway = halfwayRoom.data();
    T* const up = upRoom.data();
    T* const change = changeRoom.data();
    interpolator4x.first.interpolate (x, halfway, n);
    // The second stage turns n samples into 2n per call, so the 2n halfway samples go through in
    // two halves, the earlier first to keep its history in order.
    interpolator4x.second.interpolate (halfway, up, n);
    interpolator4x.second.interpolate (halfway + n, up + 2 * n, n);

    computeCoreChange (up, change, n, 4);

    // 4x to 2x over the whole chunk, then 2x to the host rate with the 2x
    // signal shifted by one sample: the carry bridges the chunks.
    ScratchSamples<T, 2 * maxChunkSize + 1> twiceRoom;
    T* const twice = twiceRoom.data();
    decimator4x.second.decimate (change, twice + 1, n);
    decimator4x.second.decimate (change + 2 * n, twice + 1 + n, n);
    // With n = 4 the new samples fill twice[1] to twice[8]. The last stage reads twice[0] to
    // twice[7], and twice[8] is kept for the next chunk. The old carry must be placed before it is
    // overwritten.
    twice[0] = decimatorCarry;
    decimatorCarry = twice[2 * n];
    decimator4x.first.decimate (twice, x, n);

    addSamples (x, delayed, n);
}

// Nothing smooths the zero-stuffed signal before the core, so the one kernel afterwards has to
// remove the spectral images as well as whatever the core adds above the host's band.
template <typename T>
void EqChain<T>::processEcoOversampled (SampleBlock<T>& block, FirFilter<T>& kernel, int factor) noexcept
{
    const int n = block.numSamples;
    T up[4 * maxChunkSize];
    zeroStuff (block.samples, n, factor, up);

    SampleBlock<T> part;
    part.numSamples = n;
    for (int k = 0; k < factor; ++k)
    {
        T* samples = up + k * n;
        std::copy (samples, samples + n, part.samples);
        directCore.processEco (part);
        std::copy (part.samples, part.samples + n, samples);
    }

    kernel.processDecimating (up, block.samples, n, factor);

    // Scaling after the kernel takes n multiplications instead of factor * n, and gives the same
    // result because the factor is constant over the chunk.
    if (directCore.autoGainOn)
        scaleSamples (block.samples, n, directCore.autoGainFactor);
}

template <typename T>
void EqChain<T>::processEco1x (SampleBlock<T>& block) noexcept
{
    directCore.processEco (block);
    if (directCore.autoGainOn)
        scaleSamples (block.samples, block.numSamples, directCore.autoGainFactor);
}

template <typename T>
void EqChain<T>::processLive (SampleBlock<T>& block) noexcept
{
    liveEngine.processChunk (block);
}

// Hands over only the parts whose bits are set, and only to the engine of the current quality
// mode. The other engine keeps what it had, so a switch to or from Live needs the parts applied
// again.
template <typename T>
void EqChain<T>::apply (const EqSettings& settings, uint32_t parts)
{
    const CoreSettings& core = settings.core;
    const bool live = isLive();

    // The exchange works on a local copy of the pointer, so settings keeps its own model.
    if ((parts & EqSettings::modelPart) != 0)
    {
        // The model replaced comes back here and is released with it.
        typename EQBandExpression<T>::ModelPtr compiled = settings.bandModel;
        if (live)
            liveEngine.setModel (settings.model, compiled);
        else
            directCore.selectModel (settings.model, compiled);
    }

    for (int band = 0; band < EqCore<T>::numBands; ++band)
    {
        if ((parts & EqSettings::bandPart (band)) == 0)
            continue;

        const BandSettings& b = core.bands[band];
        // A frequency of 0.1 of the host rate is 0.025 of four times that rate, so the band stays
        // at the same pitch whatever the factor.
        const double f = b.freq / osFactor;
        if (live)
            liveEngine.setBand (band, b.shape, b.bypass, f, b.gain);
        else
            directCore.designBand (band, b.shape, b.bypass, f, b.gain);
    }

    if ((parts & EqSettings::highPassPart) != 0)
    {
        // Scaled like the band frequencies. The setters take a bypass flag, hence the negated
        // highPassOn.
        const double f = core.highPassFreq / osFactor;
        if (live)
            liveEngine.setHighPass (!core.highPassOn, f);
        else
            directCore.setHighPass (!core.highPassOn, f);
    }

    if ((parts & EqSettings::eqSatPart) != 0)
    {
        if (live)
            liveEngine.setEqSat (core.eqSat);
        else
            directCore.eqSat = core.eqSat;
    }

    if ((parts & EqSettings::outputStagePart) != 0)
    {
        if (live)
            liveEngine.setOutputStageModel (core.outputStageModel);
        else
            directCore.outputStage.model = core.outputStageModel;
    }

    if ((parts & EqSettings::drivePart) != 0)
    {
        if (live)
            liveEngine.setDrive (core.drive);
        else
            directCore.outputStage.drive = core.drive;
    }

    if ((parts & EqSettings::gainPart) != 0)
    {
        // The output gain stays in the chain, which applies it after every path, Live included;
        // auto gain is passed on to the engine.
        outputGain = settings.outputGain;
        if (live)
            liveEngine.setAutoGainOn (settings.autoGainOn);
        else
            directCore.setAutoGainOn (settings.autoGainOn);
    }

    // forceBypass holds the setting against processChunk's own flag. Setting bypassed at once lets
    // a prepare or reset before the next chunk put the ramp at the right end.
    if ((parts & EqSettings::bypassPart) != 0)
        forceBypass = bypassed = settings.bypass;
}

// The member bodies are visible only here, so a chain of any other sample type needs its own line
// to link.
template class EqChain<double>;
template class EqChain<S_Sample>;
} // namespace kestrune
