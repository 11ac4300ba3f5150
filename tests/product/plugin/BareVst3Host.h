/*
 * Loads a VST3 bundle's shared library with dlopen, takes its factory and makes connected pairs of
 * component and controller from it. The constructor finds the two class ids that make() later
 * passes to the factory, and StereoBuses wraps a test's sample buffers for the process call.
 * Vst3Ref owns one reference to each interface and gives it back when it goes. The code behind
 * these interfaces lives in the loaded module, so every Plugin must be destroyed before the host
 * that made it. Failures are reported as non-fatal test failures, so a test can receive a Plugin
 * with null members and has to check them.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>
#include <memory>
#include <type_traits>
#include <vector>

namespace kestrune::test
{
/** Releases a VST3 interface when its owner goes. */
struct Vst3Release
{
    void operator() (Steinberg::FUnknown* p) const
    {
        if (p != nullptr)
            p->release();
    }
};

template <typename Interface>
using Vst3Ref = std::unique_ptr<Interface, Vst3Release>;

/** Asks object for an interface: it with a reference of its own, or null. */
template <typename Interface>
Vst3Ref<Interface> askFor (Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* found = nullptr;

    if (object == nullptr || object->queryInterface (iid, &found) != Steinberg::kResultOk)
        return nullptr;

    // queryInterface has already added a reference for the caller, so the pointer is adopted
    // without addRef. The cast from void* is right only if Interface is the type that iid names.
    return Vst3Ref<Interface> (static_cast<Interface*> (found));
}

/** A host's process data over one stereo input and one stereo output bus, float or double. */
template <typename Sample>
struct StereoBuses
{
    // Copies the pointers, not the samples: each must cover numSamples samples and outlive the
    // process call. A block of 512 therefore needs 4 x 512 = 2048 samples in all.
    StereoBuses (Sample* in0, Sample* in1, Sample* out0, Sample* out1, Steinberg::int32 numSamples)
        : inputs{ in0, in1 }, outputs{ out0, out1 }
    {
        input.numChannels = output.numChannels = 2;

        if constexpr (std::is_same_v<Sample, float>)
        {
            // The 32-bit and 64-bit pointers share a union in AudioBusBuffers, so only the one
            // matching symbolicSampleSize is set.
            input.channelBuffers32 = inputs;
            output.channelBuffers32 = outputs;
        }
        else
        {
            input.channelBuffers64 = inputs;
            output.channelBuffers64 = outputs;
        }

        data.symbolicSampleSize = std::is_same_v<Sample, float> ? Steinberg::Vst::kSample32 : Steinberg::Vst::kSample64;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
    }

    // The bus buffers and data point at members of this object; a copy would still point into the
    // original.
    StereoBuses (const StereoBuses&) = delete;
    StereoBuses& operator= (const StereoBuses&) = delete;

    Sample* inputs[2];
    Sample* outputs[2];
    Steinberg::Vst::AudioBusBuffers input, output;
    Steinberg::Vst::ProcessData data;
};

/**
    A bare VST3 host: the bundle's module loaded as a host loads it, its factory, and plug-ins
    made from it (component and controller, connected), driven by the calls a test makes,
    whether the VST3 rules allow them or not. JUCE's own host (BundleHost.h) makes only the
    calls it means to.
*/
class BareVst3Host
{
public:
    /** One plug-in: its component, the component's processor, and its controller, connected. */
    struct Plugin
    {
        Vst3Ref<Steinberg::Vst::IComponent> component;
        Vst3Ref<Steinberg::Vst::IAudioProcessor> processor;
        Vst3Ref<Steinberg::Vst::IEditController> controller;
        Vst3Ref<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;

        ~Plugin()
        {
            // Either point may be null when make() stopped early or an object has no connection
            // point. Both sides are disconnected before either is terminated, while the peer each
            // one holds is still usable. The references themselves go after this body, in reverse
            // order of declaration, the component's last.
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint.get());
                controllerPoint->disconnect (componentPoint.get());
            }

            if (controller != nullptr)
                controller->terminate();

