/*
 * Keeps one preset's values, held flags and defaults behind index checks against count, and
 * converts between slot indices and stored slot numbers.
 */
#include "framework/params/PresetState.h"

#include <limits>

namespace kestrune
{
// The clamp is repeated because count is declared after the vectors, so it is not yet set when
// they are sized.
PresetState::PresetState (int parameterCount)
    : values ((size_t) juce::jmax (0, parameterCount), 0.0), held ((size_t) juce::jmax (0, parameterCount), false),
      defaultValues ((size_t) juce::jmax (0, parameterCount), 0.0), count (juce::jmax (0, parameterCount))
{
}

double PresetState::getValue (int index) const noexcept
{
    return index >= 0 && index < count ? values[(size_t) index] : 0.0;
}

double PresetState::getDefaultValue (int index) const noexcept
{
    return index >= 0 && index < count ? defaultValues[(size_t) index] : 0.0;
}

bool PresetState::isHeld (int index) const noexcept
{
    return index >= 0 && index < count && held[(size_t) index];
}

void PresetState::storeValue (int index, double v)
{
    // Storing an equal value leaves changed as it was, so rewriting the same values does not mark
    // the preset.
    if (index < 0 || index >= count || values[(size_t) index] == v)
        return;

    values[(size_t) index] = v;
    changed = true;
}

void PresetState::setHeld (int index, bool isHeld)
{
    if (index >= 0 && index < count)
        held[(size_t) index] = isHeld;
}

int PresetState::slotNumber (int index, int factoryCount) noexcept
{
    // With 64 factory slots, index 63 gives 64 and index 64 gives 1000.
    return index < factoryCount ? index + 1 : index - factoryCount + 1000;
}

int PresetState::slotIndex (int number, int factoryCount) noexcept
{
    // Stored numbers come from files and chunks: any int must map without overflow.
    const auto index = number >= 1000 ? (juce::int64) number - 1000 + factoryCount : (juce::int64) number - 1;
    // Zero and negative numbers become -1; 1001 with 64 factory slots gives 65.
    return (int) juce::jlimit<juce::int64> (-1, std::numeric_limits<int>::max(), index);
}

std::vector<PresetState> makePresetStateTable (int slotCount, int parameterCount)
{
    // Each slot is a copy with its own vectors.
    return std::vector<PresetState> ((size_t) juce::jmax (0, slotCount), PresetState (parameterCount));
}
} // namespace kestrune
