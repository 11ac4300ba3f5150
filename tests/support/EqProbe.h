/*
 * Turns a list of member names into static function templates on one stateless struct, so that a
 * test can read, write or call what an engine class keeps private. Two macros generate them: one
 * returns a reference to a data member, the other forwards its arguments to a member function and
 * hands back exactly what that returns, whether a reference, a value or nothing. The owner's type
 * is deduced at each call, so one accessor serves every class that has a member of that name and
 * befriends the struct. Calls nest, since the reference one accessor returns can be the owner
 * passed to the next.
 */
#pragma once

#include "engine/EqDsp.h"

#include <utility>

namespace kestrune
{
/** The tests' one way into the engine's private state: EqDsp, EqChain, EqEngine, EqCore and
    EQBandExpression name it their friend. Each accessor returns a reference to the member of
    that name of any of them, const when the owner is; a private function is called with its
    arguments:

        EqProbe::hpRampPosition (EqProbe::directCore (chain)) = 0;
        EqProbe::clearError (scope);

    Benchmarks use it too; the product never does. */
struct EqProbe
{
// The auto& return type is deduced from the body, which is compiled only for the owner types a
// test really passes: a renamed or removed member therefore breaks the build at the first use of
// its accessor, not here. The result refers into the owner and must not outlive it. The accessor
// takes no lock and makes no copy, so a write through it changes the owner at once, without any of
// the steps a setter would take.
#define KESTRUNE_EQ_PROBE(member)                                                                                      \
    template <typename Owner>                                                                                          \
    static auto& member (Owner& owner) noexcept                                                                        \
    {                                                                                                                  \
        return owner.member;                                                                                           \
    }

    // Each line expands to a whole function definition, hence no semicolon. This list is for data
    // members, once each, as a second entry of the same name would define the same template twice.
    // Member functions belong in the shorter list below, because returning owner.member does not
    // compile for a function. There clearError (scope) becomes scope.clearError(), and further
    // arguments keep their value category on the way through.
    KESTRUNE_EQ_PROBE (activeCore)
    KESTRUNE_EQ_PROBE (activeCorrection)
    KESTRUNE_EQ_PROBE (autoGainDeferred)
    KESTRUNE_EQ_PROBE (autoGainFactor)
    KESTRUNE_EQ_PROBE (autoGainFromPrototypes)
    KESTRUNE_EQ_PROBE (autoGainGrid)
    KESTRUNE_EQ_PROBE (autoGainOn)
    KESTRUNE_EQ_PROBE (autoGainRampLength)
    KESTRUNE_EQ_PROBE (autoGainRampPosition)
    KESTRUNE_EQ_PROBE (autoGainStart)
    KESTRUNE_EQ_PROBE (autoGainTarget)
    KESTRUNE_EQ_PROBE (bandFilters)
    KESTRUNE_EQ_PROBE (bandPrototypes)
    KESTRUNE_EQ_PROBE (binTable)
    KESTRUNE_EQ_PROBE (boostBands)
    KESTRUNE_EQ_PROBE (branchDelay)
    KESTRUNE_EQ_PROBE (bypassRampLength)
    KESTRUNE_EQ_PROBE (bypassRampPosition)
    KESTRUNE_EQ_PROBE (bypassed)
    KESTRUNE_EQ_PROBE (channelDelay)
    KESTRUNE_EQ_PROBE (channelMode)
    KESTRUNE_EQ_PROBE (crossfadeLength)
    KESTRUNE_EQ_PROBE (crossfadePosition)
    KESTRUNE_EQ_PROBE (decimator2x)
    KESTRUNE_EQ_PROBE (directCore)
    KESTRUNE_EQ_PROBE (dryDelay)
    KESTRUNE_EQ_PROBE (enabledBands)
    KESTRUNE_EQ_PROBE (eqSat)
    KESTRUNE_EQ_PROBE (eqSatLevelEnvelope)
    KESTRUNE_EQ_PROBE (expression)
    KESTRUNE_EQ_PROBE (fft)
    KESTRUNE_EQ_PROBE (fftHalfSize)
    KESTRUNE_EQ_PROBE (filterRecords)
    KESTRUNE_EQ_PROBE (forceBypass)
    KESTRUNE_EQ_PROBE (hostRate)
    KESTRUNE_EQ_PROBE (hpFirstOrder)
    KESTRUNE_EQ_PROBE (hpOff)
    KESTRUNE_EQ_PROBE (hpRampLength)
    KESTRUNE_EQ_PROBE (hpRampPosition)
    KESTRUNE_EQ_PROBE (hpSecondOrder)
    KESTRUNE_EQ_PROBE (identityBands)
    KESTRUNE_EQ_PROBE (inputDelay)
    KESTRUNE_EQ_PROBE (interpolator4x)
    KESTRUNE_EQ_PROBE (latency)
    KESTRUNE_EQ_PROBE (liveCore)
    KESTRUNE_EQ_PROBE (liveEngine)
    KESTRUNE_EQ_PROBE (modelType)
    KESTRUNE_EQ_PROBE (monoChain)
    KESTRUNE_EQ_PROBE (monoLayout)
    KESTRUNE_EQ_PROBE (osFactor)
    KESTRUNE_EQ_PROBE (outputGain)
    KESTRUNE_EQ_PROBE (outputLevelEnvelope)
    KESTRUNE_EQ_PROBE (outputStage)
    KESTRUNE_EQ_PROBE (pendingCore)
    KESTRUNE_EQ_PROBE (pendingCorrection)
    KESTRUNE_EQ_PROBE (pendingSettings)
    KESTRUNE_EQ_PROBE (previousCorrection)
    KESTRUNE_EQ_PROBE (processedBands)
    KESTRUNE_EQ_PROBE (qualityMode)
    KESTRUNE_EQ_PROBE (responseTable)
    KESTRUNE_EQ_PROBE (sampleRate)
    KESTRUNE_EQ_PROBE (satDcBlocker)
    KESTRUNE_EQ_PROBE (satDiffUpFilter)
    KESTRUNE_EQ_PROBE (satDownFilter)
    KESTRUNE_EQ_PROBE (satOversampling)
    KESTRUNE_EQ_PROBE (satServoCoef)
    KESTRUNE_EQ_PROBE (satServoState)
    KESTRUNE_EQ_PROBE (satUpFilter)
    KESTRUNE_EQ_PROBE (scope)
    KESTRUNE_EQ_PROBE (settingsDirty)
    KESTRUNE_EQ_PROBE (stagedCore)
    KESTRUNE_EQ_PROBE (stagedCorrection)
    KESTRUNE_EQ_PROBE (stagedReady)
    KESTRUNE_EQ_PROBE (stereoChain)
    KESTRUNE_EQ_PROBE (updateLock)

#undef KESTRUNE_EQ_PROBE

#define KESTRUNE_EQ_PROBE_CALL(member)                                                                                 \
    template <typename Owner, typename... Args>                                                                        \
    static decltype (auto) member (Owner& owner, Args&&... args)                                                       \
    {                                                                                                                  \
        return owner.member (std::forward<Args> (args)...);                                                            \
    }

    KESTRUNE_EQ_PROBE_CALL (addFilter)
    KESTRUNE_EQ_PROBE_CALL (clearError)
    KESTRUNE_EQ_PROBE_CALL (installFilter)
    KESTRUNE_EQ_PROBE_CALL (setError)
    KESTRUNE_EQ_PROBE_CALL (symbolValue)

#undef KESTRUNE_EQ_PROBE_CALL
};
} // namespace kestrune
