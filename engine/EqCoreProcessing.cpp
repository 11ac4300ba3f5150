// The per-sample stages of EqCore: bands, EQ saturation, high pass and auto
// gain, and the reduced Eco step. The configuration side is in EqCore.cpp.

#include "engine/EqCore.h"

#include "engine/EnvelopeSection.h"
#include "engine/S_Sample.h"
#include "engine/Saturation.h"
#include "engine/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kestrune
{
/** runBands' way to a core's band sections. */
struct EqCoreBandAccess
{
    template <typename T>
    static BiquadCascade<T>& bandFilters (EqCore<T>& core) noexcept
    {
        return core.bandFilters;
    }

    template <typename T>
    static const typename EqCore<T>::BandSet& identityBands (const EqCore<T>& core) noexcept
    {
        return core.identityBands;
    }

    template <typename T>
    static const SimdKernels& kernels (const EqCore<T>& core) noexcept
    {
        return *core.outputStage.simd;
    }
};

namespace
{
// The EQ saturation's working level, +50 dB.
const double eqSatWorkingLevel = std::exp (50.0 * 0.1151292546497023);

// count sections in order over a block, sample by sample rather than section
// by section: each section waits only on its own last output, so their
// recursions overlap. The same operations as running each over the block in turn.
template <typename T, int count>
void runSectionsTogether (Biquad<T>* const* sections, T* samples, int n) noexcept
{
    T x1[count], x2[count], y1[count], y2[count];
    for (int s = 0; s < count; ++s)
    {
        x1[s] = sections[s]->x1;
        x2[s] = sections[s]->x2;
        y1[s] = sections[s]->y1;
        y2[s] = sections[s]->y2;
    }

    for (int i = 0; i < n; ++i)
    {
        T x = samples[i];
        for (int s = 0; s < count; ++s)
            x = sections[s]->stepWith (x, x1[s], x2[s], y1[s], y2[s]);
        samples[i] = x;
    }

    for (int s = 0; s < count; ++s)
    {
        sections[s]->x1 = x1[s];
        sections[s]->x2 = x2[s];
        sections[s]->y1 = y1[s];
        sections[s]->y2 = y2[s];
    }
}

// Stereo runs of two or three sections go to the SIMD build's loop, which reads
// the coefficients (each twice, for both lanes) from memory at each use.
void runStereoSections (const SimdKernels& simd, Biquad<S_Sample>* const* sections, int count, S_Sample* samples,
                        int n) noexcept
{
    alignas (16) double coefficients[3 * 10] = {};
    alignas (16) double histories[3 * 8];
    for (int s = 0; s < count; ++s)
    {
        const Biquad<S_Sample>& section = *sections[s];
        const double values[] = { section.b0, section.b1, section.b2, section.a2, section.a1 };
        for (int v = 0; v < 5; ++v)
            _mm_store_pd (coefficients + 10 * s + 2 * v, _mm_set1_pd (values[v]));
        const S_Sample history[] = { section.x1, section.x2, section.y1, section.y2 };
        for (int h = 0; h < 4; ++h)
            _mm_store_pd (histories + 8 * s + 2 * h, history[h].v);
    }

    simd.runSections (coefficients, histories, count, asDoubles (samples), n);

    for (int s = 0; s < count; ++s)
    {
        Biquad<S_Sample>& section = *sections[s];
        section.x1 = S_Sample (_mm_load_pd (histories + 8 * s));
        section.x2 = S_Sample (_mm_load_pd (histories + 8 * s + 2));
        section.y1 = S_Sample (_mm_load_pd (histories + 8 * s + 4));
        section.y2 = S_Sample (_mm_load_pd (histories + 8 * s + 6));
    }
}

template <typename T>
void runSections (const SimdKernels& simd, Biquad<T>* const* sections, int count, T* samples, int n) noexcept
{
    static_assert (EqCore<T>::numBands == 3, "a run holds up to three bands");
    if (count == 1)
        sections[0]->process (samples, n);
    else if constexpr (std::is_same_v<T, S_Sample>)
    {
        if (count > 1)
            runStereoSections (simd, sections, count, samples, n);
    }
    else if (count == 2)
        runSectionsTogether<T, 2> (sections, samples, n);
    else if (count == 3)
        runSectionsTogether<T, 3> (sections, samples, n);
}

// The high pass's two sections over a block in one loop: the second waits
// only on its own last output, so the two recursions overlap. The same
// operations as running each over the block in turn. The loop runs on copies,
// whose histories stay in registers.
template <typename T>
void runHighPass (FirstOrderSection<T>& firstOrder, Biquad<T>& secondOrder, T* samples, int n) noexcept
{
    FirstOrderSection<T> first (firstOrder);
    Biquad<T> second (secondOrder);
    first.copyHistory (firstOrder);
    second.copyHistory (secondOrder);
    for (int i = 0; i < n; ++i)
        samples[i] = second.processSample (first.processSample (samples[i]));
    firstOrder.copyHistory (first);
    secondOrder.copyHistory (second);
}

// Bands b in `bands`, low to high; an identity
// section is not computed, its history follows the signal.
template <typename T>
void runBands (EqCore<T>& core, typename EqCore<T>::BandSet bands, T* samples, int n) noexcept
{
    Biquad<T>* run[EqCore<T>::numBands] = {};
    int length = 0;
    for (int b = 0; b < EqCore<T>::numBands; ++b)
    {
        if (!bands.test ((size_t) b))
            continue;
        if (EqCoreBandAccess::identityBands (core).test ((size_t) b))
        {
            // Its input is the output of the bands before it.
            runSections (EqCoreBandAccess::kernels (core), run, length, samples, n);
            length = 0;
            EqCoreBandAccess::bandFilters (core)[b].trackInput (samples, n);
        }
        else
        {
            run[length++] = &EqCoreBandAccess::bandFilters (core)[b];
        }
    }
    runSections (EqCoreBandAccess::kernels (core), run, length, samples, n);
}
} // namespace

template <typename T>
void EqCore<T>::processFull (SampleBlock<T>& block) noexcept
{
    SampleBlock<T> boostPart (LeaveSamplesUnset{});
    bool hasBoostPart = false;
    processBands (block, boostPart, hasBoostPart);

    processStages (block, boostPart, hasBoostPart);
    processHighPass (block);
}

template <typename T>
void EqCore<T>::processBands (SampleBlock<T>& block, SampleBlock<T>& boostPart, bool& hasBoostPart) noexcept
{
    hasBoostPart = false;
    if (processedBands.none())
        return;

    T* samples = block.samples;
    const int n = block.numSamples;

    if (eqSat && boostBands.any())
    {
        // The boosting bands first; what they add is the part the EQ
        // saturation shapes, measured before any cutting band.
        ScratchSamples<T, maxChunkSize> dryRoom;
        T* const dry = dryRoom.data();
        std::copy (samples, samples + n, dry);

        Biquad<T>* boosting[numBands] = {};
        int count = 0;
        for (int b = 0; b < numBands; ++b)
            if (processedBands.test ((size_t) b) && boostBands.test ((size_t) b))
                boosting[count++] = &bandFilters[b];
        runSections (*outputStage.simd, boosting, count, samples, n);

        boostPart.numSamples = n;
        vectorSubtract (asDoubles (samples), asDoubles (dry), asDoubles (boostPart.samples), doublesIn<T> ((size_t) n));
        hasBoostPart = true;

        // Then the cutting bands; an identity band's history follows the signal.
        runBands (*this, processedBands & (~boostBands | identityBands), samples, n);
        return;
    }

    runBands (*this, processedBands, samples, n);
}

template <typename T>
void EqCore<T>::processHighPass (SampleBlock<T>& block) noexcept
{
    T* samples = block.samples;
    const int n = block.numSamples;

    if (!(hpOff && hpRampPosition == 0))
    {
        if (!hpOff && hpRampPosition == hpRampLength)
        {
            runHighPass (hpFirstOrder, hpSecondOrder, samples, n);
        }
        else if (hpRampLength > 0)
        {
            // Switching on or off: crossfade between the filtered and the dry
            // block, turning round smoothly when switched during a ramp.
            T dry[maxChunkSize];
            std::copy (samples, samples + n, dry);
            runHighPass (hpFirstOrder, hpSecondOrder, samples, n);

            int position = hpRampPosition;
            for (int i = 0; i < n; ++i)
            {
                const double k = (double) position / (double) hpRampLength;
                samples[i] = k * samples[i] + (1.0 - k) * dry[i];
                if (hpOff)
                    position = position > 0 ? position - 1 : 0;
                else
                    position = position < hpRampLength ? position + 1 : hpRampLength;
            }
            hpRampPosition = position;
        }
    }

    if (liveCore)
    {
        // The Live engine's crossfade covers a change of the factor.
        if (autoGainOn && autoGainFactor != 1.0)
            scaleSamples (samples, n, autoGainFactor);
        return;
    }

    if (!autoGainOn && autoGainFactor != 1.0)
        autoGainFactor = 1.0;

    if (autoGainRampPosition == autoGainRampLength && !(autoGainTarget == autoGainFactor))
    {
        autoGainRampPosition = 0;
        autoGainStart = autoGainTarget;
        autoGainTarget = autoGainFactor;
    }

    if (autoGainRampPosition == autoGainRampLength)
    {
        if (autoGainTarget != 1.0)
            scaleSamples (samples, n, autoGainTarget);
        return;
    }

    int position = autoGainRampPosition;
    for (int i = 0; i < n; ++i)
    {
        const double k = (double) position / (double) autoGainRampLength;
        samples[i] = samples[i] * (k * autoGainTarget + (1.0 - k) * autoGainStart);
        if (position != autoGainRampLength)
            ++position;
    }
    autoGainRampPosition = position;
}

template <typename T>
void EqCore<T>::processStages (SampleBlock<T>& block, const SampleBlock<T>& boostPart, bool hasBoostPart) noexcept
{
    if (!hasBoostPart)
    {
        outputStage.process (block, outputLevelEnvelope);
        return;
    }

    ScratchSamples<T, maxChunkSize> changeRoom;
    T* const change = changeRoom.data();
    SoftClipServo<T> servo = makeSoftClipServo (boostPart, change);
    // The output stage may run the servo inside its own loop, overlapping the waits of both.
    outputStage.process (block, outputLevelEnvelope, &servo);
    if (!servo.done)
        servo.run (block.numSamples);
    if (!servo.levelFed)
        EnvelopeSection::feedLevel (eqSatLevelEnvelope, boostPart.samples, block.numSamples, outputStage.drive);
    if (!servo.finished)
        finishSoftClip (block, change);
}

template <typename T>
void EqCore<T>::softClip (SampleBlock<T>& block, const SampleBlock<T>& boostPart, bool hasBoostPart) noexcept
{
    if (!hasBoostPart)
        return;

    T change[maxChunkSize];
    makeSoftClipServo (boostPart, change).run (block.numSamples);
    EnvelopeSection::feedLevel (eqSatLevelEnvelope, boostPart.samples, block.numSamples, outputStage.drive);
    finishSoftClip (block, change);
}

template <typename T>
SoftClipServo<T> EqCore<T>::makeSoftClipServo (const SampleBlock<T>& boostPart, T* change) noexcept
{
    const double g = 1.0 / (eqSatWorkingLevel / outputStage.drive);
    return { boostPart.samples,
             change,
             g,
             &satServoState,
             satServoCoef,
             &eqSatLevelEnvelope,
             EnvelopeSection::levelScale (outputStage.drive),
             &satDcBlocker };
}

template <typename T>
void EqCore<T>::finishSoftClip (SampleBlock<T>& block, T* change) noexcept
{
    const int n = block.numSamples;
    satDcBlocker.process (change, n);
    vectorAdd (asDoubles (block.samples), asDoubles (change), asDoubles (block.samples), doublesIn<T> ((size_t) n));
}

template <typename T>
void EqCore<T>::processEco (SampleBlock<T>& block) noexcept
{
    T* samples = block.samples;
    const int n = block.numSamples;

    runBands (*this, processedBands, samples, n);

    if (!hpOff)
        runHighPass (hpFirstOrder, hpSecondOrder, samples, n);
}

template <typename T>
void EqCore<T>::reset() noexcept
{
    hpRampPosition = hpOff ? 0 : hpRampLength;
    hpFirstOrder.clearHistory();
    hpSecondOrder.clearHistory();
    bandFilters.clearHistories();

    outputStage.reset();
    satServoState = T (0.0);
    satDcBlocker.clearHistory();

    // The factor in force, without a glide.
    autoGainRampPosition = autoGainRampLength;
    autoGainTarget = autoGainStart = autoGainFactor;

    outputLevelEnvelope.clearHistory();
    eqSatLevelEnvelope.clearHistory();
}

// The class is instantiated in EqCore.cpp; these members are instantiated here.
#define KESTRUNE_INSTANTIATE_CORE_PROCESSING(T)                                                                        \
    template void EqCore<T>::processFull (SampleBlock<T>&) noexcept;                                                   \
    template void EqCore<T>::processBands (SampleBlock<T>&, SampleBlock<T>&, bool&) noexcept;                          \
    template void EqCore<T>::processHighPass (SampleBlock<T>&) noexcept;                                               \
    template void EqCore<T>::softClip (SampleBlock<T>&, const SampleBlock<T>&, bool) noexcept;                         \
    template void EqCore<T>::processStages (SampleBlock<T>&, const SampleBlock<T>&, bool) noexcept;                    \
    template void EqCore<T>::processEco (SampleBlock<T>&) noexcept;                                                    \
    template void EqCore<T>::reset() noexcept;

KESTRUNE_INSTANTIATE_CORE_PROCESSING (double)
KESTRUNE_INSTANTIATE_CORE_PROCESSING (S_Sample)
} // namespace kestrune
