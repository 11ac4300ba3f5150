#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace kestrune
{
/**
    One complete set of parameter values with its name and extra String properties: a preset
    slot, a slot as first built, the A or B comparison state, or a state being read or written.

    Slot numbers: the factory slot at index i is numbered i + 1, the user slot at index i is
    numbered i - factoryCount + 1000; every XML form stores these numbers.
*/
class PresetState
{
public:
    /** Extra String properties, ordered by key compared case-sensitively. */
    using PropertyMap = std::map<juce::String, juce::String>;

    explicit PresetState (int parameterCount = 0);

    /** The value at index, 0 at or beyond count. */
    double getValue (int index) const noexcept;
    double getDefaultValue (int index) const noexcept;
    bool isHeld (int index) const noexcept;

    /** Stores v at index (below count), marking the state changed when it differs. */
    void storeValue (int index, double v);
    void setHeld (int index, bool isHeld);

    static int slotNumber (int index, int factoryCount) noexcept;
    /** The slot index of a stored number; may lie outside the table, which callers check. */
    static int slotIndex (int number, int factoryCount) noexcept;

    PropertyMap properties;
    juce::String name;
    std::vector<double> values;
    std::vector<bool> held;
    std::vector<double> defaultValues;
    int count = 0;
    /** A capture, read or rename changed a value or the name since the presets were loaded. */
    bool changed = false;
    /** The slot holds a preset; a user slot without it is empty. */
    bool inUse = false;
    /** Read from XML marked "_Partial_": only the held values are applied. */
    bool partial = false;
};

/** slotCount records of parameterCount values each, factory slots first. */
std::vector<PresetState> makePresetStateTable (int slotCount, int parameterCount);
} // namespace kestrune
