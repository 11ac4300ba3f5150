/*
 * Owns parameters in slots that start out null and stay so until setParameter fills them.
 */
#include "framework/params/ParamList.h"

namespace kestrune
{
ParamList::ParamList (int count) : parameters ((size_t) juce::jmax (0, count)) {}

ParamList::~ParamList()
{
    // Frees the highest index first; the vector's own destructor promises no order.
    for (auto it = parameters.rbegin(); it != parameters.rend(); ++it)
        it->reset();
}

bool ParamList::setParameter (int index, std::unique_ptr<Parameter>&& p)
{
    if (index < 0 || index >= getCount())
        return false;

    parameters[(size_t) index] = std::move (p);
    return true;
}

Parameter& ParamList::getParameter (int index) const noexcept
{
    // A slot never filled, or given null, also yields the fallback.
    if (index < 0 || index >= getCount() || parameters[(size_t) index] == nullptr)
        return Parameter::invalid();

    return *parameters[(size_t) index];
}
} // namespace kestrune
