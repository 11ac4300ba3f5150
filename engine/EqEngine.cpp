// Preparation, the writers and the update of the Live engine. The audio
// side (take-over, crossfade, a core's pass) is in EqEngineProcessing.cpp.

#include "engine/EqEngine.h"

#include "engine/CorrectionKernel.h"
#include "engine/FixedFilters.h"
#include "engine/S_Sample.h"

#include <cmath>

namespace kestrune
{
namespace
{
// Bands at or above this fraction of the rate are left to the correction filter.
constexpr double correctionOnlyFrequency = 0.39;

// Counts the shifts until nothing is left: 280 gives 9, as it lies between 256 and 511. Zero and
// negative values give 0.
int bitLength (int value) noexcept
{
    int bits = 0;
    while (value > 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

template <typename T>
void seedIdentityKernel (FirFilter<T>& filter, int halfSize)
{
    // A single tap of 1.0 returns the signal unchanged; halfSize sets the room, not the length of
    // this kernel.
    static constexpr double unit = 1.0;
    filter.setRingLength (halfSize);
    filter.reserveKernel (halfSize);
    filter.setKernel (&unit, 1);
}
} // namespace

template <typename T>
EqEngine<T>::EqEngine()
{
    // With liveCore set, a core's processHighPass applies its gain factor at once instead of
    // gliding to it, because the crossfade between cores covers the step.
    for (EqCore<T>* core : { &pendingCore, &stagedCore, &activeCore, &previousCore, &scratchCore })
        core->liveCore = core->autoGainFromPrototypes = core->autoGainDeferred = true;

    // prepare marks the settings as changed, so the update after it does not return early and a
    // first core is staged at this default rate.
    prepare (44100.0);
    update();
}

template <typename T>
uint32_t EqEngine<T>::crossfadeLengthFor (double hostRate) noexcept
{
    // 20 ms in samples, rounded up: 960 at 48 kHz, 221 at 11025 Hz.
    return (uint32_t) std::ceil (0.02 * hostRate);
}

template <typename T>
int EqEngine<T>::correctionFftSizeFor (double hostRate) noexcept
{
    // At 48 kHz, 139.2 rounds up to n = 140 and the target is 280. The search below then settles
    // on 288 = 32 * 9, where the next power of two would be 512. Its results are multiples of 32,
    // so halving them in prepare is exact.
    const int n = (int) std::ceil (0.0029 * hostRate);
    // A size of 1 halves to 0 in prepare, and designCorrection answers that with the identity
    // kernel.
    if (n <= 0)
        return 1;

    const int target = 2 * n;
    const int bits = bitLength (target);
    if (target >= 32)
    {
        // The smallest 2^j 3^a 5^b >= target with 5 <= j < bits.
        long best = 0;
        for (long two = 32; two < (1L << bits); two *= 2)
            for (long three = 1; three <= target; three *= 3)
                for (long five = 1; five <= target; five *= 5)
                {
                    const long candidate = two * three * five;
                    if (candidate >= target && (best == 0 || candidate < best))
                        best = candidate;
                }
        if (best != 0)
            return (int) best;
    }
    // Reached for targets below 32: a target of 20 has 5 bits and gives 32.
    return 1 << bits;
}

template <typename T>
void EqEngine<T>::prepare (double hostRate)
{
    satOversampling = oversamplingFactorFor (hostRate);
    const double stageRate = satOversampling * hostRate;
    // The filter design takes its cutoff as a fraction of the oversampled rate: 20000 Hz at four
    // times 48 kHz is about 0.104. All three cascades share the one design.
    const double cutoff = satOversampling == 4 ? 20000.0 : 30000.0;
    const auto antiAlias = chebyshevLowpass (cutoff / stageRate);
    for (BiquadCascade<T>* cascade : { &satUpFilter, &satDiffUpFilter, &satDownFilter })
    {
        cascade->setNumSections ((int) antiAlias.size());
        for (int i = 0; i < (int) antiAlias.size(); ++i)
            (*cascade)[i].setCoefficients (antiAlias[(size_t) i]);
    }

    for (EqCore<T>* core : { &pendingCore, &stagedCore, &activeCore, &scratchCore })
        core->prepare (hostRate, stageRate);
    // Sized like the active core, so that taking it over allocates nothing.
    previousCore = activeCore;

    // A position equal to the length means that no fade is under way.
    crossfadeLength = crossfadePosition = crossfadeLengthFor (hostRate);

    const int size = correctionFftSizeFor (hostRate);
    fftHalfSize = size / 2;
    fft = std::make_unique<RealFft> (size);
    for (auto* buffer : { &fftBuffer, &fftOutput, &fftWork })
        buffer->allocate ((size_t) (2 * fftHalfSize));

    // One more bin than the half size, since both 0 Hz and half the rate are included: a half size
    // of 144 at 48 kHz gives 145 bins about 166.7 Hz apart, up to 24000 Hz.
    std::vector<double> bins ((size_t) fftHalfSize + 1);
    for (int k = 0; k <= fftHalfSize; ++k)
        bins[(size_t) k] = (double) k / fftHalfSize * hostRate / 2.0;
    buildResponseTable (binTable, bins.data(), (int) bins.size(), hostRate);
    digitalResponse.assign (bins.size(), {});
    analogueResponse.assign (bins.size(), {});
    kernelTaps.assign ((size_t) std::max (fftHalfSize, 1), 0.0);

    // Every correction filter can hold the longest kernel, so that hand-overs
    // never allocate, and starts as the identity, so that audio passes before
    // the first kernel arrives.
    const int ringLength = std::max (fftHalfSize, 1);
    for (FirFilter<T>* filter :
         { &pendingCorrection, &stagedCorrection, &activeCorrection, &previousCorrection, &scratchCorrection })
    {
        seedIdentityKernel (*filter, ringLength);
        filter->simd = &activeSimdKernels();
    }

    // The corrections are back to the identity and the bins belong to the new rate, so the next
    // update has to design again even if no setting has moved.
    markChanged();
}

template <typename T>
void EqEngine<T>::reset() noexcept
{
    // Brings pending changes into the staged core first, so the take-over below gets the newest
    // settings. It takes stagedLock itself, so it has to finish before that lock is taken here.
    update();

    {
        // The histories restart, so the newest core starts at once rather than
        // fading in from one that never played at this rate or position.
        const kestrune::RankedScopedLock staged (stagedLock);
        if (stagedReady.load (std::memory_order_acquire))
        {
            activeCore = stagedCore;
            activeCorrection = stagedCorrection;
            stagedReady.store (false, std::memory_order_release);
        }
    }

    // Follows the take-over because a core's reset derives its state from its own settings, such
    // as the high pass ramp position from hpOff and the gain target from the factor in force.
    activeCore.reset();
    stagedCore.reset();
    activeCorrection.clearHistory();
    stagedCorrection.clearHistory();
    crossfadePosition = crossfadeLength;

    satUpFilter.clearHistories();
    satDiffUpFilter.clearHistories();
    satDownFilter.clearHistories();
}

// Reads the band from pendingSettings, so callers store the new value first, and they hold
// pendingLock throughout.
template <typename T>
void EqEngine<T>::designPendingBand (int band)
{
    const BandSettings& s = pendingSettings.bands[band];
    pendingCore.designBand (band, s.shape, s.bypass, s.freq, s.gain);
    // The frequency is a fraction of the rate, and 0.39 itself counts as above the limit. Clearing
    // the bit after designBand makes runBands pass over the band, whatever the design set. A
    // bypassed band is left as designBand made it.
    if (!s.bypass && s.freq >= correctionOnlyFrequency)
        pendingCore.processedBands.reset ((size_t) band);
}

template <typename T>
bool EqEngine<T>::setBand (int band, int shape, bool bypass, double f, double g)
{
    // False reports a band index out of range and nothing else; an unchanged value still returns
    // true.
    if (band < 0 || band >= EqCore<T>::numBands)
        return false;

    const kestrune::RankedScopedLock lock (pendingLock);
    const BandSettings value{ bypass, shape, f, g };
    // Compared with the value the pending core was last designed for, so a
    // value changed and changed back before an update is designed back too.
    if (value != pendingSettings.bands[band])
    {
        pendingSettings.bands[band] = value;
        designPendingBand (band);
        markChanged();
    }
    return true;
}

template <typename T>
void EqEngine<T>::setHighPass (bool off, double f)
{
    const kestrune::RankedScopedLock lock (pendingLock);
    // A repeated value returns before markChanged, so it does not cause another correction design.
    if (pendingSettings.highPassOn == !off && pendingSettings.highPassFreq == f)
        return;

    pendingSettings.highPassOn = !off;
    pendingSettings.highPassFreq = f;
    pendingCore.setHighPass (off, f);
    markChanged();
}

// Writes the settings record and the core's own field under one lock, so the copies update takes
// cannot disagree about the value.
template <typename T>
template <typename Value>
void EqEngine<T>::writePending (Value& pendingValue, Value value, Value& coreValue)
{
    const kestrune::RankedScopedLock lock (pendingLock);
    if (pendingValue == value)
        return;

    pendingValue = coreValue = value;
    markChanged();
}

template <typename T>
void EqEngine<T>::setOutputStageModel (int model)
{
    // The type is named because the int argument and the stored field need not deduce to the same
    // one.
    writePending<int32_t> (pendingSettings.outputStageModel, model, pendingCore.outputStage.model);
}

template <typename T>
void EqEngine<T>::setDrive (double drive)
{
    writePending (pendingSettings.drive, drive, pendingCore.outputStage.drive);
}

template <typename T>
void EqEngine<T>::setEqSat (bool on)
{
    writePending (pendingSettings.eqSat, on, pendingCore.eqSat);
}

template <typename T>
void EqEngine<T>::setAutoGainOn (bool on)
{
    const kestrune::RankedScopedLock lock (pendingLock);
    pendingCore.setAutoGainOn (on);
    // No comparison comes first here, so a repeated value also leads to a new design at the next
    // update.
    markChanged();
}

template <typename T>
bool EqEngine<T>::setModel (int model, const juce::String& expression)
{
    typename EQBandExpression<T>::ModelPtr compiled;
    if (expression.isNotEmpty())
    {
        // Compiled before the overload takes pendingLock, so an update does not wait for it. An
        // empty expression leaves the pointer null, which the overload treats as empty text.
        compiled = CompiledBandModel::compile (expression);
        pendingCore.scope.reserveFor (*compiled);
    }
    return setModel (model, compiled);
}

template <typename T>
bool EqEngine<T>::setModel (int model, typename EQBandExpression<T>::ModelPtr& compiled)
{
    const kestrune::RankedScopedLock lock (pendingLock);
    const juce::String expression = compiled != nullptr ? compiled->text : juce::String();
    // Models are compared by text, not by pointer: a fresh compile of the same expression changes
    // nothing and stays with the caller.
    if (model != pendingModelType || expression != pendingExpression)
    {
        pendingModelType = model;
        // Shares the model's text: the replaced text stays alive in the model handed back.
        pendingExpression = expression;
        pendingCore.selectModel (model, compiled);
        for (int band = 0; band < EqCore<T>::numBands; ++band)
            designPendingBand (band);
        markChanged();
    }
    // Reports the model the core holds after selectModel, which need not be the one asked for.
    return pendingCore.modelType == EqModel::custom;
}

template <typename T>
void EqEngine<T>::update() noexcept
{
    if (!settingsDirty.load (std::memory_order_acquire))
        return;

    // Held for the whole run, since the scratch core and correction serve one design at a time.
    // pendingLock is held just for the copies, so setters never wait for a kernel design.
    const kestrune::RankedScopedLock updating (updateLock);
    {
        const kestrune::RankedScopedLock pending (pendingLock);
        if (!settingsDirty.load (std::memory_order_acquire))
            return; // another run took the change

        appliedSettings = pendingSettings;
        appliedModelType = pendingModelType;
        appliedExpression = pendingExpression;
        scratchCore = pendingCore;
        scratchCorrection = pendingCorrection;
        // Cleared under the same lock as the copies: a setter that comes later marks the change
        // again and is picked up by another update. Clearing it after the design could wipe out
        // that mark.
        settingsDirty.store (false, std::memory_order_release);
    }

    designCorrection();
    scratchCore.computeAutoGain();

    // A second update before the take-over replaces what is staged, so intermediate settings may
    // never be heard. The flag is raised after both copies, inside the lock, so core and
    // correction are taken over as a pair.
    const kestrune::RankedScopedLock staged (stagedLock);
    stagedCore = scratchCore;
    stagedCorrection = scratchCorrection;
    stagedReady.store (true, std::memory_order_release);
}

template <typename T>
void EqEngine<T>::designCorrection() noexcept
{
    const int halfSize = fftHalfSize;
    // Without a usable transform the correction becomes a plain pass-through, and the core is
    // heard uncorrected.
    if (fft == nullptr || !fft->isValid() || halfSize < 1)
    {
        static constexpr double unit = 1.0;
        scratchCorrection.setKernel (&unit, 1);
        return;
    }

    // Both responses carry the high pass, which cancels in their ratio.
    scratchCore.computeResponse (binTable, digitalResponse.data(), nullptr, false);
    scratchCore.computeResponse (binTable, analogueResponse.data(), nullptr, true);
    // The taps go into a buffer that prepare sized to half the transform, the same length the
    // correction filters were given room for.
    const int length = designCorrectionKernel (analogueResponse.data(), digitalResponse.data(), halfSize, *fft,
                                               fftBuffer.get(), fftOutput.get(), fftWork.get(), kernelTaps.data());
    scratchCorrection.setKernel (kernelTaps.data(), length);
}

// The members defined above get their code for these two sample types here; another type would
// need its own line.
template class EqEngine<double>;
template class EqEngine<S_Sample>;
} // namespace kestrune
