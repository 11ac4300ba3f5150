/*
 * Opens an LV2 bundle's shared library and calls the plug-in's C callbacks directly. The calls
 * build on each other: the constructor finds the descriptor, instantiate makes the instance, and
 * connecting ports, activating, running, saving and restoring all work on that instance. One table
 * of numbered URIs serves the plug-in's features, the event writer and the state callbacks, so an
 * id means the same in each of them. Events travel through two member buffers: run writes queued
 * parameter changes into one and collects the plug-in's answers from the other.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrune::test
{
/**
    A bare LV2 host on the bundle's C entry point, without lilv, so that a test chooses the
    order of the calls and how the host answers a state restore's questions. It offers what
    JUCE's wrapper needs (a URID map, bounded block lengths, the largest block as an option) and
    the ports of a stereo effect as JUCE numbers them: the audio inputs and outputs, then the
    event input and output, the latency, free-wheeling and enabled ports.
*/
class BareLv2Host
{
public:
    /** Values a host keeps for a plug-in, by URI, so that another host can restore them. */
    struct Value
    {
        // A URI and not a number, because each host numbers its URIs in the order it meets them;
        // retrieve turns it into the id of the restoring host.
        std::string type;
        std::vector<char> bytes;
    };
    using State = std::map<std::string, Value>;

    /** How the host answers a restore's retrieve calls. */
    enum class Retrieve
    {
        everyTime, // each call finds the value, as lilv's state does
        once       // a value is handed out once; asked again, the host has nothing (MusE 4.1)
    };

    static constexpr int numAudioPorts = 4;
    // numPorts bounds the loop in instantiate that connects each port to null, so it has to grow
    // with the highest port index.
    static constexpr uint32_t eventInputPort = 4, eventOutputPort = 5, latencyPort = 6, freeWheelingPort = 7,
                              enabledPort = 8, numPorts = 9;

