#pragma once

#include <juce_core/juce_core.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <cstring>

#include <dlfcn.h>

namespace kestrune::test
{
/**
    A VST3 host with nothing but the interfaces: it loads a bundle's module, makes the
    component and its controller, hands the controller a component handler of its own on the
    thread that makes it (the host's thread), connects the two and runs no message loop, as a
    host does while no editor is open. The handler counts what reaches it on other threads.
*/
class BareVst3Host
{
public:
    /** The host's component handler and unit handler: calls on any thread, counted. */
    class Handler final : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IUnitHandler
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            using Steinberg::FUnknownPrivate::iidEqual;

            if (iidEqual (iid, Steinberg::Vst::IUnitHandler_iid))
                *obj = static_cast<Steinberg::Vst::IUnitHandler*> (this);
            else if (iidEqual (iid, Steinberg::Vst::IComponentHandler_iid) || iidEqual (iid, Steinberg::FUnknown_iid))
                *obj = static_cast<Steinberg::Vst::IComponentHandler*> (this);
            else
                return (*obj = nullptr, Steinberg::kNoInterface);

            return Steinberg::kResultOk;
        }

        // Lives as long as the host: the plug-in's references count nothing.
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
        {
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API notifyUnitSelection (Steinberg::Vst::UnitID) override
        {
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API notifyProgramListChange (Steinberg::Vst::ProgramListID, Steinberg::int32) override
        {
            ++(juce::Thread::getCurrentThreadId() == hostThread ? programListChanges : programListChangesElsewhere);
            return Steinberg::kResultOk;
        }

        const juce::Thread::ThreadID hostThread = juce::Thread::getCurrentThreadId();
        std::atomic<int> programListChanges{ 0 }, programListChangesElsewhere{ 0 };
    };

    /** bundle: the ".vst3" folder. */
    explicit BareVst3Host (const juce::File& bundle) { error = load (bundle); }
    ~BareVst3Host() { unload(); }

    BareVst3Host (const BareVst3Host&) = delete;
    BareVst3Host& operator= (const BareVst3Host&) = delete;

    bool isLoaded() const noexcept { return error.isEmpty(); }

    /** The program's name as the plug-in gives it now, asked on the host's thread. */
    juce::String programName (int index) const
    {
        Steinberg::Vst::String128 name{};
        units->getProgramName (programList, index, name);
        return juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
    }

    /** Asks until the program bears name, for at most ten seconds: the plug-in takes the names
        from the settings file on its own thread. */
    bool waitForProgramName (int index, const juce::String& name) const
    {
        for (int waited = 0; waited < 10000; waited += 10)
        {
            if (programName (index) == name)
                return true;

            juce::Thread::sleep (10);
        }

        return programName (index) == name;
    }

    Handler handler;
    /** Why the plug-in could not be loaded, or empty. */
    juce::String error;

private:
    juce::String load (const juce::File& bundle)
    {
        const auto binary =
            bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            return "dlopen: " + juce::String (dlerror());

        const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        const auto getFactory =
            reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));

        if (moduleEntry == nullptr || getFactory == nullptr || !(entered = moduleEntry (module)))
            return "no module entry";

        factory = getFactory();
        Steinberg::PClassInfo info{};

        for (int i = 0; factory != nullptr && i < factory->countClasses() && component == nullptr; ++i)
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk &&
                std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Steinberg::Vst::IComponent_iid,
                                         reinterpret_cast<void**> (&component));

        Steinberg::TUID controllerId{};

        if (component == nullptr || component->initialize (&application) != Steinberg::kResultOk ||
            component->getControllerClassId (controllerId) != Steinberg::kResultOk ||
            factory->createInstance (controllerId, Steinberg::Vst::IEditController_iid,
                                     reinterpret_cast<void**> (&controller)) != Steinberg::kResultOk ||
            controller->initialize (&application) != Steinberg::kResultOk)
            return "no component or controller";

        controller->setComponentHandler (&handler);
        component->queryInterface (Steinberg::Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Steinberg::Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));
        controller->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units));

        if (componentPoint == nullptr || controllerPoint == nullptr || units == nullptr)
            return "no connection points or unit info";

        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        Steinberg::Vst::ProgramListInfo list{};

        if (units->getProgramListCount() < 1 || units->getProgramListInfo (0, list) != Steinberg::kResultOk)
            return "no program list";

        programList = list.id;
        return {};
    }

    void unload()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (units != nullptr)
            units->release();

        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        if (entered)
            if (const auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                moduleExit();

        if (module != nullptr)
            dlclose (module);
    }

    struct Application final : public Steinberg::Vst::IHostApplication
    {
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            using Steinberg::FUnknownPrivate::iidEqual;

            if (!iidEqual (iid, Steinberg::Vst::IHostApplication_iid) && !iidEqual (iid, Steinberg::FUnknown_iid))
                return (*obj = nullptr, Steinberg::kNoInterface);

            *obj = this;
            return Steinberg::kResultOk;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
        {
            const char* ours = "Bare host";
            std::fill_n (name, 128, 0);

            for (int i = 0; ours[i] != 0; ++i)
                name[i] = (Steinberg::Vst::TChar) ours[i];

            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNotImplemented;
        }
    };

    Application application;
    void* module = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    Steinberg::Vst::ProgramListID programList = 0;
};
} // namespace kestrune::test
