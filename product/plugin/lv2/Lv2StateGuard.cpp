// The LV2 bundle's entry point: JUCE's descriptor, with a state interface that refuses a damaged
// state string before JUCE's wrapper decodes it (see Lv2StateString.h) and asks the host for
// each value once (see Lv2StateReader.h), and with no C++ exception leaving the calls of ours
// that a host makes. A refused state leaves the plug-in as it was. JUCE's LV2 client is
// compiled with its lv2_descriptor renamed to kestrune_juce_lv2_descriptor
// (product/plugin/CMakeLists.txt); its other functions (ports, run, the editor) stay JUCE's own.

#include "framework/threading/RankedLock.h"
#include "product/plugin/lv2/Lv2StateReader.h"
#include "product/plugin/lv2/Lv2StateString.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <map>

extern "C" const LV2_Descriptor* kestrune_juce_lv2_descriptor (uint32_t index);

namespace kestrune
{
namespace
{
/** The URIDs JUCE's wrapper reads a state under (juce_LV2_Client.cpp), in one host's map. */
struct StateKeys
{
    LV2_URID program = 0, string = 0, atomInt = 0, atomString = 0;
};

/** Each live instance's keys, mapped when it is made: a host passes no map to restore. */
struct KeysOfInstances
{
    LeafCriticalSection keysLock; // held only to insert, remove or copy one entry
    std::map<LV2_Handle, StateKeys> keys;
};

KeysOfInstances& keysOfInstances()
{
    static KeysOfInstances instances;
    return instances;
}

/** Runs call and gives what it returns, or failed if it throws: nothing may leave a C call. */
template <typename Result, typename Call>
Result orIfItThrows (Result failed, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return failed;
    }
}

/** The same for a call that gives nothing. */
template <typename Call>
void evenIfItThrows (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}

const LV2_Descriptor& juceDescriptor()
{
    return *kestrune_juce_lv2_descriptor (0);
}

const LV2_State_Interface& juceState()
{
    static const auto* const state =
        static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    return *state;
}

void rememberKeys (LV2_Handle instance, const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;

    for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*feature)->data);

    // JUCE's instantiate refuses a host without a map.
    if (map == nullptr)
        return;

    const StateKeys keys{ map->map (map->handle, KESTRUNE_LV2_URI ":Program"),
                          map->map (map->handle, KESTRUNE_LV2_URI ":StateString"),
                          map->map (map->handle, LV2_ATOM__Int), map->map (map->handle, LV2_ATOM__String) };
    auto& instances = keysOfInstances();
    const juce::ScopedLock lock (instances.keysLock);
    instances.keys[instance] = keys;
}

void forgetKeys (LV2_Handle instance)
{
    auto& instances = keysOfInstances();
    const juce::ScopedLock lock (instances.keysLock);
    instances.keys.erase (instance);
}

bool findKeys (LV2_Handle instance, StateKeys& keys)
{
    auto& instances = keysOfInstances();
    const juce::ScopedLock lock (instances.keysLock);
    const auto found = instances.keys.find (instance);

    if (found == instances.keys.end())
        return false;

    keys = found->second;
    return true;
}

/** False when JUCE's restore would decode a string that its encoder did not write. */
bool juceMayRestore (LV2_Handle instance, Lv2StateReader& state)
{
    StateKeys keys;

    if (!findKeys (instance, keys))
        return false;

    size_t size = 0;
    uint32_t type = 0, flags = 0;

    // As JUCE's restore reads it: a program number, if there is one, and then no string.
    if (state.get (keys.program, &size, &type, &flags) != nullptr && type == keys.atomInt && size == sizeof (int32_t))
        return true;

    // Without a string, or with one of another type, JUCE's restore decodes nothing.
    const auto* text = state.get (keys.string, &size, &type, &flags);
    return text == nullptr || type != keys.atomString || isWholeJuceBase64 (static_cast<const char*> (text), size);
}

LV2_State_Status save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                       const LV2_Feature* const* features)
{
    return orIfItThrows (LV2_STATE_ERR_UNKNOWN,
                         [&] { return juceState().save (instance, store, handle, flags, features); });
}

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                          uint32_t flags, const LV2_Feature* const* features)
{
    return orIfItThrows (LV2_STATE_ERR_UNKNOWN,
                         [&]
                         {
                             // The check and JUCE's restore read the same answers: a host may
                             // hand each value out only once.
                             Lv2StateReader state (retrieve, handle);

                             if (!juceMayRestore (instance, state))
                                 return LV2_STATE_ERR_UNKNOWN;

                             return juceState().restore (instance, Lv2StateReader::retrieve, &state, flags, features);
                         });
}

const LV2_State_Interface checkedState{ save, restore };

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features)
{
    const auto& juce = juceDescriptor();
    LV2_Handle instance = nullptr;

    try
    {
        instance = juce.instantiate (&juce, rate, bundlePath, features);

        if (instance != nullptr)
            rememberKeys (instance, features);

        return instance;
    }
    catch (...)
    {
        if (instance != nullptr)
            evenIfItThrows ([&] { juce.cleanup (instance); });

        return nullptr;
    }
}

void cleanup (LV2_Handle instance)
{
    // Forgotten first: once JUCE has freed it, another instance may be made at the same address.
    evenIfItThrows ([&] { forgetKeys (instance); });
    evenIfItThrows ([&] { juceDescriptor().cleanup (instance); });
}

const void* extensionData (const char* uri)
{
    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
        return &checkedState;

    return orIfItThrows<const void*> (nullptr, [&] { return juceDescriptor().extension_data (uri); });
}
} // namespace
} // namespace kestrune

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor = []
    {
        auto checked = kestrune::juceDescriptor();
        checked.instantiate = kestrune::instantiate;
        checked.cleanup = kestrune::cleanup;
        checked.extension_data = kestrune::extensionData;
        return checked;
    }();

    return &descriptor;
}