    // A failure here is reported to the test and leaves descriptor null, which instantiate answers
    // with false; a constructor cannot return it.
    BareLv2Host (const juce::File& bundle, double sampleRate, int32_t maxBlock)
        : rate (sampleRate), maxBlockLength (maxBlock)
    {
        const auto binaries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");

        if (binaries.isEmpty())
        {
            ADD_FAILURE() << "no binary in " << bundle.getFullPathName();
            return;
        }

        // LV2 wants the bundle path with its trailing separator, so that a plug-in can append a
        // file name to it.
        bundlePath = bundle.getFullPathName().toStdString() + "/";
        // RTLD_NOW makes an unresolved function fail here and not in the middle of a test;
        // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
        module = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (module, nullptr) << dlerror();

        if (module == nullptr)
            return;

        using Entry = const LV2_Descriptor* (*) (uint32_t);

        // Index 0 is the only one asked for, so the plug-in under test has to be the library's
        // first.
        if (const auto entry = reinterpret_cast<Entry> (dlsym (module, "lv2_descriptor")))
            descriptor = entry (0);

        EXPECT_NE (descriptor, nullptr);

        // The option holds the address of maxBlockLength, not a copy; the plug-in reads the member
        // itself.
        options[0] = {
            LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int),
            &maxBlockLength
        };
        // The entry with key 0 and a null value ends the list; LV2 options carry no count.
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        // The forge looks up its atom types through map, so they share the numbering that run
        // compares against.
        lv2_atom_forge_init (&forge, &mapFeatureData);
    }

    ~BareLv2Host()
    {
        // LV2 sets this order: deactivate only after an activate, then cleanup, and the library
        // closed last, since both calls run code inside it.
        if (instance != nullptr)
        {
            if (active)
                descriptor->deactivate (instance);

            descriptor->cleanup (instance);
        }

        if (module != nullptr)
            dlclose (module);
    }

    // The feature structures hold this and the addresses of members, so a copy would hand the
    // plug-in pointers into the original host.
    BareLv2Host (const BareLv2Host&) = delete;
    BareLv2Host& operator= (const BareLv2Host&) = delete;

    // Ids start at 1, as LV2 reserves 0 for no URI. The first URI is stored at uris[0] and gets id
    // 1, the second gets 2; a URI seen before gets its earlier id back.
    uint32_t map (const char* uri)
    {
        const auto found = urids.find (uri);

        if (found != urids.end())
            return found->second;

        uris.emplace_back (uri);
        return urids[uri] = (uint32_t) uris.size();
    }

    /** The plug-in made, every port connected to nothing (as lilv's instantiate leaves them). */
    bool instantiate()
    {
        if (descriptor == nullptr)
            return false;

        instance = descriptor->instantiate (descriptor, rate, bundlePath.c_str(), features.data());

        for (uint32_t port = 0; instance != nullptr && port < numPorts; ++port)
            descriptor->connect_port (instance, port, nullptr);

        return instance != nullptr;
    }

    // Needs an instance, as the other connect methods do. The plug-in keeps the addresses, which
    // stay valid because the buffers are members.
    void connectEvents()
    {
        descriptor->connect_port (instance, eventInputPort, &eventsIn);
        descriptor->connect_port (instance, eventOutputPort, &eventsOut);
    }

    void connectControls()
    {
        descriptor->connect_port (instance, latencyPort, &latency);
        descriptor->connect_port (instance, freeWheelingPort, &freeWheeling);
        descriptor->connect_port (instance, enabledPort, &enabled);
    }

    // Each channel has a buffer of its own, so inputs and outputs do not overlap. Each holds
    // maxBlockLength samples, the most that run may be asked for.
    void connectAudio()
    {
        for (int port = 0; port < numAudioPorts; ++port)
            descriptor->connect_port (instance, (uint32_t) port, audio[(size_t) port].data());
    }

    void activate()
    {
        descriptor->activate (instance);
        active = true;
    }

    /** A patch:Set of a parameter (its normalised value) sent with the next run. */
    void setOnNextRun (const std::string& parameterUri, float value)
    {
        // Several changes queued before one run are sent in the order they were made, a parameter
        // set twice included.
        toSend.emplace_back (map (parameterUri.c_str()), value);
    }

    /** One block of silence; what the plug-in tells with it lands in heard (parameter URI -> value)
        and stateChangesHeard. */
    void run (uint32_t samples)
    {
        for (auto& channel : audio)
            std::fill (channel.begin(), channel.end(), 0.0f);

        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (&eventsIn), sizeof (eventsIn));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        // Each change becomes one object at frame 0, the start of the block. The pop at its end
        // closes the object; without it the next event's bytes would be counted into this one's
        // size.
        for (const auto& [parameter, value] : toSend)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, parameter);
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
        toSend.clear();

        // Before the run, the size field tells the plug-in how much it may write: 8192 x 8 = 65536
        // bytes less the 8-byte atom header, so 65528. The plug-in's own sequence header replaces
        // it, hence it is set anew for each block.
        eventsOut.atom.type = 0;
        eventsOut.atom.size = sizeof (eventsOut) - sizeof (LV2_Atom);
        descriptor->run (instance, samples);

        const auto patchSet = map (LV2_PATCH__Set), property = map (LV2_PATCH__property),
                   value = map (LV2_PATCH__value), floatType = map (LV2_ATOM__Float),
                   stateChanged = map (LV2_STATE__StateChanged);

        LV2_ATOM_SEQUENCE_FOREACH (&eventsOut.sequence, event)
        {
            // The cast comes before the type is known; the body is read as an object only behind
            // the type checks below.
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (lv2_atom_forge_is_object_type (&forge, event->body.type) && object->body.otype == stateChanged)
                ++stateChangesHeard;

            if (!lv2_atom_forge_is_object_type (&forge, event->body.type) || object->body.otype != patchSet)
                continue;

            const LV2_Atom* key = nullptr;
            const LV2_Atom* told = nullptr;
            // The pairs of key and target end with 0. A key the object lacks leaves its pointer
            // null, which the next check catches.
            lv2_atom_object_get (object, property, &key, value, &told, 0);

            if (key == nullptr || told == nullptr || key->type != map (LV2_ATOM__URID) || told->type != floatType)
                continue;

            // A later value replaces an earlier one of the same parameter. Nothing here empties
            // heard between runs, so it gathers over all of them.
            if (const auto* uri = unmapUrid (this, reinterpret_cast<const LV2_Atom_URID*> (key)->body))
                heard[uri] = reinterpret_cast<const LV2_Atom_Float*> (told)->body;
        }
    }

    State save()
    {
        State state;
        const auto* interface = stateInterface();
        EXPECT_NE (interface, nullptr);

        // The plug-in calls store during save, and store reaches this host and the local state
        // through the handle; both references need to last only for that call.
        Stored stored{ *this, state };

        if (interface != nullptr)
        {
            EXPECT_EQ (interface->save (instance, store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr),
                       LV2_STATE_SUCCESS);
        }

        return state;
    }

    LV2_State_Status restore (const State& state, Retrieve how)
    {
        const auto* interface = stateInterface();

        if (interface == nullptr)
            return LV2_STATE_ERR_UNKNOWN;

        // Made afresh for each restore, so with Retrieve::once a second restore can read the
        // values again.
        Answers answers{ *this, state, how, {} };
        return interface->restore (instance, retrieve, &answers, 0, nullptr);
    }

    /** A parameter's URI, the plug-in's URI and the parameter's identifier. */
    static std::string parameterUri (const char* id) { return std::string (KESTRUNE_LV2_URI ":") + id; }

    /** A state holding only a program number, as the bundle's presets do. */
    static State programState (int32_t program)
    {
        // The number is kept as its four raw bytes in the machine's own order, the form an atom
        // Int has when retrieve hands it out.
        Value value{ LV2_ATOM__Int, std::vector<char> (sizeof (program)) };
        std::memcpy (value.bytes.data(), &program, sizeof (program));
        return { { KESTRUNE_LV2_URI ":Program", value } };
    }

    std::map<std::string, float> heard;
    /** The state:StateChanged notices the plug-in sent (a host marks its project modified). */
    int stateChangesHeard = 0;

