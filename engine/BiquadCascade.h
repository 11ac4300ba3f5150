#pragma once

#include "engine/Biquad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrune
{
/** A list of second-order sections processed in order. */
template <typename T>
class BiquadCascade
{
public:
    int32_t numSections = 0;
    std::vector<Biquad<T>> sections;

    explicit BiquadCascade (int count = 0) { setNumSections (count); }

    BiquadCascade (const BiquadCascade& other) : numSections (other.numSections), sections (other.sections) {}

    /** Takes the other list's section count and coefficients; sections present
        in both keep this list's histories. */
    BiquadCascade& operator= (const BiquadCascade& other)
    {
        if (this != &other)
        {
            setNumSections (other.numSections);
            for (int i = 0; i < numSections; ++i)
                sections[(std::size_t) i] = other.sections[(std::size_t) i];
        }
        return *this;
    }

    /** Appends pass-through sections or drops sections from the end. */
    void setNumSections (int count)
    {
        sections.resize ((std::size_t) (count < 0 ? 0 : count));
        numSections = (int32_t) sections.size();
    }

    Biquad<T>& operator[] (int i) noexcept { return sections[(std::size_t) i]; }
    const Biquad<T>& operator[] (int i) const noexcept { return sections[(std::size_t) i]; }

    void clearHistories() noexcept
    {
        for (auto& section : sections)
            section.clearHistory();
    }

    /** Takes the histories of the sections present in both lists. */
    void copyHistories (const BiquadCascade& other) noexcept
    {
        const int count = numSections < other.numSections ? numSections : other.numSections;
        for (int i = 0; i < count; ++i)
            sections[(std::size_t) i].copyHistory (other.sections[(std::size_t) i]);
    }

    /** Runs every section over the whole block in turn. Audio thread. */
    void process (T* samples, int count) noexcept
    {
        for (auto& section : sections)
            section.process (samples, count);
    }
};
} // namespace kestrune
