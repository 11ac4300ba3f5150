#pragma once

#include <lv2/state/state.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrune
{
/**
    A host's LV2 state retrieve function, asked at most once per key during one restore: every
    later question for the same key gets the first answer again. Some hosts hand each value out
    only once (MusE 4.1 answers a key's second retrieve with nothing), so the state check and
    JUCE's restore, which both read the plug-in's keys, must read the same answers. The host's
    values stay valid until its restore call returns, and so does this reader: make one per
    restore call, on its stack.

        Lv2StateReader reader (retrieve, handle);
        reader.get (key, &size, &type, &flags);                       // asks the host
        juceRestore (instance, Lv2StateReader::retrieve, &reader, ...); // answers from memory
*/
class Lv2StateReader
{
public:
    Lv2StateReader (LV2_State_Retrieve_Function hostRetrieve, LV2_State_Handle hostHandle) noexcept;

    /** The host's answer for key (null when it has none), asked only the first time. */
    const void* get (uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) noexcept;

    /** An LV2 retrieve function over a reader given as the handle. */
    static const void* retrieve (LV2_State_Handle reader, uint32_t key, size_t* size, uint32_t* type,
                                 uint32_t* flags) noexcept;

private:
    struct Answer
    {
        uint32_t key = 0;
        const void* value = nullptr;
        size_t size = 0;
        uint32_t type = 0, flags = 0;
    };

    // JUCE's restore reads two keys (a program number and the state string); a few more fit.
    static constexpr size_t maxKeys = 8;

    LV2_State_Retrieve_Function hostRetrieve;
    LV2_State_Handle hostHandle;
    std::array<Answer, maxKeys> answers{};
    size_t numAnswers = 0;
};
} // namespace kestrune
