#pragma once

#include "framework/params/ParamStateController.h"
#include "framework/threading/RankedLock.h"

#include <functional>
#include <memory>

namespace kestrune
{
struct CompiledBandModel;

/**
    What the custom band-model keys of the selected EQ model do to the band parameters when the
    model is applied: per band a frequency range, a gain range, their defaults and snap lists
    replace the built-in ones for as long as the model's keys carry them, and the built-in ones
    (a snap list stored in the shared settings included) come back when they stop.

    The keys arrive with presets, host state and pasted text, so they are read with checks: a
    range whose numbers are not finite, whose minimum is not below its maximum, whose
    frequencies leave 1 Hz..100 kHz (whatever the host's rate: the band designs handle
    frequencies at or above half the rate) or whose gains pass +-48 dB, and a snap list holding
    a value the parameter cannot read or that lies outside its range, count as absent. A default
    that cannot be used takes the built-in one and is kept inside the range.

    The EQ model is applied on the audio thread too, so the keys are read where they change:
    prepare() turns the keys of all four models into finished ranges and snap lists and compiles
    their expressions, and apply() only installs them, each parameter's range with its snap
    list as one change that the knobs read whole (Parameter::installRangeAndSnapList). A
    compiled model that a core may still run stays referenced here until no core runs it, so
    that no core's release of it on the audio thread is the last. The two meet under
    publishLock, which prepare() holds for a pointer swap and apply() for a few stores; no other
    lock is taken inside it.
*/
class CustomBandModels
{
public:
    /** Gains beyond this, in dB, are no band model's. */
    static constexpr double gainLimitDb = 48.0;
    /** Custom frequency ranges lie within these, in Hz. */
    static constexpr double lowestFrequency = 1.0;
    static constexpr double highestFrequency = 100000.0;
    static constexpr int numModels = 4;

    CustomBandModels();
    ~CustomBandModels();

    /** Reads the snap lists stored in the shared settings for the band parameters: the lists
        that come back when a model's own stop. Takes the shared-settings lock, then the
        controller lock, one after the other; never called with presetFileLock held. True when
        the settings changed since the last read (the caller prepares again). */
    bool readStoredSnapLists (const ParamStateController& controller);

    /** Reads the keys of every model from the controller's current properties into finished
        ranges and snap lists (the built-in lists as last read by readStoredSnapLists) and hands
        them to apply(). Not on the audio thread: it allocates. Under the controller lock, where
        the properties change, which may hold presetFileLock too: so no settings are read here. */
    /** beforePublishing sees every compiled expression before apply() can hand it out (the
        processor reserves the engine's evaluation storage there). */
    void prepare (const ParamStateController& controller,
                  const std::function<void (const CompiledBandModel&)>& beforePublishing = {});

    using CompiledModelPtr = std::shared_ptr<const CompiledBandModel>;

    /** Installs the prepared keys of model (the EQ model's index) in the band parameters and
        gives the model's compiled expression (an empty text when it has none). Allocates
        nothing; under the processor's callback lock, on the audio thread too. The caller may
        release what it gets, and what an engine hands back for it, on the audio thread. */
    void apply (ParamManager& manager, int model, CompiledModelPtr& compiled) noexcept;

    /** Bit b (band 0 low, 1 mid, 2 high): the band's list or range comes from a custom model. */
    juce::uint64 customFreqSnapBits = 0;
    juce::uint64 customGainSnapBits = 0;
    juce::uint64 customFreqRangeBits = 0;
    juce::uint64 customGainRangeBits = 0;

private:
    struct Prepared;
    struct Scratch;

    std::unique_ptr<Scratch> scratch;
    /** Per band, the frequency and gain snap texts of the shared settings or the built-in ones;
        under the controller lock. */
    juce::String storedFreqLists[3], storedGainLists[3];
    int storedListsChangeCount = -1;
    /** Guards the pointer to what apply() installs; see the class comment. */
    kestrune::RankedSpinLock publishLock{ 12, "publishLock" };
    std::unique_ptr<Prepared> prepared;

    JUCE_DECLARE_NON_COPYABLE (CustomBandModels)
};
} // namespace kestrune
