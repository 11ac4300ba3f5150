#include "product/plugin/standalone/BoundedAudioDeviceType.h"

#include "product/plugin/standalone/AlsaDevices.h"
#include "product/plugin/standalone/StandaloneDeviceCalls.h"
#include "product/plugin/standalone/StandaloneRetiredDevices.h"

namespace kestrune
{
BoundedAudioDeviceType::BoundedAudioDeviceType (const juce::String& typeName, InnerFactory makeInnerType,
                                                BoundedAudioDevice::ThreadOf threadOfDevice)
    : juce::AudioIODeviceType (typeName), makeInner (std::move (makeInnerType)), threadOf (std::move (threadOfDevice))
{
}

BoundedAudioDeviceType::~BoundedAudioDeviceType()
{
    // A call or a device left running may still use its inner type (and ALSA's configuration,
    // which an ALSA type frees as it goes): all of them are left to the process's end.
    if (StandaloneDeviceCalls::isAnythingLeft())
        for (auto& type : innerTypes)
            (void) type.release();
}

std::unique_ptr<BoundedAudioDeviceType> BoundedAudioDeviceType::forAlsa()
{
    // A device of it given up whose thread waits on a stream no server drives is broken out.
    StandaloneRetiredDevices::setWaitBreaker (AlsaDevices::breakWaits);
    // JUCE's name for the type, which saved audio set-ups name.
    return std::make_unique<BoundedAudioDeviceType> ("ALSA", AlsaDevices::makeType, AlsaDevices::threadOf);
}

void BoundedAudioDeviceType::scanForDevices()
{
    // JUCE's ALSA type scans once; so does this one, once a scan returned.
    if (scanned != nullptr)
        return;

    innerTypes.push_back (makeInner());
    auto* type = innerTypes.back().get();
    auto scan = std::make_shared<Scan>();

    failed = !StandaloneDeviceCalls::run (
        [type, scan]
        {
            type->scanForDevices();
            scan->inputs = type->getDeviceNames (true);
            scan->outputs = type->getDeviceNames (false);
            scan->defaultInput = type->getDefaultDeviceIndex (true);
            scan->defaultOutput = type->getDefaultDeviceIndex (false);
            scan->separate = type->hasSeparateInputsAndOutputs();
        });

    if (failed)
        return;

    scanned = type;
    names = *scan;
}

juce::StringArray BoundedAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? names.inputs : names.outputs;
}

int BoundedAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? names.defaultInput : names.defaultOutput;
}

int BoundedAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* bounded = dynamic_cast<BoundedAudioDevice*> (device))
        return asInput ? names.inputs.indexOf (bounded->inputName) : names.outputs.indexOf (bounded->outputName);

    return -1;
}

bool BoundedAudioDeviceType::hasSeparateInputsAndOutputs() const
{
    return names.separate;
}

juce::AudioIODevice* BoundedAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                           const juce::String& inputDeviceName)
{
    if (scanned == nullptr)
        return nullptr;

    auto* type = scanned;
    // Owned here only once made in time: one made later is destroyed once its making returned.
    auto made = std::make_shared<juce::AudioIODevice*> (nullptr);

    failed = !StandaloneDeviceCalls::run (
        [type, made, outputDeviceName, inputDeviceName]
        { *made = type->createDevice (outputDeviceName, inputDeviceName); },
        StandaloneDeviceCalls::defaultBound,
        [made]
        {
            // Never opened: JUCE's device holds no handle and runs no thread yet.
            if (auto* device = *made; device != nullptr && !StandaloneDeviceCalls::run ([device] { delete device; }))
                StandaloneDeviceCalls::noteDeviceLeft();
        });

    // JUCE's device manager keeps only a set-up whose device opened: a device that does not
    // answer (its server hangs) stands in, so the one the user chose stays chosen and saved.
    if (failed)
        return BoundedAudioDevice::standIn (getTypeName(), outputDeviceName, inputDeviceName).release();

    if (*made == nullptr)
        return nullptr;

    return new BoundedAudioDevice (std::unique_ptr<juce::AudioIODevice> (*made), outputDeviceName, inputDeviceName,
                                   threadOf);
}
} // namespace kestrune