            if (component != nullptr)
                component->terminate();
        }
    };

    explicit BareVst3Host (const juce::File& bundle)
    {
        // The search goes through the folders below Contents, as the library sits in one named
        // after the platform.
        const auto binaries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
        EXPECT_EQ (binaries.size(), 1) << bundle.getFullPathName();

        if (binaries.isEmpty())
            return;

        // RTLD_NOW resolves the functions the library needs here, so a missing one fails the load
        // and not a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded
        // afterwards.
        module = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (module, nullptr) << dlerror();

        if (module == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*) ();
        const auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        // ModuleEntry gets the dlopen handle and has to run before the factory is asked for.
        EXPECT_TRUE (entry != nullptr && entry (module));
        EXPECT_NE (getFactory, nullptr);

        if (getFactory != nullptr)
            factory.reset (getFactory());

        EXPECT_NE (factory, nullptr);

        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info{};
            factory->getClassInfo (i, &info);
            const juce::String category (info.category);

            // juce::String compares the text; comparing the bare char array with the literal would
            // compare addresses. If several classes share a category, the last one listed is kept.
            if (category == kVstAudioEffectClass)
                std::memcpy (componentClass, info.cid, sizeof (Steinberg::TUID));
            else if (category == kVstComponentControllerClass)
                std::memcpy (controllerClass, info.cid, sizeof (Steinberg::TUID));
        }
    }

    ~BareVst3Host()
    {
        // Released by hand because members are destroyed only after this body, when dlclose may
        // already have unloaded the code that release() runs.
        factory.reset();

        if (module != nullptr)
        {
            using Exit = bool (*)();

            if (const auto exit = reinterpret_cast<Exit> (dlsym (module, "ModuleExit")))
                exit();

            dlclose (module);
        }
    }

    const Steinberg::TUID& getComponentClass() const { return componentClass; }

    /** A plug-in as a host makes one: component and controller initialised and connected. */
    std::unique_ptr<Plugin> make()
    {
        auto plugin = std::make_unique<Plugin>();

        if (factory == nullptr)
            return plugin;

        plugin->component = create<Steinberg::Vst::IComponent> (componentClass, Steinberg::Vst::IComponent_iid);
        plugin->controller =
            create<Steinberg::Vst::IEditController> (controllerClass, Steinberg::Vst::IEditController_iid);
        EXPECT_NE (plugin->component, nullptr);
        EXPECT_NE (plugin->controller, nullptr);

        if (plugin->component == nullptr || plugin->controller == nullptr)
            return plugin;

        EXPECT_EQ (plugin->component->initialize (nullptr), Steinberg::kResultOk);
        EXPECT_EQ (plugin->controller->initialize (nullptr), Steinberg::kResultOk);
        // The processor is asked of the component, not created from the factory, so both
        // references lead to the same plug-in instance.
        plugin->processor =
            askFor<Steinberg::Vst::IAudioProcessor> (plugin->component.get(), Steinberg::Vst::IAudioProcessor_iid);
        plugin->componentPoint =
            askFor<Steinberg::Vst::IConnectionPoint> (plugin->component.get(), Steinberg::Vst::IConnectionPoint_iid);
        plugin->controllerPoint =
            askFor<Steinberg::Vst::IConnectionPoint> (plugin->controller.get(), Steinberg::Vst::IConnectionPoint_iid);
        EXPECT_NE (plugin->processor, nullptr);

        if (plugin->componentPoint != nullptr && plugin->controllerPoint != nullptr)
        {
            // Each call tells only the object it is made on about its peer, so messages in both
            // directions need both calls.
            plugin->componentPoint->connect (plugin->controllerPoint.get());
            plugin->controllerPoint->connect (plugin->componentPoint.get());
        }

        return plugin;
    }

private:
    // Needs a factory, which make() checks first. The new instance arrives with one reference,
    // which the returned pointer takes over; a refused class or interface gives null.
    template <typename Interface>
    Vst3Ref<Interface> create (const Steinberg::TUID cid, const Steinberg::TUID iid)
    {
        void* made = nullptr;

        if (factory->createInstance (cid, iid, &made) != Steinberg::kResultOk)
            return nullptr;

        return Vst3Ref<Interface> (static_cast<Interface*> (made));
    }

    // Stays null when no library was found or loaded, and the destructor then skips ModuleExit and
    // dlclose.
    void* module = nullptr;
    Vst3Ref<Steinberg::IPluginFactory> factory;
    Steinberg::TUID componentClass{}, controllerClass{};
};
} // namespace kestrune::test
