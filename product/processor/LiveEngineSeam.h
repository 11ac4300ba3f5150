#pragma once

#include "engine/EqChain.h"
#include "engine/EqSettings.h"

#include <juce_core/juce_core.h>

/**
    Where the processor meets a chain's Live engine. Until the engine joins EqChain, a chain in
    "Live" prepares with latency 0 and passes its chunks through, so nothing here hands anything
    over: each function is a seam whose comment says what it does once the engine exists.

    The processor calls these only for a chain whose quality mode is Live, and only with the
    locks its comments name (callback lock for the writers; dspLock or the audio thread's try of
    it for update), so the follow-up needs no new locking of its own beyond the engine's.
*/
struct LiveEngineSeam
{
    /** Publishes the engine's pending settings when they changed. Refresh thread (under
        dspLock) or audio thread (when it got dspLock by trying), never both at once.
        Follow-up: chain's engine .update(). */
    template <typename T>
    static void update (EqChain<T>&) noexcept
    {
    }

    /** EQ saturation, output stage model or drive (one EqSettings field) in Live. Callback lock.
        Follow-up: under the engine's pendingLock, pendingSettings.*field = value; when it
        differs from the applied settings' field, applyToCore (pendingCore, value) and set the
        engine's settingsDirty. */
    template <typename T, typename Value, typename ApplyToCore>
    static void writeSetting (EqChain<T>&, Value EqSettings::*, Value, ApplyToCore)
    {
    }

    /** High pass in Live; on and freq (a fraction of the chain's processing rate). Callback lock.
        Follow-up: under pendingLock store on, the integer high-pass field 0 and freq in the
        pending settings; when any differs from the applied ones, pendingCore.setHighPass
        (!on, freq) (it computes auto gain unless deferred) and set settingsDirty. */
    template <typename T>
    static void writeHighPass (EqChain<T>&, bool, double)
    {
    }

    /** Auto-gain switch in Live. Callback lock.
        Follow-up: under pendingLock, pendingCore.setAutoGainOn (on) and set settingsDirty,
        always (no comparison). */
    template <typename T>
    static void writeAutoGain (EqChain<T>&, bool)
    {
    }

    /** EQ model in Live: the built-in model and the text of its expression key. Callback lock.
        Follow-up: under pendingLock set the pending model type and expression text; when
        either differs from the applied ones: pendingCore.modelType = model, and EqModel::custom
        when the text is not empty and pendingCore.scope.setExpression (text) succeeds; then
        design the three bands of pendingCore again from the pending band settings
        (designBand with shape, bypass, freq, gain), leaving out (clearing the active bit of) a
        band that is not bypassed and whose freq is 0.39 or more; set settingsDirty. */
    template <typename T>
    static void writeModel (EqChain<T>&, int, const juce::String&)
    {
    }

    /** The core whose level envelopes show what the chain processes in Live (data items 3, 4).
        Follow-up: the engine's activeCore. */
    template <typename T>
    static const EqCore<T>& processingCore (const EqChain<T>& chain) noexcept
    {
        return chain.directCore;
    }

    /** The core on which Live parses model expressions, whose error text the editor is given
        (data item 5). Follow-up: the engine's pendingCore. */
    template <typename T>
    static EqCore<T>& expressionCore (EqChain<T>& chain) noexcept
    {
        return chain.directCore;
    }
};
