#include "product/plugin/standalone/AlsaDevices.h"

#include "framework/juce/PrivateMember.h"

// JUCE's ALSA type lives in an unnamed namespace of JUCE's module: compiled again here, its
// classes are this file's own, and its device's thread is reachable below. Both copies read the
// same ALSA library and configuration, and this one is the only one the Standalone makes.
#include <alsa/asoundlib.h>
#include <juce_audio_devices/audio_io/juce_SampleRateHelpers.cpp>
#include <juce_audio_devices/native/juce_linux_ALSA.cpp>

namespace kestrune
{
namespace
{
/** JUCE's device keeps its thread private. */
struct DeviceThread : PrivateMember<DeviceThread>
{
};
} // namespace

template struct PrivateMember<DeviceThread>::Of<&juce::ALSAAudioIODevice::internal>;

namespace AlsaDevices
{
std::unique_ptr<juce::AudioIODeviceType> makeType()
{
    return std::unique_ptr<juce::AudioIODeviceType> (juce::createAudioIODeviceType_ALSA_PCMDevices());
}

juce::Thread* threadOf (juce::AudioIODevice& device)
{
    if (auto* alsa = dynamic_cast<juce::ALSAAudioIODevice*> (&device))
        return &(alsa->*memberPointer (DeviceThread{}));

    return nullptr;
}
} // namespace AlsaDevices
} // namespace kestrune
