// The VST3 bundle's entry point: JUCE's factory, with every audio component and edit controller
// it makes handed out wrapped: the component (Vst3SplittingComponent) so that no block longer
// than the processor was set up for reaches JUCE's wrapper, whose scratch buffers are sized for
// that maximum; the controller (Vst3ProgramKeepingController) so that a host's NaN for the
// program parameter stands for the program in use. JUCE's VST3 client is compiled with its
// GetPluginFactory renamed to kestrune_juce_GetPluginFactory (product/plugin/CMakeLists.txt);
// the editor and the module entry points stay JUCE's own.

#include "product/plugin/vst3/Vst3ProgramKeepingController.h"
#include "product/plugin/vst3/Vst3SplittingComponent.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <cstring>
#include <new>

extern "C" Steinberg::IPluginFactory* PLUGIN_API kestrune_juce_GetPluginFactory();

namespace kestrune
{
namespace
{
using namespace Steinberg;

/** JUCE's factory as the host gets it; only createInstance of an audio component or an edit
    controller differs. */
class WrappingFactory final : public IPluginFactory3
{
public:
    /** Takes over the reference to JUCE's factory. */
    explicit WrappingFactory (IPluginFactory3& juceFactory) : juce (juceFactory) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        for (const auto* known : { FUnknown_iid, IPluginFactory_iid, IPluginFactory2_iid, IPluginFactory3_iid })
        {
            if (FUnknownPrivate::iidEqual (iid, known))
            {
                addRef();
                *obj = static_cast<IPluginFactory3*> (this);
                return kResultOk;
            }
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return juce.getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return juce.countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return juce.getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return juce.getClassInfo2 (index, info);
    }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return juce.getClassInfoUnicode (index, info);
    }
    tresult PLUGIN_API setHostContext (FUnknown* context) override { return juce.setHostContext (context); }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** obj) override
    {
        if (cid == nullptr || iid == nullptr || obj == nullptr)
            return juce.createInstance (cid, iid, obj);

        if (isOfCategory (cid, kVstAudioEffectClass))
            return createWrapped<Vst3SplittingComponent> (cid, Vst::IComponent_iid, iid, obj);

        if (isOfCategory (cid, kVstComponentControllerClass))
            return createWrapped<Vst3ProgramKeepingController> (cid, Vst::IEditController_iid, iid, obj);

        return juce.createInstance (cid, iid, obj);
    }

private:
    ~WrappingFactory() { juce.release(); }

    /** Whether cid names one of JUCE's classes of that category. */
    bool isOfCategory (FIDString cid, const char* category)
    {
        for (int32 i = 0; i < juce.countClasses(); ++i)
        {
            PClassInfo info{};

            if (juce.getClassInfo (i, &info) == kResultOk && std::memcmp (info.cid, cid, sizeof (TUID)) == 0)
                return std::strncmp (info.category, category, PClassInfo::kCategorySize) == 0;
        }

        return false;
    }

    /** JUCE's object of class cid (asked for as baseIid) in a Wrapper, as iid. */
    template <typename Wrapper>
    tresult createWrapped (FIDString cid, const TUID baseIid, FIDString iid, void** obj)
    {
        *obj = nullptr;
        void* made = nullptr;
        const auto result = juce.createInstance (cid, baseIid, &made);

        if (result != kResultOk || made == nullptr)
            return result == kResultOk ? kNoInterface : result;

        auto* wrapped = Wrapper::wrap (static_cast<FUnknown*> (made));

        if (wrapped == nullptr)
            return kNoInterface;

        const auto asked = wrapped->queryInterface (iid, obj);
        wrapped->release();
        return asked;
    }

    IPluginFactory3& juce;
    std::atomic<uint32> references{ 1 };
};

/** As JUCE's: one factory while a host holds it, made again after the last release. */
WrappingFactory* factory = nullptr;

uint32 PLUGIN_API WrappingFactory::release()
{
    const auto left = --references;

    if (left == 0)
    {
        if (factory == this)
            factory = nullptr;

        delete this;
    }

    return left;
}

IPluginFactory3* juceFactory()
{
    auto* juce = kestrune_juce_GetPluginFactory();

    if (juce == nullptr)
        return nullptr;

    void* third = nullptr;
    const auto found = juce->queryInterface (IPluginFactory3_iid, &third);
    juce->release();
    return found == kResultOk ? static_cast<IPluginFactory3*> (third) : nullptr;
}
} // namespace
} // namespace kestrune

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using kestrune::factory;

    if (factory != nullptr)
    {
        factory->addRef();
        return factory;
    }

    auto* juce = kestrune::juceFactory();

    if (juce == nullptr)
        return nullptr;

    factory = new (std::nothrow) kestrune::WrappingFactory (*juce);

    if (factory == nullptr)
        juce->release();

    return factory;
}
