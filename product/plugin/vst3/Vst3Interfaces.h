#pragma once

#include <pluginterfaces/base/funknown.h>

namespace kestrune::vst3
{
/** Asks object for an interface: the interface with a reference, or null. */
template <typename Interface>
Interface* ask (Steinberg::FUnknown& object, const Steinberg::TUID iid)
{
    void* found = nullptr;
    return object.queryInterface (iid, &found) == Steinberg::kResultOk ? static_cast<Interface*> (found) : nullptr;
}

/** Releases the reference p holds, if any. */
template <typename Interface>
void letGo (Interface*& p)
{
    if (p != nullptr)
        p->release();

    p = nullptr;
}

inline bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return Steinberg::FUnknownPrivate::iidEqual (a, b);
}

/**
    A wrapper's answer for an interface it does not implement itself: what the wrapped JUCE
    object answers (JUCE's processor object, which JUCE's own objects find each other by),
    unless that is the wrapped object itself under one of its interfaces (isWrapped), which
    would lead a host past the wrapper.
*/
template <typename IsWrapped>
Steinberg::tresult askPast (Steinberg::FUnknown& wrapped, const Steinberg::TUID iid, void** obj, IsWrapped&& isWrapped)
{
    const auto result = wrapped.queryInterface (iid, obj);

    if (result == Steinberg::kResultOk && *obj != nullptr && isWrapped (*obj))
    {
        static_cast<Steinberg::FUnknown*> (*obj)->release();
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    return result;
}
} // namespace kestrune::vst3