private:
    struct Stored
    {
        BareLv2Host& host;
        State& state;
    };

    struct Answers
    {
        BareLv2Host& host;
        const State& state;
        Retrieve how;
        std::set<std::string> handedOut;
    };

    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                   uint32_t)
    {
        auto& stored = *static_cast<Stored*> (handle);
        const auto* keyUri = unmapUrid (&stored.host, key);
        const auto* typeUri = unmapUrid (&stored.host, type);

        // An id this host has not given out has no URI and could not be restored elsewhere, so it
        // is refused.
        if (keyUri == nullptr || typeUri == nullptr)
            return LV2_STATE_ERR_BAD_TYPE;

        const auto* bytes = static_cast<const char*> (value);
        // The bytes are copied, as the plug-in's value need not outlive the call. Storing a key
        // again replaces its value.
        stored.state[keyUri] = { typeUri, std::vector<char> (bytes, bytes + size) };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& answers = *static_cast<Answers*> (handle);
        const auto* keyUri = unmapUrid (&answers.host, key);
        const auto found = keyUri != nullptr ? answers.state.find (keyUri) : answers.state.end();

        if (found == answers.state.end())
            return nullptr;

        // insert reports false when the key was there already: the first request for a key passes,
        // the second gets null. With everyTime the set is not touched.
        if (answers.how == Retrieve::once && !answers.handedOut.insert (found->first).second)
            return nullptr;

        *size = found->second.bytes.size();
        *type = answers.host.map (found->second.type.c_str());
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // Points into the caller's State, so nothing is copied and the State has to outlive the
        // plug-in's use of it.
        return found->second.bytes.data();
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<BareLv2Host*> (handle)->map (uri);
    }

    static const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        const auto& uris = static_cast<BareLv2Host*> (handle)->uris;
        // Undoes the numbering of map: with three URIs known, id 3 reads uris[2], while 0 and 4
        // give null.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    // The 64-bit words give the buffer its size and the alignment that atoms need; the other
    // members are views of its start.
    union EventBuffer
    {
        LV2_Atom atom;
        LV2_Atom_Sequence sequence;
        std::array<uint64_t, 8192> space;
    };

    double rate;
    int32_t maxBlockLength;
    std::string bundlePath;
    void* module = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    bool active = false;

    std::map<std::string, uint32_t> urids;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeatureData{ this, mapUri };
    LV2_URID_Unmap unmapFeatureData{ this, unmapUrid };
    std::array<LV2_Options_Option, 2> options{};
    const LV2_Feature mapFeature{ LV2_URID__map, &mapFeatureData };
    const LV2_Feature unmapFeature{ LV2_URID__unmap, &unmapFeatureData };
    const LV2_Feature optionsFeature{ LV2_OPTIONS__options, options.data() };
    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // LV2 reads the features up to the null entry, so an added one goes before it and the array
    // size grows too.
    const std::array<const LV2_Feature*, 5> features{ &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature,
                                                      nullptr };

    LV2_Atom_Forge forge;
    std::vector<std::pair<uint32_t, float>> toSend;
    EventBuffer eventsIn{}, eventsOut{};
    // Sized from maxBlockLength, which therefore has to stay declared above it: members are
    // initialised in the order of declaration.
    std::array<std::vector<float>, numAudioPorts> audio{ std::vector<float> ((size_t) maxBlockLength),
                                                         std::vector<float> ((size_t) maxBlockLength),
                                                         std::vector<float> ((size_t) maxBlockLength),
                                                         std::vector<float> ((size_t) maxBlockLength) };
    // The plug-in writes latency and reads the other two; 0 means not free-wheeling and 1 means
    // enabled, so it processes normally.
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};
} // namespace kestrune::test
