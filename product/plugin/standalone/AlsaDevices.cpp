#include "product/plugin/standalone/AlsaDevices.h"

#include "framework/juce/PrivateMember.h"

// JUCE's ALSA type lives in an unnamed namespace of JUCE's module: compiled again here, its
// classes are this file's own, and its device's thread is reachable below. Both copies read the
// same ALSA library and configuration, and this one is the only one the Standalone makes.
#include <alsa/asoundlib.h>
#include <juce_audio_devices/audio_io/juce_SampleRateHelpers.cpp>
#include <juce_audio_devices/native/juce_linux_ALSA.cpp>

#include <array>
#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

namespace kestrune
{
namespace
{
/** JUCE's device keeps its thread private, and the thread its PCMs. */
struct DeviceThread : PrivateMember<DeviceThread>
{
};

struct OutputPcm : PrivateMember<OutputPcm>
{
};

struct InputPcm : PrivateMember<InputPcm>
{
};

/** The signal that interrupts a device thread's wait: nothing else in the Standalone uses it. */
int breakingSignal()
{
    return SIGRTMIN + 6;
}

void doNothing (int) {}

/** Whether `pcm` is ALSA's jack plug-in, as its description names it (its id and name are the
    PCM's as configured, "default"). */
bool isJackPlugIn (snd_pcm_t* pcm)
{
    snd_output_t* described = nullptr;

    if (snd_output_buffer_open (&described) != 0)
        return false;

    char* text = nullptr;
    const auto jack = snd_pcm_dump (pcm, described) == 0 && snd_output_buffer_string (described, &text) > 0 &&
                      juce::String (text).containsIgnoreCase ("JACK PCM");
    snd_output_close (described);
    return jack;
}

/** Once: a handler without SA_RESTART, so that the wait it interrupts returns. */
bool installBreakingSignal()
{
    struct sigaction action
    {
    };
    action.sa_handler = doNothing;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0;
    return ::sigaction (breakingSignal(), &action, nullptr) == 0;
}
} // namespace

template struct PrivateMember<DeviceThread>::Of<&juce::ALSAAudioIODevice::internal>;
template struct PrivateMember<OutputPcm>::Of<&juce::ALSAThread::outputDevice>;
template struct PrivateMember<InputPcm>::Of<&juce::ALSAThread::inputDevice>;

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

void breakWaits (juce::AudioIODevice& device, int threadId)
{
    auto* alsa = dynamic_cast<juce::ALSAAudioIODevice*> (&device);

    if (alsa == nullptr)
        return;

    auto& thread = alsa->*memberPointer (DeviceThread{});
    const std::array<juce::ALSADevice*, 2> pcms{ (thread.*memberPointer (OutputPcm{})).get(),
                                                 (thread.*memberPointer (InputPcm{})).get() };

    // JACK's plug-in: a device whose server died would then be closed, and libjack crashes
    // closing a client whose server died (in jack_deactivate). Left waiting, as it always was.
    for (auto* pcm : pcms)
        if (pcm != nullptr && pcm->handle != nullptr && isJackPlugIn (pcm->handle))
            return;

    // Only a flag of each PCM: what its thread's wait looks at once interrupted.
    for (auto* pcm : pcms)
        if (pcm != nullptr && pcm->handle != nullptr)
            snd_pcm_abort (pcm->handle);

    static const bool installed = installBreakingSignal();

    // By its kernel id: a thread that has ended since is no other thread of ours.
    if (installed && threadId > 0 && thread.isThreadRunning())
        ::syscall (SYS_tgkill, ::getpid(), threadId, breakingSignal());
}
} // namespace AlsaDevices
} // namespace kestrune
