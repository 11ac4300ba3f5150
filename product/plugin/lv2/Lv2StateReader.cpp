/*
 * Remembers a host's answers to state queries by key, so that several readers within one restore
 * see the same values.
 */
#include "product/plugin/lv2/Lv2StateReader.h"

namespace kestrune
{
Lv2StateReader::Lv2StateReader (LV2_State_Retrieve_Function retrieveFunction, LV2_State_Handle handle) noexcept
    : hostRetrieve (retrieveFunction), hostHandle (handle)
{
}

const void* Lv2StateReader::get (uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) noexcept
{
    const Answer* answer = nullptr;

    // An answer without a value is found here too, so a key the host did not have is not asked
    // again.
    for (size_t i = 0; i < numAnswers && answer == nullptr; ++i)
        if (answers[i].key == key)
            answer = &answers[i];

    // Declared outside the block because answer may point to it until the end.
    Answer asked;

    if (answer == nullptr)
    {
        // Without a host function there is no answer, and the output arguments stay untouched.
        if (hostRetrieve == nullptr)
            return nullptr;

        asked.key = key;
        asked.value = hostRetrieve (hostHandle, key, &asked.size, &asked.type, &asked.flags);

        // Past the table a key is asked again each time: no restore of ours reads that many.
        if (numAnswers < answers.size())
            answers[numAnswers++] = asked;

        answer = &asked;
    }

    // Each output is optional; a null pointer is skipped.
    if (size != nullptr)
        *size = answer->size;

    if (type != nullptr)
        *type = answer->type;

    if (flags != nullptr)
        *flags = answer->flags;

    return answer->value;
}

const void* Lv2StateReader::retrieve (LV2_State_Handle reader, uint32_t key, size_t* size, uint32_t* type,
                                      uint32_t* flags) noexcept
{
    // reader must be the address of a live Lv2StateReader, as the cast checks nothing.
    return static_cast<Lv2StateReader*> (reader)->get (key, size, type, flags);
}
} // namespace kestrune
